#include "richedit/PrintJob.h"

#include "richedit/ListMarkers.h"
#include "richedit/PrintQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <stdexcept>

namespace pelmora {

namespace {

// Characters of the document a piece lays out: a few pages of text, a few
// milliseconds of layout.
constexpr int PieceCharacters = 12'000;

[[noreturn]] void printingFailed(const QString &detail = QString())
{
    const QString message = detail.isEmpty() ? QStringLiteral("Printing failed")
                                             : QStringLiteral("Printing failed: %1").arg(detail);
    throw std::runtime_error(message.toStdString());
}

std::unique_ptr<QPrinter> pdfPrinterLike(const QPrinter &chosen)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(chosen.resolution());
    printer->setPdfVersion(chosen.pdfVersion());
    printer->setOutputFileName(chosen.outputFileName());
    printer->setFullPage(chosen.fullPage());
    printer->setPageLayout(chosen.pageLayout());
    printer->setCopyCount(chosen.copyCount());
    printer->setCollateCopies(chosen.collateCopies());
    printer->setPageOrder(chosen.pageOrder());
    printer->setColorMode(chosen.colorMode());
    printer->setDuplex(chosen.duplex());
    printer->setCreator(chosen.creator());
    return printer;
}

// The order in which the pages go to the printer: reversed when it asks for
// the last page first, and repeated for the copies the printer does not make
// itself, whole documents or page by page.
QList<int> pageSequence(const QPrinter &printer, int pageCount)
{
    QList<int> pages(pageCount);
    std::iota(pages.begin(), pages.end(), 0);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(pages.begin(), pages.end());
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    QList<int> sequence;
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy)
            sequence += pages;
    } else {
        for (int page : pages)
            sequence += QList<int>(copies, page);
    }
    return sequence;
}

std::filesystem::path nativePath(const QString &name)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

} // namespace

// A job printed to a file is written to a temporary file beside it and
// renamed over it once complete, so that a failed job leaves the file that
// stood there. A job for a CUPS queue is printed to a temporary file of its
// own (not named .pdf, so that the printer stays a CUPS printer and its
// pages are as Qt's CUPS engine makes them), which is sent once complete.
// The printer's own output name is set back afterwards.
class PrintOutput {
public:
    PrintOutput(QPrinter &printer, bool toQueue)
        : m_printer(printer), m_target(printer.outputFileName()), m_toQueue(toQueue)
    {
        if (m_toQueue) {
            QTemporaryFile spool(QDir::temp().filePath(QStringLiteral("pelmora-print-XXXXXX")));
            spool.setAutoRemove(false);
            if (!spool.open())
                printingFailed(QStringLiteral("could not make a temporary file"));
            m_aside = spool.fileName();
            spool.close();
            m_printer.setOutputFileName(m_aside);
            return;
        }
        if (m_target.isEmpty())
            return;
        const QFileInfo target(m_target);
        const bool pdfName = target.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
        QTemporaryFile reserve(target.absoluteDir().filePath(QStringLiteral(".%1-XXXXXX%2")
                                                                 .arg(target.fileName(), pdfName ? QStringLiteral(".pdf") : QString())));
        reserve.setAutoRemove(false);
        if (reserve.open()) {
            m_aside = reserve.fileName();
            reserve.close();
            m_printer.setOutputFileName(m_aside);
        }
    }
    ~PrintOutput()
    {
        if (!m_target.isEmpty() || m_toQueue)
            m_printer.setOutputFileName(m_target);
        if (!m_aside.isEmpty() && !m_committed)
            QFile::remove(m_aside);
    }
    PrintOutput(const PrintOutput &) = delete;
    PrintOutput &operator=(const PrintOutput &) = delete;

    // A job that did not end well, written straight to the file the user
    // chose (no temporary file could be made beside it): no broken file is
    // left there.
    void discard()
    {
        if (m_aside.isEmpty() && !m_target.isEmpty())
            QFile::remove(m_target);
    }

    // Called once the job has ended: checks that the file was written whole
    // and puts it in place.
    void commit()
    {
        if (m_toQueue) {
            if (!isComplete(m_aside))
                printingFailed(QStringLiteral("could not write the pages to send"));
            return;
        }
        if (m_target.isEmpty())
            return;
        const QString written = m_aside.isEmpty() ? m_target : m_aside;
        if (!isComplete(written)) {
            if (m_aside.isEmpty())
                QFile::remove(m_target); // no good file to keep: do not leave a broken one
            printingFailed(QStringLiteral("could not write \"%1\"").arg(m_target));
        }
        if (m_aside.isEmpty())
            return;
        std::error_code error;
        std::filesystem::rename(nativePath(m_aside), nativePath(m_target), error);
        if (error)
            printingFailed(QStringLiteral("could not write \"%1\": %2")
                               .arg(m_target, QString::fromLocal8Bit(error.message())));
        m_committed = true;
    }

    // The pages printed for a queue, to send.
    QString spooled() const { return m_toQueue ? m_aside : QString(); }

private:
    bool isComplete(const QString &path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
            return false;
        if (m_printer.outputFormat() != QPrinter::PdfFormat && !m_toQueue)
            return true;
        // A PDF ends with its end-of-file marker; a write that failed on the
        // way (a full disk) leaves it out.
        file.seek(std::max<qint64>(0, file.size() - 32));
        return file.readAll().contains("%%EOF");
    }

    QPrinter &m_printer;
    QString m_target;
    QString m_aside;
    bool m_toQueue;
    bool m_committed = false;
};


PrintJob::PrintJob(QTextDocument &document, const QString &title, QPrinter &chosen, QObject *parent)
    : QObject(parent), m_document(&document), m_pieceCharacters(PieceCharacters)
{
    if (!chosen.isValid())
        throw std::runtime_error("Printer selected is not valid");
    // Qt's PDF writer stays broken after a job that failed to write: a PDF
    // job goes to a fresh printer with the chosen one's settings.
    if (chosen.outputFormat() == QPrinter::PdfFormat)
        m_fresh = pdfPrinterLike(chosen);
    m_printer = m_fresh ? m_fresh.get() : &chosen;
    m_printer->setDocName(title);
    m_output = std::make_unique<PrintOutput>(*m_printer, QueueSubmission::sendsTo(*m_printer));
    // Inside the printer's printable area and the margins set on it.
    m_area = m_printer->pageRect(QPrinter::DevicePixel);
    if (!m_painter.begin(m_printer)) {
        m_output.reset();
        throw std::runtime_error("Printer selected is not valid");
    }
    const int copies = m_printer->supportsMultipleCopies() ? 1 : std::max(1, m_printer->copyCount());
    m_inOrder = m_printer->pageOrder() == QPrinter::FirstPageFirst && copies == 1;
    connect(&document, &QTextDocument::contentsChange, this, [this] { m_documentChanged = true; });
    m_driver.setInterval(0);
    connect(&m_driver, &QTimer::timeout, this, [this] {
        // Steps for up to a few milliseconds, then the events in between.
        QElapsedTimer slice;
        slice.start();
        while (step() && slice.elapsed() < 8) {
        }
    });
}

PrintJob::~PrintJob()
{
    if (!m_ended)
        end(true);
}

void PrintJob::start()
{
    if (!m_ended)
        m_driver.start();
}

void PrintJob::cancel()
{
    if (m_ended)
        return;
    end(true);
    emit finished();
}

int PrintJob::percent() const
{
    if (m_ended || !m_document)
        return 100;
    const qreal characters = std::max(1, m_document->characterCount());
    const auto share = [&](const PageStart &start) {
        return m_document->findBlockByNumber(start.anchor).position() / characters;
    };
    qreal done = 0;
    if (m_inOrder)
        done = share(m_pages.isEmpty() ? m_next : m_pages.first().start);
    else if (!m_paginated)
        done = share(m_next) / 2;
    else
        done = 0.5 + 0.5 * qreal(m_sequenceDone) / qreal(std::max<qsizetype>(1, m_sequence.size()));
    return std::clamp(int(done * 100), 0, 99);
}

bool PrintJob::step()
{
    if (m_ended)
        return false;
    if (!m_document || m_documentChanged) {
        fail(QStringLiteral("the document changed while it was printing"));
        return false;
    }
    try {
        if (m_submission)
            sendNext();
        else if (m_inOrder && !m_pages.isEmpty())
            drawPage(m_pages.takeFirst());
        else if (!m_paginated)
            paginateNext();
        else if (!m_inOrder && m_sequenceDone < m_sequence.size())
            drawPage(m_pages[m_sequence[m_sequenceDone++]]);
        else
            complete();
    } catch (const std::runtime_error &failure) {
        if (!m_ended)
            fail(QString::fromUtf8(failure.what()));
    }
    return !m_ended;
}

void PrintJob::paginateNext()
{
    auto piece = std::make_unique<PrintPiece>(*m_document, m_started ? m_next.anchor : 0, m_pieceCharacters,
                                              *m_printer, m_area.width());
    PageStart next = m_next;
    const QList<PrintedPage> pages = piece->paginate(m_started ? &m_next : nullptr, m_area.height(), m_started, next);
    if (pages.isEmpty() && !piece->reachesEnd()) {
        // Not a page's worth: a longer piece, until one holds a page.
        m_pieceCharacters *= 2;
        return;
    }
    m_pieceCharacters = PieceCharacters;
    m_started = true;
    m_next = next;
    m_paginated = piece->reachesEnd();
    m_piece = std::move(piece);
    m_pages += pages;
    if (m_paginated) {
        m_pageCount = m_printed + int(m_pages.size());
        if (!m_inOrder)
            m_sequence = pageSequence(*m_printer, int(m_pages.size()));
    }
}

void PrintJob::drawPage(const PrintedPage &page)
{
    int characters = PieceCharacters;
    PageBand band = m_piece ? m_piece->bandOf(page) : PageBand{0, 0};
    while (band.bottom <= band.top) {
        m_piece = std::make_unique<PrintPiece>(*m_document, page.start.anchor, characters, *m_printer, m_area.width());
        band = m_piece->bandOf(page);
        if (m_piece->reachesEnd() && band.bottom <= band.top)
            throw std::runtime_error("Printing failed");
        characters *= 2;
    }
    if (m_printed > 0 && !m_printer->newPage())
        throw std::runtime_error("Printing failed");
    m_piece->draw(m_painter, band, m_area.width(), m_numbers);
    ++m_printed;
    reportProgress();
}

void PrintJob::reportProgress()
{
    if (m_sinceReport.isValid() && m_sinceReport.elapsed() < 100)
        return;
    m_sinceReport.start();
    emit progressed(m_printed, percent());
}

void PrintJob::complete()
{
    m_piece.reset();
    const bool written = m_painter.end();
    try {
        if (!written)
            throw std::runtime_error("Printing failed");
        m_output->commit();
        if (!m_output->spooled().isEmpty()) {
            // The pages are sent to the queue in the steps that follow.
            m_submission = std::make_unique<QueueSubmission>(*m_printer, m_printer->docName(), m_output->spooled());
            return;
        }
    } catch (const std::runtime_error &failure) {
        m_error = QString::fromUtf8(failure.what());
        m_output->discard();
    }
    finish();
}

void PrintJob::sendNext()
{
    try {
        if (!m_submission->sendNext())
            return;
    } catch (const std::runtime_error &failure) {
        m_error = QString::fromUtf8(failure.what());
    }
    m_submission.reset();
    finish();
}

void PrintJob::finish()
{
    m_driver.stop();
    m_ended = true;
    m_output.reset();
    emit finished();
}

void PrintJob::fail(const QString &detail)
{
    m_error = detail.startsWith(QLatin1String("Printing failed")) ? detail
                                                                   : QStringLiteral("Printing failed: %1").arg(detail);
    end(false);
    emit finished();
}

void PrintJob::end(bool cancelled)
{
    m_driver.stop();
    m_ended = true;
    m_cancelled = cancelled;
    m_piece.reset();
    // A job for a queue, being sent, is dropped by the scheduler.
    m_submission.reset();
    if (m_painter.isActive()) {
        // A job for a printer is not to reach it; a file, or the pages
        // printed for a queue, is removed below. (Qt's own CUPS engine still
        // sends what it has: only a printer without our queue submission.)
        if (m_printer->outputFileName().isEmpty())
            m_printer->abort();
        m_painter.end();
    }
    if (m_output) {
        m_output->discard();
        m_output.reset();
    }
}

} // namespace pelmora

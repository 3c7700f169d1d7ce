// Printing the editor's document.
#include "richedit/RichEdit.h"

#include "richedit/ListMarkers.h"
#include "richedit/ParagraphDrawing.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace pelmora {

namespace {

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

// Qt's layout scales a paragraph's space above and below, its tab stops
// and its list indent to the printer's resolution, but not its margins at
// the sides and its first-line indent: those are scaled here, in the copy,
// so that it prints as the screen shows it (the borders drawn around the
// text, too).
void scaleIndents(QTextDocument &copy, qreal scale)
{
    QTextCursor cursor(&copy);
    cursor.beginEditBlock();
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.leftMargin() == 0 && format.rightMargin() == 0 && format.textIndent() == 0)
            continue;
        format.setLeftMargin(format.leftMargin() * scale);
        format.setRightMargin(format.rightMargin() * scale);
        format.setTextIndent(format.textIndent() * scale);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

// A page's share of the laid-out document: from `top` to `bottom`.
struct PageBand {
    qreal top;
    qreal bottom;
};

// Cuts the document, laid out as one long page, into pages of at most
// `pageHeight`, each ending before the first line that would not fit whole,
// and where a paragraph asks for a page break before or after it.
QList<PageBand> paginate(QTextDocument &document, qreal pageHeight)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    QList<PageBand> pages;
    qreal top = 0;
    const auto breakAt = [&](qreal y) {
        if (y > top) {
            pages.append({top, y});
            top = y;
        }
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextBlockFormat format = block.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            breakAt(rect.top());
        if (const QTextLayout *lines = block.layout()) {
            for (int index = 0; index < lines->lineCount(); ++index) {
                const QTextLine line = lines->lineAt(index);
                const qreal lineTop = rect.top() + line.y();
                // A line taller than a page is left to be cut.
                if (lineTop + line.height() > top + pageHeight)
                    breakAt(lineTop);
            }
        }
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            breakAt(rect.bottom());
    }
    const qreal end = layout->documentSize().height();
    if (end > top || pages.isEmpty())
        pages.append({top, std::max(end, top + 1)});
    return pages;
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

// A job printed to a file is written to a temporary file beside it and
// renamed over it once complete, so that a failed job leaves the file that
// stood there. The printer's own output name is set back afterwards.
class FileOutput {
public:
    explicit FileOutput(QPrinter &printer) : m_printer(printer), m_target(printer.outputFileName())
    {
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
    ~FileOutput()
    {
        if (!m_target.isEmpty())
            m_printer.setOutputFileName(m_target);
        if (!m_aside.isEmpty() && !m_committed)
            QFile::remove(m_aside);
    }
    FileOutput(const FileOutput &) = delete;
    FileOutput &operator=(const FileOutput &) = delete;

    // Called once the job has ended: checks that the file was written whole
    // and puts it in place.
    void commit()
    {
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

private:
    bool isComplete(const QString &path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
            return false;
        if (m_printer.outputFormat() != QPrinter::PdfFormat)
            return true;
        // A PDF ends with its end-of-file marker; a write that failed on the
        // way (a full disk) leaves it out.
        file.seek(std::max<qint64>(0, file.size() - 32));
        return file.readAll().contains("%%EOF");
    }

    QPrinter &m_printer;
    QString m_target;
    QString m_aside;
    bool m_committed = false;
};

} // namespace

void RichEdit::Print(const QString &title, QPrinter &chosen)
{
    if (!chosen.isValid())
        throw std::runtime_error("Printer selected is not valid");

    // Qt's PDF writer stays broken after a job that failed to write: a PDF
    // job goes to a fresh printer with the chosen one's settings.
    std::unique_ptr<QPrinter> fresh;
    if (chosen.outputFormat() == QPrinter::PdfFormat)
        fresh = pdfPrinterLike(chosen);
    QPrinter &printer = fresh ? *fresh : chosen;
    printer.setDocName(title);
    FileOutput output(printer);

    // Lay a copy out in the printer's metrics, as wide as its printable area
    // inside the margins set on it; the screen layout stays.
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->documentLayout()->setPaintDevice(&printer);
    scaleIndents(*copy, deviceScale(*copy));
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    copy->setTextWidth(area.width());
    QTextFrameFormat root = copy->rootFrame()->frameFormat();
    root.setMargin(0);
    copy->rootFrame()->setFrameFormat(root);
    const QList<PageBand> pages = paginate(*copy, area.height());

    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Printer selected is not valid");

    const QList<int> sequence = pageSequence(printer, int(pages.size()));
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        if (i > 0 && !printer.newPage()) {
            painter.end();
            printingFailed();
        }
        const PageBand &band = pages[sequence[i]];
        // The layout draws the lines that touch its clip: keep the lines that
        // start or end exactly on the band's edges off this page.
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, band.top + 0.5, area.width(), band.bottom - band.top - 1);
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.save();
        painter.translate(0, -band.top);
        painter.setClipRect(QRectF(0, band.top, area.width(), band.bottom - band.top));
        copy->documentLayout()->draw(&painter, context);
        drawListMarkers(painter, *copy, context.clip, context.palette, &printer);
        drawParagraphLook(painter, *copy, context.clip, Qt::black);
        painter.restore();
    }
    if (!painter.end())
        printingFailed();
    output.commit();
}

} // namespace pelmora

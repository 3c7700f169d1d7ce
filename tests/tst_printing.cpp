// Printing the editor's document to PDF files, read back with poppler's
// tools.
#include "forms/Forms.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "richedit/ListMarkers.h"
#include "richedit/ParagraphDrawing.h"
#include "richedit/PrintJob.h"
#include "richedit/RichEdit.h"
#include "TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <numeric>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;
using pelmora::RichEdit;

namespace {

bool havePoppler()
{
    return !QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty()
        && !QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty();
}

int pageCount(const QString &pdf)
{
    const QRegularExpressionMatch pages = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, {pdf}));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

QString pageText(const QString &pdf, int page)
{
    return run(u"pdftotext"_s, {u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), pdf, u"-"_s}).trimmed();
}

// A PDF printer that prints to `path`: never the machine's own printers.
std::unique_ptr<QPrinter> pdfPrinter(const QString &path)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
}

// Paragraphs "Pagina1".."PaginaN", each on a page of its own.
void setPages(RichEdit &editor, int count)
{
    editor.clear();
    QTextCursor cursor(editor.document());
    for (int page = 1; page <= count; ++page) {
        if (page > 1) {
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.insertBlock(format);
        }
        cursor.insertText(u"Pagina%1"_s.arg(page));
    }
}

// How printing laid a document out before it printed in pieces: a copy of
// the whole document laid out by Qt in the printer's metrics, cut into
// pages, each drawn with our markers and paragraph looks. One copy, in
// order; what a multi-page print must still look like.
void printWhole(const QTextDocument &document, QPrinter &printer)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    copy->documentLayout()->setPaintDevice(&printer);
    const qreal scale = pelmora::deviceScale(*copy);
    QTextCursor cursor(copy.get());
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.leftMargin() == 0 && format.rightMargin() == 0 && format.textIndent() == 0)
            continue;
        format.setLeftMargin(format.leftMargin() * scale);
        format.setRightMargin(format.rightMargin() * scale);
        format.setTextIndent(format.textIndent() * scale);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    copy->setTextWidth(area.width());
    QTextFrameFormat root = copy->rootFrame()->frameFormat();
    root.setMargin(0);
    copy->rootFrame()->setFrameFormat(root);
    QAbstractTextDocumentLayout *layout = copy->documentLayout();
    QList<std::pair<qreal, qreal>> pages;
    qreal top = 0;
    const auto breakAt = [&](qreal y) {
        if (y > top) {
            pages.append({top, y});
            top = y;
        }
    };
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextBlockFormat format = block.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            breakAt(rect.top());
        for (int index = 0; block.layout() && index < block.layout()->lineCount(); ++index) {
            const QTextLine line = block.layout()->lineAt(index);
            if (rect.top() + line.y() + line.height() > top + area.height())
                breakAt(rect.top() + line.y());
        }
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            breakAt(rect.bottom());
    }
    const qreal end = layout->documentSize().height();
    if (end > top || pages.isEmpty())
        pages.append({top, std::max(end, top + 1)});
    QPainter painter(&printer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            printer.newPage();
        const auto [bandTop, bandBottom] = pages[i];
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, bandTop + 0.5, area.width(), bandBottom - bandTop - 1);
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.save();
        painter.translate(0, -bandTop);
        painter.setClipRect(QRectF(0, bandTop, area.width(), bandBottom - bandTop));
        layout->draw(&painter, context);
        pelmora::drawListMarkers(painter, *copy, context.clip, context.palette, &printer);
        pelmora::drawParagraphLook(painter, *copy, context.clip, Qt::black);
        painter.restore();
    }
}

// The pages of a PDF as pictures.
QList<QImage> pageImages(const QString &pdf)
{
    const QString prefix = pdf + u"-page"_s;
    run(u"pdftoppm"_s, {u"-r"_s, u"40"_s, u"-png"_s, pdf, prefix});
    QList<QImage> pages;
    const QFileInfo info(pdf);
    QStringList names = info.dir().entryList({info.fileName() + u"-page-*.png"_s}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        pages.append(QImage(info.dir().filePath(name)).convertToFormat(QImage::Format_RGB32));
    return pages;
}

// Whether `printed` shows what `expected` does: each pixel as it is there
// or within a pixel of its place. The PDF reader rounds a glyph's place to
// its pixels from where it stands on the sheet of paper drawn, which
// differs by fractions of a printer dot between two layouts that put it at
// one place.
bool sameWithinAPixel(const QImage &expected, const QImage &printed)
{
    if (expected.size() != printed.size())
        return false;
    const auto near = [](QRgb a, QRgb b) { return std::abs(qGray(a) - qGray(b)) <= 24; };
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb wanted = expected.pixel(x, y);
            if (near(wanted, printed.pixel(x, y)))
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = printed.valid(x + dx, y + dy) && near(wanted, printed.pixel(x + dx, y + dy));
            if (!found)
                return false;
        }
    }
    return true;
}

// The words of a page with their boxes, in points to a hundredth.
QString pageWords(const QString &pdf, int page)
{
    const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, QString::number(page), u"-l"_s,
                                               QString::number(page), pdf, u"-"_s});
    QStringList words;
    static const QRegularExpression word(
        u"<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\">([^<]*)<"_s);
    for (const QRegularExpressionMatch &match : word.globalMatch(boxes)) {
        QString line = match.captured(5);
        for (int i = 1; i <= 4; ++i)
            line += u" "_s + QString::number(match.captured(i).toDouble(), 'f', 2);
        words.append(line);
    }
    return words.join(u'\n');
}

QString longLine(int number)
{
    QString line = u"Linha %1:"_s.arg(number);
    for (int word = 0; word < number % 23; ++word)
        line += u" palavra%1"_s.arg(word);
    return line;
}

// Documents of many pages, each showing what a page cut between pieces
// could get wrong.
QByteArray manyPagesRtf(const QByteArray &kind)
{
    QByteArray body;
    for (int i = 1; i <= 260; ++i) {
        const QByteArray text = longLine(i).toLatin1();
        if (kind == "paragraphs")
            body += "\\pard\\fs28 " + text + "\\par\n";
        else if (kind == "spacing and breaks")
            body += "\\pard\\sb" + QByteArray::number(i % 5 * 120) + "\\sa" + QByteArray::number(i % 3 * 200)
                + (i % 40 == 0 ? "\\pagebb" : "") + "\\fs28 " + text + "\\par\n";
        else if (kind == "bordered boxes")
            body += "\\pard\\li" + QByteArray::number(i / 8 % 2 * 400)
                + "\\brdrt\\brdrs\\brdrw20\\brdrb\\brdrs\\brdrw20\\brdrl\\brdrs\\brdrr\\brdrs\\brsp60"
                  "\\cbpat2\\fs28 " + text + "\\par\n";
        else if (kind == "numbered list")
            body += "\\pard\\ls1\\ilvl" + QByteArray::number(i % 7 == 0 ? 1 : 0)
                + "\\fi-360\\li720\\fs28 " + text + "\\par\n";
        else if (kind == "tables between paragraphs")
            body += i % 30 < 10 ? "\\trowd\\cellx3000\\cellx6000\\pard\\intbl\\fs28 " + text
                                      + "\\cell " + QByteArray::number(i) + "\\cell\\row\n"
                                : "\\pard\\fs28 " + text + "\\par\n";
    }
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;\\red230\\green230\\blue150;}"
           "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
           "{\\levelnumbers\\'01;}\\fi-360\\li720}{\\listlevel\\levelnfc4\\levelstartat1"
           "{\\leveltext\\'04\\'00.\\'01.;}{\\levelnumbers\\'01\\'03;}\\fi-360\\li1440}\\listid1}}"
           "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\\f0 "
        + body + "}";
}

// A document of a few thousand pages: its print runs for seconds.
void setLongText(RichEdit &editor)
{
    QString text;
    for (int line = 1; line <= 60000; ++line)
        text += longLine(line) + u'\n';
    editor.setPlainText(text);
}

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void printsPagesWithTitle();
    void printsInsidePrintableArea_data();
    void printsInsidePrintableArea();
    void copiesAndOrder_data();
    void copiesAndOrder();
    void printFailureThrows();
    void failedPrintKeepsFileAndNextStartsClean();
    void manyPagesPrintAsTheWholeDocumentLaidOut_data();
    void manyPagesPrintAsTheWholeDocumentLaidOut();
    void reportsProgress();
    void cancelStopsAndLeavesNoBrokenFile_data();
    void cancelStopsAndLeavesNoBrokenFile();
    void changedDocumentEndsTheJob();
    void mainWindowShowsProgressAndStops_data();
    void mainWindowShowsProgressAndStops();

private:
    std::unique_ptr<RichEdit> editor;
    std::unique_ptr<QTemporaryDir> dir;
};

void TestPrinting::init()
{
    if (!havePoppler())
        QSKIP("pdfinfo and pdftotext (poppler-utils) are not installed");
    editor = std::make_unique<RichEdit>();
    editor->resize(400, 300);
    dir = std::make_unique<QTemporaryDir>();
}

void TestPrinting::cleanup()
{
    editor.reset();
    dir.reset();
}

void TestPrinting::printsPagesWithTitle()
{
    editor->setPlainText(u"Primeira"_s);
    for (int line = 1; line <= 200; ++line)
        editor->Lines().Add(u"Linha%1"_s.arg(line));
    const QSizeF screenPageSize = editor->document()->pageSize();

    const QString output = dir->filePath(u"out.pdf"_s);
    auto printer = pdfPrinter(output);
    editor->Print(u"Documento de Texto 1"_s, *printer);

    const QString info = run(u"pdfinfo"_s, {output});
    QVERIFY2(QRegularExpression(u"Title:\\s+Documento de Texto 1\n"_s).match(info).hasMatch(), qPrintable(info));
    // 201 lines of 8-point text take a few pages laid out in the printer's
    // metrics (the screen's would give far fewer or far more).
    QVERIFY2(pageCount(output) >= 2 && pageCount(output) <= 10, qPrintable(info));

    // Every line printed once, none lost at a page break.
    const QString text = run(u"pdftotext"_s, {output, u"-"_s});
    for (int line = 1; line <= 200; ++line)
        QCOMPARE(text.count(QRegularExpression(u"\\bLinha%1\\b"_s.arg(line))), 1);

    // The copy was laid out for the printer; the screen layout is untouched.
    QCOMPARE(editor->document()->pageSize(), screenPageSize);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"out.pdf"_s});
}

void TestPrinting::printsInsidePrintableArea_data()
{
    // The margins a printer's unprintable border imposes, or that the user
    // sets in the printer's properties.
    QTest::addColumn<double>("margin"); // points
    QTest::newRow("no margins: from the page's corner") << 0.0;
    QTest::newRow("36-point unprintable border") << 36.0;
    QTest::newRow("20 mm margins") << 20 * 72 / 25.4;
}

void TestPrinting::printsInsidePrintableArea()
{
    QFETCH(double, margin);
    editor->setPlainText(u"Primeira linha"_s);
    for (int line = 1; line <= 120; ++line)
        editor->Lines().Add(u"Linha%1 com algumas palavras para encher a largura da página inteira, e mais"_s.arg(line));
    const QString output = dir->filePath(u"area.pdf"_s);
    auto printer = pdfPrinter(output);
    printer->setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
    editor->Print(u"x"_s, *printer);

    const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, output, u"-"_s});
    const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Point).size();
    double left = 1e9, top = 1e9, right = 0, bottom = 0;
    QRegularExpression word(u"<word xMin=\"(-?[\\d.]+)\" yMin=\"(-?[\\d.]+)\" xMax=\"(-?[\\d.]+)\" yMax=\"(-?[\\d.]+)\""_s);
    for (const QRegularExpressionMatch &match : word.globalMatch(boxes)) {
        left = std::min(left, match.captured(1).toDouble());
        top = std::min(top, match.captured(2).toDouble());
        right = std::max(right, match.captured(3).toDouble());
        bottom = std::max(bottom, match.captured(4).toDouble());
    }
    QVERIFY2(right > 0, qPrintable(boxes.left(400)));
    const QString seen = u"text in %1,%2 .. %3,%4 on %5 x %6"_s.arg(left).arg(top).arg(right).arg(bottom)
                             .arg(paper.width()).arg(paper.height());
    // Starts at the margin, not before it and not far inside it, and ends
    // inside the margins on the other sides.
    QVERIFY2(left >= margin - 0.5 && left <= margin + 3, qPrintable(seen));
    QVERIFY2(top >= margin - 0.5 && top <= margin + 6, qPrintable(seen));
    QVERIFY2(right <= paper.width() - margin + 0.5, qPrintable(seen));
    QVERIFY2(bottom <= paper.height() - margin + 0.5, qPrintable(seen));
    // The margins stay as the user set them.
    QCOMPARE(printer->pageLayout().margins(QPageLayout::Point).left(), margin);
    QVERIFY(!printer->fullPage());
}

void TestPrinting::copiesAndOrder_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<bool>("lastFirst");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("one copy") << 1 << false << false << QList<int>{1, 2, 3};
    QTest::newRow("last page first") << 1 << false << true << QList<int>{3, 2, 1};
    QTest::newRow("two copies collated") << 2 << true << false << QList<int>{1, 2, 3, 1, 2, 3};
    QTest::newRow("two copies page by page") << 2 << false << false << QList<int>{1, 1, 2, 2, 3, 3};
    QTest::newRow("two copies collated, last first") << 2 << true << true << QList<int>{3, 2, 1, 3, 2, 1};
}

void TestPrinting::copiesAndOrder()
{
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(bool, lastFirst);
    QFETCH(QList<int>, pages);
    setPages(*editor, 3);
    const QString output = dir->filePath(u"copies.pdf"_s);
    auto printer = pdfPrinter(output);
    printer->setCopyCount(copies);
    printer->setCollateCopies(collate);
    printer->setPageOrder(lastFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    editor->Print(u"x"_s, *printer);

    QCOMPARE(pageCount(output), int(pages.size()));
    for (qsizetype i = 0; i < pages.size(); ++i)
        QCOMPARE(pageText(output, int(i + 1)), u"Pagina%1"_s.arg(pages[i]));
}

void TestPrinting::printFailureThrows()
{
    auto printer = pdfPrinter(u"/nonexistent-folder/out.pdf"_s);
    editor->setPlainText(u"texto"_s);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, editor->Print(u"x"_s, *printer));
    QCOMPARE(editor->toPlainText(), u"texto"_s);
    // The printer still prints to the file the user chose.
    QCOMPARE(printer->outputFileName(), u"/nonexistent-folder/out.pdf"_s);
}

void TestPrinting::failedPrintKeepsFileAndNextStartsClean()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file-size limit to make writing fail");
#else
    const QString output = dir->filePath(u"job.pdf"_s);
    auto printer = pdfPrinter(output);
    setPages(*editor, 1);
    editor->Print(u"x"_s, *printer);
    const QByteArray good = [&] { QFile f(output); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
    QVERIFY(good.size() > 0);

    // A full disk: writing past a few kilobytes fails.
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += u"Linha %1 de um documento grande demais para o disco\n"_s.arg(i);
    editor->setPlainText(text);
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8192;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString error;
    try {
        editor->Print(u"x"_s, *printer);
    } catch (const std::runtime_error &failure) {
        error = QString::fromUtf8(failure.what());
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY2(error.startsWith(u"Printing failed"_s), qPrintable(error));

    // The file that stood there is as it was, with nothing left beside it.
    QFile kept(output);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), good);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"job.pdf"_s});

    // The next job on the same printer starts clean.
    setPages(*editor, 2);
    editor->Print(u"x"_s, *printer);
    QCOMPARE(pageCount(output), 2);
    QCOMPARE(pageText(output, 2), u"Pagina2"_s);
#endif
}

void TestPrinting::manyPagesPrintAsTheWholeDocumentLaidOut_data()
{
    QTest::addColumn<QByteArray>("kind");
    for (const char *kind : {"paragraphs", "spacing and breaks", "bordered boxes", "numbered list",
                             "tables between paragraphs", "Qt's numbered list"})
        QTest::newRow(kind) << QByteArray(kind);
}

void TestPrinting::manyPagesPrintAsTheWholeDocumentLaidOut()
{
    QFETCH(QByteArray, kind);
    if (kind == "Qt's numbered list") {
        // Lists made here: Qt's layout draws their numbers.
        editor->clear();
        QTextCursor cursor(editor->document());
        QTextCharFormat big;
        big.setFontPointSize(14);
        QTextListFormat numbered;
        numbered.setStyle(QTextListFormat::ListDecimal);
        for (int i = 1; i <= 260; ++i) {
            if (i > 1)
                cursor.insertBlock();
            if (i == 1)
                cursor.createList(numbered);
            cursor.insertText(longLine(i), big);
        }
    } else {
        QFile file(dir->filePath(u"many.rtf"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(manyPagesRtf(kind));
        file.close();
        editor->Lines().LoadFromFile(pelmora::FilePath(file.fileName()));
    }
    const QString before = dir->filePath(u"whole.pdf"_s);
    const QString after = dir->filePath(u"pieces.pdf"_s);
    {
        auto printer = pdfPrinter(before);
        printWhole(*editor->document(), *printer);
    }
    auto printer = pdfPrinter(after);
    editor->Print(u"x"_s, *printer);

    const QList<QImage> expected = pageImages(before);
    const QList<QImage> printed = pageImages(after);
    QVERIFY2(expected.size() >= 8, qPrintable(u"%1 pages"_s.arg(expected.size())));
    QCOMPARE(printed.size(), expected.size());
    for (int page = 1; page <= int(expected.size()); ++page) {
        QCOMPARE(pageWords(after, page), pageWords(before, page));
        QVERIFY2(sameWithinAPixel(expected[page - 1], printed[page - 1]), qPrintable(u"page %1 differs"_s.arg(page)));
    }
}

void TestPrinting::reportsProgress()
{
    setPages(*editor, 40);
    const QString output = dir->filePath(u"progress.pdf"_s);
    auto printer = pdfPrinter(output);
    pelmora::PrintJob job(*editor->document(), u"x"_s, *printer);
    QSignalSpy progress(&job, &pelmora::PrintJob::progressed);
    QSignalSpy finished(&job, &pelmora::PrintJob::finished);
    job.start();
    QVERIFY(!job.hasEnded()); // from the event loop, not before start() returns
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QVERIFY(job.error().isEmpty());
    QVERIFY(!progress.isEmpty());
    int lastPages = 0;
    int lastPercent = 0;
    for (const QList<QVariant> &report : progress) {
        QVERIFY(report[0].toInt() > lastPages);
        QVERIFY(report[1].toInt() >= lastPercent && report[1].toInt() <= 100);
        lastPages = report[0].toInt();
        lastPercent = report[1].toInt();
    }
    QCOMPARE(job.pagesPrinted(), 40);
    QCOMPARE(job.pageCount(), 40);
    QCOMPARE(pageCount(output), 40);
}

void TestPrinting::cancelStopsAndLeavesNoBrokenFile_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("destroyed"); // as when the program ends mid-job
    QTest::newRow("cancel, no file before") << false << false;
    QTest::newRow("cancel, the file before stays") << true << false;
    QTest::newRow("program ends mid-job, the file before stays") << true << true;
    QTest::newRow("program ends mid-job, no file before") << false << true;
}

void TestPrinting::cancelStopsAndLeavesNoBrokenFile()
{
    QFETCH(bool, fileThere);
    QFETCH(bool, destroyed);
    const QString output = dir->filePath(u"cancel.pdf"_s);
    const QByteArray old = "an earlier file";
    if (fileThere) {
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    setLongText(*editor);
    auto printer = pdfPrinter(output);
    auto job = std::make_unique<pelmora::PrintJob>(*editor->document(), u"x"_s, *printer);
    QSignalSpy finished(job.get(), &pelmora::PrintJob::finished);
    job->start();
    QTRY_VERIFY(job->pagesPrinted() >= 3);
    QVERIFY(!job->hasEnded());
    if (destroyed) {
        job.reset();
    } else {
        job->cancel();
        QCOMPARE(finished.size(), 1);
        QVERIFY(job->wasCancelled());
        QVERIFY(job->error().isEmpty());
        const int printed = job->pagesPrinted();
        QTest::qWait(100);
        QCOMPARE(job->pagesPrinted(), printed); // nothing more
    }
    const QStringList expected = fileThere ? QStringList{u"cancel.pdf"_s} : QStringList();
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), expected);
    if (fileThere) {
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
    // The printer prints whole documents afterwards.
    setPages(*editor, 2);
    editor->Print(u"x"_s, *printer);
    QCOMPARE(pageCount(output), 2);
}

void TestPrinting::changedDocumentEndsTheJob()
{
    setLongText(*editor);
    const QString output = dir->filePath(u"changed.pdf"_s);
    auto printer = pdfPrinter(output);
    pelmora::PrintJob job(*editor->document(), u"x"_s, *printer);
    job.start();
    QTRY_VERIFY(job.pagesPrinted() >= 2);
    QTextCursor(editor->document()).insertText(u"novo "_s);
    QTRY_VERIFY(job.hasEnded());
    QVERIFY2(job.error().startsWith(u"Printing failed"_s), qPrintable(job.error()));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestPrinting::mainWindowShowsProgressAndStops_data()
{
    QTest::addColumn<bool>("quit"); // else Escape
    QTest::newRow("Escape in the editor") << false;
    QTest::newRow("the program ends") << true;
}

void TestPrinting::mainWindowShowsProgressAndStops()
{
    QFETCH(bool, quit);
    auto *window = new TForm2;
    Form2 = window;
    Form3 = new TForm3;
    window->addDocument(Form3);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    RichEdit &edited = window->activeEditor();
    setLongText(edited);
    edited.setFocus();
    const QString output = dir->filePath(u"window.pdf"_s);
    auto printer = pdfPrinter(output);
    Form3->setCaption(u"/pasta/relatorio.rtf"_s);
    window->printWith(*printer);
    QVERIFY(window->isPrinting());
    const QStatusBar *status = window->findChild<QStatusBar *>(u"StatusBar1"_s);
    QVERIFY(status);
    // Past the first page: reported as the job goes on.
    QTRY_VERIFY2(QRegularExpression(u"página ([2-9]|\\d\\d+) "_s).match(status->currentMessage()).hasMatch(),
                 qPrintable(status->currentMessage()));
    QVERIFY2(QRegularExpression(u"^Imprimindo relatorio.rtf… página \\d+ \\(\\d+%\\)$"_s).match(status->currentMessage()).hasMatch(),
             qPrintable(status->currentMessage()));
    if (quit) {
        delete window; // as the program does once its loop ends
    } else {
        QTest::keyClick(&edited, Qt::Key_Escape);
        QTRY_VERIFY(!window->isPrinting());
        QVERIFY2(status->currentMessage().contains(u"cancelada"_s), qPrintable(status->currentMessage()));
        delete window;
    }
    Form2 = nullptr;
    Form3 = nullptr;
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"

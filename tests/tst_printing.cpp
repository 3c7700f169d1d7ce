// Printing the editor's document to PDF files, read back with poppler's
// tools.
#include "richedit/RichEdit.h"
#include "TestSupport.h"

#include <QDir>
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

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"

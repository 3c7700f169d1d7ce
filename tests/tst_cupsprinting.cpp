// Printing to a CUPS queue: a private scheduler (tests/cups_queue.sh) whose
// queue writes each job it is sent to a file, read back with poppler's
// tools.
#include "richedit/PrintJob.h"
#include "richedit/RichEdit.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPrintEngine>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>

using namespace Qt::StringLiterals;
using pelmora::RichEdit;

namespace {

const QString Queue = u"pelmora-test"_s;

QString lpstat(const QStringList &arguments)
{
    QProcess process;
    process.start(u"lpstat"_s, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Every job the queue has had, ended or not.
QStringList allJobs()
{
    return lpstat({u"-W"_s, u"all"_s, u"-o"_s, Queue}).split(u'\n', Qt::SkipEmptyParts);
}

QStringList jobsNotEnded()
{
    return lpstat({u"-o"_s, Queue}).split(u'\n', Qt::SkipEmptyParts);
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

// A document of a few thousand pages: its print runs for seconds.
void setLongText(RichEdit &editor)
{
    QString text;
    for (int line = 1; line <= 60000; ++line)
        text += u"Linha %1 de um documento longo que se imprime por alguns segundos.\n"_s.arg(line);
    editor.setPlainText(text);
}

std::unique_ptr<QPrinter> queuePrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(Queue);
    return printer;
}

} // namespace

class TestCupsPrinting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void documentArrivesWhole_data();
    void documentArrivesWhole();
    void stoppedJobSendsNothing_data();
    void stoppedJobSendsNothing();
    void chosenOptionsReachTheQueue();

private:
    // What the queue wrote of the last job it printed.
    QString printed() const { return m_scheduler.filePath(u"out/printed"_s); }
    bool waitForPrinted(int pages);

    QTemporaryDir m_scheduler;
    bool m_running = false;
    std::unique_ptr<RichEdit> editor;
};

void TestCupsPrinting::initTestCase()
{
    if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty() || QStandardPaths::findExecutable(u"lpstat"_s).isEmpty())
        QSKIP("pdfinfo (poppler-utils) or lpstat (cups-client) is not installed");
    QProcess start;
    start.start(u"bash"_s, {QStringLiteral(PELMORA_CUPS_QUEUE), u"start"_s, m_scheduler.path()});
    start.waitForFinished(30000);
    const QString socket = QString::fromLocal8Bit(start.readAllStandardOutput()).trimmed();
    if (start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0 || socket.isEmpty())
        QSKIP(qPrintable(u"no CUPS queue for the tests: "_s + QString::fromLocal8Bit(start.readAllStandardError())));
    m_running = true;
    // Before the first printer is made: Qt's printing asks this scheduler only.
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    QVERIFY2(queuePrinter()->isValid(), "the queue is not seen as a printer");
}

void TestCupsPrinting::cleanupTestCase()
{
    if (m_running)
        QProcess::execute(u"bash"_s, {QStringLiteral(PELMORA_CUPS_QUEUE), u"stop"_s, m_scheduler.path()});
}

void TestCupsPrinting::init()
{
    QFile::remove(printed());
    editor = std::make_unique<RichEdit>();
    editor->resize(400, 300);
}

void TestCupsPrinting::cleanup()
{
    editor.reset();
}

bool TestCupsPrinting::waitForPrinted(int pages)
{
    for (int waited = 0; waited < 20000; waited += 50) {
        if (jobsNotEnded().isEmpty() && pageCount(printed()) == pages)
            return true;
        QTest::qWait(50);
    }
    return false;
}

void TestCupsPrinting::documentArrivesWhole_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("fromTheLoop"); // else all at once, as Print does
    QTest::newRow("a few pages, all at once") << 5 << false;
    QTest::newRow("a few pages, from the event loop") << 5 << true;
    QTest::newRow("many pages, from the event loop") << 300 << true;
}

void TestCupsPrinting::documentArrivesWhole()
{
    QFETCH(int, pages);
    QFETCH(bool, fromTheLoop);
    setPages(*editor, pages);
    auto printer = queuePrinter();
    if (fromTheLoop) {
        pelmora::PrintJob job(*editor->document(), u"paginas"_s, *printer);
        QSignalSpy finished(&job, &pelmora::PrintJob::finished);
        job.start();
        QTRY_VERIFY_WITH_TIMEOUT(job.hasEnded(), 60000);
        QCOMPARE(finished.size(), 1);
        QVERIFY2(job.error().isEmpty(), qPrintable(job.error()));
        QCOMPARE(job.pagesPrinted(), pages);
    } else {
        editor->Print(u"paginas"_s, *printer);
    }
    QVERIFY2(waitForPrinted(pages), qPrintable(u"the queue wrote %1 pages, jobs left: %2"_s
                                                   .arg(pageCount(printed())).arg(jobsNotEnded().join(u"; "_s))));
    QCOMPARE(pageText(printed(), 1), u"Pagina1"_s);
    QCOMPARE(pageText(printed(), pages), u"Pagina%1"_s.arg(pages));
    // The printer is as it was chosen: it prints to the queue again.
    QCOMPARE(printer->outputFormat(), QPrinter::NativeFormat);
    QCOMPARE(printer->outputFileName(), QString());
}

void TestCupsPrinting::stoppedJobSendsNothing_data()
{
    QTest::addColumn<bool>("destroyed"); // as when the program ends mid-job
    QTest::addColumn<bool>("whileSent");  // all pages printed, being sent
    QTest::newRow("cancelled, as Escape does") << false << false;
    QTest::newRow("the program ends mid-job") << true << false;
    QTest::newRow("cancelled while it is sent") << false << true;
    QTest::newRow("the program ends while it is sent") << true << true;
}

void TestCupsPrinting::stoppedJobSendsNothing()
{
    QFETCH(bool, destroyed);
    QFETCH(bool, whileSent);
    const QStringList before = allJobs();
    setLongText(*editor);
    auto printer = queuePrinter();
    auto job = std::make_unique<pelmora::PrintJob>(*editor->document(), u"longo"_s, *printer);
    if (whileSent) {
        // Past the last page, the pages printed (megabytes) and a slice sent.
        while (job->pageCount() == 0 || job->pagesPrinted() < job->pageCount())
            QVERIFY(job->step());
        QVERIFY(job->step());
        QVERIFY(job->step());
    } else {
        job->start();
        QTRY_VERIFY(job->pagesPrinted() >= 3);
    }
    QVERIFY(!job->hasEnded());
    if (destroyed) {
        job.reset();
    } else {
        job->cancel();
        QVERIFY(job->wasCancelled());
        QVERIFY(job->error().isEmpty());
    }
    // A job sent would be printed within this time.
    QTest::qWait(1500);
    QCOMPARE(jobsNotEnded(), QStringList());
    if (!whileSent) // else the job was made, and cancelled
        QCOMPARE(allJobs(), before);
    QVERIFY2(!QFile::exists(printed()), "part of the document was printed");
    // The printer prints whole documents afterwards.
    setPages(*editor, 2);
    editor->Print(u"x"_s, *printer);
    QVERIFY(waitForPrinted(2));
}

// Copies, the page size and the print dialog's own options (kept on Qt's CUPS
// engine) go with the job, as Qt's engine sends them.
void TestCupsPrinting::chosenOptionsReachTheQueue()
{
    setPages(*editor, 3);
    auto printer = queuePrinter();
    printer->setCopyCount(2);
    printer->setCollateCopies(true);
    const auto dialogOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    printer->printEngine()->setProperty(dialogOptions, QStringList{u"number-up"_s, u"2"_s});
    QCOMPARE(printer->printEngine()->property(dialogOptions).toStringList(), QStringList({u"number-up"_s, u"2"_s}));
    editor->Print(u"com opcoes"_s, *printer);
    QVERIFY(waitForPrinted(3)); // one copy sent: the queue makes the second
    QFile file(m_scheduler.filePath(u"out/options"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList sent = QString::fromUtf8(file.readAll()).split(u'\n');
    QVERIFY(sent.size() >= 2);
    QCOMPARE(sent[0], u"2"_s);
    const QString options = u' ' + sent[1] + u' ';
    for (const QString &expected : {u"Collate"_s, u"media=A4"_s, u"number-up=2"_s, u"document-name-supplied=com\\ opcoes"_s})
        QVERIFY2(options.contains(u' ' + expected + u' '), qPrintable(sent[1]));
}

QTEST_MAIN(TestCupsPrinting)
#include "tst_cupsprinting.moc"

// The editor as a user feels it, offscreen in one process: the real main
// window and editor. Opening a large file the way Open does, in the
// background (the longest stall of the event loop, measured by a 5 ms timer,
// and the time to the first paint of the new text), keystrokes at the start, middle and end of a very large
// document and paging down, each timed to the end of its repaint,
// formatting a whole 2 MB document, the peak memory, and saving the very
// large document (the longest stall again), and printing it to a PDF file
// and to a CUPS queue when one can be started. Each figure is printed beside
// its goal.
//
// With --tables, tables instead: LibreOffice's 4-column tables of 1,000,
// 3,000 and 10,000 rows opened the same way, keys in cells of the largest,
// paging and the scroll bar in it, a 10,000-row table with merged cells, and
// the peak memory of a very large one.
//
//   pelmora_gui_bench [--large-mb N]   (N: the keystroke document, 100 by default)
//   pelmora_gui_bench --tables [--large-rows N]   (N: the memory table, 100,000 rows by default)

#include "LibreOfficeShape.h"
#include "forms/Forms.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "richedit/RichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QKeyEvent>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The peak resident size since the last resetPeak() (Linux: VmHWM).
double peakSinceResetMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return peakMegabytes();
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return peakMegabytes();
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void report(const char *what, double value, const char *unit, const char *goal)
{
    std::printf("%-58s %10.1f %-3s (goal %s)\n", what, value, unit, goal);
    std::fflush(stdout);
}

// Records the longest gap between ticks of a 5 ms timer: how long the event
// loop did not run.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// The time, from `clock`, at which the editor's first paint of a document
// other than `before` has ended.
class DocumentPaintWatch : public QObject {
public:
    DocumentPaintWatch(pelmora::RichEdit &editor, const QTextDocument *before) : m_editor(editor), m_before(before)
    {
        editor.viewport()->installEventFilter(this);
    }
    void start(const QElapsedTimer &clock) { m_clock = &clock; }
    qint64 at = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || at >= 0 || !m_clock || m_editor.document() == m_before)
            return false;
        // Painted here, so that the time is taken once the paint is done.
        m_editor.viewport()->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        at = m_clock->elapsed();
        return true;
    }

private:
    pelmora::RichEdit &m_editor;
    const QTextDocument *m_before;
    const QElapsedTimer *m_clock = nullptr;
};

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &data)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Runs the event loop until `done` or `ms` have passed.
template <typename Done>
bool runUntil(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A key press and release, then the repaint it asks for, in milliseconds.
double timedKey(pelmora::RichEdit &editor, int key, const QString &text)
{
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&editor, &release);
    QCoreApplication::processEvents();
    editor.viewport()->repaint();
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Typing at `position`: the median of a few keys.
double typingAt(pelmora::RichEdit &editor, int position)
{
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    editor.setTextCursor(cursor);
    editor.ensureCursorVisible();
    editor.viewport()->repaint();
    std::vector<double> times;
    for (int i = 0; i < 9; ++i)
        times.push_back(timedKey(editor, Qt::Key_X, QStringLiteral("x")));
    return median(times);
}

// Opens `path` as Open does, from the Enter that accepts the dialog to the
// end of the first paint of the new document, watching the event loop
// through the load and `settleMs` after it: the first paint and the
// longest stall, in milliseconds.
std::pair<qint64, qint64> openedAsOpenDoes(pelmora::RichEdit &editor, const QString &path, int settleMs)
{
    QTextDocument *const before = editor.document();
    DocumentPaintWatch firstPaint(editor, before);
    StallMeter stall;
    QElapsedTimer clock;
    stall.start();
    clock.start();
    firstPaint.start(clock);
    QTimer::singleShot(0, [&editor, path] { editor.loadInBackground(path); });
    runUntil([&] { return firstPaint.at >= 0; }, 120'000);
    runUntil([] { return false; }, settleMs);
    return {firstPaint.at, stall.stop()};
}

QTextTable *firstTable(const QTextDocument &document)
{
    for (QTextFrame *frame : document.rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    qFatal("no table in the document");
}

void benchTables(pelmora::RichEdit &editor, const QTemporaryDir &dir, int largeRows)
{
    for (const int rows : {1'000, 3'000, 10'000}) {
        const QByteArray rtf = pelmora::bench::libreOfficeShapedTableRtf(rows);
        const QString path = writeFile(dir, "table.rtf", rtf);
        const double megabytes = double(rtf.size()) / (1 << 20);
        const auto [shown, longest] = openedAsOpenDoes(editor, path, 1500);
        const QString what = QStringLiteral("table of %1 rows (%2 MB)").arg(rows).arg(megabytes, 0, 'f', 1);
        report(qPrintable(what + QStringLiteral(": shown after Enter")), double(shown), "ms",
               rows == 10'000 ? "<= 1000 ms" : "-");
        report(qPrintable(what + QStringLiteral(": longest stall")), double(longest), "ms",
               rows == 10'000 ? "<= 100 ms" : "-");
    }

    // Keys in the 10,000 rows' cells, with the table's end asked for first
    // (a layout that lays the table out from the top has then done all of it).
    QTextDocument *const document = editor.document();
    document->documentLayout()->blockBoundingRect(document->lastBlock());
    QTextTable *const table = firstTable(*document);
    const auto cellAt = [table](int row) { return table->cellAt(row, 1).lastCursorPosition().position(); };
    report("key in a cell of the first row", typingAt(editor, cellAt(0)), "ms", "<= 16 ms");
    report("key in a cell of the middle row", typingAt(editor, cellAt(table->rows() / 2)), "ms", "<= 16 ms");
    report("key in a cell of the last row", typingAt(editor, cellAt(table->rows() - 1)), "ms", "<= 16 ms");
    editor.setTextCursor(QTextCursor(document));
    editor.viewport()->repaint();
    std::vector<double> pages;
    for (int i = 0; i < 9; ++i)
        pages.push_back(timedKey(editor, Qt::Key_PageDown, QString()));
    report("page down in the table, to the end of its repaint", median(pages), "ms", "<= 16 ms");
    std::vector<double> jumps;
    QScrollBar *const bar = editor.verticalScrollBar();
    for (int i = 1; i <= 9; ++i) {
        QElapsedTimer jump;
        jump.start();
        bar->setValue(int(qint64(bar->maximum()) * (10 - i) / 10));
        QCoreApplication::processEvents();
        editor.viewport()->repaint();
        jumps.push_back(double(jump.nsecsElapsed()) / 1e6);
    }
    report("scroll bar moved in the table, to its repaint", median(jumps), "ms", "<= 16 ms");

    // Word's tables merge cells: a header cell across the columns, cells
    // merged down.
    {
        const int rows = 10'000;
        const QByteArray rtf = pelmora::bench::libreOfficeShapedTableRtf(rows, true);
        const QString path = writeFile(dir, "merged-table.rtf", rtf);
        const auto [shown, longest] = openedAsOpenDoes(editor, path, 1500);
        const QString what = QStringLiteral("table of %1 rows with merged cells (%2 MB)")
                                 .arg(rows)
                                 .arg(double(rtf.size()) / (1 << 20), 0, 'f', 1);
        report(qPrintable(what + QStringLiteral(": shown after Enter")), double(shown), "ms", "<= 1000 ms");
        report(qPrintable(what + QStringLiteral(": longest stall")), double(longest), "ms", "<= 100 ms");
        QTextDocument *const merged = editor.document();
        merged->documentLayout()->blockBoundingRect(merged->lastBlock());
        QTextTable *const spanned = firstTable(*merged);
        const int middle = spanned->rows() / 2;
        report("key in a cell of the middle row, merged table",
               typingAt(editor, spanned->cellAt(middle, 1).lastCursorPosition().position()), "ms", "<= 16 ms");
        report("key in a cell merged down, merged table",
               typingAt(editor, spanned->cellAt(middle - middle % 50, 0).lastCursorPosition().position()), "ms",
               "<= 16 ms");
    }

    // Only the file holds the input: the peak below is the program's.
    double megabytes = 0;
    QString path;
    {
        const QByteArray rtf = pelmora::bench::libreOfficeShapedTableRtf(largeRows);
        path = writeFile(dir, "large-table.rtf", rtf);
        megabytes = double(rtf.size()) / (1 << 20);
    }
    const auto [shown, longest] = openedAsOpenDoes(editor, path, 1500);
    const QString what = QStringLiteral("table of %1 rows (%2 MB)").arg(largeRows).arg(megabytes, 0, 'f', 1);
    report(qPrintable(what + QStringLiteral(": shown after Enter")), double(shown), "ms", "-");
    report(qPrintable(what + QStringLiteral(": longest stall")), double(longest), "ms", "-");
    report(qPrintable(what + QStringLiteral(": peak memory (goal ratio 3)")), peakMegabytes(), "MB",
           qPrintable(QStringLiteral("<= %1 MB").arg(3 * megabytes, 0, 'f', 0)));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int largeMegabytes = 100;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--large-mb") == 0)
            largeMegabytes = std::max(1, std::atoi(argv[i + 1]));
    bool tables = false;
    int largeRows = 100'000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tables") == 0)
            tables = true;
        else if (std::strcmp(argv[i], "--large-rows") == 0 && i + 1 < argc)
            largeRows = std::max(1, std::atoi(argv[i + 1]));
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // A private CUPS queue for the print below, started before the first
    // printer is made: libcups asks the server it names from its first call.
    QTemporaryDir scheduler;
    QString queueProblem;
    if (!tables) {
        QProcess start;
        start.start(QStringLiteral("bash"), {QStringLiteral(PELMORA_CUPS_QUEUE), QStringLiteral("start"), scheduler.path()});
        start.waitForFinished(30'000);
        const QByteArray socket = start.readAllStandardOutput().trimmed();
        if (start.exitCode() == 0 && !socket.isEmpty())
            qputenv("CUPS_SERVER", socket);
        else
            queueProblem = QString::fromLocal8Bit(start.readAllStandardError().trimmed());
    }

    Form2 = new TForm2;
    Form3 = new TForm3;
    Form2->addDocument(Form3);
    Form2->resize(1024, 768);
    Form2->show();
    runUntil([] { return Form2->isVisible(); }, 1000);
    pelmora::RichEdit &editor = Form2->activeEditor();
    if (tables) {
        benchTables(editor, dir, largeRows);
        delete Form2;
        return 0;
    }

    // Opening the 15 MB file as Open does, from the Enter that accepts the
    // dialog (the call is queued as the dialog's answer would be) to the end
    // of the first paint of the new document, and the longest stall through
    // the whole load and the layout after it. The same file read on the GUI
    // thread, as direct callers of LoadFromFile do, for scale.
    {
        const QString path = writeFile(dir, "large.rtf", pelmora::bench::libreOfficeShapedRtf(15 << 20));
        QElapsedTimer clock;
        clock.start();
        editor.Lines().LoadFromFile(path);
        report("open 15 MB on the GUI thread (not a goal: for scale)", double(clock.elapsed()), "ms", "-");
        editor.Clear();
        runUntil([] { return false; }, 500);

        QTextDocument *const before = editor.document();
        DocumentPaintWatch firstPaint(editor, before);
        StallMeter stall;
        stall.start();
        clock.start();
        firstPaint.start(clock);
        QTimer::singleShot(0, [&] { Form2->activeEditor().loadInBackground(path); });
        runUntil([&] { return firstPaint.at >= 0; }, 60'000);
        // The rest of the layout in the background, still watched.
        runUntil([] { return false; }, 1500);
        const qint64 longest = stall.stop();
        report("open 15 MB: longest event-loop stall", double(longest), "ms", "<= 100 ms");
        report("open 15 MB: first page shown after Enter", double(firstPaint.at), "ms", "<= 1000 ms");
    }

    // Whole-document formatting of 2 MB: select all, then bold.
    {
        const QString path = writeFile(dir, "two.rtf", pelmora::bench::libreOfficeShapedRtf(2 << 20));
        editor.Lines().LoadFromFile(path);
        runUntil([] { return false; }, 500);
        editor.selectAll();
        QElapsedTimer clock;
        clock.start();
        Form2->ToolButton15Click(); // Negrito
        QCoreApplication::processEvents();
        editor.viewport()->repaint();
        report("bold on a whole 2 MB document", double(clock.nsecsElapsed()) / 1e6, "ms", "<= 200 ms");
        // The layout the change leaves for the background, watched.
        StallMeter stall;
        stall.start();
        runUntil([] { return false; }, 1000);
        report("bold on 2 MB: longest event-loop stall after it", double(stall.stop()), "ms", "<= 100 ms");
    }

    // Keystrokes and paging in a very large document.
    {
        // Only the file holds the input: the peak below is the program's.
        const QString path = writeFile(dir, "huge.rtf", pelmora::bench::libreOfficeShapedRtf(qsizetype(largeMegabytes) << 20));
        QElapsedTimer clock;
        clock.start();
        editor.Lines().LoadFromFile(path);
        report(qPrintable(QStringLiteral("open %1 MB (not a goal: for scale)").arg(largeMegabytes)),
               double(clock.elapsed()), "ms", "-");
        runUntil([] { return false; }, 500);
        // Typing once the end has been asked for: a layout that lays the
        // document out from the top has then laid out all of it, the worst
        // case for a key above (the figure no longer depends on how far a
        // background layout has come when the key is pressed).
        editor.document()->documentLayout()->blockBoundingRect(editor.document()->lastBlock());
        const int size = editor.document()->characterCount();
        report("key at the start, to the end of its repaint", typingAt(editor, 0), "ms", "<= 16 ms");
        report("key in the middle, to the end of its repaint", typingAt(editor, size / 2), "ms", "<= 16 ms");
        report("key at the end, to the end of its repaint", typingAt(editor, editor.document()->characterCount() - 1),
               "ms", "<= 16 ms");
        // Back at the top once the end was shown: a layout that keeps
        // everything in between laid out pays for all of it here.
        report("key at the start after the end, to the end of its repaint", typingAt(editor, 0), "ms", "<= 16 ms");
        QTextCursor start(editor.document());
        editor.setTextCursor(start);
        editor.viewport()->repaint();
        std::vector<double> pages;
        for (int i = 0; i < 9; ++i)
            pages.push_back(timedKey(editor, Qt::Key_PageDown, QString()));
        report("page down, to the end of its repaint", median(pages), "ms", "<= 16 ms");
        // The scroll bar's thumb dropped at a place not shown yet.
        std::vector<double> jumps;
        QScrollBar *const bar = editor.verticalScrollBar();
        for (int i = 1; i <= 9; ++i) {
            QElapsedTimer jump;
            jump.start();
            bar->setValue(int(qint64(bar->maximum()) * i / 10));
            QCoreApplication::processEvents();
            editor.viewport()->repaint();
            jumps.push_back(double(jump.nsecsElapsed()) / 1e6);
        }
        report("scroll bar moved to a place not shown yet, to its repaint", median(jumps), "ms", "<= 16 ms");
        report(qPrintable(QStringLiteral("peak memory (%1 MB file; goal ratio 3)").arg(largeMegabytes)),
               peakMegabytes(), "MB", qPrintable(QStringLiteral("<= %1 MB").arg(3 * largeMegabytes)));

        // Saving it as Salvar does, to the file the caption names, from the
        // click to the file being complete, with the longest stall on the
        // way.
        const QString saved = dir.filePath(QStringLiteral("saved.rtf"));
        Form3->setCaptionFile(saved);
        StallMeter stall;
        stall.start();
        clock.start();
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            Form2->ToolButton4Click();
            clicked = true;
        });
        runUntil([&] { return clicked && !editor.isSaving(); }, 120'000);
        const qint64 longest = stall.stop();
        report(qPrintable(QStringLiteral("save %1 MB: longest event-loop stall").arg(largeMegabytes)), double(longest),
               "ms", "<= 100 ms");
        report(qPrintable(QStringLiteral("save %1 MB: click to file complete (not a goal: for scale)").arg(largeMegabytes)),
               double(clock.elapsed()), "ms", "-");
        if (QFileInfo(saved).size() < (qint64(largeMegabytes) << 20) / 2)
            qFatal("the save did not complete");
    }

    // Printing the very large document to a PDF file as Print does once the
    // dialog is accepted: the longest stall of the event loop through the
    // whole job, its time, and the peak memory while it runs (the document
    // included).
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("huge.pdf")));
        runUntil([] { return false; }, 300);
        resetPeak();
        StallMeter stall;
        stall.start();
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, [&] { Form2->printWith(printer); });
        runUntil([] { return false; }, 50);
        runUntil([] { return !Form2->isPrinting(); }, 3'600'000);
        const qint64 longest = stall.stop();
        const QString what = QStringLiteral("print %1 MB to PDF").arg(largeMegabytes);
        report(qPrintable(what + QStringLiteral(": longest event-loop stall")), double(longest), "ms", "<= 100 ms");
        report(qPrintable(what + QStringLiteral(": whole job (not a goal: for scale)")), double(clock.elapsed()), "ms",
               "-");
        report(qPrintable(what + QStringLiteral(": PDF written (not a goal)")),
               double(QFileInfo(printer.outputFileName()).size()) / 1048576.0, "MB", "-");
        report(qPrintable(what + QStringLiteral(": peak memory, document included")), peakSinceResetMegabytes(), "MB",
               qPrintable(QStringLiteral("<= %1 MB").arg(3 * largeMegabytes)));
    }

    // The same print to a CUPS queue: a private scheduler's (started by
    // tests/cups_queue.sh), whose queue writes each job to a file. The
    // longest stall includes sending the job.
    {
        const QString what = QStringLiteral("print %1 MB to a CUPS queue").arg(largeMegabytes);
        QPrinter printer(QPrinter::HighResolution);
        if (queueProblem.isEmpty())
            printer.setPrinterName(QStringLiteral("pelmora-test"));
        if (!queueProblem.isEmpty() || !printer.isValid()) {
            std::printf("%-58s no CUPS queue (%s)\n", qPrintable(what),
                        qPrintable(queueProblem.isEmpty() ? QStringLiteral("the queue is not seen") : queueProblem));
        } else {
            runUntil([] { return false; }, 300);
            StallMeter stall;
            stall.start();
            QElapsedTimer clock;
            clock.start();
            QTimer::singleShot(0, [&] { Form2->printWith(printer); });
            runUntil([] { return false; }, 50);
            runUntil([] { return !Form2->isPrinting(); }, 3'600'000);
            const qint64 longest = stall.stop();
            report(qPrintable(what + QStringLiteral(": longest event-loop stall")), double(longest), "ms", "<= 100 ms");
            report(qPrintable(what + QStringLiteral(": whole job (not a goal: for scale)")),
                   double(clock.elapsed()), "ms", "-");
            const QString printed = scheduler.filePath(QStringLiteral("out/printed"));
            runUntil([&] { return QFileInfo(printed).size() > 0; }, 60'000);
            for (qint64 size = -1; size != QFileInfo(printed).size();) { // until the queue is done writing it
                size = QFileInfo(printed).size();
                runUntil([] { return false; }, 300);
            }
            report(qPrintable(what + QStringLiteral(": written by the queue (not a goal)")),
                   double(QFileInfo(printed).size()) / 1048576.0, "MB", "-");
            QProcess::execute(QStringLiteral("bash"), {QStringLiteral(PELMORA_CUPS_QUEUE), QStringLiteral("stop"), scheduler.path()});
        }
    }

    delete Form2;
    return 0;
}

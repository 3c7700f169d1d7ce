// Opening a file in the background: the window stays responsive while a
// large file is read, commands on the loading window are safe, a failure
// keeps the text, and ending the program stops the load.
#include "forms/Forms.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "richedit/RichEdit.h"
#include "rtf/ReaderLimits.h"
#include "ui_Unit2.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Paragraphs of several runs each, some with accented letters as escapes.
QByteArray largeRtf(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 0; i < paragraphs; ++i)
        rtf += "Par\\'e1grafo " + QByteArray::number(i) + " com {\\b negrito} e {\\i it\\'e1lico} no meio.\\par\n";
    return rtf + '}';
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The longest time the event loop went without running a 5 ms timer, until
// `done` (or a minute).
template <typename Done>
qint64 longestStall(Done done)
{
    QElapsedTimer sinceTick;
    QElapsedTimer total;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    sinceTick.start();
    total.start();
    ticker.start();
    while (!done() && total.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::max(longest, sinceTick.elapsed());
}

// What formatting commands would change, for comparing two editors.
QString look(pelmora::RichEdit &editor)
{
    const QTextBlock first = editor.document()->begin();
    QTextCursor cursor(first);
    cursor.movePosition(QTextCursor::NextCharacter);
    return u"%1 %2 %3"_s.arg(int(first.blockFormat().alignment()))
        .arg(cursor.charFormat().fontWeight())
        .arg(editor.document()->blockCount());
}

} // namespace

class TestBackgroundOpen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openKeepsTheWindowResponsive();
    void commandOnLoadingWindow_data();
    void commandOnLoadingWindow();
    void otherWindowWorksDuringLoad();
    void laterOpenWins();
    void failedLoadShowsErrorAndKeepsText();
    void loadOverBudgetShowsWhyAndKeepsText();
    void progressShowsInStatusBar();
    void endingTheProgramStopsTheLoad_data();
    void endingTheProgramStopsTheLoad();

private:
    pelmora::RichEdit *editor() const { return Form3->richEdit(); }
    // Opens `path` through Open's dialog into the active window.
    void open(const QString &path);

    QTemporaryDir dir;
    QString largePath;
    QString largeText;   // its text read on the GUI thread
    QString largeLook;
    qint64 synchronousMs = 0; // the time that read took
};

void TestBackgroundOpen::initTestCase()
{
    QVERIFY(dir.isValid());
    // Long enough to be read while the commands below run.
    largePath = writeFile(dir, u"grande.rtf"_s, largeRtf(50'000));
    pelmora::RichEdit reference;
    QElapsedTimer clock;
    clock.start();
    reference.Lines().LoadFromFile(largePath);
    synchronousMs = clock.elapsed();
    largeText = reference.toPlainText();
    largeLook = look(reference);
    QVERIFY(largeText.startsWith(u"Parágrafo 0 com negrito"_s));
}

void TestBackgroundOpen::init()
{
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form2->addDocument(Form3);
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    editor()->setPlainText(u"antes"_s);
}

void TestBackgroundOpen::cleanup()
{
    delete Form2;
    Form2 = nullptr;
    Form3 = nullptr;
}

void TestBackgroundOpen::open(const QString &path)
{
    ModalAnswerer answerer([&](QWidget *modal) { acceptFile(modal, path); });
    Form2->ui().Abrir1->trigger();
    QCOMPARE(answerer.log.seen, QStringList{u"QFileDialog"_s});
}

void TestBackgroundOpen::openKeepsTheWindowResponsive()
{
    open(largePath);
    QVERIFY(editor()->isLoading());
    QCOMPARE(editor()->toPlainText(), u"antes"_s); // shown until the file is read
    const qint64 stall = longestStall([&] { return !editor()->isLoading(); });
    QCOMPARE(editor()->toPlainText(), largeText);
    // Read on the GUI thread the event loop would stand still for the whole
    // read; in the background only for moments.
    QVERIFY2(stall * 4 < synchronousMs, qPrintable(u"stall %1 ms, read %2 ms"_s.arg(stall).arg(synchronousMs)));
}

// A command on the window being loaded: those that change the text do
// nothing (the file's text replaces it), those that read it see the old
// text; the file's text comes in place either way, and can be edited then.
void TestBackgroundOpen::commandOnLoadingWindow_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("typing") << u"typing"_s;
    QTest::newRow("Del clears nothing") << u"Del"_s;
    QTest::newRow("pasting") << u"Colar1"_s;
    QTest::newRow("bold") << u"ToolButton15"_s;
    QTest::newRow("centring") << u"ToolButton13"_s;
    QTest::newRow("line break") << u"QuebraLinha1"_s;
    QTest::newRow("saving writes the old text") << u"Salvar1"_s;
    QTest::newRow("closing the window only minimizes it") << u"close"_s;
}

void TestBackgroundOpen::commandOnLoadingWindow()
{
    QFETCH(QString, command);
    const QString saved = dir.filePath(u"salvo.rtf"_s);
    QFile::remove(saved);
    open(largePath);
    QVERIFY(editor()->isLoading());

    editor()->setFocus();
    if (command == "typing"_L1) {
        QTest::keyClicks(editor(), u"xyz"_s);
    } else if (command == "Del"_L1) {
        QTest::keyClick(editor(), Qt::Key_Delete);
    } else if (command == "close"_L1) {
        Form3->parentWidget()->close();
        QTRY_VERIFY(Form3->parentWidget()->isMinimized());
    } else if (command == "Salvar1"_L1) {
        ModalAnswerer answerer([&](QWidget *modal) { acceptFile(modal, saved); });
        Form2->ui().Salvar1->trigger();
        QCOMPARE(answerer.log.seen, QStringList{u"QFileDialog"_s});
    } else {
        if (command == "Colar1"_L1)
            QApplication::clipboard()->setText(u"colado"_s);
        auto *action = Form2->findChild<QAction *>(command);
        QVERIFY(action);
        action->trigger();
    }
    QVERIFY2(editor()->isLoading(), "the load ended before the command: make the file larger");
    QCOMPARE(editor()->toPlainText(), u"antes"_s);

    QTRY_VERIFY_WITH_TIMEOUT(!editor()->isLoading(), 60'000);
    QCOMPARE(editor()->toPlainText(), largeText);
    QCOMPARE(look(*editor()), largeLook);
    if (command == "Salvar1"_L1) {
        pelmora::RichEdit reader;
        reader.Lines().LoadFromFile(saved);
        QCOMPARE(reader.toPlainText(), u"antes"_s);
    }
    // Editable again once the file is in.
    QTest::keyClicks(editor(), u"!"_s);
    QVERIFY(editor()->toPlainText().startsWith(u"!Parágrafo 0"_s));
}

void TestBackgroundOpen::otherWindowWorksDuringLoad()
{
    auto *other = new TForm3;
    Form2->addDocument(other);
    other->richEdit()->setPlainText(u"outro"_s);
    QMdiSubWindow *loading = Form3->parentWidget() ? qobject_cast<QMdiSubWindow *>(Form3->parentWidget()) : nullptr;
    QVERIFY(loading);
    Form2->documentArea()->setActiveSubWindow(loading);
    open(largePath);
    QVERIFY(editor()->isLoading());

    Form2->documentArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(other->parentWidget()));
    QCOMPARE(Form2->activeDocument(), other);
    pelmora::RichEdit &otherEditor = *other->richEdit();
    otherEditor.setFocus();
    QTest::keyClick(&otherEditor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&otherEditor, u" texto"_s);
    otherEditor.selectAll();
    Form2->ui().ToolButton15->trigger(); // bold
    QVERIFY(editor()->isLoading());
    QCOMPARE(otherEditor.toPlainText(), u"outro texto"_s);
    QTextCursor probe(otherEditor.document());
    probe.setPosition(1);
    QCOMPARE(probe.charFormat().fontWeight(), QFont::Bold);

    QTRY_VERIFY_WITH_TIMEOUT(!editor()->isLoading(), 60'000);
    QCOMPARE(editor()->toPlainText(), largeText);
    QCOMPARE(otherEditor.toPlainText(), u"outro texto"_s);
}

void TestBackgroundOpen::laterOpenWins()
{
    const QString small = writeFile(dir, u"pequeno.txt"_s, "o segundo");
    open(largePath);
    QVERIFY(editor()->isLoading());
    open(small);
    QTRY_VERIFY(!editor()->isLoading());
    QCOMPARE(editor()->toPlainText(), u"o segundo"_s);
    // The first load was stopped, not left to arrive later.
    QTest::qWait(int(synchronousMs));
    QCOMPARE(editor()->toPlainText(), u"o segundo"_s);
}

void TestBackgroundOpen::failedLoadShowsErrorAndKeepsText()
{
    // Broken only at its end, past a good deal of text: groups of their own
    // formatting nested deeper than the reader takes.
    const QString broken = writeFile(dir, u"quebrado.rtf"_s,
                                     largeRtf(20'000).chopped(1)
                                         + QByteArray("{\\b {\\b0 ").repeated(pelmora::rtf::MaxFormattedGroups / 2 + 1) + "x");
    ModalAnswerer answerer([&](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal))
            acceptFile(modal, broken);
        else
            modal->close();
    });
    Form2->ui().Abrir1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.log.seen, QStringList({u"QFileDialog"_s, u"QMessageBox"_s}), 60'000);
    QCOMPARE(answerer.log.text, u"Failed to Load Stream."_s);
    QTRY_VERIFY(!editor()->isLoading());
    QCOMPARE(editor()->toPlainText(), u"antes"_s);
    QTest::keyClicks(editor(), u"!"_s);
    QCOMPARE(editor()->toPlainText(), u"!antes"_s);
}

// A file whose document would take more memory than a load may: the
// message says so, and the window keeps what it had.
void TestBackgroundOpen::loadOverBudgetShowsWhyAndKeepsText()
{
    const QString paragraphs = writeFile(dir, u"vazios.rtf"_s, "{\\rtf1 " + QByteArray("\\par ").repeated(200'000) + "}");
    const auto restore = qScopeGuard([] { pelmora::setLoadMemoryBudget(0); });
    pelmora::setLoadMemoryBudget(qint64(8) << 20);
    ModalAnswerer answerer([&](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal))
            acceptFile(modal, paragraphs);
        else
            modal->close();
    });
    Form2->ui().Abrir1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.log.seen, QStringList({u"QFileDialog"_s, u"QMessageBox"_s}), 60'000);
    QVERIFY2(answerer.log.text.contains(u"o documento tomaria mais de 8 MB de memória"_s), qPrintable(answerer.log.text));
    QTRY_VERIFY(!editor()->isLoading());
    QCOMPARE(editor()->toPlainText(), u"antes"_s);
}

void TestBackgroundOpen::progressShowsInStatusBar()
{
    QStatusBar *bar = Form2->ui().StatusBar1;
    QSignalSpy messages(bar, &QStatusBar::messageChanged);
    // A small file comes at once, without a word in the status bar.
    open(writeFile(dir, u"curto.txt"_s, "curto"));
    QTRY_VERIFY(!editor()->isLoading());
    QCOMPARE(editor()->toPlainText(), u"curto"_s);
    QTest::qWait(700); // past the half second after which a load shows
    QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).value(0).toString()));

    // A long one reports its progress until it ends.
    emit editor()->loadProgress(largePath, 45);
    QCOMPARE(bar->currentMessage(), u"Abrindo grande.rtf… 45%"_s);
    emit editor()->loadEnded();
    QCOMPARE(bar->currentMessage(), QString());
}

// Closing the frame or Arquivo → Sair while a file loads: the program ends
// at once, the load stopped rather than waited for.
void TestBackgroundOpen::endingTheProgramStopsTheLoad_data()
{
    QTest::addColumn<bool>("viaMenu");
    QTest::newRow("closing the main window") << false;
    QTest::newRow("Arquivo, Sair") << true;
}

void TestBackgroundOpen::endingTheProgramStopsTheLoad()
{
    QFETCH(bool, viaMenu);
    open(largePath);
    QVERIFY(editor()->isLoading());
    if (viaMenu)
        Form2->ui().Sair1->trigger();
    else
        Form2->close();
    QElapsedTimer clock;
    clock.start();
    delete Form2; // as the program does once its event loop has ended
    Form2 = nullptr;
    Form3 = nullptr;
    const qint64 ending = clock.elapsed();
    QVERIFY2(ending * 2 < synchronousMs, qPrintable(u"ending %1 ms, read %2 ms"_s.arg(ending).arg(synchronousMs)));
}

QTEST_MAIN(TestBackgroundOpen)
#include "tst_backgroundopen.moc"

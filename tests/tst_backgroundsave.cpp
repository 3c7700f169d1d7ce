// Saving from the main window while the window goes on: the file a save in
// the background leaves, its progress in the status bar, its failures, the
// editor's text kept as it is meanwhile, and the program closed during it.
#include "forms/Forms.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "richedit/DocumentSave.h"
#include "richedit/RichEdit.h"
#include "rtf/RtfWriter.h"
#include "ui_Unit2.h"
#include "NativeFiles.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Paragraphs with bold and italic runs and, every few hundred, a table:
// enough for a save of many slices.
QByteArray longRtf(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f0\\fs20 ";
    for (int i = 0; i < paragraphs; ++i) {
        rtf += "Par\\'e1grafo " + QByteArray::number(i) + " com {\\b negrito} e {\\i\\f1 it\\'e1lico} no meio.\\par\n";
        if (i % 400 == 399)
            rtf += "\\trowd\\cellx2000\\cellx4000\\intbl c\\'e9lula\\cell " + QByteArray::number(i)
                + "\\cell\\row\\pard ";
    }
    return rtf + "}";
}

// Holds every save before its file is put in place until released, and
// lets it go when the test ends whatever happened.
class CommitGate {
public:
    CommitGate()
    {
        pelmora::DocumentSave::setBeforeCommit([this] { m_open.acquire(); });
    }
    ~CommitGate()
    {
        release();
        pelmora::DocumentSave::setBeforeCommit({});
    }
    void release() { m_open.release(1000); }

private:
    QSemaphore m_open;
};

} // namespace

class TestBackgroundSave : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void savedFileIsTheWritersFile_data();
    void savedFileIsTheWritersFile();
    void slowSaveShowsProgress();
    void failedWriteLeavesOldFileAndTells();
    void editsWaitForTheSave();
    void changeUnderTheSaveIsSavedAgain();
    void closingDuringSaveCompletesFile();

private:
    pelmora::RichEdit *editor() const { return Form3->richEdit(); }
    void loadDocument(const QByteArray &rtf);
    QTemporaryDir *folder = nullptr;
};

void TestBackgroundSave::init()
{
    folder = new QTemporaryDir;
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form2->addDocument(Form3);
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
}

void TestBackgroundSave::cleanup()
{
    delete Form2;
    Form2 = nullptr;
    Form3 = nullptr;
    delete folder;
}

void TestBackgroundSave::loadDocument(const QByteArray &rtf)
{
    const QString source = folder->filePath(u"origem.rtf"_s);
    QVERIFY(writeFile(source, rtf));
    editor()->Lines().LoadFromFile(source);
}

void TestBackgroundSave::savedFileIsTheWritersFile_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QFile word(QStringLiteral(PELMORA_TEST_DATA "/word_like.rtf"));
    QVERIFY(word.open(QIODevice::ReadOnly));
    QTest::newRow("a Word file's tables, lists and fields") << word.readAll();
    QTest::newRow("a long document, over many slices") << longRtf(30000);
}

// The toolbar's Save writes, in the background, the bytes a save on the
// spot writes.
void TestBackgroundSave::savedFileIsTheWritersFile()
{
    QFETCH(QByteArray, rtf);
    loadDocument(rtf);
    const QString target = folder->filePath(u"salvo.rtf"_s);
    const QString direct = folder->filePath(u"direto.rtf"_s);
    editor()->Lines().SaveToFile(direct);
    Form3->setCaption(target);
    Form2->ui().ToolButton4->trigger();
    QVERIFY(editor()->isSaving());
    QTRY_VERIFY_WITH_TIMEOUT(!editor()->isSaving(), 20000);
    QCOMPARE(readFile(target), readFile(direct));
    // Nothing is left beside it.
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{u"direto.rtf"_s, u"origem.rtf"_s, u"salvo.rtf"_s}));
}

void TestBackgroundSave::slowSaveShowsProgress()
{
    editor()->setPlainText(u"texto novo"_s);
    const QString target = folder->filePath(u"lento.rtf"_s);
    QVERIFY(writeFile(target, "{\\rtf1 antigo\\par}"));
    Form3->setCaption(target);
    QStatusBar *bar = Form2->ui().StatusBar1;
    {
        CommitGate gate;
        Form2->ui().ToolButton4->trigger();
        QTRY_VERIFY2(QRegularExpression(u"^Salvando lento\\.rtf… \\d+%$"_s).match(bar->currentMessage()).hasMatch(),
                     qPrintable(bar->currentMessage()));
        QVERIFY(editor()->isSaving());
        QCOMPARE(readFile(target), QByteArray("{\\rtf1 antigo\\par}"));
    }
    QTRY_VERIFY(!editor()->isSaving());
    QCOMPARE(bar->currentMessage(), QString());
    pelmora::RichEdit reader;
    reader.Lines().LoadFromFile(target);
    QCOMPARE(reader.toPlainText(), u"texto novo"_s);
}

// A disk that fills up while the file is written (the process's file size
// limit stands in for it): the old file stays whole, the new one goes, and
// the program says so.
void TestBackgroundSave::failedWriteLeavesOldFileAndTells()
{
    loadDocument(longRtf(5000));
    const QString target = folder->filePath(u"cheio.rtf"_s);
    const QByteArray old("{\\rtf1 antigo\\par}");
    QVERIFY(writeFile(target, old));
    Form3->setCaption(target);
    ModalAnswerer answerer([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    Form2->ui().ToolButton4->trigger();
    const bool ended = QTest::qWaitFor([&] { return !editor()->isSaving(); }, 20000);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(ended);
    QTRY_COMPARE(answerer.log.seen, QStringList{u"QMessageBox"_s});
    QCOMPARE(answerer.log.text, u"Failed to Save Stream."_s);
    QCOMPARE(readFile(target), old);
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{u"cheio.rtf"_s, u"origem.rtf"_s}));
    QVERIFY(editor()->takesChanges());
}

// Until the document has been read, typing and formatting change nothing;
// the file holds the text as it was, and the editor takes changes after.
void TestBackgroundSave::editsWaitForTheSave()
{
    editor()->setPlainText(u"antes"_s);
    const QString target = folder->filePath(u"espera.rtf"_s);
    Form3->setCaption(target);
    Form2->ui().ToolButton4->trigger();
    // No turn of the event loop yet: the save has read nothing.
    QVERIFY(!editor()->takesChanges());
    editor()->setFocus();
    QTest::keyClicks(editor(), u"xyz"_s);
    editor()->selectAll();
    Form2->ToolButton15Click(); // Negrito
    Form2->QuebraLinha1Click();
    QCOMPARE(editor()->toPlainText(), u"antes"_s);
    QTRY_VERIFY(!editor()->isSaving());
    pelmora::RichEdit reader;
    reader.Lines().LoadFromFile(target);
    QCOMPARE(reader.toPlainText(), u"antes"_s);
    QVERIFY(!reader.document()->toHtml().contains(u"font-weight:700"_s));

    QVERIFY(editor()->takesChanges());
    QVERIFY(!editor()->isReadOnly());
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), u" depois"_s);
    QCOMPARE(editor()->toPlainText(), u"antes depois"_s);
}

// A caller that changes the text in spite of the save gets a file of the
// text as it then is, never one of what was there before and after.
void TestBackgroundSave::changeUnderTheSaveIsSavedAgain()
{
    loadDocument(longRtf(3000));
    const QString target = folder->filePath(u"mudou.rtf"_s);
    Form3->setCaption(target);
    Form2->ui().ToolButton4->trigger();
    QVERIFY(editor()->isSaving());
    editor()->setPlainText(u"outro texto"_s);
    QTRY_VERIFY(!editor()->isSaving());
    pelmora::RichEdit reader;
    reader.Lines().LoadFromFile(target);
    QCOMPARE(reader.toPlainText(), u"outro texto"_s);
}

// Closing the program while a file is saved completes the file.
void TestBackgroundSave::closingDuringSaveCompletesFile()
{
    loadDocument(longRtf(30000));
    const QByteArray expected = pelmora::rtf::toRtf(*editor()->document());
    const QString target = folder->filePath(u"fechando.rtf"_s);
    QVERIFY(writeFile(target, "{\\rtf1 antigo\\par}"));
    Form3->setCaption(target);
    Form2->ui().ToolButton4->trigger();
    QVERIFY(editor()->isSaving());
    QVERIFY(!editor()->takesChanges());
    Form2->close();
    delete Form2;
    Form2 = nullptr;
    Form3 = nullptr;
    QCOMPARE(readFile(target), expected);
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{u"fechando.rtf"_s, u"origem.rtf"_s}));
}

QTEST_MAIN(TestBackgroundSave)
#include "tst_backgroundsave.moc"

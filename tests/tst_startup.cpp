// Start-up, the splash and first-show sequence, the new-document chooser and
// the list dialog, driven through the real windows.
#include "forms/Forms.h"
#include "forms/Startup.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "platform/SingleInstance.h"
#include "richedit/RichEdit.h"
#include "ui_Unit1.h"
#include "ui_Unit2.h"
#include "ui_Unit4.h"
#include "ui_Unit5.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QMdiArea>
#include <QMimeData>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

pelmora::RichEdit *editorOf(TForm3 *document)
{
    return document->findChild<pelmora::RichEdit *>("RichEdit1"_L1);
}

QList<QMdiSubWindow *> documents()
{
    return Form2->documentArea()->subWindowList();
}

// Asks the frame for the chooser the way a row names: the task-pane link
// "Label8", or the name of a toolbar button or menu item.
void askFrameVia(const QString &via)
{
    if (via == "Label8"_L1)
        QTest::mouseClick(Form2->ui().Label8, Qt::LeftButton);
    else
        Form2->findChild<QAction *>(via)->trigger();
}

// Runs `shown` when `widget` is shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget *widget, std::function<void()> shown) : m_shown(std::move(shown))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_shown();
        return false;
    }

private:
    std::function<void()> m_shown;
};

// Shows the frame with a splash that closes at once, for the tests that are
// not about the splash.
void startQuickly()
{
    pelmora::createWindows();
    Form1->Timer1->setInterval(1);
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    QTRY_VERIFY(Form4->isVisible());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void portugueseStandardDialogs();
    void windowsCreatedHidden();
    void splashThenChooserThenFrame();
    void clickingTheSplashDoesNothing();
    void splashIgnoresKeys_data();
    void splashIgnoresKeys();
    void chooserKinds_data();
    void chooserKinds();
    void chooserTwiceGivesTwoWindows();
    void chooserCancelAddsNone();
    void chooserReachedFromFrame_data();
    void chooserReachedFromFrame();
    void chooserPlacement();
    void chooserEnterPressesFocusedButton_data();
    void chooserEnterPressesFocusedButton();
    void minimizedDialogComesBack_data();
    void minimizedDialogComesBack();
    void listDialogToImportBar();
    void listDialogCancelLeavesClipboard();
    void listDialogKeepsText();
    void listDialogOwnCopyIsPlainText();
    void listDialogShortcutsGoToDocument_data();
    void listDialogShortcutsGoToDocument();
    void secondStartHandsFilesOver();
    void handOffReceiverRefuses_data();
    void handOffReceiverRefuses();
    void socketInPrivateFolder();
};

void TestStartup::cleanup()
{
    pelmora::destroyWindows();
}

void TestStartup::portugueseStandardDialogs()
{
    QVERIFY(pelmora::installTranslations());
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), u"Cancelar"_s);
    QCOMPARE(QLocale().name(), u"pt_BR"_s);
}

void TestStartup::windowsCreatedHidden()
{
    pelmora::createWindows();
    QVERIFY(Form1 && Form2 && Form3 && Form4 && Form5);
    QVERIFY(Form1->Timer1->isActive()); // counting from creation, not from showing
    QCOMPARE(Form1->Timer1->interval(), 1000);
    QCOMPARE(documents().size(), 1);
    QCOMPARE(documents().first()->widget(), Form3);
    QCOMPARE(Form3->windowTitle(), u"Documento de Texto 1"_s);
    QVERIFY(Form3->isVisibleTo(Form2));
    QVERIFY(!Form1->isVisible());
    QVERIFY(!Form4->isVisible());
    QVERIFY(!Form5->isVisible());
    QCOMPARE(Form4->parentWidget(), Form2);
    QCOMPARE(Form5->parentWidget(), Form2);
}

void TestStartup::splashThenChooserThenFrame()
{
    QElapsedTimer sinceCreation;
    sinceCreation.start();
    pelmora::createWindows();

    bool splashModal = false;
    bool frameOnScreen = true;
    bool chooserDuringSplash = true;
    QTimer::singleShot(50, [&] {
        splashModal = QApplication::activeModalWidget() == Form1 && Form1->isVisible();
        frameOnScreen = Form2->windowHandle() && Form2->windowHandle()->isVisible();
        chooserDuringSplash = Form4->isVisible();
    });
    Form2->show(); // returns once the splash's first tick has closed it
    const qint64 elapsed = sinceCreation.elapsed();

    QVERIFY(splashModal);
    QVERIFY(!frameOnScreen);
    QVERIFY(!chooserDuringSplash);
    QVERIFY(!Form1->isVisible());
    QVERIFY2(elapsed >= 900, qPrintable(QString::number(elapsed))); // a coarse timer may fire 5 % early
    // The chooser comes as soon as the frame is on the screen, not before:
    // a window manager ties an owned window to its owner only if the owner
    // is there when the owned window appears.
    bool frameShownFirst = false;
    ShowWatcher watcher(Form4, [&] { frameShownFirst = Form2->windowHandle() && Form2->windowHandle()->isVisible(); });
    QTRY_VERIFY(Form4->isVisible());
    QVERIFY(frameShownFirst);
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    QVERIFY(Form4->isVisible());
    QCOMPARE(documents().size(), 1);
}

void TestStartup::clickingTheSplashDoesNothing()
{
    pelmora::createWindows();
    Form1->Timer1->setInterval(400);
    bool stillShown = false;
    QTimer::singleShot(50, [&] {
        QTest::mouseClick(Form1->ui().Image1, Qt::LeftButton);
        QTest::mouseClick(Form1, Qt::LeftButton);
        stillShown = Form1->isVisible() && QApplication::activeModalWidget() == Form1;
    });
    Form2->show();
    QVERIFY(stillShown);
    QVERIFY(!Form1->isVisible());
    QCOMPARE(Form1->size(), QSize(731, 346));
    QCOMPARE(Form1->ui().Image1->pixmap().size(), QSize(730, 347));
    QVERIFY(Form1->windowFlags() & Qt::FramelessWindowHint);
}

void TestStartup::splashIgnoresKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestStartup::splashIgnoresKeys()
{
    QFETCH(int, key);
    pelmora::createWindows();
    Form1->Timer1->setInterval(400);
    bool stillShown = false;
    QTimer::singleShot(50, [&] {
        QTest::keyClick(Form1, Qt::Key(key));
        stillShown = Form1->isVisible() && QApplication::activeModalWidget() == Form1;
    });
    QElapsedTimer shown;
    shown.start();
    Form2->show();
    QVERIFY(stillShown);
    QVERIFY2(shown.elapsed() >= 300, qPrintable(QString::number(shown.elapsed())));
    QVERIFY(!Form1->isVisible());
}

void TestStartup::chooserKinds_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::newRow("blank page") << u"Button1"_s << u"Pagina em Branco"_s << u"Novo Documento"_s;
    QTest::newRow("declaration") << u"Button2"_s << u"Declaração"_s << u"Declaração"_s;
    QTest::newRow("certificate") << u"Button3"_s << u"Certidão"_s << u"Certidão"_s;
    QTest::newRow("notice") << u"Button4"_s << u"Comunicado"_s << u"Comunicado"_s;
    QTest::newRow("contract") << u"Button5"_s << u"Contrato"_s << u"Contrato"_s;
    QTest::newRow("advertisement loses its accent") << u"Button6"_s << u"Anúncio"_s << u"Anuncio"_s;
}

void TestStartup::chooserKinds()
{
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    startQuickly();
    editorOf(Form3)->setPlainText(u"first"_s);
    TForm3 *first = Form3;

    auto *pushButton = Form4->findChild<QPushButton *>(button);
    QCOMPARE(pushButton->text(), label);
    QTest::mouseClick(pushButton, Qt::LeftButton);

    QCOMPARE(documents().size(), 2);
    QVERIFY(Form3 != first);
    QCOMPARE(Form3->windowTitle(), caption);
    QCOMPARE(documents().last()->windowTitle(), caption);
    QCOMPARE(Form2->activeDocument(), Form3);
    QVERIFY(!Form4->isVisible());
    pelmora::RichEdit *editor = editorOf(Form3);
    QVERIFY(editor->document()->isEmpty());
    QCOMPARE(editor->SelAttributes().Name(), u"Tahoma"_s);
    QCOMPARE(editor->SelAttributes().Size(), 8);
    QCOMPARE(editorOf(first)->toPlainText(), u"first"_s);
}

void TestStartup::chooserTwiceGivesTwoWindows()
{
    startQuickly();
    QTest::mouseClick(Form4->ui().Button1, Qt::LeftButton);
    Form2->ToolButton1Click();
    QTRY_VERIFY(Form4->isVisible());
    QTest::mouseClick(Form4->ui().Button1, Qt::LeftButton);
    const QList<QMdiSubWindow *> windows = documents();
    QCOMPARE(windows.size(), 3);
    QCOMPARE(windows.at(1)->windowTitle(), u"Novo Documento"_s);
    QCOMPARE(windows.at(2)->windowTitle(), u"Novo Documento"_s);
    QVERIFY(windows.at(1)->widget() != windows.at(2)->widget());
}

void TestStartup::chooserCancelAddsNone()
{
    startQuickly();
    TForm3 *first = Form3;
    QTest::mouseClick(Form4->ui().Button7, Qt::LeftButton);
    QVERIFY(!Form4->isVisible());
    QCOMPARE(documents().size(), 1);
    QCOMPARE(Form3, first);
}

void TestStartup::chooserReachedFromFrame_data()
{
    QTest::addColumn<QString>("via");
    QTest::newRow("toolbar blank page") << u"ToolButton1"_s;
    QTest::newRow("menu Arquivo de Texto Pelmora") << u"ArquivodeTextoPelmora1"_s;
    QTest::newRow("task-pane link") << u"Label8"_s;
}

void TestStartup::chooserReachedFromFrame()
{
    QFETCH(QString, via);
    startQuickly();
    Form4->hide();
    askFrameVia(via);
    QVERIFY(Form4->isVisible());
    QVERIFY(!Form4->isModal());
    // Showing it again only brings it to the front.
    Form2->ToolButton1Click();
    QVERIFY(Form4->isVisible());
    QCOMPARE(documents().size(), 1);
}

void TestStartup::chooserPlacement()
{
    startQuickly();
    QCOMPARE(Form4->size(), QSize(208, 238));
    QCOMPARE(Form4->minimumSize(), Form4->maximumSize());
    QVERIFY(!(Form4->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(Form4->windowFlags() & Qt::WindowMaximizeButtonHint));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((Form4->geometry().center() - centre).manhattanLength() <= 2,
             qPrintable(u"%1,%2 vs %3,%4"_s.arg(Form4->geometry().center().x()).arg(Form4->geometry().center().y()).arg(centre.x()).arg(centre.y())));
    Form4->move(Form4->pos() + QPoint(40, 30));
    const QPoint moved = Form4->pos();
    Form4->hide();
    Form2->ToolButton1Click();
    QCOMPARE(Form4->pos(), moved);
    // The tab order follows the buttons from top to bottom.
    QWidget *focus = Form4->ui().Button1;
    const QStringList expected{u"Button2"_s, u"Button3"_s, u"Button4"_s, u"Button5"_s, u"Button6"_s, u"Button7"_s};
    for (const QString &name : expected) {
        focus = focus->nextInFocusChain();
        QCOMPARE(focus->objectName(), name);
    }
}

void TestStartup::chooserEnterPressesFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Return on Declaração") << u"Button2"_s << int(Qt::Key_Return) << u"Declaração"_s;
    QTest::newRow("keypad Enter on Contrato") << u"Button5"_s << int(Qt::Key_Enter) << u"Contrato"_s;
    QTest::newRow("Return on Cancelar") << u"Button7"_s << int(Qt::Key_Return) << QString();
}

void TestStartup::chooserEnterPressesFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, caption);
    startQuickly();
    TForm3 *first = Form3;
    auto *pushButton = Form4->findChild<QPushButton *>(button);
    Form4->activateWindow();
    pushButton->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), pushButton);
    QTest::keyClick(pushButton, Qt::Key(key));
    QVERIFY(!Form4->isVisible());
    if (caption.isEmpty()) {
        QCOMPARE(documents().size(), 1);
        QCOMPARE(Form3, first);
    } else {
        QCOMPARE(documents().size(), 2);
        QCOMPARE(Form3->windowTitle(), caption);
    }
}

void TestStartup::minimizedDialogComesBack_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("via");
    QTest::newRow("chooser, toolbar blank page") << u"chooser"_s << u"ToolButton1"_s;
    QTest::newRow("chooser, menu Arquivo de Texto Pelmora") << u"chooser"_s << u"ArquivodeTextoPelmora1"_s;
    QTest::newRow("chooser, task-pane link") << u"chooser"_s << u"Label8"_s;
    QTest::newRow("list dialog, Ctrl+L") << u"list"_s << u"Ctrl+L"_s;
}

void TestStartup::minimizedDialogComesBack()
{
    // Some window managers give these dialogs a minimize box anyway.
    QFETCH(QString, dialog);
    QFETCH(QString, via);
    startQuickly();
    QWidget *window = dialog == "chooser"_L1 ? static_cast<QWidget *>(Form4) : Form5;
    if (window == Form5)
        Form2->Listas1Click();
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());

    if (via == "Ctrl+L"_L1) {
        Form2->activateWindow();
        editorOf(Form3)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), editorOf(Form3));
        QTest::keySequence(editorOf(Form3), QKeySequence(via));
    } else {
        askFrameVia(via);
    }
    QVERIFY(window->isVisible());
    QTRY_VERIFY(!window->isMinimized());
}

void TestStartup::listDialogToImportBar()
{
    startQuickly();
    Form4->hide();
    pelmora::RichEdit *editor = editorOf(Form3);
    editor->setPlainText(u"ab"_s);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(1);
    editor->setTextCursor(cursor);
    pelmora::TextAttributes attributes = editor->SelAttributes();
    attributes.setStyle(pelmora::FontStyle::Bold);

    Form2->ui().Listas1->trigger();
    QVERIFY(Form5->isVisible());
    QCOMPARE(Form5->size(), QSize(605, 115));
    QPlainTextEdit *memo = Form5->ui().Memo1;
    QVERIFY(memo->toPlainText().isEmpty());
    memo->setFocus();
    QTest::keyClicks(memo, u"one"_s);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, u"two"_s);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, u"three"_s);
    QTest::mouseClick(Form5->ui().Button1, Qt::LeftButton);
    QVERIFY(!Form5->isVisible());
    QCOMPARE(QApplication::clipboard()->text(), u"one\ntwo\nthree"_s);

    QTest::mouseClick(Form3->findChild<QPushButton *>("BitBtn1"_L1), Qt::LeftButton);
    QCOMPARE(editor->toPlainText(), u"aone\ntwo\nthreeb"_s);
    // The inserted lines carry the caret's formatting, the rest does not.
    QTextCursor probe(editor->document());
    probe.setPosition(3);
    QVERIFY(probe.charFormat().fontWeight() > QFont::Normal);
    probe.setPosition(1);
    QVERIFY(probe.charFormat().fontWeight() <= QFont::Normal);
}

void TestStartup::listDialogCancelLeavesClipboard()
{
    startQuickly();
    QApplication::clipboard()->setText(u"before"_s);
    Form2->Listas1Click();
    QTest::keyClicks(Form5->ui().Memo1, u"typed"_s);
    QTest::mouseClick(Form5->ui().Button2, Qt::LeftButton);
    QVERIFY(!Form5->isVisible());
    QCOMPARE(QApplication::clipboard()->text(), u"before"_s);
}

void TestStartup::listDialogKeepsText()
{
    startQuickly();
    Form2->Listas1Click();
    QTest::keyClicks(Form5->ui().Memo1, u"kept"_s);
    Form5->close();
    QVERIFY(!Form5->isVisible());
    Form2->Listas1Click();
    QVERIFY(Form5->isVisible());
    QCOMPARE(Form5->ui().Memo1->toPlainText(), u"kept"_s);
}

void TestStartup::listDialogOwnCopyIsPlainText()
{
    // The box's own copy (its context menu) must not carry its font along.
    startQuickly();
    Form2->Listas1Click();
    QPlainTextEdit *memo = Form5->ui().Memo1;
    QTest::keyClicks(memo, u"um"_s);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, u"dois"_s);
    memo->selectAll();
    memo->copy();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    QCOMPARE(data->formats(), QStringList{u"text/plain"_s});
    QCOMPARE(data->text(), u"um\ndois"_s);
}

void TestStartup::listDialogShortcutsGoToDocument_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("clipboard");
    // The document holds "alpha beta" with "beta" selected, the memo "memo"
    // all selected, the clipboard "paste".
    QTest::newRow("Ctrl+C copies the document") << QKeySequence(u"Ctrl+C"_s) << u"alpha beta"_s << u"beta"_s;
    QTest::newRow("Ctrl+X cuts the document") << QKeySequence(u"Ctrl+X"_s) << u"alpha "_s << u"beta"_s;
    QTest::newRow("Ctrl+V pastes into the document") << QKeySequence(u"Ctrl+V"_s) << u"alpha paste"_s << u"paste"_s;
}

void TestStartup::listDialogShortcutsGoToDocument()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, document);
    QFETCH(QString, clipboard);
    startQuickly();
    Form4->hide();
    pelmora::RichEdit *editor = editorOf(Form3);
    editor->setPlainText(u"alpha beta"_s);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QApplication::clipboard()->setText(u"paste"_s);

    Form2->Listas1Click();
    QPlainTextEdit *memo = Form5->ui().Memo1;
    QTest::keyClicks(memo, u"memo"_s);
    memo->selectAll();
    QTRY_COMPARE(QApplication::focusWidget(), memo);
    QTest::keySequence(memo, key);

    QCOMPARE(editor->toPlainText(), document);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(memo->toPlainText(), u"memo"_s);
}


namespace {

QByteArray bigEndian(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// Runs `start` as another program's start would, on a thread of its own
// (the hand-over waits for the answer).
pelmora::SingleInstance::Role startElsewhere(const QString &path, const QList<QByteArray> &files)
{
    auto role = pelmora::SingleInstance::Role::Alone;
    QThread *thread = QThread::create([&] { role = pelmora::SingleInstance().start(path, files); });
    thread->start();
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    delete thread;
    return role;
}

} // namespace

// The first start listens; a later one hands over its files, in order, and
// a socket left by a program that ended without closing it is taken over.
void TestStartup::secondStartHandsFilesOver()
{
    using Role = pelmora::SingleInstance::Role;
    QTemporaryDir folder;
    const QString path = folder.filePath(u"pelmora-x11_7"_s);
    {
        // What a killed program leaves: a socket file nobody listens on.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(stale);
        QVERIFY(QFile::exists(path));
    }
    QVERIFY(pelmora::SingleInstance::socketPathFor(QString()).isEmpty());

    pelmora::SingleInstance first;
    QCOMPARE(first.start(path, {}), Role::First);
    QSignalSpy received(&first, &pelmora::SingleInstance::filesReceived);
    const QList<QByteArray> files{"/tmp/b\xe9" "bado.rtf", "/tmp/notas.txt", "/tmp/a.rtf"};
    QCOMPARE(startElsewhere(path, files), Role::HandedOff);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().first().value<QList<QByteArray>>(), files);
    QCOMPARE(startElsewhere(path, {}), Role::HandedOff);
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.last().first().value<QList<QByteArray>>(), QList<QByteArray>());
}

void TestStartup::handOffReceiverRefuses_data()
{
    QTest::addColumn<QByteArray>("message");
    const QByteArray magic("pelmora1");
    QTest::newRow("another program's message") << QByteArray("GET / HTTP/1.0\r\n\r\n");
    QTest::newRow("more files than allowed") << magic + bigEndian(pelmora::SingleInstance::MaxFiles + 1);
    QTest::newRow("a name longer than any path")
        << magic + bigEndian(1) + bigEndian(pelmora::SingleInstance::MaxNameBytes + 1) + QByteArray(5000, '/');
    QTest::newRow("an empty name") << magic + bigEndian(1) + bigEndian(0);
    QTest::newRow("a relative name") << magic + bigEndian(1) + bigEndian(5) + QByteArray("a.rtf");
    QTest::newRow("a NUL in a name") << magic + bigEndian(1) + bigEndian(6) + QByteArray("/a\0.rtf", 6);
    QTest::newRow("bytes after the message") << magic + bigEndian(1) + bigEndian(2) + QByteArray("/axyz");
    QTest::newRow("a peer that stops half-way") << magic + bigEndian(2) + bigEndian(2) + QByteArray("/a");
}

void TestStartup::handOffReceiverRefuses()
{
    QFETCH(QByteArray, message);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"pelmora-x11_8"_s);
    pelmora::SingleInstance first;
    QCOMPARE(first.start(path, {}), pelmora::SingleInstance::Role::First);
    QSignalSpy received(&first, &pelmora::SingleInstance::filesReceived);
    QLocalSocket peer;
    peer.connectToServer(path);
    QVERIFY(peer.waitForConnected(2000));
    peer.write(message);
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState,
                              pelmora::SingleInstance::ReadTimeoutMs + 2000);
    QCOMPARE(peer.readAll(), QByteArray()); // no answer
    QCOMPARE(received.size(), 0);
}

// The socket lives where only its user can reach it.
void TestStartup::socketInPrivateFolder()
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime; // mode 0700
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCOMPARE(pelmora::SingleInstance::socketPathFor(u"x11:3"_s), runtime.filePath(u"pelmora-x11_3"_s));
    QFile::setPermissions(runtime.path(), QFile::permissions(runtime.path()) | QFile::ReadGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::ExeOther);
    const QString fallback = pelmora::SingleInstance::socketPathFor(u"x11:3"_s);
    QVERIFY2(fallback.startsWith(u"/tmp/pelmora-"_s), qPrintable(fallback));
    QVERIFY((QFile::permissions(QFileInfo(fallback).path()) & (QFile::ReadGroup | QFile::ReadOther)) == 0);
    qputenv("XDG_RUNTIME_DIR", saved);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"

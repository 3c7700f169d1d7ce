#include "platform/ShortcutRouter.h"
#include "platform/ContextMenuOwner.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using pelmora::ShortcutRouter;

namespace {

enum class Where { Editor, ModalDialog, OtherWindow };

// An editor with a context menu of its own, as the document windows have.
class MenuEdit : public QTextEdit, public pelmora::ContextMenuOwner {
public:
    using QTextEdit::QTextEdit;
    QMenu *menu = nullptr;
    QMenu *contextMenu() const override { return menu; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        menu->popup(event->globalPos());
        event->accept();
    }
};

} // namespace

Q_DECLARE_METATYPE(Where)

// A main window with a menu bar and an editor whose context menu binds Del
// and the clipboard keys, as the document windows have; the main menu binds
// the clipboard keys too, so every row shows which one wins.
class TestShortcutRouter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void routing_data();
    void routing();
    void rightClickShowsContextMenu();
    void unroutedMenuNeverFiresThroughQt();

private:
    QAction *addItem(QMenu *menu, const QString &name, const QKeySequence &key, bool counted = true);
    QWidget *focusFor(Where where);

    std::unique_ptr<QMainWindow> m_main;
    QMenuBar *m_menuBar = nullptr;
    MenuEdit *m_editor = nullptr;
    QMenu *m_contextMenu = nullptr;
    std::unique_ptr<QWidget> m_other;
    QLineEdit *m_otherEdit = nullptr;
    std::unique_ptr<QDialog> m_dialog;
    QLineEdit *m_dialogEdit = nullptr;
    QStringList m_fired;
};

QAction *TestShortcutRouter::addItem(QMenu *menu, const QString &name, const QKeySequence &key, bool counted)
{
    QAction *action = menu->addAction(name);
    action->setObjectName(name);
    action->setShortcut(key);
    if (counted)
        connect(action, &QAction::triggered, this, [this, name] { m_fired << name; });
    return action;
}

void TestShortcutRouter::initTestCase()
{
    m_main = std::make_unique<QMainWindow>();
    m_menuBar = new QMenuBar(m_main.get());
    m_main->setMenuBar(m_menuBar);

    QMenu *file = m_menuBar->addMenu(u"Arquivo"_s);
    addItem(file, u"main:Abrir"_s, QKeySequence(Qt::CTRL | Qt::Key_A));
    addItem(file, u"main:SalvarTudo"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Enabled, no handler: still takes its key.
    addItem(file, u"main:SemAcao"_s, QKeySequence(Qt::CTRL | Qt::Key_Backspace), false);
    QMenu *edit = m_menuBar->addMenu(u"Editar"_s);
    addItem(edit, u"main:Desfazer"_s, QKeySequence(Qt::CTRL | Qt::Key_Z))->setEnabled(false);
    edit->addSeparator();
    addItem(edit, u"main:Copiar"_s, QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(edit, u"main:Recortar"_s, QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(edit, u"main:Colar"_s, QKeySequence(Qt::CTRL | Qt::Key_V));
    // Only the item's own state counts, not its menu's.
    QMenu *insert = m_menuBar->addMenu(u"Inserir"_s);
    QMenu *nested = insert->addMenu(u"Mais"_s);
    addItem(nested, u"main:Listas"_s, QKeySequence(Qt::CTRL | Qt::Key_L));
    insert->setEnabled(false);
    nested->setEnabled(false);

    m_editor = new MenuEdit(m_main.get());
    m_main->setCentralWidget(m_editor);
    m_contextMenu = new QMenu(m_editor);
    addItem(m_contextMenu, u"context:ApagarTudo"_s, QKeySequence(Qt::Key_Delete));
    m_contextMenu->addSeparator();
    addItem(m_contextMenu, u"context:Recortar"_s, QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(m_contextMenu, u"context:Copiar"_s, QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(m_contextMenu, u"context:Colar"_s, QKeySequence(Qt::CTRL | Qt::Key_V));

    ShortcutRouter::instance().setMainMenu(m_menuBar);
    m_editor->menu = m_contextMenu;
    ShortcutRouter::routeContextMenu(m_contextMenu);

    m_main->resize(400, 300);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));

    // A non-modal top-level window of the program, like the list dialog.
    m_other = std::make_unique<QWidget>();
    m_otherEdit = new QLineEdit(m_other.get());
    (new QVBoxLayout(m_other.get()))->addWidget(m_otherEdit);

    m_dialog = std::make_unique<QDialog>(m_main.get());
    m_dialogEdit = new QLineEdit(m_dialog.get());
    (new QVBoxLayout(m_dialog.get()))->addWidget(m_dialogEdit);
}

void TestShortcutRouter::cleanupTestCase()
{
    m_dialog.reset();
    m_other.reset();
    m_main.reset();
}

void TestShortcutRouter::cleanup()
{
    m_dialog->reject();
}

void TestShortcutRouter::init()
{
    m_fired.clear();
    m_editor->setPlainText(u"hello world"_s);
    QTextCursor cursor = m_editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(u"!"_s); // something Ctrl+Z could undo
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor); // "hello"
    m_editor->setTextCursor(cursor);
    QVERIFY(m_editor->document()->isUndoAvailable());
    for (QLineEdit *edit : {m_otherEdit, m_dialogEdit})
        edit->setText(u"abc"_s);
    QApplication::clipboard()->setText(u"clip"_s);
}

QWidget *TestShortcutRouter::focusFor(Where where)
{
    QWidget *window = nullptr;
    QWidget *target = nullptr;
    switch (where) {
    case Where::Editor:
        window = m_main.get();
        target = m_editor;
        break;
    case Where::ModalDialog:
        m_dialog->open();
        window = m_dialog.get();
        target = m_dialogEdit;
        break;
    case Where::OtherWindow:
        m_other->show();
        window = m_other.get();
        target = m_otherEdit;
        break;
    }
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    target->setFocus();
    for (int i = 0; i < 100 && QApplication::focusWidget() != target; ++i)
        QTest::qWait(10);
    if (auto *edit = qobject_cast<QLineEdit *>(target))
        edit->end(false); // focus by activation selects all
    return QApplication::focusWidget() == target ? target : nullptr;
}

void TestShortcutRouter::routing_data()
{
    QTest::addColumn<Where>("where");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("fired");        // the item that ran, empty for none
    QTest::addColumn<QString>("textAfter");    // the focused control's text
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<int>("repeats"); // auto-repeated presses after the first

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const QString text = u"hello world!"_s;
    const QString clip = u"clip"_s;

    QTest::newRow("context menu: Del runs Apagar Tudo, the editor deletes nothing")
        << Where::Editor << int(Qt::Key_Delete) << none << u"context:ApagarTudo"_s << text << clip << 0;
    QTest::newRow("context menu: keypad Del is Del")
        << Where::Editor << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::KeypadModifier)
        << u"context:ApagarTudo"_s << text << clip << 0;
    QTest::newRow("auto-repeat: a held Del keeps running Apagar Tudo")
        << Where::Editor << int(Qt::Key_Delete) << none << u"context:ApagarTudo"_s << text << clip << 2;
    QTest::newRow("auto-repeat: a held Ctrl+A keeps running Abrir")
        << Where::Editor << int(Qt::Key_A) << ctrl << u"main:Abrir"_s << text << clip << 2;
    QTest::newRow("context menu before main menu: Ctrl+C, editor copies nothing")
        << Where::Editor << int(Qt::Key_C) << ctrl << u"context:Copiar"_s << text << clip << 0;
    QTest::newRow("context menu before main menu: Ctrl+X, editor cuts nothing")
        << Where::Editor << int(Qt::Key_X) << ctrl << u"context:Recortar"_s << text << clip << 0;
    QTest::newRow("context menu before main menu: Ctrl+V, editor pastes nothing")
        << Where::Editor << int(Qt::Key_V) << ctrl << u"context:Colar"_s << text << clip << 0;
    QTest::newRow("main menu: disabled Ctrl+Z is consumed, the editor does not undo")
        << Where::Editor << int(Qt::Key_Z) << ctrl << QString() << text << clip << 0;
    QTest::newRow("main menu: Ctrl+A runs Abrir, the editor does not select all")
        << Where::Editor << int(Qt::Key_A) << ctrl << u"main:Abrir"_s << text << clip << 0;
    QTest::newRow("main menu: item with no action still takes its key")
        << Where::Editor << int(Qt::Key_Backspace) << ctrl << QString() << text << clip << 0;
    QTest::newRow("main menu: enabled item inside disabled submenus runs")
        << Where::Editor << int(Qt::Key_L) << ctrl << u"main:Listas"_s << text << clip << 0;
    QTest::newRow("main menu: Ctrl+Shift+S matches, not Ctrl+S")
        << Where::Editor << int(Qt::Key_S) << (ctrl | Qt::ShiftModifier) << u"main:SalvarTudo"_s << text << clip << 0;
    QTest::newRow("unbound: Ctrl+S is not Ctrl+Shift+S")
        << Where::Editor << int(Qt::Key_S) << ctrl << QString() << text << clip << 0;
    QTest::newRow("unbound: Shift+Ctrl+X is not Ctrl+X, nothing runs")
        << Where::Editor << int(Qt::Key_X) << (ctrl | Qt::ShiftModifier) << QString() << text << clip << 0;
    QTest::newRow("unbound: a letter types into the editor")
        << Where::Editor << int(Qt::Key_Q) << none << QString() << u"q world!"_s << clip << 0;
    QTest::newRow("modal dialog: Ctrl+A does not reach the main menu")
        << Where::ModalDialog << int(Qt::Key_A) << ctrl << QString() << u"abc"_s << clip << 0;
    QTest::newRow("modal dialog: a letter types")
        << Where::ModalDialog << int(Qt::Key_Q) << none << QString() << u"abcq"_s << clip << 0;
    QTest::newRow("other window: Ctrl+A reaches the main menu")
        << Where::OtherWindow << int(Qt::Key_A) << ctrl << u"main:Abrir"_s << u"abc"_s << clip << 0;
    QTest::newRow("other window: Ctrl+V goes to the main menu, the line edit pastes nothing")
        << Where::OtherWindow << int(Qt::Key_V) << ctrl << u"main:Colar"_s << u"abc"_s << clip << 0;
    QTest::newRow("other window: an unbound key reaches the line edit")
        << Where::OtherWindow << int(Qt::Key_Backspace) << none << QString() << u"ab"_s << clip << 0;
}

void TestShortcutRouter::routing()
{
    QFETCH(Where, where);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, fired);
    QFETCH(QString, textAfter);
    QFETCH(QString, clipboardAfter);
    QFETCH(int, repeats);

    QWidget *focus = focusFor(where);
    QVERIFY(focus);
    if (where == Where::ModalDialog)
        QCOMPARE(QApplication::activeModalWidget(), m_dialog.get());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    for (int i = 0; i < repeats; ++i) {
        // What the window system delivers while a key is held.
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, QString(), true);
        QApplication::sendEvent(focus, &override);
        QVERIFY(override.isAccepted());
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(focus, &press);
    }

    const QString text = where == Where::Editor ? m_editor->toPlainText()
                                                : static_cast<QLineEdit *>(focus)->text();
    QStringList expected;
    if (!fired.isEmpty())
        expected = QStringList(repeats + 1, fired);
    QCOMPARE(m_fired, expected);
    QCOMPARE(text, textAfter);
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
    if (where == Where::Editor && key != Qt::Key_Q)
        QCOMPARE(m_editor->textCursor().selectedText(), u"hello"_s);
}

void TestShortcutRouter::rightClickShowsContextMenu()
{
    QVERIFY(focusFor(Where::Editor));
    const QPoint at(20, 15);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, m_editor->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m_editor->viewport(), &click);
    QTRY_VERIFY(m_contextMenu->isVisible());
    QCOMPARE(m_contextMenu->pos(), m_editor->viewport()->mapToGlobal(at));

    // While the menu is open its own keys rule: Del does not run Apagar Tudo.
    QTest::keyClick(m_contextMenu, Qt::Key_Delete);
    QVERIFY(m_fired.isEmpty());
    m_contextMenu->close();
    QTRY_VERIFY(!m_contextMenu->isVisible());
    QVERIFY(m_fired.isEmpty());
}

void TestShortcutRouter::unroutedMenuNeverFiresThroughQt()
{
    // Without the router the actions' own shortcut context must keep Qt's
    // shortcut map from running them: otherwise every routed key would run
    // its item twice, and two items on one key would run neither.
    QVERIFY(focusFor(Where::Editor));
    QVERIFY(!m_menuBar->actions().isEmpty());
    ShortcutRouter::instance().setMainMenu(nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ShortcutRouter::instance().setMainMenu(m_menuBar);
    QCOMPARE(m_fired, QStringList());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(m_fired, QStringList{u"main:Listas"_s});
}

QTEST_MAIN(TestShortcutRouter)
#include "tst_shortcutrouter.moc"

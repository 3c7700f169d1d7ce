/*
 * Drives a real main window holding one document and checks it from the outside: menus, toolbars,
 * task pane, document windows, shortcuts, closing, accessibility and colours. init() builds a
 * fresh pair of forms before a test row and cleanup() destroys them, so rows share no window,
 * though the clipboard and the application palette outlive them. Two tables near the top hold the
 * expected menus; other expectations stand in the tests or their data slots. Input goes in as Qt
 * events, and a test that opens a modal window first registers a callback that closes it, since
 * the opening call blocks until then. The palette test grabs widgets as pictures and measures
 * pixels with the colour helpers near the end.
 */
#include "forms/Forms.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "richedit/RichEdit.h"
#include "TestSupport.h"
#include "ui_Unit2.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QSet>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QFile>
#include <QIcon>
#include <QRegularExpression>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One expected menu entry, looked up by object name. A caption of "-" marks a separator, for which
// menuItems() compares none of the columns after it.
struct MenuRow {
    const char *name;
    const char *parent;
    // Without access-key markers: menuItems() strips them from the real caption before it
    // compares.
    QString caption;
    bool glyph;
    // Empty for none, which makes an empty QKeySequence and so equals that of an action without a
    // shortcut.
    const char *shortcut;
    bool enabled;
    bool checked;
    // Chooses the lookup: a submenu is found as a QMenu and checked through its menuAction(),
    // other entries are found as a QAction.
    bool submenu;
};

// The entries of one menu from first to last, separators included, by object name. A submenu
// stands under the name of its QMenu, not of the action that opens it.
struct MenuOrder {
    const char *menu;
    std::vector<const char *> items;
};

// name, parent menu, caption, has glyph, shortcut, enabled, checked, submenu
const MenuRow menuTable[] = {
    {"Arquivo1", "MainMenu1", u"Arquivo"_s, true, "", true, false, true},
    {"Novo1", "Arquivo1", u"Novo"_s, false, "", true, false, true},
    {"ArquivodeTextoPelmora1", "Novo1", u"Arquivo de Texto Pelmora"_s, true, "", true, false, false},
    {"N1", "Novo1", u"-"_s, false, "", true, false, false},
    {"ArquivoHTML1", "Novo1", u"Arquivo de Site Travune"_s, false, "", false, false, false},
    {"N2", "Novo1", u"-"_s, false, "", true, false, false},
    {"ArquivoPHP1", "Novo1", u"Programação PHP"_s, false, "", false, false, false},
    {"ProgramaoCSS1", "Novo1", u"Programação CSS"_s, false, "", false, false, false},
    {"ProgramaoASP1", "Novo1", u"Programação ASP"_s, false, "", false, false, false},
    {"ProgramaoJAVA1", "Novo1", u"Programação JAVA"_s, false, "", false, false, false},
    {"ProgramaoVisualBasicScript1", "Novo1", u"Programação Visual Basic Script"_s, false, "", false, false, false},
    {"Abrir1", "Arquivo1", u"Abrir"_s, true, "Ctrl+A", true, false, false},
    {"AbrirComo1", "Arquivo1", u"Abrir Como..."_s, false, "", true, false, false},
    {"N3", "Arquivo1", u"-"_s, false, "", true, false, false},
    {"Salvar1", "Arquivo1", u"Salvar"_s, true, "Ctrl+S", true, false, false},
    {"SalvarComo1", "Arquivo1", u"Salvar Como"_s, true, "", true, false, false},
    {"N9", "Arquivo1", u"-"_s, false, "", true, false, false},
    {"Imprimir1", "Arquivo1", u"Imprimir..."_s, true, "", true, false, false},
    {"N4", "Arquivo1", u"-"_s, false, "", true, false, false},
    {"Sair1", "Arquivo1", u"Sair"_s, true, "", true, false, false},
    {"Editar1", "MainMenu1", u"Editar"_s, true, "", true, false, true},
    {"Desfazer1", "Editar1", u"Desfazer"_s, true, "Ctrl+Z", false, false, false},
    {"N5", "Editar1", u"-"_s, false, "", true, false, false},
    {"Copiar1", "Editar1", u"Copiar"_s, true, "Ctrl+C", true, false, false},
    {"Recortar1", "Editar1", u"Recortar"_s, true, "Ctrl+X", true, false, false},
    {"Colar1", "Editar1", u"Colar"_s, true, "Ctrl+V", true, false, false},
    {"Exibir1", "MainMenu1", u"Exibir"_s, true, "", true, false, true},
    {"BarradeFerrmantas1", "Exibir1", u"Barra de Ferrmantas"_s, false, "", true, false, true},
    {"Arquivo2", "BarradeFerrmantas1", u"Arquivo"_s, false, "", true, true, false},
    {"Fonte1", "BarradeFerrmantas1", u"Fonte"_s, false, "", true, true, false},
    {"Alinhamento1", "BarradeFerrmantas1", u"Alinhamento"_s, false, "", true, true, false},
    {"Inserir1", "MainMenu1", u"Inserir"_s, true, "", true, false, true},
    {"QuebraLinha1", "Inserir1", u"Quebra Linha"_s, false, "", true, false, false},
    {"N10", "Inserir1", u"-"_s, false, "", true, false, false},
    {"Listas1", "Inserir1", u"Listas..."_s, true, "Ctrl+L", true, false, false},
    {"Fonte2", "MainMenu1", u"Fonte"_s, true, "", true, false, true},
    {"fonte", "Fonte2", u"Indefinido"_s, false, "", false, true, false},
    {"N6", "Fonte2", u"-"_s, false, "", true, false, false},
    {"amanho1", "Fonte2", u"Tamanho..."_s, false, "", true, false, false},
    {"N7", "Fonte2", u"-"_s, false, "", true, false, false},
    {"Negrito1", "Fonte2", u"Negrito..."_s, false, "", true, false, false},
    {"Italico1", "Fonte2", u"Italico..."_s, false, "", true, false, false},
    {"Sublinhado1", "Fonte2", u"Sublinhado..."_s, false, "", true, false, false},
    {"N8", "Fonte2", u"-"_s, false, "", true, false, false},
    {"Fonte3", "Fonte2", u"Fonte..."_s, true, "", true, false, false},
    {"Ferramentas1", "MainMenu1", u"Ferramentas"_s, true, "", true, false, true},
    {"Pelmora1", "Ferramentas1", u"Pelmora"_s, false, "", false, false, false},
    {"Travune1", "Ferramentas1", u"Travune - Ultimate"_s, false, "", false, false, false},
    {"Osskadel1", "Ferramentas1", u"Osskadel"_s, false, "", false, false, false},
    {"Fenrowe1", "Ferramentas1", u"Fenrowe"_s, false, "", false, false, false},
    {"Gulmatra1", "Ferramentas1", u"Gulmatra - Ultimate"_s, false, "", false, false, false},
    {"KestrionsLimitedEdition1", "Ferramentas1", u"Kestrion's Limited Edition"_s, false, "", false, false, false},
    {"Ajuda1", "MainMenu1", u"Ajuda"_s, true, "", true, false, true},
    {"Sobre1", "Ajuda1", u"Sobre o Pelmora 2010 Home Basic"_s, true, "", true, false, false},
};
// A new entry belongs in both tables. menuOrder() fails on one that is absent here, but
// menuItems() walks menuTable alone and would not notice it missing there.
const MenuOrder menuOrders[] = {
    {"MainMenu1", {"Arquivo1", "Editar1", "Exibir1", "Inserir1", "Fonte2", "Ferramentas1", "Ajuda1"}},
    {"Arquivo1", {"Novo1", "Abrir1", "AbrirComo1", "N3", "Salvar1", "SalvarComo1", "N9", "Imprimir1", "N4", "Sair1"}},
    {"Novo1", {"ArquivodeTextoPelmora1", "N1", "ArquivoHTML1", "N2", "ArquivoPHP1", "ProgramaoCSS1", "ProgramaoASP1", "ProgramaoJAVA1", "ProgramaoVisualBasicScript1"}},
    {"Editar1", {"Desfazer1", "N5", "Copiar1", "Recortar1", "Colar1"}},
    {"Exibir1", {"BarradeFerrmantas1"}},
    {"BarradeFerrmantas1", {"Arquivo2", "Fonte1", "Alinhamento1"}},
    {"Inserir1", {"QuebraLinha1", "N10", "Listas1"}},
    {"Fonte2", {"fonte", "N6", "amanho1", "N7", "Negrito1", "Italico1", "Sublinhado1", "N8", "Fonte3"}},
    {"Ferramentas1", {"Pelmora1", "Travune1", "Osskadel1", "Fenrowe1", "Gulmatra1", "KestrionsLimitedEdition1"}},
    {"Ajuda1", {"Sobre1"}},
};

// The caption without its access-key marker.
QString plainCaption(QString text)
{
    // A doubled marker is a literal ampersand, so it is parked as U+0001 while the single ones are
    // removed: "A&&B &C" becomes "A&B C". Removing first would lose the literal one too.
    text.replace("&&"_L1, QChar(0x1));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text;
}

// The letter after the first single marker, in lower case so that &A and &a count as the same key.
// "R&&D &X" gives x. The result is a null QChar if there is none, and the loop stops one short of
// the end, so a trailing marker is not read past.
QChar accessKey(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&'))
                return text[i + 1].toLower();
            // Steps over the second half of a doubled marker, which would otherwise be taken for
            // the start of a new one.
            ++i;
        }
    }
    return {};
}

} // namespace

// The fixture and its tests. A slot with a _data partner runs once per row, with init() before and
// cleanup() after each of those runs.
class TestUnit2 : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void menuItems_data();
    void menuItems();
    void menuOrder();
    void accessKeysDistinctPerLevel();
    void toolbars_data();
    void toolbars();
    void layout();
    void bandsMoveWithEveryButtonShowing_data();
    void bandsMoveWithEveryButtonShowing();
    void bandDroppedBelowTheLastRowStartsARow_data();
    void bandDroppedBelowTheLastRowStartsARow();
    void noToolbarContextMenu_data();
    void noToolbarContextMenu();
    void documentsCascade();
    void documentsKeepDesignedSize();
    void routing_data();
    void routing();
    void ctrlAOpensTheOpenDialog();
    void shortcutsIgnoredWhileModal();
    void closingMainWindowQuits();
    void modalAnswerReportsMissingWindow();
    void accessibilityTree();
    void ctrlTabInATableCellSwitchesWindows();
    void bandsAndLinksFollowThePalette_data();
    void bandsAndLinksFollowThePalette();

private:
    // Owned by the fixture and deleted in cleanup(). A test that replaces it has to delete the old
    // one first, as documentsKeepDesignedSize() does.
    TForm2 *window = nullptr;
    // Goes into the window through addDocument() and is destroyed along with it, so nothing here
    // deletes it.
    TForm3 *document = nullptr;
    // Looks the editor up in the fixture's first document, not in the active one, so it still
    // means the same editor after a test has added or switched windows.
    pelmora::RichEdit *editor() const { return document->findChild<pelmora::RichEdit *>("RichEdit1"_L1); }
};

// The order matters: the document is in the window before it is shown, and the focus is asked for
// once the window is exposed and activated. The tests send keys to QApplication::focusWidget(),
// which would be null without the focus waited for here.
void TestUnit2::init()
{
    // The forms' global pointers are set along with the members, so both name the same objects in
    // a test.
    Form2 = window = new TForm2;
    Form3 = document = new TForm3;
    window->addDocument(document);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    editor()->setFocus();
    QTRY_VERIFY(editor()->hasFocus());
}

// Deleting the window takes its documents with it. The members are cleared so that they do not
// keep addresses of destroyed forms until the next init().
void TestUnit2::cleanup()
{
    delete window;
    window = nullptr;
    document = nullptr;
}

void TestUnit2::menuItems_data()
{
    // A row carries the index into menuTable rather than the struct, as a plain int needs no
    // metatype of its own. The row is named after the object, so a failure says which entry it is.
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(menuTable)); ++i)
        QTest::newRow(menuTable[i].name) << i;
}

// The parts of a submenu entry (caption, icon, enabled state) belong to the action of its QMenu,
// so both kinds of entry end up as one QAction and share the checks below.
void TestUnit2::menuItems()
{
    QFETCH(int, row);
    const MenuRow &expected = menuTable[row];
    QAction *action = nullptr;
    if (expected.submenu) {
        auto *menu = window->findChild<QMenu *>(QLatin1String(expected.name));
        QVERIFY2(menu, expected.name);
        action = menu->menuAction();
    } else {
        action = window->findChild<QAction *>(QLatin1String(expected.name));
    }
    QVERIFY2(action, expected.name);
    // A separator has no caption, glyph or shortcut worth comparing, so the row ends here.
    if (expected.caption == "-"_L1) {
        QVERIFY(action->isSeparator());
        return;
    }
    QCOMPARE(plainCaption(action->text()), expected.caption);
    QCOMPARE(!action->icon().isNull(), expected.glyph);
    // A non-null icon says just that one was set. Rendering it at 16 by 16 shows that there is a
    // picture to draw.
    if (expected.glyph)
        QVERIFY(!action->icon().pixmap(16, 16).isNull());
    QCOMPARE(action->shortcut(), QKeySequence(QLatin1String(expected.shortcut)));
    QCOMPARE(action->isEnabled(), expected.enabled);
    QCOMPARE(action->isChecked(), expected.checked);
}

void TestUnit2::menuOrder()
{
    for (const MenuOrder &order : menuOrders) {
        // The bar is a QMenuBar, not a QMenu, so the lookup by type used for the others would not
        // find it.
        QWidget *menu = QLatin1String(order.menu) == "MainMenu1"_L1
            ? static_cast<QWidget *>(window->menuBar())
            : window->findChild<QMenu *>(QLatin1String(order.menu));
        QVERIFY2(menu, order.menu);
        // Compared as whole lists, so a missing, extra or swapped entry fails, and the message
        // gives the place where they part.
        QStringList actual, wanted;
        for (QAction *action : menu->actions())
            actual << (action->menu() ? action->menu()->objectName() : action->objectName());
        for (const char *item : order.items)
            wanted << QLatin1String(item);
        QCOMPARE(actual, wanted);
    }
}

void TestUnit2::accessKeysDistinctPerLevel()
{
    // A level is the bar or one menu. Keys have to differ within a level alone, since just one
    // level listens at a time; the same letter may come back in another menu.
    QList<QWidget *> levels{window->menuBar()};
    for (QMenu *menu : window->menuBar()->findChildren<QMenu *>())
        levels << menu;
    for (QWidget *level : levels) {
        QSet<QChar> keys;
        for (QAction *action : level->actions()) {
            if (action->isSeparator())
                continue;
            const QChar key = accessKey(action->text());
            // An entry without a marker is a failure as well, not something to skip. The set then
            // catches the second entry that claims a letter.
            QVERIFY2(!key.isNull(), qPrintable(action->text()));
            QVERIFY2(key.isLetterOrNumber(), qPrintable(action->text()));
            QVERIFY2(!keys.contains(key), qPrintable(level->objectName() + u": "_s + action->text()));
            keys.insert(key);
        }
    }
}

void TestUnit2::toolbars_data()
{
    // The columns buttons and names run in parallel: item i of one describes item i of the other.
    // A name of "-" stands for a separator, which still has an object name.
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("file") << u"ToolBar1"_s
        << QStringList{u"ToolButton1"_s, u"ToolButton2"_s, u"ToolButton3"_s, u"ToolButton4"_s, u"ToolButton5"_s, u"ToolButton19"_s}
        << QStringList{u"Novo"_s, u"Abrir"_s, u"-"_s, u"Salvar"_s, u"Salvar Como"_s, u"Imprimir"_s};
    QTest::newRow("alignment") << u"ToolBar3"_s
        << QStringList{u"ToolButton11"_s, u"ToolButton12"_s, u"ToolButton13"_s}
        << QStringList{u"Alinhar à Esquerda"_s, u"Alinhar à Direita"_s, u"Centralizar"_s};
    QTest::newRow("style") << u"ToolBar4"_s
        << QStringList{u"ToolButton15"_s, u"ToolButton16"_s, u"ToolButton17"_s}
        << QStringList{u"Negrito"_s, u"Itálico"_s, u"Sublinhado"_s};
    QTest::newRow("size") << u"ToolBar5"_s
        << QStringList{u"ToolButton14"_s, u"ToolButton18"_s} << QStringList{u"F+"_s, u"F-"_s};
    QTest::newRow("clipboard") << u"ToolBar2"_s
        << QStringList{u"ToolButton6"_s, u"ToolButton7"_s, u"ToolButton8"_s, u"ToolButton9"_s, u"ToolButton10"_s}
        << QStringList{u"Apagar Tudo"_s, u"-"_s, u"Recortar"_s, u"Copiar"_s, u"Colar"_s};
}

void TestUnit2::toolbars()
{
    QFETCH(QString, bar);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, names);
    auto *toolBar = window->findChild<QToolBar *>(bar);
    QVERIFY(toolBar);
    QVERIFY(toolBar->isMovable());
    QCOMPARE(window->toolBarArea(toolBar), Qt::TopToolBarArea);
    // This bar shows text in place of icons; the flag turns the icon and button style checks round
    // for it.
    const bool captions = bar == "ToolBar5"_L1;
    QStringList actual;
    for (QAction *action : toolBar->actions())
        actual << action->objectName();
    QCOMPARE(actual, buttons);
    // One button per item that is not a separator, and no other (hidden ones
    // would still be in the accessibility tree).
    int buttonCount = 0;
    // Qt adds its own extension button to a toolbar for items that do not fit, and it is left out
    // here. For the file bar that leaves 5: six items less one separator.
    for (QToolButton *button : toolBar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        buttonCount += button->objectName() != "qt_toolbar_ext_button"_L1;
    QCOMPARE(buttonCount, int(names.size() - names.count(u"-"_s)));
    for (int i = 0; i < buttons.size(); ++i) {
        QAction *action = toolBar->actions().at(i);
        if (names[i] == "-"_L1) {
            // Drawn as the toolbar's own 8-pixel separator, not as a button.
            QVERIFY(action->isSeparator());
            QWidget *separator = toolBar->widgetForAction(action);
            QVERIFY(separator);
            QVERIFY(!qobject_cast<QAbstractButton *>(separator));
            QCOMPARE(separator->width(), 8);
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(separator);
            QVERIFY(accessible);
            // Qt shows it as a filler: a separator or a plain client area.
            QVERIFY2(accessible->role() == QAccessible::Separator || accessible->role() == QAccessible::Client,
                     qPrintable(QString::number(accessible->role())));
            continue;
        }
        // The lookup goes from the action to the widget the bar made for it, so the button tested
        // is the one that stands for item i.
        auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(action));
        QVERIFY(button);
        QCOMPARE(action->icon().isNull(), captions);
        QCOMPARE(button->toolButtonStyle(), captions ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        // What a screen reader says, with access-key markers removed. For buttons that show just
        // an icon this name is the one text there is.
        QCOMPARE(plainCaption(accessible->text(QAccessible::Name)), names[i]);
        // No tool tips: the tool-tip event is swallowed before the button.
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QVERIFY(QApplication::sendEvent(button, &tip));
    }
}

void TestUnit2::layout()
{
    QCOMPARE(window->windowTitle(), u"Torvane Software Office Pelmora 2010 - Documento1"_s);
    const QList<QLabel *> panels = window->statusBar()->findChildren<QLabel *>();
    // The status bar has six empty panels, each 50 pixels wide; an added label of any kind inside
    // the bar would change the count.
    QCOMPARE(panels.size(), 6);
    for (QLabel *panel : panels) {
        QCOMPARE(panel->width(), 50);
        QVERIFY(panel->text().isEmpty());
    }
    QCOMPARE(window->findChild<QWidget *>("Panel1"_L1)->width(), 309);
    auto *banner = window->findChild<QLabel *>("Image1"_L1);
    QVERIFY(!banner->pixmap().isNull());
    // The picture is kept at 800 by 148 although the label showing it is 298 by 63, so the two
    // sizes are checked apart.
    QCOMPARE(banner->pixmap().size(), QSize(800, 148));
    QCOMPARE(banner->size(), QSize(298, 63));
    QCOMPARE(window->findChild<QGroupBox *>("GroupBox3"_L1)->title(), u"Tarefas"_s);
    QCOMPARE(window->findChild<QGroupBox *>("GroupBox5"_L1)->title(), u"Online"_s);
    auto *link = window->findChild<QLabel *>("Label8"_L1);
    QCOMPARE(link->text(), u"Novo Documento de Texto Pelmora"_s);
    QVERIFY(link->font().underline());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    // Unlike Label8 above, this one does not present itself as a link: the pointer stays an arrow
    // over it.
    auto *online = window->findChild<QLabel *>("Label15"_L1);
    QCOMPARE(online->text(), u"Conheça mais sobre o Torvane Software Office"_s);
    QCOMPARE(online->cursor().shape(), Qt::ArrowCursor);

    const QList<QMdiSubWindow *> documents = window->documentArea()->subWindowList();
    QCOMPARE(documents.size(), 1);
    QCOMPARE(documents.first()->windowTitle(), u"Documento de Texto 1"_s);
    QCOMPARE(window->activeDocument(), document);
}

void TestUnit2::bandsMoveWithEveryButtonShowing_data()
{
    QTest::addColumn<QString>("bar");
    // The distance to drag in pixels, negative to the left.
    QTest::addColumn<int>("dx");
    QTest::newRow("style band left") << u"ToolBar4"_s << -150;
    QTest::newRow("style band far left") << u"ToolBar4"_s << -400;
    QTest::newRow("file band right") << u"ToolBar1"_s << 300;
    QTest::newRow("clipboard band left") << u"ToolBar2"_s << -330;
}

void TestUnit2::bandsMoveWithEveryButtonShowing()
{
    QFETCH(QString, bar);
    QFETCH(int, dx);
    // Wide enough for the five bands to share one row with room to move. The resize takes effect
    // through events, so the width is waited for.
    window->resize(1200, 700);
    QTRY_COMPARE(window->width(), 1200);
    auto *moving = window->findChild<QToolBar *>(bar);
    const int startX = moving->x();
    // Drag the band by its handle, at its left end.
    const QPoint handle(3, moving->height() / 2);
    QTest::mousePress(moving, Qt::LeftButton, Qt::NoModifier, handle);
    const int steps = 10;
    // Mouse positions are relative to the band, and the band moves during the drag, so the way it
    // has gone is taken off again. With dx -150, step 5 aims at -75; if the band has already gone
    // 60 to the left, the event is sent at handle - 15. Without this the pointer would run ahead
    // of its path.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(moving, handle + QPoint(dx * i / steps - (moving->x() - startX), 0));
    QTest::mouseRelease(moving, Qt::LeftButton, Qt::NoModifier, handle + QPoint(dx - (moving->x() - startX), 0));

    // The window lays its bars out anew when it next handles its events.
    QTRY_VERIFY2(qAbs(moving->x() - startX) > 20, qPrintable(u"band at %1, was %2"_s.arg(moving->x()).arg(startX)));
    // Counted over the five bars without separators: 5 file, 3 alignment, 3 style, 2 size and 4
    // clipboard buttons make the 17 expected below. A button lost in the move changes the sum.
    int buttons = 0;
    for (QToolBar *toolBar : window->findChildren<QToolBar *>()) {
        QCOMPARE(window->toolBarArea(toolBar), Qt::TopToolBarArea);
        QCOMPARE(toolBar->y(), moving->y()); // still one row
        for (QAction *action : toolBar->actions()) {
            if (action->isSeparator())
                continue;
            QWidget *button = toolBar->widgetForAction(action);
            QVERIFY2(button && button->isVisible(), qPrintable(action->objectName()));
            ++buttons;
        }
        // Qt shows this button when a bar is too narrow for its items, so a visible one means that
        // some are hidden behind it.
        for (QToolButton *extension : toolBar->findChildren<QToolButton *>("qt_toolbar_ext_button"_L1))
            QVERIFY2(!extension->isVisible(), qPrintable(toolBar->objectName()));
    }
    QCOMPARE(buttons, 17);
    // The bands do not overlap.
    QList<QToolBar *> bars = window->findChildren<QToolBar *>();
    // findChildren() gives the bars in object order, not in screen order, so they are sorted from
    // left to right before neighbours are compared. QRect::right() is x + width - 1: a bar at 0
    // that is 100 wide ends at 99, and a neighbour starting at 100 passes.
    std::sort(bars.begin(), bars.end(), [](QToolBar *a, QToolBar *b) { return a->x() < b->x(); });
    for (qsizetype i = 1; i < bars.size(); ++i)
        QVERIFY2(bars[i]->x() >= bars[i - 1]->geometry().right(), qPrintable(bars[i]->objectName()));
}

void TestUnit2::bandDroppedBelowTheLastRowStartsARow_data()
{
    // How far below its row the band is dropped, in band heights.
    QTest::addColumn<QString>("bar");
    // Multiplied by the band's height and cut to whole pixels: for a height of 30, 0.75 is 22
    // pixels and 1.5 is 45. The limit between staying and starting a row lies somewhere between
    // these two.
    QTest::addColumn<double>("down");
    QTest::addColumn<bool>("ownRow");
    QTest::newRow("three quarters of a band: stays in the row") << u"ToolBar3"_s << 0.75 << false;
    QTest::newRow("a band and a half: a row of its own") << u"ToolBar3"_s << 1.5 << true;
    QTest::newRow("the first band, far below: a row of its own") << u"ToolBar1"_s << 3.0 << true;
}

// Drags straight down, then checks the breaks, the place of the moved band and that the others
// stayed where they were with their buttons showing.
void TestUnit2::bandDroppedBelowTheLastRowStartsARow()
{
    QFETCH(QString, bar);
    QFETCH(double, down);
    QFETCH(bool, ownRow);
    window->resize(1200, 700);
    QTRY_COMPARE(window->width(), 1200);
    auto *moving = window->findChild<QToolBar *>(bar);
    const QList<QToolBar *> bars = window->findChildren<QToolBar *>();
    const QPoint start = moving->pos();
    // Becomes the left edge of the shared row, where a band in a row of its own has to begin, even
    // if it was dragged from the middle.
    int rowLeft = start.x();
    for (QToolBar *toolBar : bars) {
        QCOMPARE(toolBar->y(), start.y()); // one row to begin with
        rowLeft = std::min(rowLeft, toolBar->x());
    }

    const QPoint handle(3, moving->height() / 2);
    const QPoint drop(0, int(down * moving->height()));
    QTest::mousePress(moving, Qt::LeftButton, Qt::NoModifier, handle);
    const int steps = 5;
    // The same correction as in bandsMoveWithEveryButtonShowing(), here in both directions because
    // the band can shift sideways and down while it is dragged.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(moving, handle + drop * i / steps - (moving->pos() - start));
    QTest::mouseRelease(moving, Qt::LeftButton, Qt::NoModifier, handle + drop - (moving->pos() - start));

    // A row starts after a break; the window places the bars when it next
    // handles its events.
    for (QToolBar *toolBar : bars)
        QCOMPARE(window->toolBarBreak(toolBar), ownRow && toolBar == moving);
    // The breaks are known as soon as the button is released, but positions follow with the next
    // layout, hence the wait for y before x is compared.
    if (ownRow) {
        QTRY_VERIFY2(moving->y() >= start.y() + moving->height(),
                     qPrintable(u"band at y %1, was %2"_s.arg(moving->y()).arg(start.y())));
        QCOMPARE(moving->x(), rowLeft);
    }
    // The bands left behind keep their row, also when the first one is taken away. Separators are
    // let through, as they are not buttons.
    for (QToolBar *toolBar : bars) {
        if (toolBar != moving)
            QCOMPARE(toolBar->y(), start.y());
        for (QAction *action : toolBar->actions()) {
            QWidget *button = toolBar->widgetForAction(action);
            QVERIFY2(action->isSeparator() || (button && button->isVisible()), qPrintable(action->objectName()));
        }
        for (QToolButton *extension : toolBar->findChildren<QToolButton *>("qt_toolbar_ext_button"_L1))
            QVERIFY2(!extension->isVisible(), qPrintable(toolBar->objectName()));
    }
}

void TestUnit2::noToolbarContextMenu_data()
{
    // An object name, looked up as a plain QWidget because the three rows are of different
    // classes.
    QTest::addColumn<QString>("where");
    QTest::newRow("toolbar") << u"ToolBar3"_s;
    QTest::newRow("menu bar") << u"MainMenu1"_s;
    QTest::newRow("status bar") << u"StatusBar1"_s;
}

void TestUnit2::noToolbarContextMenu()
{
    // No menu to hide the bars: nothing could bring them back.
    QFETCH(QString, where);
    auto *widget = window->findChild<QWidget *>(where);
    QVERIFY(widget);
    // A point near the right end of the widget. The event needs it twice, in the widget's
    // coordinates and in the screen's.
    const QPoint inside(widget->width() - 5, widget->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &event);
    // Lets events run for a moment, so a menu that opens through a queued event would be up before
    // the check.
    QTest::qWait(20);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    for (QToolBar *toolBar : window->findChildren<QToolBar *>())
        QVERIFY(toolBar->isVisible());
}

void TestUnit2::documentsCascade()
{
    // Large enough for several windows to step down before one no longer fits.
    window->resize(1400, 900);
    QTRY_COMPARE(window->width(), 1400);
    QMdiArea *area = window->documentArea();
    QList<QPoint> places{area->subWindowList().first()->pos()};
    QCOMPARE(places.first(), QPoint(0, 0));
    // The height of the title bar with the frame above the form, read from the first window
    // because it depends on the style. The check that follows rules out a step near zero, which
    // would let windows lie on top of each other and still pass.
    const int step = area->subWindowList().first()->widget()->y(); // one title bar
    QVERIFY(step > 10);
    // The test works out the place again for each window: one step right and down from the last
    // one if that fits in the viewport, else the corner. With a step of 30, a window after one at
    // (60, 60) belongs at (90, 90).
    for (int i = 0; i < 20; ++i) {
        window->addDocument(new TForm3);
        // subWindowList() is in creation order by default, so the last entry is the window just
        // added.
        QMdiSubWindow *added = area->subWindowList().last();
        const QPoint below = places.last() + QPoint(step, step);
        if (QRect(below, added->size()).bottom() <= area->viewport()->height()
            && QRect(below, added->size()).right() <= area->viewport()->width()) {
            QCOMPARE(added->pos(), below);
        } else {
            QCOMPARE(added->pos(), QPoint(0, 0)); // wraps back to the top-left
        }
        QCOMPARE(window->activeDocument(), added->widget());
        places << added->pos();
    }
    // The first window is at the corner itself, so a second one there proves a wrap. Without one,
    // the corner branch above would have gone untested.
    QVERIFY2(places.count(QPoint(0, 0)) >= 2, "never wrapped");
    QVERIFY2(QSet<QPoint>(places.begin(), places.begin() + 5).size() == 5, "first five not distinct");
}

void TestUnit2::documentsKeepDesignedSize()
{
    // The first window is placed while the frame has its designed size,
    // before it is maximized; every window keeps the designed client size.
    delete window;
    // init() has already shown a window with its document inside, so the start is played again
    // from nothing: document first, then maximized. cleanup() deletes this new window.
    Form2 = window = new TForm2;
    Form3 = document = new TForm3;
    window->addDocument(document);
    window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->addDocument(new TForm3);
    // Measures the form inside the frame, so the width of the style's borders does not matter.
    for (QMdiSubWindow *sub : window->documentArea()->subWindowList())
        QCOMPARE(sub->widget()->size(), QSize(744, 439));
}

void TestUnit2::routing_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("text");
    // What is on the clipboard afterwards, so a key that should leave it alone is checked for that
    // too.
    QTest::addColumn<QString>("clipboard");
    // The editor holds "alpha beta" with "beta" selected; the clipboard
    // holds "paste".
    QTest::newRow("Del erases the whole document") << QKeySequence(Qt::Key_Delete) << QString() << u"paste"_s;
    QTest::newRow("Ctrl+C copies in this editor") << QKeySequence(u"Ctrl+C"_s) << u"alpha beta"_s << u"beta"_s;
    QTest::newRow("Ctrl+X cuts in this editor") << QKeySequence(u"Ctrl+X"_s) << u"alpha "_s << u"beta"_s;
    QTest::newRow("Ctrl+V pastes in this editor") << QKeySequence(u"Ctrl+V"_s) << u"alpha paste"_s << u"paste"_s;
    // Desfazer1 holds this shortcut but is disabled, as menuTable also expects, so neither the
    // text nor the clipboard may change.
    QTest::newRow("Ctrl+Z does nothing") << QKeySequence(u"Ctrl+Z"_s) << u"alpha beta"_s << u"paste"_s;
}

void TestUnit2::routing()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    editor()->setPlainText(u"alpha beta"_s);
    QTextCursor cursor = editor()->textCursor();
    // "alpha " is 6 characters and "beta" 4, so positions 6 to 10 select the second word.
    // textCursor() returns a copy, which has to be set back to take effect.
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);
    // Set for each row, because the clipboard belongs to the application and an earlier row leaves
    // "beta" in it.
    QApplication::clipboard()->setText(u"paste"_s);

    // Sent to the widget with the focus, as a real key would be, so the menu's shortcuts and the
    // editor's own keys are both in play.
    QTest::keySequence(QApplication::focusWidget(), key);
    QCOMPARE(editor()->toPlainText(), text);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
}

void TestUnit2::ctrlAOpensTheOpenDialog()
{
    editor()->setPlainText(u"kept"_s);
    QString filters;
    // Starts as true so that the test fails if no modal window appears and the callback does not
    // run; the empty filters serve the same end.
    bool selectedAll = true;
    // Registered before the key is sent: the dialog blocks inside keySequence(), so the callback
    // has to close it for the test to go on. Its references to locals are good because the call
    // returns first.
    whenModal([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal))
            filters = dialog->nameFilters().join(u'|');
        // Read while the dialog is open, to show that the key did not select the text in the
        // editor on its way.
        selectedAll = editor()->textCursor().hasSelection();
        modal->close();
    });
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(u"Ctrl+A"_s));
    QCOMPARE(filters, u"Arquivo do Pelmora 2010 (*.rtf)|Arquivo de Anotação (*.txt)"_s);
    QVERIFY(!selectedAll);
    QCOMPARE(editor()->toPlainText(), u"kept"_s);
}

void TestUnit2::shortcutsIgnoredWhileModal()
{
    editor()->setPlainText(u"kept"_s);
    QApplication::clipboard()->setText(u"paste"_s);
    bool nested = false;
    whenModal([&](QWidget *modal) {
        // Ctrl+A would open a second dialog; Ctrl+V would paste.
        QTest::keySequence(modal, QKeySequence(u"Ctrl+A"_s));
        QTest::keySequence(modal, QKeySequence(u"Ctrl+V"_s));
        // A second dialog would now be the active modal widget in place of the first.
        nested = QApplication::activeModalWidget() != modal;
        modal->close();
    });
    // Blocks until the callback above closes the window it opens.
    window->Sobre1Click();
    QVERIFY(!nested);
    QCOMPARE(editor()->toPlainText(), u"kept"_s);
}

void TestUnit2::closingMainWindowQuits()
{
    editor()->setPlainText(u"unsaved"_s);
    bool asked = false;
    // Runs once exec() has started, because the quit after the last window closes needs a running
    // event loop. cleanup() still deletes the window afterwards, so closing must not destroy it.
    QTimer::singleShot(0, [&] {
        window->close();
        asked = QApplication::activeModalWidget() != nullptr;
    });
    // If a question or a missed quit keeps the loop going, this ends it after two seconds with
    // code 1, and the comparison with 0 fails instead of the test hanging.
    QTimer::singleShot(2000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!asked);
}

void TestUnit2::modalAnswerReportsMissingWindow()
{
    // The tests' answerer says so when the window it waits for never comes.
    bool answered = false;
    bool missed = false;
    // Nothing modal is opened here, so of the two callbacks just the second may run. The 2000 ms
    // below are the test's own patience.
    whenModal([&](QWidget *) { answered = true; }, 100, [&] { missed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(missed, 2000);
    QVERIFY(!answered);
}

void TestUnit2::accessibilityTree()
{
    // Everything a user reaches is in the tree with a name to say.
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    QVERIFY(root);
    // Keyed by role, with room for many names under one role, so the checks below can ask for a
    // name together with what it is announced as.
    QMultiHash<QAccessible::Role, QString> seen;
    QList<QAccessibleInterface *> pending{root};
    // Walks the tree from the window with a list as a stack instead of recursion. The order does
    // not matter, as the names are collected before they are looked at.
    while (!pending.isEmpty()) {
        QAccessibleInterface *node = pending.takeLast();
        seen.insert(node->role(), plainCaption(node->text(QAccessible::Name)));
        for (int i = 0; i < node->childCount(); ++i) {
            // An interface may return null for a child it cannot give, and such a place is
            // skipped.
            if (QAccessibleInterface *child = node->child(i))
                pending << child;
        }
    }
    QVERIFY(seen.contains(QAccessible::MenuBar));
    for (const QString &entry : {u"Arquivo"_s, u"Editar"_s, u"Exibir"_s, u"Inserir"_s, u"Fonte"_s, u"Ferramentas"_s, u"Ajuda"_s})
        QVERIFY2(seen.values(QAccessible::MenuItem).contains(entry), qPrintable(entry));
    // A button that opens a menu has a role of its own, so either of the two is accepted.
    for (const QString &button : {u"Salvar"_s, u"Negrito"_s, u"F+"_s, u"F-"_s, u"Clique Aqui para importar uma lista"_s})
        QVERIFY2(seen.values(QAccessible::PushButton).contains(button) || seen.values(QAccessible::ButtonMenu).contains(button),
                 qPrintable(button));
    // The role of a document window is left open among three; what counts is that it is announced
    // by its title.
    QVERIFY(seen.values(QAccessible::Window).contains(u"Documento de Texto 1"_s)
            || seen.values(QAccessible::Grouping).contains(u"Documento de Texto 1"_s)
            || seen.values(QAccessible::Client).contains(u"Documento de Texto 1"_s));
    QVERIFY(seen.contains(QAccessible::EditableText));
    QVERIFY(seen.values(QAccessible::Link).contains(u"Novo Documento de Texto Pelmora"_s)
            || seen.values(QAccessible::StaticText).contains(u"Novo Documento de Texto Pelmora"_s));
}

// main can stand before the last test bodies because the class is fully declared above. The moc
// include has to stay at the end of the file or at least after the class.
QTEST_MAIN(TestUnit2)
namespace {

// How far apart two colours are, channel by channel.
int distance(QRgb a, QRgb b)
{
    // From 0 for equal colours to 765 from black to white; alpha is left out. The dark palette's
    // text and background, f0f0f0 and 2b2b2b, are 3 * 197 = 591 apart.
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The pixel of `image` closest to `colour`, as its distance.
int nearest(const QImage &image, QRgb colour)
{
    // Starts at the largest distance there is, so an image without pixels counts as having nothing
    // near the colour.
    int best = 3 * 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = qMin(best, distance(image.pixel(x, y), colour));
    return best;
}

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb colour)
{
    // Undoes the sRGB curve, since luminance is a sum of light and not of stored values; the
    // darkest values lie on a straight piece of that curve.
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter one goes on top, so the order of the arguments does not matter and the result
    // runs from 1 to 21. For f0f0f0 on 2b2b2b it is about 12.4.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Where `icon` (with alpha) lies in `button`, a picture of the button
// with the icon drawn over its background: the place that matches best.
QPoint iconPlace(const QImage &button, const QImage &icon)
{
    QPoint best;
    // The largest value, so the first place tried is taken. If the icon is larger than the button
    // no place is tried, and the result stays (0, 0).
    qint64 bestError = std::numeric_limits<qint64>::max();
    for (int top = 0; top + icon.height() <= button.height(); ++top) {
        for (int left = 0; left + icon.width() <= button.width(); ++left) {
            qint64 error = 0;
            for (int y = 0; y < icon.height(); ++y) {
                // The band can be a gradient from top to bottom, so each row has its own
                // background, read at the button's left edge beside the icon.
                const QRgb background = button.pixel(0, top + y);
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb ink = icon.pixel(x, y);
                    const int alpha = qAlpha(ink);
                    // Ordinary alpha blending in whole numbers: black ink at alpha 128 over 200
                    // gives 200 * 127 / 255 = 99. It predicts the pixel that the button would show
                    // if the icon lay here.
                    const auto over = [&](int i, int b) { return (i * alpha + b * (255 - alpha)) / 255; };
                    const QRgb expected = qRgb(over(qRed(ink), qRed(background)), over(qGreen(ink), qGreen(background)),
                                               over(qBlue(ink), qBlue(background)));
                    error += distance(expected, button.pixel(left + x, top + y));
                }
            }
            // Strictly less, so among equal places the first one found, topmost and then leftmost,
            // is kept.
            if (error < bestError) {
                bestError = error;
                best = QPoint(left, top);
            }
        }
    }
    return best;
}

// The contrast to the button behind it (the band's colour on that row) of
// each pixel of `button` where `icon` lies and `picks` takes the icon's
// pixel (x, y).
QList<double> contrastsWhere(const QImage &button, const QImage &icon, const std::function<bool(int, int)> &picks)
{
    // The icon's place in the button depends on the style, so it is found by matching. The list is
    // empty if picks takes no pixel, and the caller treats that as a failure.
    const QPoint place = iconPlace(button, icon);
    QList<double> contrasts;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (picks(x, y))
                contrasts << contrast(button.pixel(place.x() + x, place.y() + y), button.pixel(0, place.y() + y));
        }
    }
    return contrasts;
}

// A letter's edge: the pixels it covers wholly beside one it does not.
std::function<bool(int, int)> edgeOf(const QImage &icon)
{
    // Holds its own copy of the icon, because the function returned lives on after the argument.
    // Places outside the picture count as not covered, so a letter that touches the border has an
    // edge there.
    const auto covered = [icon](int x, int y) {
        return x >= 0 && y >= 0 && x < icon.width() && y < icon.height() && qAlpha(icon.pixel(x, y)) == 255;
    };
    // Looks at the four direct neighbours. Of a fully covered 3 by 3 block the outer eight pixels
    // are taken and the centre is not. Half-covered pixels are mixed with the background and would
    // show too little contrast whatever the letter's colour.
    return [covered](int x, int y) {
        return covered(x, y) && !(covered(x - 1, y) && covered(x + 1, y) && covered(x, y - 1) && covered(x, y + 1));
    };
}

// Where a picture, as its SVG draws it, shows one of its dark outlines
// (a stroke darker than mid-grey): pixels (nearly) wholly covered in about
// that colour.
std::function<bool(int, int)> darkStrokesOf(const QString &path, const QImage &plain)
{
    // Works from the SVG's own text. If it cannot be read the list of colours stays empty, the
    // function returned picks nothing, and the caller's check for an empty result fails.
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    static const QRegularExpression stroke(QStringLiteral("\\bstroke=\"(#[0-9a-fA-F]{6})\""));
    QList<QRgb> dark;
    for (const QRegularExpressionMatch &match : stroke.globalMatch(QString::fromUtf8(file.readAll()))) {
        const QColor colour(match.captured(1));
        // lightness() is halfway between the strongest and the weakest channel, from 0 to 255:
        // 404040 gives 64 and is dark, c0c0c0 gives 192 and is not.
        if (colour.lightness() < 128)
            dark << colour.rgb();
    }
    // Decides by the picture as the SVG draws it, not as shown. The positions of the outlines are
    // thus known even when the palette has given them another colour.
    return [plain, dark](int x, int y) {
        const QRgb pixel = plain.pixel(x, y);
        return qAlpha(pixel) >= 240
            && std::any_of(dark.cbegin(), dark.cend(), [pixel](QRgb colour) { return distance(pixel, colour) < 48; });
    };
}

} // namespace

// Tab in a table cell goes to the next cell, but Ctrl+Tab there is still
// the document area's: it switches to the next document window.
void TestUnit2::ctrlTabInATableCellSwitchesWindows()
{
    auto *other = new TForm3;
    window->addDocument(other);
    QMdiArea *area = window->documentArea();
    // Adding the second window made it the active one, so the first is brought back before the key
    // is tried.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(document->parentWidget()));
    QTextCursor cursor(editor()->document());
    // Two cells, so that a Tab would have somewhere to go: the last check tells a switch of
    // windows from a move to column 1.
    QTextTable *table = cursor.insertTable(1, 2);
    table->cellAt(0, 1).firstCursorPosition().insertText(u"B1"_s);
    editor()->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    editor()->setFocus();
    QTRY_VERIFY(editor()->hasFocus());
    const QString text = editor()->toPlainText();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    // With two windows the next one is the other in either direction. The text check after it
    // shows that no tab character was put into the cell.
    QTRY_COMPARE(area->currentSubWindow()->widget(), other);
    QCOMPARE(editor()->toPlainText(), text);
    QCOMPARE(table->cellAt(editor()->textCursor()).column(), 0);
}

// The bands keep their light gradient under a light palette; under a dark
// one they take the palette's colours, so captions in its text colour stay
// readable. The task pane's links are in the palette's link colour.
void TestUnit2::bandsAndLinksFollowThePalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

void TestUnit2::bandsAndLinksFollowThePalette()
{
    QFETCH(bool, dark);
    // The palette belongs to the whole application, so it is kept here and put back after the
    // pictures are taken.
    const QPalette before = QApplication::palette();
    QPalette palette = before;
    // Just the roles that matter here are changed. The light row keeps the application's own
    // palette but for the link, which gets a fixed blue so that the expected colour is known.
    if (dark) {
        for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            palette.setColor(role, QColor(0x2b, 0x2b, 0x2b));
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(role, QColor(0xf0, 0xf0, 0xf0));
        palette.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    } else {
        palette.setColor(QPalette::Link, QColor(0x00, 0x00, 0xff));
    }
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();

    // This band shows captions instead of icons, so it has both text and background to measure.
    const QImage band = window->ui().ToolBar5->grab().toImage();
    // Put back before the checks, since a failing QVERIFY leaves the function at once and later
    // tests would start with this palette.
    QApplication::setPalette(before);
    // Sampled two pixels from the right end at half height, beside the captions.
    const QRgb background = band.pixel(band.width() - 2, band.height() / 2);
    const QRgb text = palette.color(QPalette::ButtonText).rgb();
    if (dark)
        QVERIFY2(qGray(background) < 110, qPrintable(QColor(background).name()));
    else
        QVERIFY2(qGray(background) > 200, qPrintable(QColor(background).name()));
    // The captions stand out from the band behind them.
    QVERIFY(distance(background, text) > 300);
    // Smoothed letters may hold no pixel of the exact colour, hence the margin of 120. The
    // background is more than 300 away by the check above, so it cannot pass for text.
    QVERIFY2(nearest(band, text) < 120, "the captions are not drawn in the palette's button text colour");

    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
    const QImage link = window->ui().Label8->grab().toImage();
    QApplication::setPalette(before);
    QVERIFY2(nearest(link, palette.color(QPalette::Link).rgb()) < 60, "the link is not in the palette's link colour");

    // The letters and alignment lines stand out from their buttons at 4.5:1
    // (WCAG AA) at least under both palettes, and the pictures' dark
    // outlines under a dark one; under a light palette each glyph is drawn
    // exactly as its SVG.
    const std::tuple<const char *, const char *, bool> glyphs[] = {
        {"ToolButton15", "bold", false},          {"ToolButton16", "italic", false},
        {"ToolButton17", "underline", false},     {"ToolButton11", "align-left", false},
        {"ToolButton12", "align-right", false},   {"ToolButton13", "align-center", false},
        {"ToolButton1", "blank-page", true},      {"ToolButton2", "open-folder", true},
        {"ToolButton4", "diskette", true},        {"ToolButton5", "diskette-pencil", true},
        {"ToolButton19", "printer", true},        {"ToolButton6", "red-cross", true},
        {"ToolButton8", "scissors", true},        {"ToolButton9", "two-pages", true},
        {"ToolButton10", "clipboard-page", true},
    };
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
    // Collects the glyphs that are too faint and reports them together at the end, so one run
    // shows the whole list.
    QStringList faint;
    // The flag picture chooses what is measured: the dark outlines of a picture, or the outer edge
    // of a letter or of alignment lines.
    for (const auto &[name, glyph, picture] : glyphs) {
        auto *action = window->findChild<QAction *>(QLatin1String(name));
        QVERIFY2(action, name);
        QToolButton *button = nullptr;
        // widgetForAction() gives null for a bar that does not hold the action, so the bars are
        // tried until one has a button for it.
        for (QToolBar *bar : window->findChildren<QToolBar *>()) {
            if (!button)
                button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
        }
        QVERIFY2(button, name);
        const QString path = QStringLiteral(":/glyphs/%1.svg").arg(QLatin1String(glyph));
        // What the button's icon draws under the palette now set, beside the same SVG loaded
        // afresh. Both are brought to one format so that they can be compared pixel by pixel.
        const QImage shown = action->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage plain = QIcon(path).pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        if (!dark)
            QVERIFY2(shown == plain, glyph);
        // For a light palette the equality above is the whole demand on a picture; its contrast is
        // not measured.
        if (picture && !dark)
            continue; // drawn as they always were
        const QList<double> ratios =
            contrastsWhere(button->grab().toImage(), shown, picture ? darkStrokesOf(path, plain) : edgeOf(shown));
        // Guards the count below, which would find nothing too faint in an empty list and let the
        // glyph pass unmeasured.
        QVERIFY2(!ratios.isEmpty(), glyph);
        // One pixel under the limit is enough to name the glyph. The message gives the number of
        // such pixels and the lowest ratio, to tell a stray pixel from a wrong colour.
        const auto low = std::count_if(ratios.cbegin(), ratios.cend(), [](double ratio) { return ratio < 4.5; });
        if (low > 0)
            faint << QStringLiteral("%1: %2 of %3 pixels below 4.5:1, the least %4:1")
                         .arg(QLatin1String(glyph))
                         .arg(low)
                         .arg(ratios.size())
                         .arg(*std::min_element(ratios.cbegin(), ratios.cend()), 0, 'f', 2);
    }
    QApplication::setPalette(before);
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(u"; ")));
}

#include "tst_unit2.moc"

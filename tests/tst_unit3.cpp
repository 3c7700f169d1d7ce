/*
 * Runs the document window TForm3 inside a visible QMdiArea and checks its design, popup menu,
 * shortcut keys, closing, titles and import bar. The fixture builds a new area holding one
 * document, and each test works on it through the shared pointers `area`, `form` and `window`; the
 * clipboard is shared too. Tests with several cases take their rows from the matching _data()
 * function. The helpers before the class give the tests what the widgets don't report: where a
 * title-bar button lies, what text a title bar draws, and how a glyph looks before blending.
 */
#include "forms/Unit3.h"
#include "platform/ShortcutRouter.h"
#include "richedit/RichEdit.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QSvgRenderer>
#include <QPaintEngine>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>

using pelmora::FontStyle;
using pelmora::FontStyles;
using pelmora::RichEdit;

namespace {

// Finds the editor by object name anywhere below the form and gives null if there is none. The
// tests use the result unchecked, apart from designedWindow(), which verifies it.
RichEdit *editorOf(const TForm3 &form)
{
    return form.findChild<RichEdit *>(QStringLiteral("RichEdit1"));
}

// Where a title-bar button of `window` is, as its style lays it out.
QPoint titleBarButton(QMdiSubWindow *window, QStyle::SubControl button)
{
    // The style places buttons according to the window's flags and state, so both are copied into
    // the option. The rect comes last because its height is itself a metric asked with this
    // option. It starts at (0, 0), so the returned centre is in the sub-window's own coordinates
    // and can go straight to QTest's mouse functions.
    QStyleOptionTitleBar option;
    option.initFrom(window);
    option.titleBarFlags = window->windowFlags();
    option.titleBarState = int(window->windowState());
    option.subControls = QStyle::SC_All;
    const int height = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
    option.rect = QRect(0, 0, window->width(), height);
    return window->style()->subControlRect(QStyle::CC_TitleBar, &option, button, window).center();
}

// A paint device that keeps the texts drawn on it.
class TextRecorder : public QPaintDevice {
public:
    // Must stay declared before m_engine, which is constructed with a reference to this list.
    QStringList texts;
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // Describes a plain 96 dpi surface. Its width of 2000 exceeds the widest window rendered here,
    // 1400, so a full title fits on it.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 2000;
        case PdmHeight: return 200;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // This metric is a fixed-point number; returning the scale factor itself means a ratio of
        // exactly 1.0.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 1;
        }
    }

private:
    // Claims every feature so that QPainter hands its calls over without emulating them, then
    // drops all drawing but text. begin() has to return true, or the painter would not become
    // active and no text would arrive.
    class Engine : public QPaintEngine {
    public:
        explicit Engine(QStringList &texts) : QPaintEngine(AllFeatures), m_texts(texts) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_texts << item.text(); }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        Type type() const override { return User; }

    private:
        QStringList &m_texts;
    };
    // Mutable because paintEngine() is const yet must return a pointer through which the painter
    // can change the engine.
    mutable Engine m_engine{texts};
};

// The text the title bar of `window` shows (some styles draw it twice, for
// a shadow).
QString shownTitle(QMdiSubWindow *window)
{
    // DrawChildren is left out of the render flags, so text from the form inside the window never
    // reaches the recorder. With a shadow the title arrives twice and the last one is taken; if
    // nothing was drawn the result is an empty string.
    TextRecorder recorder;
    window->render(&recorder, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return recorder.texts.isEmpty() ? QString() : recorder.texts.last();
}

// Draws the SVG at 16 by 16 with no blending, as the reference for the menu icons. The fill is
// needed because a new QImage holds undefined pixels, and the glyph leaves some of them untouched.
QImage plainGlyph(const QString &path)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, 16, 16));
    return image;
}

} // namespace

class TestUnit3 : public QObject {
    Q_OBJECT

private slots:
    // Runs before every data row, not just once per test function, so a row may minimize, close or
    // edit without affecting the next.
    void init();
    void cleanup();

    void designedWindow();
    void popupMenuItems_data();
    void popupMenuItems();
    void glyphsBlendedWithHighlight_data();
    void glyphsBlendedWithHighlight();
    void keysRunTheContextMenu_data();
    void keysRunTheContextMenu();
    void rightClickShowsPopupMenu();
    void contextMenuActsOnItsOwnEditor();
    void closingMinimizesAndKeepsText_data();
    void closingMinimizesAndKeepsText();
    void captionTitlesTheSubWindow();
    void minimizingActivatesNextShown_data();
    void minimizingActivatesNextShown();
    void minimizedTitlesShowFileNames();
    void importBarPastesAtCaret_data();
    void importBarPastesAtCaret();

private:
    std::unique_ptr<QMdiArea> area;
    // Both pointers only observe: the objects belong to the area once addTo() has put them there,
    // and they dangle as soon as it is destroyed.
    TForm3 *form = nullptr;
    QMdiSubWindow *window = nullptr;
};

void TestUnit3::init()
{
    // The clipboard outlives a test, so text copied by an earlier one would still be there. The
    // empty row of importBarPastesAtCaret() relies on this.
    QGuiApplication::clipboard()->clear();
    area = std::make_unique<QMdiArea>();
    area->resize(1200, 900);
    area->show();
    form = new TForm3;
    window = TForm3::addTo(area.get(), form);
    QVERIFY(QTest::qWaitForWindowExposed(area.get()));
    // Tests that send keys to QApplication::focusWidget() need the editor to have the focus
    // already. Focus may arrive late, hence the waiting comparison.
    editorOf(*form)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), editorOf(*form));
}

void TestUnit3::cleanup()
{
    // Deletes the sub-windows and their forms along with the area, including those a test added,
    // so the two pointers are just cleared.
    area.reset();
    form = nullptr;
    window = nullptr;
}

void TestUnit3::designedWindow()
{
    QCOMPARE(form->caption(), QStringLiteral("Documento de Texto 1"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Documento de Texto 1"));
    QCOMPARE(form->size(), QSize(744, 439));
    QCOMPARE(form->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(form->font().pointSize(), 8);

    RichEdit *editor = editorOf(*form);
    QVERIFY(editor);
    QCOMPARE(editor, form->richEdit());
    QVERIFY(editor->document()->isEmpty());
    QCOMPARE(editor->accessibleName(), QStringLiteral("Documento"));
    // Editor and button split the form's height of 439: the editor takes the top 414 and the
    // button the 25 below it, starting at y = 414.
    QCOMPARE(editor->geometry(), QRect(0, 0, 744, 439 - 25));

    auto *button = form->findChild<QPushButton *>(QStringLiteral("BitBtn1"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Clique Aqui para importar uma lista"));
    QCOMPARE(button->geometry(), QRect(0, 439 - 25, 744, 25));
    QCOMPARE(editor->contextMenu(), form->findChild<QMenu *>(QStringLiteral("PopupMenu1")));
}

void TestUnit3::popupMenuItems_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");

    QTest::newRow("erase all") << 0 << "ApagarTudo1" << "Apagar Tudo" << QKeySequence(Qt::Key_Delete);
    // An empty caption marks the separator: popupMenuItems() then expects no icon as well as
    // isSeparator().
    QTest::newRow("separator") << 1 << "N1" << "" << QKeySequence();
    QTest::newRow("cut") << 2 << "Recortar1" << "Recortar" << QKeySequence(Qt::CTRL | Qt::Key_X);
    QTest::newRow("copy") << 3 << "Copiar1" << "Copiar" << QKeySequence(Qt::CTRL | Qt::Key_C);
    QTest::newRow("paste") << 4 << "Colar1" << "Colar" << QKeySequence(Qt::CTRL | Qt::Key_V);
}

void TestUnit3::popupMenuItems()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    auto *menu = form->findChild<QMenu *>(QStringLiteral("PopupMenu1"));
    QVERIFY(menu);
    // Besides ruling out extra items, this keeps the at(index) below in range, since the rows go
    // from 0 to 4.
    QCOMPARE(menu->actions().size(), 5);
    const QAction *action = menu->actions().at(index);
    QTEST(action->objectName(), "name");
    QCOMPARE(action->isSeparator(), caption.isEmpty());
    // Mnemonic markers are stripped, so the rows hold the caption as a reader sees it.
    QCOMPARE(QString(action->text()).remove(QLatin1Char('&')), caption);
    QTEST(action->shortcut(), "shortcut");
    QCOMPARE(action->icon().isNull(), caption.isEmpty());
}

void TestUnit3::glyphsBlendedWithHighlight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("glyph");
    QTest::newRow("erase all: cross in a circle") << "ApagarTudo1" << ":/glyphs/cross-circle.svg";
    QTest::newRow("cut: scissors") << "Recortar1" << ":/glyphs/scissors.svg";
    QTest::newRow("copy: two pages") << "Copiar1" << ":/glyphs/two-pages.svg";
    QTest::newRow("paste: clipboard with page") << "Colar1" << ":/glyphs/clipboard-page.svg";
}

// Opaque pixels are three quarters glyph, one quarter highlight; clear ones
// stay clear. A palette change draws them again in the new highlight.
void TestUnit3::glyphsBlendedWithHighlight()
{
    QFETCH(QString, name);
    QFETCH(QString, glyph);
    // Pure green with unequal channels shows a mix-up at once: a white glyph pixel should become
    // about (191, 241, 191), as (3 * 255 + 0) / 4 = 191.25 and (3 * 255 + 200) / 4 = 241.25.
    const QColor highlight(0, 200, 0);
    QPalette palette = form->palette();
    palette.setColor(QPalette::Highlight, highlight);
    form->setPalette(palette);

    const QImage plain = plainGlyph(glyph).convertToFormat(QImage::Format_ARGB32);
    auto *action = form->findChild<QAction *>(name);
    QVERIFY(action);
    const QImage shown = action->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    // Checked before the loop, which reads pixels up to (15, 15) from both images.
    QCOMPARE(shown.size(), QSize(16, 16));

    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor before = plain.pixelColor(x, y);
            const QColor after = shown.pixelColor(x, y);
            // Pixels that are partly transparent, such as smoothed edges, fall through both
            // branches and are not compared.
            if (before.alpha() == 0) {
                QCOMPARE(after.alpha(), 0);
            } else if (before.alpha() == 255) {
                ++opaque;
                QCOMPARE(after.alpha(), 255);
                const auto blend = [](int glyphPart, int highlightPart) { return (3 * glyphPart + highlightPart) / 4.0; };
                // The margin of 2 absorbs rounding in the blend and in the conversions between
                // pixel formats.
                QVERIFY(qAbs(after.red() - blend(before.red(), highlight.red())) <= 2);
                QVERIFY(qAbs(after.green() - blend(before.green(), highlight.green())) <= 2);
                QVERIFY(qAbs(after.blue() - blend(before.blue(), highlight.blue())) <= 2);
            }
        }
    }
    // Without this the test would pass for a glyph that failed to load: its reference would be
    // fully clear and the colour checks would never run.
    QVERIFY2(opaque > 10, "the glyph should have a body of opaque pixels");
}

void TestUnit3::keysRunTheContextMenu_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedClipboard");

    // Positions count the line break as one character: a is 0, the break 3, d is 4 and the end 7.
    // Anchor equal to position means a bare caret.
    const int ctrl = int(Qt::ControlModifier);
    // The document is "abc\ndef"; the clipboard starts with "XY".
    QTest::newRow("Del erases the whole document, not one character") << int(Qt::Key_Delete) << 0 << 1 << 1 << "" << "XY";
    // An ordinary Del on this selection would leave "c\ndef"; in the row above, with the caret at
    // 1, it would leave "ac\ndef".
    QTest::newRow("Del erases the whole document, not the selection") << int(Qt::Key_Delete) << 0 << 0 << 2 << "" << "XY";
    QTest::newRow("keypad Del is Del") << int(Qt::Key_Delete) << int(Qt::KeypadModifier) << 1 << 1 << "" << "XY";
    QTest::newRow("Ctrl+X cuts the selection") << int(Qt::Key_X) << ctrl << 0 << 3 << "\ndef" << "abc";
    QTest::newRow("Ctrl+C copies the selection") << int(Qt::Key_C) << ctrl << 4 << 7 << "abc\ndef" << "def";
    QTest::newRow("Ctrl+V pastes at the caret") << int(Qt::Key_V) << ctrl << 1 << 1 << "aXYbc\ndef" << "XY";
    // Positions 1 to 6 cover "bc\nde", so the paste crosses the line break and joins what remains
    // into one line.
    QTest::newRow("Ctrl+V replaces the selection") << int(Qt::Key_V) << ctrl << 1 << 6 << "aXYf" << "XY";
    QTest::newRow("Ctrl+Z does nothing") << int(Qt::Key_Z) << ctrl << 7 << 7 << "abc\ndef" << "XY";
}

void TestUnit3::keysRunTheContextMenu()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, anchor);
    QFETCH(int, position);
    RichEdit *editor = editorOf(*form);
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    // Typing, unlike loading the text in one go, gives Ctrl+Z steps it could take back; its row
    // expects the text to stay whole.
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("def"));
    select(*editor, anchor, position);

    // Sent to whatever holds the focus, as a real key press would be, so the row also fails if the
    // focus has left the editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTEST(editor->toPlainText(), "expectedText");
    QTEST(QGuiApplication::clipboard()->text(), "expectedClipboard");
}

void TestUnit3::rightClickShowsPopupMenu()
{
    RichEdit *editor = editorOf(*form);
    auto *menu = form->findChild<QMenu *>(QStringLiteral("PopupMenu1"));
    const QPoint at(20, 20);
    // The event is built by hand with the same point in viewport and in screen coordinates.
    // sendEvent() returns only when the handler does, so a menu run with exec() would block here
    // until closed and the check below would come too late.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
    QApplication::sendEvent(editor->viewport(), &event);
    QTRY_COMPARE(QApplication::activePopupWidget(), menu);
    // An open popup would stay the active one and take the input of whatever comes next.
    menu->close();
}

void TestUnit3::contextMenuActsOnItsOwnEditor()
{
    RichEdit *first = editorOf(*form);
    first->setPlainText(QStringLiteral("first"));
    select(*first, 0, 5);
    auto *second = new TForm3;
    QMdiSubWindow *secondWindow = TForm3::addTo(area.get(), second);
    area->setActiveSubWindow(secondWindow);
    editorOf(*second)->setPlainText(QStringLiteral("second"));
    // The second document is active and fully selected, so an action that went by the active
    // window would copy "second" and erase the wrong text.
    select(*editorOf(*second), 0, 6);
    QCOMPARE(area->activeSubWindow(), secondWindow);

    form->findChild<QAction *>(QStringLiteral("Copiar1"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first"));
    form->findChild<QAction *>(QStringLiteral("ApagarTudo1"))->trigger();
    QCOMPARE(first->toPlainText(), QString());
    QCOMPARE(editorOf(*second)->toPlainText(), QStringLiteral("second"));
}

void TestUnit3::closingMinimizesAndKeepsText_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("the sub-window's close box") << 0;
    QTest::newRow("the area closing the active window") << 1;
    QTest::newRow("the area closing every window") << 2;
}

void TestUnit3::closingMinimizesAndKeepsText()
{
    QFETCH(int, how);
    QTest::keyClicks(editorOf(*form), QStringLiteral("texto"));
    TForm3::addTo(area.get(), new TForm3);
    // Adding a document may make the new one active; closeActiveSubWindow() has to hit the one
    // holding the text.
    area->setActiveSubWindow(window);
    const QPointer<TForm3> watched(form);

    switch (how) {
    // close() returns false when the window refuses its close event, which is expected here
    // because it minimizes instead.
    case 0: QVERIFY(!window->close()); break;
    case 1: area->closeActiveSubWindow(); break;
    case 2: area->closeAllSubWindows(); break;
    }
    // A deletion asked for by closing would only be queued at this point. Running it now makes
    // `watched` turn null if the form was doomed; otherwise the checks below would pass too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watched);
    QCOMPARE(area->subWindowList().size(), 2);
    QVERIFY(window->isMinimized());
    QCOMPARE(editorOf(*form)->toPlainText(), QStringLiteral("texto"));

    window->showNormal();
    QVERIFY(!window->isMinimized());
    QVERIFY(form->isVisible());
    QCOMPARE(editorOf(*form)->toPlainText(), QStringLiteral("texto"));
}

void TestUnit3::captionTitlesTheSubWindow()
{
    form->setCaption(QStringLiteral("/tmp/Contrato.rtf"));
    QCOMPARE(form->caption(), QStringLiteral("/tmp/Contrato.rtf"));
    QCOMPARE(form->windowTitle(), QStringLiteral("/tmp/Contrato.rtf"));
    QCOMPARE(window->windowTitle(), QStringLiteral("/tmp/Contrato.rtf"));
}

// Three documents, opened first to last; the rows minimize some, the way
// the row says, and name the one that must then be active.
void TestUnit3::minimizingActivatesNextShown_data()
{
    // The numbers in "minimized" and "active" index the windows in opening order: 0 is the one
    // from init(), 2 the last opened and active at the start. The list is worked through from left
    // to right, so {2, 1} minimizes 2, then 1, and leaves 0.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QList<int>>("minimized");
    QTest::addColumn<int>("active");
    QTest::newRow("the close box of the active one: the one before it") << "close box" << QList<int>{2} << 1;
    QTest::newRow("its minimize button: the one before it") << "minimize button" << QList<int>{2} << 1;
    QTest::newRow("minimized from the program: the one before it") << "showMinimized" << QList<int>{2} << 1;
    QTest::newRow("a non-active one minimized leaves the active as it was") << "showMinimized" << QList<int>{0} << 2;
    QTest::newRow("two in turn: the one still shown") << "close box" << QList<int>{2, 1} << 0;
    QTest::newRow("all minimized: the last active stays active") << "close box" << QList<int>{2, 1, 0} << 0;
}

void TestUnit3::minimizingActivatesNextShown()
{
    QFETCH(QString, how);
    QFETCH(QList<int>, minimized);
    QFETCH(int, active);
    // activeSubWindow() gives null while the area's top-level window is inactive, so the
    // comparison at the end needs this.
    area->activateWindow();
    QList<QMdiSubWindow *> windows{window};
    for (int i = 0; i < 2; ++i) {
        // last() is read before the new window is appended, so the position passed on is that of
        // the window opened before.
        windows << TForm3::addTo(area.get(), new TForm3, windows.last()->pos());
        // Activating each window as it is added makes the order of activation match the order of
        // opening, on which the expected rows depend.
        area->setActiveSubWindow(windows.last());
    }
    QTRY_COMPARE(area->currentSubWindow(), windows[2]);

    for (int index : minimized) {
        QMdiSubWindow *target = windows[index];
        if (how == QLatin1String("showMinimized")) {
            target->showMinimized();
        } else {
            // The title bar takes the button under the pointer when it moves.
            const QPoint button = titleBarButton(target, how == QLatin1String("close box") ? QStyle::SC_TitleBarCloseButton
                                                                                            : QStyle::SC_TitleBarMinButton);
            QTest::mouseMove(target, button);
            QTest::mouseClick(target, Qt::LeftButton, {}, button);
        }
        // Waits for each window before going on, so that the next one is handled with the previous
        // already minimized.
        QTRY_VERIFY2(target->isMinimized(), qPrintable(how));
    }
    QCOMPARE(area->currentSubWindow(), windows[active]);
    QCOMPARE(area->activeSubWindow(), windows[active]);
    auto *expected = qobject_cast<TForm3 *>(windows[active]->widget());
    // In the "all minimized" row the active window is itself minimized and has no visible editor
    // to type into.
    if (!windows[active]->isMinimized()) {
        // Keys go to the document in front.
        QTRY_COMPARE(QApplication::focusWidget(), editorOf(*expected));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("visto"));
        QCOMPARE(editorOf(*expected)->toPlainText(), QStringLiteral("visto"));
    }
}

// Minimized title bars are narrow: a long path loses its middle there, so
// that documents in one folder still show their file names. What the window
// is called (its caption, its title for screen readers) stays whole.
void TestUnit3::minimizedTitlesShowFileNames()
{
    const QString folder = QStringLiteral("/home/usuario/Documentos/Escritório/Contratos de 2024/Clientes antigos/");
    const QStringList names{QStringLiteral("aluguel.rtf"), QStringLiteral("servicos.rtf")};
    QList<QMdiSubWindow *> windows;
    for (const QString &name : names) {
        auto *document = new TForm3;
        // The caption is set before the form has a sub-window, the reverse of
        // captionTitlesTheSubWindow(), so addTo() must pick up a title that is already there.
        document->setCaption(folder + name);
        windows << TForm3::addTo(area.get(), document);
    }
    window->showMinimized();
    QStringList shown;
    for (QMdiSubWindow *minimized : windows) {
        minimized->showMinimized();
        QTRY_VERIFY(minimized->isMinimized());
        // Read from what is painted, since windowTitle() keeps the full path and could not reveal
        // the shortening.
        shown << shownTitle(minimized);
    }
    for (int i = 0; i < names.size(); ++i) {
        // Both paths share the folder, so cutting at the end would make the two titles look alike.
        // The painted text has to keep, for example, "aluguel.rtf" at its end and contain an
        // ellipsis.
        QVERIFY2(shown[i].endsWith(names[i]), qPrintable(shown[i]));
        QVERIFY2(shown[i].contains(QChar(0x2026)), qPrintable(shown[i])); // shortened
        auto *document = qobject_cast<TForm3 *>(windows[i]->widget());
        QCOMPARE(document->caption(), folder + names[i]);
        QCOMPARE(windows[i]->windowTitle(), folder + names[i]);
    }
    QVERIFY(shown[0] != shown[1]);

    windows[0]->showNormal();
    // The area grows first to make room for a window 1400 wide, where the whole path fits and must
    // be painted unshortened.
    area->resize(1600, 900);
    windows[0]->resize(1400, windows[0]->height());
    QCOMPARE(shownTitle(windows[0]), folder + names[0]);
}

void TestUnit3::importBarPastesAtCaret_data()
{
    QTest::addColumn<QString>("clipboard"); // empty: nothing on the clipboard
    QTest::addColumn<QString>("expected");
    QTest::newRow("three lines at the caret, in its format") << "um\ndois\ntrês" << "[um\ndois\ntrês]";
    QTest::newRow("empty clipboard changes nothing") << "" << "[]";
}

void TestUnit3::importBarPastesAtCaret()
{
    QFETCH(QString, clipboard);
    // For the empty row nothing is set, which leaves the clipboard as init() cleared it rather
    // than holding an empty text.
    if (!clipboard.isEmpty())
        QGuiApplication::clipboard()->setText(clipboard);
    RichEdit *editor = editorOf(*form);
    // With nothing selected, the style applies to what is typed next: "[" becomes bold and "]"
    // plain. The brackets then show which side's format the pasted text took.
    editor->SelAttributes().setStyle(FontStyle::Bold);
    QTest::keyClicks(editor, QStringLiteral("["));
    editor->SelAttributes().setStyle({});
    QTest::keyClicks(editor, QStringLiteral("]"));
    select(*editor, 1, 1); // after the bold "["

    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QTEST(editor->toPlainText(), "expected");
    // characterCount() includes the closing paragraph separator, so the last visible character is
    // at count - 2. For "[um\ndois\ntrês]" that is 15 - 2 = 13, and for "[]" 3 - 2 = 1. The caret
    // must stand just before the "]", after the pasted text.
    const int last = editor->document()->characterCount() - 2; // the plain "]"
    QCOMPARE(editor->textCursor().position(), last);
    for (int position = 0; position < last; ++position) {
        // A line break is a separator between paragraphs, not pasted text with a style of its own
        // to check.
        if (editor->document()->characterAt(position) == QChar::ParagraphSeparator)
            continue;
        // Selecting one character at a time keeps a mixed style from hiding in a longer selection.
        // In the empty row the loop checks just the "[".
        select(*editor, position, position + 1);
        QCOMPARE(editor->SelAttributes().Style(), FontStyles(FontStyle::Bold));
    }
    select(*editor, last, last + 1);
    QCOMPARE(editor->SelAttributes().Style(), FontStyles());
}

// Supplies main() with a QApplication, which widgets need. The .moc include follows because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUnit3)
#include "tst_unit3.moc"

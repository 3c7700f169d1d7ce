/*
 * Drives the font dialog through its own widgets, by clicks and keystrokes, and checks the Font it
 * hands back along with what the controls show meanwhile. A test loads a Font with
 * setCurrentFont(), performs textual steps through act(), then compares currentFont() with the
 * expected value. Modal tests go through run(), which queues the work before exec() blocks and
 * closes the dialog afterwards in a chosen way; the others call show() and act on the dialog
 * directly. Controls are looked up by object name, so those names and the Portuguese captions are
 * part of what is being tested. The face tests need one monospaced and one proportional font
 * installed and Tahoma absent, which initTestCase() checks first.
 */
#include "platform/FontDialog.h"
#include "rtf/Charsets.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using pelmora::Font;
using pelmora::FontDialog;
using pelmora::FontPitch;
using pelmora::FontStyle;
using pelmora::FontStyles;

// Registers the types with Qt's meta-type system so that they can travel as columns of test data
// through addColumn() and QFETCH. The macro has to stand at global scope with qualified names.
Q_DECLARE_METATYPE(pelmora::Font)
Q_DECLARE_METATYPE(pelmora::FontPitch)

namespace pelmora {
// QCOMPARE finds this overload by argument-dependent lookup, which is why it sits in the namespace
// of Font, and prints its text when two fonts differ. The test library releases the returned
// buffer with delete[], so it has to come from qstrdup().
char *toString(const Font &font)
{
    // Indexed by the enumerator's number, so the order here has to follow the values of FontPitch,
    // and a new enumerator needs an entry of its own.
    const char *pitch[] = {"default", "fixed", "variable"};
    // An invalid QColor reports its name as #000000, so it is printed as "invalid" to keep an
    // automatic colour distinguishable from black in a failure message.
    return qstrdup(QStringLiteral("{%1 \"%2\" charset %3 style %4 %5pt %6}")
                       .arg(font.color.isValid() ? font.color.name() : u"invalid"_s, font.name)
                       .arg(font.charset)
                       .arg(int(font.style))
                       .arg(font.size)
                       .arg(QLatin1StringView(pitch[int(font.pitch)]))
                       .toUtf8()
                       .constData());
}
} // namespace pelmora

namespace {

// Counts the rows of the charset table that have a label. The same number serves as the expected
// length of CharsetBox, so a leftover entry for an unlabelled number shows up as one too many.
int listedCharsetCount()
{
    return int(std::ranges::count_if(pelmora::rtf::charsets(),
                                     [](const pelmora::rtf::Charset &charset) { return !charset.label.isEmpty(); }));
}

const FontStyles allStyles = FontStyle::Bold | FontStyle::Italic | FontStyle::Underline | FontStyle::StrikeOut;

// Installed faces the tests pick from the list: one monospaced, one not.
QString fixedFace()
{
    // A well-known face is preferred so that results are alike from machine to machine; otherwise
    // the first family the font database calls fixed pitch is taken. An empty result means there
    // is none, and initTestCase() turns that into a failure.
    const QStringList faces = QFontDatabase::families();
    if (faces.contains(u"DejaVu Sans Mono"_s))
        return u"DejaVu Sans Mono"_s;
    for (const QString &face : faces)
        if (QFontDatabase::isFixedPitch(face))
            return face;
    return {};
}

QString proportionalFace()
{
    const QStringList faces = QFontDatabase::families();
    if (faces.contains(u"DejaVu Serif"_s))
        return u"DejaVu Serif"_s;
    // Tahoma is passed over because the tests use that name for a face that is not installed.
    for (const QString &face : faces)
        if (!QFontDatabase::isFixedPitch(face) && face != u"Tahoma"_s)
            return face;
    return {};
}

template <typename T>
T *control(FontDialog &dialog, const QString &name)
{
    // Searches the whole widget tree for both the name and the type, so a control that exists but
    // is of another class also gives null. The warning puts the name asked for into the test log.
    auto *widget = dialog.findChild<T *>(name);
    if (!widget)
        qWarning("no control %s", qPrintable(name));
    return widget;
}

// Asks the button box by standard role, so the lookup does not depend on the translated caption or
// on the order of the buttons.
QPushButton *button(FontDialog &dialog, QDialogButtonBox::StandardButton which)
{
    return control<QDialogButtonBox>(dialog, u"ButtonBox"_s)->button(which);
}

// Gives an empty string when no row is current, so a comparison with an expected entry fails with
// a readable message instead of dereferencing null.
QString currentText(QListWidget *list)
{
    return list->currentItem() ? list->currentItem()->text() : QString();
}

// Does one step the way a user would: "FaceBox=Name" clicks the entry,
// "SizeEdit=13" retypes the entry, "StrikeOutBox" toggles with the space
// bar, "ColorBox=Azul" chooses that entry of the combo.
void act(FontDialog &dialog, const QString &step)
{
    // Only the first '=' separates: "FaceBox=Tahoma" gives "FaceBox" and "Tahoma", while
    // "StrikeOutBox" has no '=' and leaves the value empty. The widget's class, not the step, then
    // decides which kind of action is done.
    const QString name = step.section(u'=', 0, 0);
    const QString value = step.section(u'=', 1);
    QWidget *widget = dialog.findChild<QWidget *>(name);
    // A failed check in this helper returns from act() alone. The test goes on unless its caller
    // looks at QTest::currentTestFailed(), as runSteps() does.
    QVERIFY2(widget, qPrintable(step));
    if (auto *list = qobject_cast<QListWidget *>(widget)) {
        // Exactly one match is required, so an entry listed twice fails here just as a missing one
        // does.
        const auto items = list->findItems(value, Qt::MatchExactly);
        QVERIFY2(items.size() == 1, qPrintable(step));
        // The click below uses viewport coordinates. An entry scrolled out of sight would have its
        // rectangle outside the viewport and the click would miss it, so it is brought into view
        // first.
        list->scrollToItem(items.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setFocus();
        // With the old text selected, the first key replaces it. Typing sends the text through the
        // entry's validator and raises textEdited, neither of which setText() would do. An empty
        // value has no keys to send, hence the Delete key for it.
        edit->selectAll();
        if (value.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, value);
    } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        QTest::keyClick(box, Qt::Key_Space);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // The text has to match an entry already in the combo; findText() gives -1 otherwise and
        // the step fails.
        const int index = combo->findText(value);
        QVERIFY2(index >= 0, qPrintable(step));
        // As a choice in the open list: the entries between are not visited.
        combo->setCurrentIndex(index);
        // setCurrentIndex() raises currentIndexChanged but not activated, which Qt keeps for
        // choices made by the user, so it is emitted by hand to complete the imitation.
        emit combo->activated(index);
    } else {
        QFAIL(qPrintable(u"cannot act on "_s + step));
    }
}

// Ways to end a modal run. Ok is expected to give QDialog::Accepted, the other three
// QDialog::Rejected.
enum class Close { Ok, CancelButton, Escape, WindowClose };

// Runs the dialog modally; `inside` works on it while it is up, then it is
// closed the given way (always closed, so a failed check cannot hang).
int run(FontDialog &dialog, const std::function<void(FontDialog &)> &inside, Close how = Close::Ok)
{
    // Has to be queued before exec(), which does not return until the dialog is closed; the
    // closure runs once exec() has started its event loop. Capturing by reference is sound because
    // this frame stays alive for as long as exec() is running.
    QTimer::singleShot(0, &dialog, [&] {
        // `inside` is skipped if another modal widget is in front or if the caller passed {}, but
        // the closing step below is carried out in either case.
        auto *shown = qobject_cast<FontDialog *>(QApplication::activeModalWidget());
        if (shown == &dialog && inside)
            inside(dialog);
        switch (how) {
        case Close::Ok:
            QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
            break;
        case Close::CancelButton:
            QTest::mouseClick(button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
            break;
        case Close::Escape:
            // The key goes to the focused widget, as it would from a keyboard, and reaches the
            // dialog only if the widget lets it through. The dialog itself receives it when
            // nothing has focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Escape);
            break;
        case Close::WindowClose:
            dialog.close();
            break;
        }
        // For example, a click on a disabled OK button leaves the dialog open. qFail() is called
        // directly because the QFAIL macro would return at once and skip done(), leaving exec()
        // waiting.
        if (dialog.isVisible()) {
            QTest::qFail("the dialog did not close as asked", __FILE__, __LINE__);
            dialog.done(QDialog::Rejected);
        }
    });
    return dialog.exec();
}

// Stops at the first step that fails, since the later ones would act on a dialog in an unexpected
// state and bury the first message.
void runSteps(FontDialog &dialog, const QStringList &steps)
{
    for (const QString &step : steps) {
        act(dialog, step);
        if (QTest::currentTestFailed())
            return;
    }
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot with a _data partner is run once
// for each row the partner adds, and initTestCase() runs before the rest.
class TestFontDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void initialFont();
    void captionsAndLists();
    void roundTrip_data();
    void roundTrip();
    void changeControls_data();
    void changeControls();
    void typedFace_data();
    void typedFace();
    void customColor_data();
    void customColor();
    void cancelRestores_data();
    void cancelRestores();
    void sizeBounds_data();
    void sizeBounds();
    void sample_data();
    void sample();
    void labelsAndAccessKeys_data();
    void labelsAndAccessKeys();
    void keyboard();
};

void TestFontDialog::initTestCase()
{
    // A failure in initTestCase() keeps the other tests from running, so a machine with unsuitable
    // fonts gives one clear message instead of many misleading ones.
    QVERIFY2(!fixedFace().isEmpty() && !proportionalFace().isEmpty(),
             "needs one monospaced and one proportional face installed (fonts-dejavu-core)");
    QVERIFY2(!QFontDatabase::families().contains(u"Tahoma"_s), "the tests use Tahoma as a face that is not installed");
}

// Checks a dialog that has had no setCurrentFont() call: its default font, its captions and the
// entries it shows for that font. The values asserted here are the defaults other code sees, so
// changing a default means changing this test.
void TestFontDialog::initialFont()
{
    FontDialog dialog;
    const Font font = dialog.currentFont();
    QCOMPARE(font.name, u"Tahoma"_s);
    QCOMPARE(font.size, 8);
    QCOMPARE(font.color, QColor(Qt::black));
    QCOMPARE(font.style, FontStyles());

    QCOMPARE(dialog.windowTitle(), u"Fonte"_s);
    QCOMPARE(button(dialog, QDialogButtonBox::Ok)->text(), u"OK"_s);
    QCOMPARE(button(dialog, QDialogButtonBox::Cancel)->text(), u"Cancelar"_s);
    QVERIFY(button(dialog, QDialogButtonBox::Ok)->isEnabled());

    // The uninstalled face is listed and shown, not replaced by a fallback.
    QCOMPARE(control<QLineEdit>(dialog, u"FaceEdit"_s)->text(), u"Tahoma"_s);
    QCOMPARE(currentText(control<QListWidget>(dialog, u"FaceBox"_s)), u"Tahoma"_s);
    QCOMPARE(control<QLineEdit>(dialog, u"SizeEdit"_s)->text(), u"8"_s);
    QCOMPARE(currentText(control<QListWidget>(dialog, u"SizeBox"_s)), u"8"_s);
    QCOMPARE(currentText(control<QListWidget>(dialog, u"StyleBox"_s)), u"Normal"_s);
    QCOMPARE(control<QComboBox>(dialog, u"ColorBox"_s)->currentText(), u"Preto"_s);

    // Accepting untouched gives the same font back.
    QCOMPARE(run(dialog, {}), int(QDialog::Accepted));
    QCOMPARE(dialog.currentFont(), font);
}

// Compares the contents of the lists with their sources: literal texts for styles and sizes, the
// font database for faces, and the program's own tables for colours and character sets.
void TestFontDialog::captionsAndLists()
{
    FontDialog dialog;

    auto *styles = control<QListWidget>(dialog, u"StyleBox"_s);
    QStringList styleTexts;
    for (int i = 0; i < styles->count(); ++i)
        styleTexts << styles->item(i)->text();
    QCOMPARE(styleTexts, QStringList({u"Normal"_s, u"Itálico"_s, u"Negrito"_s, u"Negrito Itálico"_s}));

    auto *sizes = control<QListWidget>(dialog, u"SizeBox"_s);
    QStringList sizeTexts;
    for (int i = 0; i < sizes->count(); ++i)
        sizeTexts << sizes->item(i)->text();
    QCOMPARE(sizeTexts.join(u' '), u"8 9 10 11 12 14 16 18 20 22 24 26 28 36 48 72"_s);

    // Every installed family once, by its plain name even when Qt tells
    // foundries apart ("Name [foundry]").
    auto *faces = control<QListWidget>(dialog, u"FaceBox"_s);
    for (QString face : QFontDatabase::families()) {
        // Strips the foundry part at the end, so "Name [A]" and "Name [B]" both become "Name", and
        // the list must still hold that name exactly once. The loop further down checks the other
        // direction, that no entry kept a bracket.
        face.remove(QRegularExpression(u"\\s*\\[.*\\]$"_s));
        QVERIFY2(faces->findItems(face, Qt::MatchExactly).size() == 1, qPrintable(face));
    }
    for (int i = 0; i < faces->count(); ++i)
        QVERIFY2(!faces->item(i)->text().contains(u'['), qPrintable(faces->item(i)->text()));

    // The dialog's own table of standard colours, each listed with its swatch.
    const auto colors = pelmora::FontDialog::standardColors();
    QCOMPARE(int(colors.size()), 16);
    auto *colorBox = control<QComboBox>(dialog, u"ColorBox"_s);
    // One more than the table, for the entry at the end that opens the colour picker.
    QCOMPARE(colorBox->count(), int(colors.size()) + 1);
    for (int i = 0; i < int(colors.size()); ++i) {
        const auto &color = colors[size_t(i)];
        QCOMPARE(colorBox->itemText(i), color.name);
        QCOMPARE(colorBox->itemData(i).value<QColor>(), QColor(color.rgb));
        // The swatch is painted in the colour it names.
        const QImage swatch = colorBox->itemIcon(i).pixmap(24, 14).toImage();
        // rgb() returns the alpha in the top byte, so an opaque 0xFF808000 is masked to 0x808000
        // before it is compared with the table. Reading the centre keeps any outline at the
        // swatch's edge out of the result.
        QCOMPARE(swatch.pixelColor(swatch.rect().center()).rgb() & 0xFFFFFF, color.rgb);
    }
    QCOMPARE(colorBox->itemText(colorBox->count() - 1), u"Personalizada..."_s);

    // The character sets of the codec's table that have a label, in its order.
    auto *charsetBox = control<QComboBox>(dialog, u"CharsetBox"_s);
    QCOMPARE(charsetBox->count(), listedCharsetCount());
    // Counts combo entries separately from table rows, because rows without a label are skipped
    // and the two positions drift apart after the first of them.
    int item = 0;
    for (const pelmora::rtf::Charset &charset : pelmora::rtf::charsets()) {
        if (charset.label.isEmpty())
            continue;
        QCOMPARE(charsetBox->itemText(item), charset.label.toString());
        QCOMPARE(charsetBox->itemData(item).toInt(), charset.number);
        ++item;
    }

    // The '&' that marks the access key is removed before comparing; labelsAndAccessKeys() checks
    // the keys themselves.
    QCOMPARE(control<QCheckBox>(dialog, u"StrikeOutBox"_s)->text().remove(u'&'), u"Riscado"_s);
    QCOMPARE(control<QCheckBox>(dialog, u"UnderlineBox"_s)->text().remove(u'&'), u"Sublinhado"_s);
    // Reads the title of the surrounding group box through Qt's property system, which needs no
    // cast; a parent without such a property would give an empty string and fail.
    QCOMPARE(control<QCheckBox>(dialog, u"UnderlineBox"_s)->parentWidget()->property("title").toString(), u"Efeitos"_s);
    QCOMPARE(control<QLabel>(dialog, u"SampleLabel"_s)->text(), u"AaBbYyZz"_s);
}

void TestFontDialog::roundTrip_data()
{
    // Each row is a caller's font plus the texts ColorBox and CharsetBox should show for it. A
    // colour of the standard table appears by name, another one as upper-case hex such as #1A2B3C,
    // and an invalid one as "Automática".
    QTest::addColumn<Font>("font");
    QTest::addColumn<QString>("colorShown");
    QTest::addColumn<QString>("charsetShown");

    QTest::newRow("uninstalled face, every style, custom colour, Greek, fixed pitch")
        << Font{QColor(0x1A2B3C), u"Tahoma"_s, 161, allStyles, 13, FontPitch::Fixed} << u"#1A2B3C"_s << u"Grego"_s;
    // The face is monospaced but the caller says Variable. Merely loading and accepting a font
    // must not replace the caller's pitch by what the font database reports.
    QTest::newRow("installed face keeps a pitch the font database disagrees with")
        << Font{QColor(Qt::red), fixedFace(), 0, FontStyle::Bold, 72, FontPitch::Variable} << u"Vermelho"_s
        << u"Ocidental"_s;
    // No labelled entry has this number, so the combo shows the number itself as text.
    QTest::newRow("unknown character set kept as its number")
        << Font{QColor(Qt::black), u"Arial"_s, 77, FontStyle::Italic, 8, FontPitch::Default} << u"Preto"_s << u"77"_s;
    QTest::newRow("largest size, symbol set, underline and strike-out")
        << Font{QColor(0x808000), u"Courier New"_s, 2, FontStyle::Underline | FontStyle::StrikeOut, 1638, FontPitch::Default}
        << u"Verde-oliva"_s << u"Símbolo"_s;
    QTest::newRow("automatic colour, smallest size")
        << Font{QColor(), u"Times New Roman"_s, 1, {}, 1, FontPitch::Variable} << u"Automática"_s << u"Padrão"_s;
}

void TestFontDialog::roundTrip()
{
    QFETCH(Font, font);
    QFETCH(QString, colorShown);
    QFETCH(QString, charsetShown);

    FontDialog dialog;
    dialog.setCurrentFont(font);
    // The checks inside the closure return only from the closure when they fail, so run() still
    // gets to close the dialog and exec() ends.
    QCOMPARE(run(dialog, [&](FontDialog &shown) {
                 QCOMPARE(control<QLineEdit>(shown, u"FaceEdit"_s)->text(), font.name);
                 QCOMPARE(currentText(control<QListWidget>(shown, u"FaceBox"_s)), font.name);
                 QCOMPARE(control<QLineEdit>(shown, u"SizeEdit"_s)->text(), QString::number(font.size));
                 QCOMPARE(control<QComboBox>(shown, u"ColorBox"_s)->currentText(), colorShown);
                 QCOMPARE(control<QComboBox>(shown, u"CharsetBox"_s)->currentText(), charsetShown);
                 QCOMPARE(control<QCheckBox>(shown, u"StrikeOutBox"_s)->isChecked(),
                          font.style.testFlag(FontStyle::StrikeOut));
             }),
             int(QDialog::Accepted));
    QCOMPARE(dialog.currentFont(), font);

    // A second font replaces the first's extra entries: only the current
    // uninstalled face and the current unknown character set are listed.
    dialog.setCurrentFont(Font{QColor(Qt::black), proportionalFace(), 0, {}, 8, FontPitch::Variable});
    // Tahoma, for instance, was added to the list for the first font and must now be gone, giving
    // 0, whereas an installed face stays listed once, giving 1.
    QCOMPARE(control<QListWidget>(dialog, u"FaceBox"_s)->findItems(font.name, Qt::MatchExactly).size(),
             QFontDatabase::families().contains(font.name) ? 1 : 0);
    QCOMPARE(control<QComboBox>(dialog, u"CharsetBox"_s)->count(), listedCharsetCount());
    // 16 standard colours and the picker entry. An extra entry such as #1A2B3C or "Automática"
    // from the first font would make it 18.
    QCOMPARE(control<QComboBox>(dialog, u"ColorBox"_s)->count(), 17);
}

void TestFontDialog::changeControls_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Font>("expected");

    // Has to equal the font that changeControls() loads before the steps, because the rows
    // describe their expected results as differences from it.
    const Font base{QColor(Qt::black), u"Tahoma"_s, 0, FontStyle::Underline, 10, FontPitch::Variable};
    // Copies the base font and applies one change, so a row names only the fields that should
    // differ and the comparison covers all the others as unchanged.
    auto with = [&](const std::function<void(Font &)> &change) {
        Font font = base;
        change(font);
        return font;
    };

    QTest::newRow("face from the list: monospaced face gives fixed pitch")
        << QStringList{u"FaceBox="_s + fixedFace()}
        << with([](Font &f) { f.name = fixedFace(); f.pitch = FontPitch::Fixed; });
    QTest::newRow("face from the list: proportional face gives variable pitch")
        << QStringList{u"FaceBox="_s + proportionalFace()}
        << with([](Font &f) { f.name = proportionalFace(); f.pitch = FontPitch::Variable; });
    // Tahoma is not installed, so its pitch cannot come from the font database. Expecting the base
    // font back, with Variable pitch, means the dialog has to remember the pitch the caller
    // supplied with that name.
    QTest::newRow("face picked and picked back keeps the pitch it came with")
        << QStringList{u"FaceBox="_s + fixedFace(), u"FaceBox=Tahoma"_s} << base;
    QTest::newRow("style: bold italic keeps underline")
        << QStringList{u"StyleBox=Negrito Itálico"_s}
        << with([](Font &f) { f.style |= FontStyle::Bold | FontStyle::Italic; });
    QTest::newRow("style: back to normal clears bold only")
        << QStringList{u"StyleBox=Negrito"_s, u"StyleBox=Normal"_s} << base;
    QTest::newRow("style: italic") << QStringList{u"StyleBox=Itálico"_s}
                                   << with([](Font &f) { f.style |= FontStyle::Italic; });
    QTest::newRow("size typed that the list lacks") << QStringList{u"SizeEdit=13"_s}
                                                    << with([](Font &f) { f.size = 13; });
    QTest::newRow("size from the list") << QStringList{u"SizeBox=72"_s} << with([](Font &f) { f.size = 72; });
    // The base font is underlined, so toggling both boxes turns strike-out on and underline off,
    // leaving StrikeOut alone.
    QTest::newRow("effects toggled") << QStringList{u"StrikeOutBox"_s, u"UnderlineBox"_s}
                                     << with([](Font &f) { f.style = FontStyle::StrikeOut; });
    QTest::newRow("standard colour by name") << QStringList{u"ColorBox=Azul-petróleo"_s}
                                             << with([](Font &f) { f.color = QColor(0x008080); });
    QTest::newRow("character set by name") << QStringList{u"CharsetBox=Turco"_s}
                                           << with([](Font &f) { f.charset = 162; });
    QTest::newRow("everything at once")
        << QStringList{u"FaceBox="_s + proportionalFace(), u"StyleBox=Negrito"_s, u"SizeEdit=1000"_s,
                       u"StrikeOutBox"_s, u"ColorBox=Branco"_s, u"CharsetBox=Europeu Central"_s}
        << Font{QColor(0xFFFFFF), proportionalFace(), 238,
                FontStyle::Bold | FontStyle::Underline | FontStyle::StrikeOut, 1000, FontPitch::Variable};
}

// Performs the row's steps in a modal run closed with OK and compares the complete Font, so a step
// that disturbs an unrelated field fails as well.
void TestFontDialog::changeControls()
{
    QFETCH(QStringList, steps);
    QFETCH(Font, expected);

    FontDialog dialog;
    dialog.setCurrentFont(Font{QColor(Qt::black), u"Tahoma"_s, 0, FontStyle::Underline, 10, FontPitch::Variable});
    QCOMPARE(run(dialog, [&](FontDialog &shown) { runSteps(shown, steps); }), int(QDialog::Accepted));
    QCOMPARE(dialog.currentFont(), expected);

    // The controls agree with the font they produced.
    QCOMPARE(control<QLineEdit>(dialog, u"FaceEdit"_s)->text(), expected.name);
    QCOMPARE(control<QLineEdit>(dialog, u"SizeEdit"_s)->text(), QString::number(expected.size));
}

void TestFontDialog::typedFace_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("face");
    QTest::addColumn<FontPitch>("pitch");

    const QString fixed = fixedFace();
    QTest::newRow("installed name in other letter case takes the listed spelling")
        << fixed.toLower() << fixed << FontPitch::Fixed;
    // With "DejaVu Sans Mono" as the face, the text typed is "DejaVu Sans Mon". The test starts
    // from a proportional face with Variable pitch, so the Fixed expected here also shows that the
    // pitch was worked out anew.
    QTest::newRow("beginning of a name completes to the listed face")
        << fixed.left(fixed.size() - 1) << fixed << FontPitch::Fixed;
    QTest::newRow("name of no installed face kept as typed, pitch unknown")
        << u"Garamond Zzz"_s << u"Garamond Zzz"_s << FontPitch::Default;
    // The pitch in this row is a placeholder: typedFace() returns before comparing it when the
    // face is empty.
    QTest::newRow("empty name") << QString() << QString() << FontPitch::Variable;
}

// Shows the dialog without exec(), so the test can act and check step by step. The window has to
// be active first, since focus changes and the Tab key at the end depend on it.
void TestFontDialog::typedFace()
{
    QFETCH(QString, typed);
    QFETCH(QString, face);
    QFETCH(FontPitch, pitch);

    FontDialog dialog;
    dialog.setCurrentFont(Font{QColor(Qt::black), proportionalFace(), 0, {}, 10, FontPitch::Variable});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    act(dialog, u"FaceEdit="_s + typed);

    auto *ok = button(dialog, QDialogButtonBox::Ok);
    auto *message = control<QLabel>(dialog, u"MessageLabel"_s);
    QCOMPARE(dialog.currentFont().name, face);
    QCOMPARE(ok->isEnabled(), !face.isEmpty());
    // isHidden() tells whether the label itself was hidden, whatever the state of its parents,
    // which makes it the right question for a message that is switched on and off.
    QCOMPARE(message->isHidden(), !face.isEmpty());
    if (face.isEmpty()) {
        dialog.accept(); // refused while the name is empty
        QVERIFY(dialog.isVisible());
        return;
    }
    QCOMPARE(int(dialog.currentFont().pitch), int(pitch));
    auto *list = control<QListWidget>(dialog, u"FaceBox"_s);
    // Looks at the selection, not the current row, because a list can keep a current row with
    // nothing selected. A name that is not installed must leave no entry highlighted.
    QCOMPARE(list->selectedItems().isEmpty() ? QString() : list->selectedItems().first()->text(),
             QFontDatabase::families().contains(face) ? face : QString());

    // Leaving the entry completes it to the chosen face.
    QTest::keyClick(control<QLineEdit>(dialog, u"FaceEdit"_s), Qt::Key_Tab);
    QCOMPARE(control<QLineEdit>(dialog, u"FaceEdit"_s)->text(), face);
}

void TestFontDialog::customColor_data()
{
    QTest::addColumn<bool>("pickerAccepted");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<QString>("shown");

    QTest::newRow("colour chosen in the picker") << true << QColor(0x123456) << u"#123456"_s;
    QTest::newRow("picker cancelled keeps the colour") << false << QColor(0x800000) << u"Marrom"_s;
}

// Chooses the picker entry inside a modal run, so two modal dialogs are stacked: the closure
// queued inside run() handles the picker, and run() then clicks OK in the font dialog.
void TestFontDialog::customColor()
{
    QFETCH(bool, pickerAccepted);
    QFETCH(QColor, expected);
    QFETCH(QString, shown);

    FontDialog dialog;
    dialog.setCurrentFont(Font{QColor(0x800000), u"Tahoma"_s, 1, {}, 8, FontPitch::Default});
    bool pickerSeen = false;
    QColor pickerStart;
    QCOMPARE(run(dialog, [&](FontDialog &fontDialog) {
                 // Queued before act(), because choosing the entry brings up the modal picker and
                 // the closure has to run while that is open. If another widget is the active
                 // modal one it does nothing, and the pickerSeen check reports it.
                 QTimer::singleShot(0, &fontDialog, [&] {
                     auto *picker = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
                     if (!picker)
                         return;
                     pickerSeen = true;
                     pickerStart = picker->currentColor();
                     // The colour is changed in the picker for both rows, so the cancelled row
                     // proves that a colour selected but rejected is dropped.
                     picker->setCurrentColor(QColor(0x123456));
                     pickerAccepted ? picker->accept() : picker->reject();
                 });
                 act(fontDialog, u"ColorBox=Personalizada..."_s);
             }),
             int(QDialog::Accepted));
    // Without this check the cancelled row would also pass if no picker had opened at all, since
    // the colour stays the same in both cases.
    QVERIFY(pickerSeen);
    QCOMPARE(pickerStart, QColor(0x800000)); // the picker starts from the current colour
    QCOMPARE(dialog.currentFont().color, expected);
    auto *colorBox = control<QComboBox>(dialog, u"ColorBox"_s);
    QCOMPARE(colorBox->currentText(), shown);

    // The shared instance shows and keeps the colour in the next run.
    QCOMPARE(run(dialog, [&](FontDialog &) { QCOMPARE(colorBox->currentText(), shown); }), int(QDialog::Accepted));
    QCOMPARE(dialog.currentFont().color, expected);

    // Choosing a standard colour drops the custom entry.
    if (pickerAccepted) {
        QCOMPARE(run(dialog, [&](FontDialog &d) { act(d, u"ColorBox=Prata"_s); }), int(QDialog::Accepted));
        QCOMPARE(dialog.currentFont().color, QColor(0xC0C0C0));
        // findText() gives -1 for a missing text: the #123456 entry must disappear once a standard
        // colour is in use.
        QCOMPARE(colorBox->findText(shown), -1);
    }
}

void TestFontDialog::cancelRestores_data()
{
    QTest::addColumn<int>("how");
    // The enumerator is stored as an int and cast back to Close in cancelRestores().
    QTest::newRow("Cancelar button") << int(Close::CancelButton);
    QTest::newRow("escape key") << int(Close::Escape);
    QTest::newRow("window closed") << int(Close::WindowClose);
}

void TestFontDialog::cancelRestores()
{
    QFETCH(int, how);
    // Every field of the font is altered except strike-out, so a field left out of the restore
    // shows up in the comparison afterwards.
    const QStringList changes{u"FaceBox="_s + fixedFace(), u"StyleBox=Negrito Itálico"_s, u"SizeEdit=30"_s,
                              u"UnderlineBox"_s, u"ColorBox=Vermelho"_s, u"CharsetBox=Árabe"_s};

    FontDialog dialog;
    const Font callers{QColor(0x0000FF), u"Tahoma"_s, 204, FontStyle::StrikeOut, 11, FontPitch::Variable};
    dialog.setCurrentFont(callers);
    QCOMPARE(run(dialog, [&](FontDialog &d) { runSteps(d, changes); }, Close(how)), int(QDialog::Rejected));
    QCOMPARE(dialog.currentFont(), callers);
    // The controls have to go back too, not only the stored font; otherwise the next run would
    // open showing the abandoned changes.
    QCOMPARE(control<QLineEdit>(dialog, u"SizeEdit"_s)->text(), u"11"_s);
    QCOMPARE(control<QComboBox>(dialog, u"ColorBox"_s)->currentText(), u"Azul"_s);

    // An accepted run is kept; a cancelled run after it goes back to it.
    QCOMPARE(run(dialog, [&](FontDialog &d) { act(d, u"SizeBox=20"_s); }), int(QDialog::Accepted));
    // The accepted run becomes the new state to return to. Size went from 11 to 20, so the
    // cancelled run after it must end at 20, not at the 11 first passed in.
    Font accepted = callers;
    accepted.size = 20;
    QCOMPARE(dialog.currentFont(), accepted);
    QCOMPARE(run(dialog, [&](FontDialog &d) { runSteps(d, changes); }, Close(how)), int(QDialog::Rejected));
    QCOMPARE(dialog.currentFont(), accepted);
}

void TestFontDialog::sizeBounds_data()
{
    // Tells how the value arrives: true passes it in through setCurrentFont(), false types it into
    // SizeEdit. `shown` is what the entry should then hold, and `valid` whether OK is allowed.
    QTest::addColumn<bool>("fromCaller");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("valid");

    QTest::newRow("lower bound 1") << false << u"1"_s << u"1"_s << true;
    QTest::newRow("upper bound 1638") << false << u"1638"_s << u"1638"_s << true;
    QTest::newRow("zero") << false << u"0"_s << u"0"_s << false;
    // Typing stops only non-digits and a fifth digit, so 1639 does get into the entry and is
    // rejected afterwards by the range check.
    QTest::newRow("one above the upper bound") << false << u"1639"_s << u"1639"_s << false;
    QTest::newRow("empty entry") << false << QString() << QString() << false;
    // The '-' and the 'a' are each refused as they are typed while the digits pass, so "12"
    // remains, which is a valid size.
    QTest::newRow("letters and signs are refused as typed") << false << u"-1a2"_s << u"12"_s << true;
    QTest::newRow("a fifth digit is refused") << false << u"16380"_s << u"1638"_s << true;
    QTest::newRow("caller's size 0") << true << u"0"_s << u"0"_s << false;
    QTest::newRow("caller's size above the upper bound") << true << u"2000"_s << u"2000"_s << false;
}

// Four signs of validity have to agree for each row: hasAcceptableInput(), the OK button, the
// message label, and whether accept() closes the dialog.
void TestFontDialog::sizeBounds()
{
    QFETCH(bool, fromCaller);
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    QFETCH(bool, valid);

    FontDialog dialog;
    Font font;
    font.size = 10;
    if (fromCaller)
        font.size = entry.toInt();
    dialog.setCurrentFont(font);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (!fromCaller)
        act(dialog, u"SizeEdit="_s + entry);

    auto *edit = control<QLineEdit>(dialog, u"SizeEdit"_s);
    auto *message = control<QLabel>(dialog, u"MessageLabel"_s);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(dialog.hasAcceptableInput(), valid);
    QCOMPARE(button(dialog, QDialogButtonBox::Ok)->isEnabled(), valid);
    QCOMPARE(message->isHidden(), valid);
    if (valid) {
        QCOMPARE(dialog.currentFont().size, shown.toInt());
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        return;
    }
    // The message has to name the upper bound, so the user learns what range is allowed.
    QVERIFY(message->text().contains(u"1638"_s));
    // The caller's size is kept as it came, not clamped behind its back.
    if (fromCaller)
        QCOMPARE(dialog.currentFont().size, entry.toInt());
    // Calling accept() directly goes around the disabled button and shows that the dialog itself
    // refuses an invalid size.
    dialog.accept();
    QVERIFY(dialog.isVisible());

    // Picking a listed size makes the entry good again.
    act(dialog, u"SizeBox=12"_s);
    QCOMPARE(edit->text(), u"12"_s);
    QVERIFY(button(dialog, QDialogButtonBox::Ok)->isEnabled());
    QVERIFY(message->isHidden());
    QCOMPARE(dialog.currentFont().size, 12);
}

void TestFontDialog::sample_data()
{
    QTest::addColumn<Font>("font");
    QTest::newRow("installed face, every style, custom colour")
        << Font{QColor(0x1A2B3C), proportionalFace(), 0, allStyles, 20, FontPitch::Variable};
    QTest::newRow("uninstalled face keeps its name, plain, white")
        << Font{QColor(Qt::white), u"Tahoma"_s, 1, {}, 9, FontPitch::Default};
    // The sample is expected at min(5000, FontDialog::MaximumSize) points, while currentFont()
    // must still report 5000. The invalid colour is expected to be drawn in black.
    QTest::newRow("size beyond the bounds draws at the largest") << Font{QColor(), u"Arial"_s, 1, FontStyle::Bold, 5000, FontPitch::Fixed};
}

void TestFontDialog::sample()
{
    QFETCH(Font, font);
    FontDialog dialog;
    dialog.setCurrentFont(font);
    const QFont drawn = control<QLabel>(dialog, u"SampleLabel"_s)->font();
    // QFont::family() returns the name requested, not the face substituted for drawing, so this
    // holds for an uninstalled face too.
    QCOMPARE(drawn.family(), font.name);
    QCOMPARE(drawn.pointSize(), std::min(font.size, FontDialog::MaximumSize));
    QCOMPARE(drawn.bold(), font.style.testFlag(FontStyle::Bold));
    QCOMPARE(drawn.italic(), font.style.testFlag(FontStyle::Italic));
    QCOMPARE(drawn.underline(), font.style.testFlag(FontStyle::Underline));
    QCOMPARE(drawn.strikeOut(), font.style.testFlag(FontStyle::StrikeOut));
    QCOMPARE(control<QLabel>(dialog, u"SampleLabel"_s)->palette().color(QPalette::WindowText),
             font.color.isValid() ? font.color : QColor(Qt::black));
    // The sample never changes the font it shows.
    QCOMPARE(dialog.currentFont(), font);

    // It follows a change made in the dialog.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    act(dialog, u"StyleBox=Negrito"_s);
    act(dialog, u"StrikeOutBox"_s);
    act(dialog, u"ColorBox=Verde"_s);
    const QFont changed = control<QLabel>(dialog, u"SampleLabel"_s)->font();
    QVERIFY(changed.bold());
    // "Negrito" stands for bold without italic, so the row that starts with every style must lose
    // its italic here.
    QVERIFY(!changed.italic());
    // The step toggles the box, so the expected value is the opposite of the row's starting state.
    QCOMPARE(changed.strikeOut(), !font.style.testFlag(FontStyle::StrikeOut));
    QCOMPARE(control<QLabel>(dialog, u"SampleLabel"_s)->palette().color(QPalette::WindowText), QColor(0x008000));
}

void TestFontDialog::labelsAndAccessKeys_data()
{
    // `buddy` is the object name of the control that the caption's access key should reach.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("buddy");
    QTest::newRow("face") << u"Fonte:"_s << u"FaceEdit"_s;
    QTest::newRow("style") << u"Estilo da fonte:"_s << u"StyleBox"_s;
    QTest::newRow("size") << u"Tamanho:"_s << u"SizeEdit"_s;
    QTest::newRow("colour") << u"Cor:"_s << u"ColorBox"_s;
    QTest::newRow("character set") << u"Conjunto de caracteres:"_s << u"CharsetBox"_s;
    QTest::newRow("strike-out") << u"Riscado"_s << u"StrikeOutBox"_s;
    QTest::newRow("underline") << u"Sublinhado"_s << u"UnderlineBox"_s;
}

// Each caption carries an access key of its own that reaches its control,
// and the control has an accessible name.
void TestFontDialog::labelsAndAccessKeys()
{
    QFETCH(QString, caption);
    QFETCH(QString, buddy);

    FontDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    QWidget *target = dialog.findChild<QWidget *>(buddy);
    QVERIFY(target);
    QString withKey;
    // A check box carries its caption and key itself; the other controls get theirs from the
    // QLabel that names them as its buddy.
    if (auto *box = qobject_cast<QCheckBox *>(target)) {
        withKey = box->text();
    } else {
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->buddy() == target)
                withKey = label->text();
    }
    // Compares a copy, because remove() changes the string in place and the position of the '&' is
    // still needed below.
    QCOMPARE(QString(withKey).remove(u'&'), caption);
    const qsizetype amp = withKey.indexOf(u'&');
    QVERIFY2(amp >= 0 && amp + 1 < withKey.size(), qPrintable(withKey));
    // Upper case for two reasons: access keys ignore letter case, and Qt::Key codes for letters
    // equal their upper-case Unicode values, which the key click below relies on.
    const QChar key = withKey.at(amp + 1).toUpper();

    // No other caption in the dialog uses the same key.
    int sameKey = 0;
    // Reading "text" as a property covers labels, check boxes and buttons in one loop; widgets
    // without it yield an empty string. The caption under test is counted as well, so a unique key
    // gives 1, not 0.
    for (QWidget *widget : dialog.findChildren<QWidget *>()) {
        const QString text = widget->property("text").toString();
        const qsizetype at = text.indexOf(u'&');
        if (at >= 0 && at + 1 < text.size() && text.at(at + 1).toUpper() == key)
            ++sameKey;
    }
    QCOMPARE(sameKey, 1);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(target);
    QVERIFY(accessible);
    QVERIFY(!accessible->text(QAccessible::Name).isEmpty());

    // Focus is moved away first, or a key that does nothing would pass whenever the target already
    // had focus. FaceEdit starts from SizeBox, the others from FaceBox.
    QWidget *elsewhere = dialog.findChild<QWidget *>(buddy == u"FaceEdit"_s ? u"SizeBox"_s : u"FaceBox"_s);
    elsewhere->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key.unicode()), Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), target);
}

// Walks through the dialog by keyboard alone: the Tab order, then the arrow keys in the two
// entries, and finally Enter. The parts share one dialog, so each one starts from the state the
// previous one left.
void TestFontDialog::keyboard()
{
    FontDialog dialog;
    dialog.setCurrentFont(Font{QColor(Qt::black), proportionalFace(), 0, {}, 10, FontPitch::Variable});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    // A run starts in the face entry, and Tab walks the controls in order.
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(dialog, u"FaceEdit"_s));
    const QStringList expected{u"FaceEdit"_s,    u"FaceBox"_s,      u"StyleBox"_s, u"SizeEdit"_s,
                               u"SizeBox"_s,     u"StrikeOutBox"_s, u"UnderlineBox"_s, u"ColorBox"_s,
                               u"CharsetBox"_s};
    QStringList visited;
    QStringList buttons;
    // Nine named controls and two buttons make 11 stops.
    for (int i = 0; i < expected.size() + 2; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
        QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), focus->metaObject()->className());
        // Buttons are collected apart from the other controls and sorted before comparing, since a
        // button box arranges OK and Cancel differently from platform to platform.
        if (auto *push = qobject_cast<QPushButton *>(focus))
            buttons << push->text();
        else
            visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
    buttons.sort();
    QCOMPARE(buttons, QStringList({u"Cancelar"_s, u"OK"_s}));

    // Up and down in the entries move through the lists beneath them.
    auto *faceEdit = control<QLineEdit>(dialog, u"FaceEdit"_s);
    auto *faces = control<QListWidget>(dialog, u"FaceBox"_s);
    faceEdit->setFocus();
    const int faceRow = faces->currentRow();
    // The Down key needs a row below the current one, so the starting face must not be the last in
    // the list.
    QVERIFY(faceRow >= 0 && faceRow + 1 < faces->count());
    QTest::keyClick(faceEdit, Qt::Key_Down);
    QCOMPARE(dialog.currentFont().name, faces->item(faceRow + 1)->text());
    QCOMPARE(faceEdit->text(), faces->item(faceRow + 1)->text());
    // The entry keeps the focus while the list moves, so the user can go on typing.
    QCOMPARE(QApplication::focusWidget(), faceEdit);

    auto *sizeEdit = control<QLineEdit>(dialog, u"SizeEdit"_s);
    sizeEdit->setFocus();
    QTest::keyClick(sizeEdit, Qt::Key_Down);
    // The list runs 8 9 10 11 and so on: Down from 10 gives 11, then Up twice passes 10 and ends
    // at 9.
    QCOMPARE(dialog.currentFont().size, 11);
    QTest::keyClick(sizeEdit, Qt::Key_Up);
    QTest::keyClick(sizeEdit, Qt::Key_Up);
    QCOMPARE(dialog.currentFont().size, 9);
    QCOMPARE(sizeEdit->text(), u"9"_s);

    // Enter accepts through the default button.
    QTest::keyClick(sizeEdit, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

// Creates the QApplication that widgets and the font database need, then runs the slots. The moc
// include after it is required because a class with Q_OBJECT is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestFontDialog)
#include "tst_fontdialog.moc"

// The main window's edit, format and insert commands on the active document.
#include "forms/Forms.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "platform/FontDialog.h"
#include "richedit/RichEdit.h"
#include "TestSupport.h"
#include "ui_Unit2.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using pelmora::FontStyle;
using pelmora::FontStyles;

Q_DECLARE_METATYPE(FontStyles)

namespace {

// The style and size of the character at `position` (0-based).
FontStyles styleAt(pelmora::RichEdit *editor, int position)
{
    QTextCursor probe(editor->document());
    probe.setPosition(position + 1);
    const QTextCharFormat format = probe.charFormat();
    FontStyles style;
    if (format.fontWeight() > QFont::Normal)
        style |= FontStyle::Bold;
    if (format.fontItalic())
        style |= FontStyle::Italic;
    if (format.fontUnderline())
        style |= FontStyle::Underline;
    if (format.fontStrikeOut())
        style |= FontStyle::StrikeOut;
    return style;
}

int sizeAt(pelmora::RichEdit *editor, int position)
{
    QTextCursor probe(editor->document());
    probe.setPosition(position + 1);
    return int(probe.charFormat().fontPointSize());
}

} // namespace

class TestEditCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formatCommands_data();
    void formatCommands();
    void toggleTwiceRestores();
    void sizeSteps_data();
    void sizeSteps();
    void alignment_data();
    void alignment();
    void fontDialogItemsOpenTheDialog_data();
    void fontDialogItemsOpenTheDialog();
    void fontDialogRoundTrip();
    void fontDialogCancelChangesNothing();
    void lineBreakAppendsAtTheEnd();
    void clipboardCommandsActOnActiveDocument_data();
    void clipboardCommandsActOnActiveDocument();
    void clearButton();
    void inertItemsStayAsDesigned();
    void aboutBox();
    void exitClosesTheProgram();

private:
    pelmora::RichEdit *editor() const { return Form2->activeDocument()->richEdit(); }
};

void TestEditCommands::init()
{
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form2->addDocument(Form3);
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    // "aaaa bbbb cccc" in Tahoma 8; the cases format "bbbb" (4..8).
    editor()->setPlainText(u"aaaa bbbb cccc"_s);
}

void TestEditCommands::cleanup()
{
    delete Form2;
    Form2 = nullptr;
    Form3 = nullptr;
}

void TestEditCommands::formatCommands_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("command");
    QTest::addColumn<FontStyles>("style"); // of every selected character, or of the text typed next
    QTest::addColumn<int>("size");

    const FontStyles none;
    const FontStyles boldItalic = FontStyle::Bold | FontStyle::Italic;
    QTest::newRow("plain, bold") << u"plain"_s << u"ToolButton15"_s << FontStyles(FontStyle::Bold) << 8;
    QTest::newRow("plain, italic") << u"plain"_s << u"ToolButton16"_s << FontStyles(FontStyle::Italic) << 8;
    QTest::newRow("plain, underline") << u"plain"_s << u"ToolButton17"_s << FontStyles(FontStyle::Underline) << 8;
    QTest::newRow("plain, F+") << u"plain"_s << u"ToolButton14"_s << none << 9;
    QTest::newRow("plain, F-") << u"plain"_s << u"ToolButton18"_s << none << 7;
    QTest::newRow("bold-italic, bold drops bold only") << u"bolditalic"_s << u"ToolButton15"_s << FontStyles(FontStyle::Italic) << 8;
    QTest::newRow("bold-italic, italic drops italic only") << u"bolditalic"_s << u"ToolButton16"_s << FontStyles(FontStyle::Bold) << 8;
    QTest::newRow("bold-italic, underline adds to both") << u"bolditalic"_s << u"ToolButton17"_s << (boldItalic | FontStyle::Underline) << 8;
    QTest::newRow("bold-italic, F+ keeps the style") << u"bolditalic"_s << u"ToolButton14"_s << boldItalic << 9;
    // Mixed: "bb" bold at 8 points, then "bb" plain at 12; the first
    // character decides, and the result covers the whole selection.
    QTest::newRow("mixed, bold read from the first character") << u"mixed"_s << u"ToolButton15"_s << none << -1;
    QTest::newRow("mixed, italic writes the first character's set to all")
        << u"mixed"_s << u"ToolButton16"_s << boldItalic << -1;
    QTest::newRow("mixed, F+ from the first character's size") << u"mixed"_s << u"ToolButton14"_s << none << 9;
    QTest::newRow("empty selection, bold for the text typed next") << u"empty"_s << u"ToolButton15"_s << FontStyles(FontStyle::Bold) << 8;
    QTest::newRow("empty selection, F+ for the text typed next") << u"empty"_s << u"ToolButton14"_s << none << 9;
}

void TestEditCommands::formatCommands()
{
    QFETCH(QString, selection);
    QFETCH(QString, command);
    QFETCH(FontStyles, style);
    QFETCH(int, size);
    pelmora::RichEdit *edit = editor();

    if (selection == "bolditalic"_L1) {
        select(*edit, 5, 9);
        edit->SelAttributes().setStyle(FontStyle::Bold | FontStyle::Italic);
    } else if (selection == "mixed"_L1) {
        select(*edit, 5, 7);
        edit->SelAttributes().setStyle(FontStyle::Bold);
        select(*edit, 7, 9);
        edit->SelAttributes().setSize(12);
    }
    if (selection == "empty"_L1)
        select(*edit, 5, 5);
    else
        select(*edit, 5, 9);

    Form2->findChild<QAction *>(command)->trigger();

    int first = 5, last = 9;
    if (selection == "empty"_L1) {
        QTest::keyClicks(edit, u"XY"_s);
        QCOMPARE(edit->toPlainText(), u"aaaa XYbbbb cccc"_s);
        last = 7;
        QCOMPARE(styleAt(edit, 7), FontStyles()); // the old text is untouched
        QCOMPARE(sizeAt(edit, 7), 8);
    }
    const bool mixedSizeStep = selection == "mixed"_L1 && size > 0;
    for (int i = first; i < last; ++i) {
        // A size step keeps each character's own style.
        QCOMPARE(styleAt(edit, i), mixedSizeStep && i < 7 ? FontStyles(FontStyle::Bold) : style);
        if (size > 0)
            QCOMPARE(sizeAt(edit, i), size);
    }
    if (selection == "mixed"_L1 && size < 0) {
        QCOMPARE(sizeAt(edit, 5), 8);
        QCOMPARE(sizeAt(edit, 8), 12);
    }
    QCOMPARE(styleAt(edit, 4), FontStyles());
    QCOMPARE(styleAt(edit, 9), FontStyles());
}

void TestEditCommands::toggleTwiceRestores()
{
    select(*editor(), 5, 9);
    editor()->SelAttributes().setStyle(FontStyle::Bold | FontStyle::Italic);
    Form2->ui().ToolButton15->trigger();
    QCOMPARE(styleAt(editor(), 6), FontStyles(FontStyle::Italic));
    Form2->ui().ToolButton15->trigger();
    QCOMPARE(styleAt(editor(), 6), FontStyle::Bold | FontStyle::Italic);
}

void TestEditCommands::sizeSteps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("steps"); // '+' and '-'
    QTest::addColumn<int>("result");
    QTest::newRow("8, F+ gives 9") << 8 << u"+"_s << 9;
    QTest::newRow("9, F- gives 8") << 9 << u"-"_s << 8;
    QTest::newRow("8, F+ then F- gives 8") << 8 << u"+-"_s << 8;
    QTest::newRow("1 is the smallest") << 2 << u"---"_s << 1;
    QTest::newRow("1638 is the largest") << 1637 << u"+++"_s << 1638;
}

void TestEditCommands::sizeSteps()
{
    QFETCH(int, start);
    QFETCH(QString, steps);
    QFETCH(int, result);
    select(*editor(), 5, 9);
    editor()->SelAttributes().setSize(start);
    for (QChar step : steps)
        (step == u'+' ? Form2->ui().ToolButton14 : Form2->ui().ToolButton18)->trigger();
    QCOMPARE(editor()->SelAttributes().Size(), result);
    QCOMPARE(sizeAt(editor(), 8), result);
}

void TestEditCommands::alignment_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("alignment");
    QTest::newRow("right") << u"ToolButton12"_s << int(pelmora::Alignment::Right);
    QTest::newRow("center") << u"ToolButton13"_s << int(pelmora::Alignment::Center);
    QTest::newRow("left after center") << u"ToolButton11"_s << int(pelmora::Alignment::Left);
}

void TestEditCommands::alignment()
{
    QFETCH(QString, button);
    QFETCH(int, alignment);
    editor()->setPlainText(u"um\ndois\ntres"_s);
    select(*editor(), 1, 4); // touches the first two paragraphs
    editor()->Paragraph().setAlignment(pelmora::Alignment::Center);
    Form2->findChild<QAction *>(button)->trigger();
    QTextDocument *document = editor()->document();
    select(*editor(), 0, 0);
    QCOMPARE(int(editor()->Paragraph().alignment()), alignment);
    select(*editor(), 4, 4);
    QCOMPARE(int(editor()->Paragraph().alignment()), alignment);
    // The third paragraph was not touched.
    QVERIFY(!(document->findBlockByNumber(2).blockFormat().alignment() & (Qt::AlignRight | Qt::AlignHCenter)));
}

void TestEditCommands::fontDialogItemsOpenTheDialog_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("Tamanho...") << u"amanho1"_s;
    QTest::newRow("Negrito...") << u"Negrito1"_s;
    QTest::newRow("Italico...") << u"Italico1"_s;
    QTest::newRow("Sublinhado...") << u"Sublinhado1"_s;
    QTest::newRow("Fonte...") << u"Fonte3"_s;
}

void TestEditCommands::fontDialogItemsOpenTheDialog()
{
    QFETCH(QString, item);
    select(*editor(), 5, 9);
    QString title;
    pelmora::Font offered;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<pelmora::FontDialog *>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        offered = dialog->currentFont();
        dialog->accept(); // OK with nothing changed
    });
    Form2->findChild<QAction *>(item)->trigger();
    QCOMPARE(title, u"Fonte"_s);
    QCOMPARE(offered.name, u"Tahoma"_s);
    QCOMPARE(offered.size, 8);
    QCOMPARE(offered.style, FontStyles());
    // "Negrito..." and the others only open the dialog: nothing becomes bold.
    QCOMPARE(styleAt(editor(), 6), FontStyles());
    QCOMPARE(sizeAt(editor(), 6), 8);
}

void TestEditCommands::fontDialogRoundTrip()
{
    select(*editor(), 5, 9);
    pelmora::TextAttributes attributes = editor()->SelAttributes();
    attributes.setColor(QColor(0x12, 0x34, 0x56));
    attributes.setStyle(FontStyle::Italic);
    pelmora::Font offered;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<pelmora::FontDialog *>(modal);
        QVERIFY(dialog);
        offered = dialog->currentFont();
        dialog->findChild<QCheckBox *>("UnderlineBox"_L1)->setChecked(true);
        dialog->findChild<QCheckBox *>("StrikeOutBox"_L1)->setChecked(true);
        QLineEdit *size = dialog->findChild<QLineEdit *>("SizeEdit"_L1);
        size->selectAll();
        QTest::keyClicks(size, u"20"_s);
        dialog->accept();
    });
    Form2->ui().Fonte3->trigger();
    QCOMPARE(offered.color, QColor(0x12, 0x34, 0x56));
    QCOMPARE(offered.style, FontStyles(FontStyle::Italic));

    const pelmora::Font result = editor()->SelAttributes().toFont();
    QCOMPARE(result.style, FontStyle::Italic | FontStyle::Underline | FontStyle::StrikeOut);
    QCOMPARE(result.size, 20);
    QCOMPARE(result.color, QColor(0x12, 0x34, 0x56)); // the colour survives
    QCOMPARE(result.name, u"Tahoma"_s);
    QCOMPARE(sizeAt(editor(), 4), 8);
}

void TestEditCommands::fontDialogCancelChangesNothing()
{
    select(*editor(), 5, 9);
    const pelmora::Font before = editor()->SelAttributes().toFont();
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<pelmora::FontDialog *>(modal);
        QVERIFY(dialog);
        dialog->findChild<QCheckBox *>("UnderlineBox"_L1)->setChecked(true);
        dialog->reject();
    });
    Form2->ui().Negrito1->trigger();
    QCOMPARE(editor()->SelAttributes().toFont(), before);
    QCOMPARE(styleAt(editor(), 6), FontStyles());
}

void TestEditCommands::lineBreakAppendsAtTheEnd()
{
    editor()->setPlainText(u"um\ndois"_s);
    select(*editor(), 1, 1); // caret in the middle of the first paragraph
    Form2->ui().QuebraLinha1->trigger();
    QCOMPARE(editor()->toPlainText(), u"um\ndois\n"_s);
    QCOMPARE(editor()->document()->blockCount(), 3);
    QCOMPARE(editor()->textCursor().position(), editor()->document()->characterCount() - 1);
}

void TestEditCommands::clipboardCommandsActOnActiveDocument_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("Ctrl+C") << QKeySequence(u"Ctrl+C"_s) << u"aaaa bbbb cccc"_s << u"bbbb"_s;
    QTest::newRow("Ctrl+X") << QKeySequence(u"Ctrl+X"_s) << u"aaaa  cccc"_s << u"bbbb"_s;
    QTest::newRow("Ctrl+V") << QKeySequence(u"Ctrl+V"_s) << u"aaaa colado cccc"_s << u"colado"_s;
}

void TestEditCommands::clipboardCommandsActOnActiveDocument()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, document);
    QFETCH(QString, clipboard);
    select(*editor(), 5, 9);
    QApplication::clipboard()->setText(u"colado"_s);

    // Another of the program's windows, not modal, has the focus.
    QDialog other(Form2);
    auto *box = new QPlainTextEdit(u"outro"_s, &other);
    other.show();
    other.activateWindow();
    box->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QTest::keySequence(box, key);

    QCOMPARE(editor()->toPlainText(), document);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(box->toPlainText(), u"outro"_s);
}

void TestEditCommands::clearButton()
{
    select(*editor(), 5, 9);
    editor()->SelAttributes().setStyle(FontStyle::Bold);
    Form2->ui().ToolButton6->trigger();
    QVERIFY(editor()->document()->isEmpty());
    QTest::keyClicks(editor(), u"novo"_s);
    QCOMPARE(styleAt(editor(), 1), FontStyles());
}

void TestEditCommands::inertItemsStayAsDesigned()
{
    for (QAction *item : {Form2->ui().Arquivo2, Form2->ui().Fonte1, Form2->ui().Alinhamento1}) {
        item->trigger();
        QVERIFY2(item->isChecked(), qPrintable(item->objectName()));
    }
    QVERIFY(!Form2->ui().fonte->isEnabled());
    QVERIFY(Form2->ui().fonte->isChecked());
    QVERIFY(!Form2->ui().Desfazer1->isEnabled());
    QCOMPARE(editor()->toPlainText(), u"aaaa bbbb cccc"_s);
}

void TestEditCommands::aboutBox()
{
    QString text, title;
    QList<QAbstractButton *> buttons;
    bool modal = false;
    whenModal([&](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        QVERIFY(box);
        text = box->text();
        title = box->windowTitle();
        buttons = box->buttons();
        modal = box->isModal();
        box->accept();
    });
    Form2->ui().Sobre1->trigger();
    QCOMPARE(text, u"Torvane Software Office Pelmora 2010 Home Basic Versão 2.6 Release 2"_s);
    QCOMPARE(title, u" Torvane Office Pelmora 2010"_s);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(modal);
}

void TestEditCommands::exitClosesTheProgram()
{
    editor()->setPlainText(u"não salvo"_s);
    QTimer::singleShot(0, [] { Form2->ui().Sair1->trigger(); });
    QTimer::singleShot(3000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!Form2->isVisible());
}

QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"

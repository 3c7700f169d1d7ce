#include "richedit/DocumentDump.h"
#include "richedit/RichEdit.h"
#include "TestSupport.h"
#include "rtf/FormatProperties.h"
#include "rtf/ReaderLimits.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>
#include <QToolTip>
#include <QUrl>

#include <memory>
#include <stdexcept>

using pelmora::Alignment;
using pelmora::Font;
using pelmora::FontPitch;
using pelmora::FontStyle;
using pelmora::FontStyles;
using pelmora::RichEdit;

Q_DECLARE_METATYPE(pelmora::Alignment)
Q_DECLARE_METATYPE(pelmora::Font)
Q_DECLARE_METATYPE(pelmora::FontStyles)

namespace {

// Format of the character at `position` itself (a cursor reports the one
// before it).
QTextCharFormat formatAt(const QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(position))
            return it.fragment().charFormat();
    }
    return {};
}

QString familyOf(const QTextCharFormat &format)
{
    return format.fontFamilies().toStringList().value(0);
}

void append(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    cursor.insertText(text, format);
}

// "plain" in the editor's font, "BI" bold italic red Arial 12, "big" at 20
// points, "small" at 10: positions 0-4, 5-6, 7-9, 10-14.
void fillRuns(RichEdit &editor)
{
    QTextCursor cursor(editor.document());
    append(cursor, QStringLiteral("plain"), RichEdit::designedCharFormat());
    QTextCharFormat boldItalic = RichEdit::designedCharFormat();
    boldItalic.setFontWeight(QFont::Bold);
    boldItalic.setFontItalic(true);
    boldItalic.setFontFamilies(QStringList{QStringLiteral("Arial")});
    boldItalic.setFontPointSize(12);
    boldItalic.setForeground(QColor(Qt::red));
    append(cursor, QStringLiteral("BI"), boldItalic);
    QTextCharFormat big = RichEdit::designedCharFormat();
    big.setFontPointSize(20);
    append(cursor, QStringLiteral("big"), big);
    QTextCharFormat small = RichEdit::designedCharFormat();
    small.setFontPointSize(10);
    append(cursor, QStringLiteral("small"), small);
}

// Every character's format, to show what a write left alone.
QList<QTextCharFormat> allFormats(const QTextDocument &document)
{
    QList<QTextCharFormat> formats;
    for (int position = 0; position < document.characterCount() - 1; ++position)
        formats.append(formatAt(document, position));
    return formats;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pictures in the document whose image is not in it (they would show
// nothing); and how many pictures there are.
int pictureCount(const QTextDocument &document, bool missingOnly)
{
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QVariant image =
                document.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
            if (!missingOnly || !image.isValid())
                count += it.fragment().length();
        }
    }
    return count;
}

QMimeData *mimeWith(const QString &type, const QByteArray &data)
{
    auto *mime = new QMimeData;
    mime->setData(type, data);
    return mime;
}

// "before", then a table of 2 rows by 3 columns whose cells say "rXcY";
// cell 0,1 holds a 2 by 2 table of cells "iXcY" after its text.
QTextTable *fillTables(QTextDocument &document)
{
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("before"));
    cursor.insertBlock();
    QTextTable *outer = cursor.insertTable(2, 3);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            QTextCursor cell = outer->cellAt(row, column).firstCursorPosition();
            cell.insertText(QStringLiteral("r%1c%2").arg(row).arg(column));
        }
    }
    QTextCursor cell = outer->cellAt(0, 1).lastCursorPosition();
    cell.insertBlock();
    QTextTable *inner = cell.insertTable(2, 2);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column)
            inner->cellAt(row, column).firstCursorPosition().insertText(QStringLiteral("i%1c%2").arg(row).arg(column));
    }
    return outer;
}

QTextTable *innerTable(QTextTable *outer)
{
    const QList<QTextFrame *> frames = outer->childFrames();
    return frames.isEmpty() ? nullptr : qobject_cast<QTextTable *>(frames.first());
}


// Records the addresses QDesktopServices is asked to open, for every
// scheme a link may name, while it lives.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls()
    {
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedUrls() override
    {
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    static QStringList schemes()
    {
        return QStringList{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                           QStringLiteral("file"), QStringLiteral("javascript"), QStringLiteral("data"),
                           QStringLiteral("ftp"), QStringLiteral("vbscript"), QString()};
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};


} // namespace

class TestRichEdit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void designedSettings();
    void readAttributes_data();
    void readAttributes();
    void writeAttributes_data();
    void writeAttributes();
    void sizeReadsWholePoints_data();
    void sizeReadsWholePoints();
    void sizeBelowOnePointIsOnePoint_data();
    void sizeBelowOnePointIsOnePoint();
    void faceNameKeptTo31Characters();
    void fontRoundTrip_data();
    void fontRoundTrip();
    void emptySelectionWriteAffectsOnlyTextTypedNext();

    void alignmentOverTwoParagraphs_data();
    void alignmentOverTwoParagraphs();
    void formattingALongDocumentKeepsTheView_data();
    void formattingALongDocumentKeepsTheView();
    void tallTableIsLaidOutForOneWidth();

    void addLine_data();
    void addLine();

    void clearRemovesTextAndFormatting();
    void cutAndCopyOfferRtf_data();
    void cutAndCopyOfferRtf();
    void pasteKeepsFormatting_data();
    void pasteKeepsFormatting();
    void pastePrefersRtf_data();
    void pastePrefersRtf();
    void pasteWithNothingUsableChangesNothing_data();
    void pasteWithNothingUsableChangesNothing();
    void pastedPlainTextTakesCaretFormat_data();
    void pastedPlainTextTakesCaretFormat();
    void contextMenuIsNeverQtsOwn();
    void copyOfWholeFilePastesTheSame_data();
    void copyOfWholeFilePastesTheSame();
    void copiedPicturePastesInTheSameEditor();
    void copiedPictureIsDataInTheHtml_data();
    void copiedPictureIsDataInTheHtml();
    void pictureTooLargeToDecodeIsDrawn_data();
    void pictureTooLargeToDecodeIsDrawn();
    void textTypedAfterANoteMarkIsNotTheMark();
    void textTypedAfterHiddenTextIsShown();
    void textTypedAfterABookmarkIsNotTheBookmark();
    void textTypedInOrAfterAFieldsResult_data();
    void textTypedInOrAfterAFieldsResult();
    void typedRightToLeftParagraphIsRightToLeft();
    void tabMovesBetweenTableCells_data();
    void tabMovesBetweenTableCells();
    void noteMarkShowsTheNoteAsItsToolTip();
    void linkShowsItsAddressAndOpensOnCtrlClick_data();
    void linkShowsItsAddressAndOpensOnCtrlClick();
    void pastedJpegShowsOurDecodingAndSavesItsBytes();

    void loadThenSaveRoundTrip();
    void keysTypedAtTheEndOfAnOpenedFileAreSaved_data();
    void keysTypedAtTheEndOfAnOpenedFileAreSaved();
    void loadPlainTextDropsByteOrderMark();
    void failedLoadKeepsText();
    void dropOpensFilesInsertsText_data();
    void dropOpensFilesInsertsText();

private:
    std::unique_ptr<RichEdit> editor;
};

void TestRichEdit::init()
{
    editor = std::make_unique<RichEdit>();
    editor->resize(400, 300);
    QGuiApplication::clipboard()->clear();
}

void TestRichEdit::cleanup()
{
    editor.reset();
}

void TestRichEdit::designedSettings()
{
    QVERIFY(!editor->document()->isUndoRedoEnabled());
    QCOMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(editor->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(editor->document()->defaultFont().family(), QStringLiteral("Tahoma"));

    // Typed text names the face itself, so a saved file says Tahoma even
    // where the font is not installed.
    QTest::keyClicks(editor.get(), QStringLiteral("abc"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("abc"));
    const QTextCharFormat typed = formatAt(*editor->document(), 1);
    QCOMPARE(familyOf(typed), QStringLiteral("Tahoma"));
    QCOMPARE(typed.fontPointSize(), 8.0);
    QCOMPARE(typed.intProperty(pelmora::rtf::CharsetProperty), pelmora::AnsiCharset);
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), QStringLiteral("abc"));
}

void TestRichEdit::readAttributes_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("size");
    QTest::addColumn<FontStyles>("style");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("color");

    const FontStyles none;
    const FontStyles boldItalic = FontStyle::Bold | FontStyle::Italic;
    const QColor black(Qt::black);
    const QColor red(Qt::red);
    QTest::newRow("plain selection") << 0 << 5 << 8 << none << "Tahoma" << black;
    QTest::newRow("bold-italic selection") << 5 << 7 << 12 << boldItalic << "Arial" << red;
    QTest::newRow("mixed formats read the first character") << 4 << 9 << 8 << none << "Tahoma" << black;
    QTest::newRow("mixed sizes read the first character") << 7 << 15 << 20 << none << "Tahoma" << black;
    QTest::newRow("backwards selection reads its first character") << 15 << 7 << 20 << none << "Tahoma" << black;
    QTest::newRow("empty selection reads the character before the caret") << 7 << 7 << 12 << boldItalic << "Arial" << red;
    QTest::newRow("empty selection at the start reads the first character") << 0 << 0 << 8 << none << "Tahoma" << black;
}

void TestRichEdit::readAttributes()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    fillRuns(*editor);
    select(*editor, anchor, position);

    const pelmora::TextAttributes attributes = editor->SelAttributes();
    QTEST(attributes.Size(), "size");
    QTEST(attributes.Style(), "style");
    QTEST(attributes.Name(), "name");
    QTEST(attributes.Color(), "color");
    QCOMPARE(attributes.Charset(), pelmora::AnsiCharset);
}

enum class Attribute { Size, Style, Color, Name, Charset, Pitch };
Q_DECLARE_METATYPE(Attribute)

static QVariant readAttribute(const pelmora::TextAttributes &attributes, Attribute attribute)
{
    switch (attribute) {
    case Attribute::Size: return attributes.Size();
    case Attribute::Style: return QVariant::fromValue(int(attributes.Style()));
    case Attribute::Color: return attributes.Color();
    case Attribute::Name: return attributes.Name();
    case Attribute::Charset: return attributes.Charset();
    case Attribute::Pitch: return int(attributes.Pitch());
    }
    return {};
}

static void writeAttribute(pelmora::TextAttributes attributes, Attribute attribute, const QVariant &value)
{
    switch (attribute) {
    case Attribute::Size: attributes.setSize(value.toInt()); break;
    case Attribute::Style: attributes.setStyle(FontStyles(value.toInt())); break;
    case Attribute::Color: attributes.setColor(value.value<QColor>()); break;
    case Attribute::Name: attributes.setName(value.toString()); break;
    case Attribute::Charset: attributes.setCharset(value.toInt()); break;
    case Attribute::Pitch: attributes.setPitch(FontPitch(value.toInt())); break;
    }
}

void TestRichEdit::writeAttributes_data()
{
    QTest::addColumn<Attribute>("attribute");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("size") << Attribute::Size << QVariant(15);
    QTest::newRow("style: underline and strike-out replace bold italic")
        << Attribute::Style << QVariant(int(FontStyle::Underline | FontStyle::StrikeOut));
    QTest::newRow("style: none") << Attribute::Style << QVariant(0);
    QTest::newRow("colour") << Attribute::Color << QVariant(QColor(0, 128, 0));
    QTest::newRow("face name") << Attribute::Name << QVariant(QStringLiteral("Courier New"));
    QTest::newRow("character set") << Attribute::Charset << QVariant(238);
    QTest::newRow("pitch fixed") << Attribute::Pitch << QVariant(int(FontPitch::Fixed));
    QTest::newRow("pitch variable") << Attribute::Pitch << QVariant(int(FontPitch::Variable));
}

// A write over a selection changes the selected characters and no others.
void TestRichEdit::writeAttributes()
{
    QFETCH(Attribute, attribute);
    QFETCH(QVariant, value);
    fillRuns(*editor);
    const QList<QTextCharFormat> before = allFormats(*editor->document());

    select(*editor, 4, 8); // "l", "BI", "b"
    writeAttribute(editor->SelAttributes(), attribute, value);

    for (const auto &[anchor, position] : {std::pair{4, 5}, {5, 6}, {6, 7}, {7, 8}}) {
        select(*editor, anchor, position);
        QCOMPARE(readAttribute(editor->SelAttributes(), attribute), value);
    }
    const QList<QTextCharFormat> after = allFormats(*editor->document());
    for (int position : {0, 3, 8, 14})
        QCOMPARE(after.at(position), before.at(position));
    QCOMPARE(editor->toPlainText(), QStringLiteral("plainBIbigsmall"));
}

void TestRichEdit::sizeReadsWholePoints_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("size");

    QTest::newRow("8.95 points truncates to 8") << 8.95 << 8;
    QTest::newRow("8.5 points truncates to 8") << 8.5 << 8;
    QTest::newRow("17.99 points truncates to 17") << 17.99 << 17;
    QTest::newRow("whole 9 points") << 9.0 << 9;
    QTest::newRow("a hair below 9 points still holds 9") << 9.0 - 1e-12 << 9;
    QTest::newRow("half a point reads 0") << 0.5 << 0;
}

void TestRichEdit::sizeReadsWholePoints()
{
    QFETCH(double, points);
    QTextCharFormat format = RichEdit::designedCharFormat();
    format.setFontPointSize(points);
    QTextCursor(editor->document()).insertText(QStringLiteral("x"), format);
    select(*editor, 0, 1);
    QTEST(editor->SelAttributes().Size(), "size");
}

void TestRichEdit::sizeBelowOnePointIsOnePoint_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("size");

    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -7 << 1;
    QTest::newRow("one point stays") << 1 << 1;
    QTest::newRow("no upper bound of its own") << 1639 << 1639;
}

void TestRichEdit::sizeBelowOnePointIsOnePoint()
{
    QFETCH(int, points);
    QFETCH(int, size);
    editor->setPlainText(QStringLiteral("abc"));
    select(*editor, 0, 3);
    editor->SelAttributes().setSize(points);
    QCOMPARE(editor->SelAttributes().Size(), size);
    QCOMPARE(formatAt(*editor->document(), 1).fontPointSize(), double(size));
    QVERIFY(formatAt(*editor->document(), 1).font().pointSizeF() > 0);
}

void TestRichEdit::faceNameKeptTo31Characters()
{
    const QString longName = QStringLiteral("A Face Name Well Beyond Thirty-One Letters");
    editor->setPlainText(QStringLiteral("abc"));
    select(*editor, 0, 3);
    editor->SelAttributes().setName(longName);
    QCOMPARE(editor->SelAttributes().Name(), longName.left(31));
    QCOMPARE(familyOf(formatAt(*editor->document(), 2)), longName.left(31));

    // A longer name already in the text (from a file) reads cut short too.
    QTextCharFormat format;
    format.setFontFamilies(QStringList{longName});
    QTextCursor(editor->document()).insertText(QStringLiteral("z"), format);
    select(*editor, 0, 1);
    QCOMPARE(editor->SelAttributes().Name(), longName.left(31));
}

void TestRichEdit::fontRoundTrip_data()
{
    QTest::addColumn<Font>("font");
    QTest::addColumn<bool>("withSelection");

    const Font designed;
    const Font fixed{QColor(200, 10, 10), QStringLiteral("Courier New"), 2,
                     FontStyle::Bold | FontStyle::Underline, 14, FontPitch::Fixed};
    const Font everyStyle{QColor(Qt::blue), QStringLiteral("Times New Roman"), 0,
                          FontStyle::Bold | FontStyle::Italic | FontStyle::Underline | FontStyle::StrikeOut,
                          1638, FontPitch::Variable};
    const Font smallest{QColor(Qt::black), QStringLiteral("Arial"), 204, {}, 1, FontPitch::Default};
    for (bool withSelection : {true, false}) {
        const char *where = withSelection ? "selection" : "insertion point";
        QTest::addRow("%s: default font", where) << designed << withSelection;
        QTest::addRow("%s: fixed pitch, symbol charset, bold underline", where) << fixed << withSelection;
        QTest::addRow("%s: every style, largest size", where) << everyStyle << withSelection;
        QTest::addRow("%s: one point, Cyrillic charset", where) << smallest << withSelection;
    }
}

void TestRichEdit::fontRoundTrip()
{
    QFETCH(Font, font);
    QFETCH(bool, withSelection);
    fillRuns(*editor);
    if (withSelection)
        select(*editor, 3, 9);
    else
        select(*editor, 15, 15);

    editor->SelAttributes().assign(font);
    QCOMPARE(editor->SelAttributes().toFont(), font);
}

void TestRichEdit::emptySelectionWriteAffectsOnlyTextTypedNext()
{
    editor->setPlainText(QStringLiteral("abc"));
    editor->moveCursor(QTextCursor::End);
    const QList<QTextCharFormat> before = allFormats(*editor->document());

    editor->SelAttributes().setStyle(FontStyle::Bold);
    editor->SelAttributes().setSize(14);
    QCOMPARE(allFormats(*editor->document()), before);
    QCOMPARE(editor->SelAttributes().Style(), FontStyles(FontStyle::Bold));
    QCOMPARE(editor->SelAttributes().Size(), 14);

    QTest::keyClicks(editor.get(), QStringLiteral("d"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("abcd"));
    QCOMPARE(formatAt(*editor->document(), 3).fontWeight(), int(QFont::Bold));
    QCOMPARE(formatAt(*editor->document(), 3).fontPointSize(), 14.0);
    QCOMPARE(allFormats(*editor->document()).mid(0, 3), before);
}

void TestRichEdit::alignmentOverTwoParagraphs_data()
{
    QTest::addColumn<Alignment>("alignment");
    QTest::addColumn<Qt::Alignment>("qtAlignment");

    QTest::newRow("center") << Alignment::Center << Qt::Alignment(Qt::AlignHCenter);
    QTest::newRow("right") << Alignment::Right << Qt::Alignment(Qt::AlignRight);
    QTest::newRow("left") << Alignment::Left << Qt::Alignment(Qt::AlignLeft);
}

void TestRichEdit::formattingALongDocumentKeepsTheView_data()
{
    QTest::addColumn<bool>("paragraphs"); // centred, else bold

    QTest::newRow("bold") << false;
    QTest::newRow("centred") << true;
}

// Formatting all of a long document lays it out again in the background;
// the view stays on the text it showed, and every part takes the format.
void TestRichEdit::formattingALongDocumentKeepsTheView()
{
    QFETCH(bool, paragraphs);
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("line %1 of a long document, long enough to wrap once here").arg(i);
    editor->setPlainText(lines.join(u'\n'));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QTextDocument *const document = editor->document();
    QAbstractTextDocumentLayout *const layout = document->documentLayout();
    layout->blockBoundingRect(document->lastBlock()); // all laid out
    QScrollBar *const bar = editor->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int top = bar->value();
    QVERIFY(top > 1000);

    editor->selectAll();
    if (paragraphs)
        editor->Paragraph().setAlignment(Alignment::Center);
    else
        editor->SelAttributes().setStyle(FontStyle::Bold);
    QCOMPARE(bar->value(), top);
    QTest::qWait(50);
    QCOMPARE(bar->value(), top);
    const QTextBlock last = document->lastBlock();
    const QRectF lastRect = layout->blockBoundingRect(last);
    QVERIFY(lastRect.top() > top);
    QVERIFY(last.layout()->lineCount() > 0);
    if (paragraphs)
        QCOMPARE(last.layout()->textOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    else
        QCOMPARE(formatAt(*document, document->characterCount() - 2).fontWeight(), int(QFont::Bold));
}

// Qt's layout lays a table out whole: a table taller than the view is laid
// out once, at the width the view has with its scroll bar, not first at
// the width without it.
void TestRichEdit::tallTableIsLaidOutForOneWidth()
{
    editor->resize(400, 300);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QVERIFY(!editor->verticalScrollBar()->isVisible());
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    QTextTable *const table = cursor.insertTable(200, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("first"));
    QList<qreal> widths; // each width it was laid out for
    const QTextDocument *const laidOut = document.get();
    const auto recordWidth = [&widths, laidOut] {
        if (widths.isEmpty() || widths.last() != laidOut->pageSize().width())
            widths.append(laidOut->pageSize().width());
    };
    QAbstractTextDocumentLayout *const layout = document->documentLayout();
    connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, recordWidth);
    connect(layout, &QAbstractTextDocumentLayout::update, this, recordWidth);
    editor->adoptDocument(std::move(document));
    QTest::qWait(20);
    QVERIFY(editor->verticalScrollBar()->isVisible());
    QCOMPARE(widths, QList<qreal>{qreal(editor->viewport()->width())});
}

void TestRichEdit::alignmentOverTwoParagraphs()
{
    QFETCH(Alignment, alignment);
    QFETCH(Qt::Alignment, qtAlignment);
    editor->setPlainText(QStringLiteral("one\ntwo\nthree"));
    QTextDocument *document = editor->document();
    QTextCursor third(document->findBlockByNumber(2));
    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    third.mergeBlockFormat(justified);

    select(*editor, 1, 5); // from inside "one" to inside "two"
    editor->Paragraph().setAlignment(alignment);
    QCOMPARE(document->findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask, qtAlignment);
    QCOMPARE(document->findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, qtAlignment);
    QCOMPARE(document->findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
             Qt::Alignment(Qt::AlignJustify));
    QCOMPARE(editor->Paragraph().alignment(), alignment);

    // Reading gives the first paragraph's alignment; justified reads as left.
    select(*editor, 9, 5);
    QCOMPARE(editor->Paragraph().alignment(), alignment);
    select(*editor, 9, 10);
    QCOMPARE(editor->Paragraph().alignment(), Alignment::Left);
}

void TestRichEdit::addLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty line goes at the end, not at the caret") << "abc\ndef" << 1 << 1 << "" << "abc\ndef\n";
    QTest::newRow("a selection is left alone") << "abc\ndef" << 0 << 5 << "" << "abc\ndef\n";
    QTest::newRow("text line after the last line") << "abc\ndef" << 2 << 2 << "xyz" << "abc\ndef\nxyz";
    QTest::newRow("text ending in a break gains a line after it") << "abc\n" << 0 << 0 << "" << "abc\n\n";
    QTest::newRow("empty document gets a second, empty line") << "" << 0 << 0 << "" << "\n";
}

void TestRichEdit::addLine()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, line);
    editor->setPlainText(text);
    select(*editor, anchor, position);

    editor->Lines().Add(line);
    QTEST(editor->toPlainText(), "expected");
    const QTextCursor caret = editor->textCursor();
    QVERIFY(!caret.hasSelection());
    QCOMPARE(caret.position(), editor->document()->characterCount() - 1);
    QCOMPARE(caret.block(), editor->document()->lastBlock());
}

void TestRichEdit::clearRemovesTextAndFormatting()
{
    fillRuns(*editor);
    editor->Lines().Add(QStringLiteral("second"));
    select(*editor, 0, 20);
    editor->Paragraph().setAlignment(Alignment::Center);
    editor->moveCursor(QTextCursor::End);
    editor->SelAttributes().setStyle(FontStyle::Bold | FontStyle::Italic);
    editor->SelAttributes().setSize(30);
    pelmora::rtf::setKeptRtf(*editor->document(), {"\\paperw100", "\\sectd{\\header h}", {}});

    editor->Clear();
    QVERIFY(editor->document()->isEmpty());
    // The headers and page settings of what was there go too.
    QVERIFY(pelmora::rtf::keptRtf(*editor->document()).isEmpty());
    QCOMPARE(editor->document()->blockCount(), 1);
    QCOMPARE(editor->Paragraph().alignment(), Alignment::Left);
    QCOMPARE(editor->SelAttributes().toFont(),
             (Font{QColor(Qt::black), QStringLiteral("Tahoma"), pelmora::AnsiCharset, {}, 8, FontPitch::Default}));
    QVERIFY(!editor->document()->isUndoRedoEnabled());

    QTest::keyClicks(editor.get(), QStringLiteral("a"));
    const QTextCharFormat typed = formatAt(*editor->document(), 0);
    QCOMPARE(familyOf(typed), QStringLiteral("Tahoma"));
    QCOMPARE(typed.fontPointSize(), 8.0);
    QVERIFY(typed.fontWeight() <= QFont::Normal);
    QVERIFY(!typed.fontItalic());
}

void TestRichEdit::cutAndCopyOfferRtf_data()
{
    QTest::addColumn<bool>("cut");
    QTest::newRow("copy leaves the text") << false;
    QTest::newRow("cut removes the selection") << true;
}

void TestRichEdit::cutAndCopyOfferRtf()
{
    QFETCH(bool, cut);
    fillRuns(*editor);
    select(*editor, 5, 10); // "BIbig"
    if (cut)
        editor->CutToClipboard();
    else
        editor->CopyToClipboard();

    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QCOMPARE(mime->text(), QStringLiteral("BIbig"));
    QVERIFY(mime->hasFormat(QStringLiteral("text/rtf")));
    const QByteArray rtf = mime->data(QStringLiteral("text/rtf"));
    QVERIFY2(rtf.startsWith("{\\rtf"), rtf.left(40).constData());
    QVERIFY(rtf.contains("Arial"));
    // Part of a line: pasted elsewhere it must not end the paragraph there.
    QVERIFY2(!rtf.contains("\\par\r\n"), rtf.constData());
    QCOMPARE(editor->toPlainText(), cut ? QStringLiteral("plainsmall") : QStringLiteral("plainBIbigsmall"));
}

void TestRichEdit::pasteKeepsFormatting_data()
{
    QTest::addColumn<QString>("keep"); // the one clipboard format left, or all
    QTest::newRow("all formats as copied") << QString();
    QTest::newRow("through rtf alone") << QStringLiteral("text/rtf");
    QTest::newRow("through html alone") << QStringLiteral("text/html");
}

void TestRichEdit::pasteKeepsFormatting()
{
    QFETCH(QString, keep);
    fillRuns(*editor);
    select(*editor, 5, 10); // "BI" bold italic red Arial 12, "big" 20
    editor->CopyToClipboard();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!keep.isEmpty())
        clipboard->setMimeData(mimeWith(keep, clipboard->mimeData()->data(keep)));

    RichEdit target;
    target.setPlainText(QStringLiteral("[]"));
    select(target, 1, 1);
    target.PasteFromClipboard();
    QCOMPARE(target.toPlainText(), QStringLiteral("[BIbig]"));
    QCOMPARE(target.textCursor().position(), 6);
    select(target, 1, 3);
    QCOMPARE(target.SelAttributes().Style(), FontStyle::Bold | FontStyle::Italic);
    QCOMPARE(target.SelAttributes().Name(), QStringLiteral("Arial"));
    QCOMPARE(target.SelAttributes().Size(), 12);
    QCOMPARE(target.SelAttributes().Color(), QColor(Qt::red));
    select(target, 3, 6);
    QCOMPARE(target.SelAttributes().Size(), 20);
    QCOMPARE(target.SelAttributes().Style(), FontStyles());
}

void TestRichEdit::pastePrefersRtf_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("text/rtf") << QStringLiteral("text/rtf");
    QTest::newRow("application/rtf") << QStringLiteral("application/rtf");
    QTest::newRow("text/richtext") << QStringLiteral("text/richtext");
}

void TestRichEdit::pastePrefersRtf()
{
    QFETCH(QString, type);
    auto *mime = new QMimeData;
    mime->setText(QStringLiteral("from plain text"));
    mime->setHtml(QStringLiteral("<p>from html</p>"));
    mime->setData(type, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs28 {\\b negrito} normal}");
    QGuiApplication::clipboard()->setMimeData(mime);

    editor->setPlainText(QStringLiteral("replace me"));
    select(*editor, 0, 7);
    editor->PasteFromClipboard();
    QCOMPARE(editor->toPlainText(), QStringLiteral("negrito normal me"));
    select(*editor, 0, 7);
    QCOMPARE(editor->SelAttributes().Style(), FontStyles(FontStyle::Bold));
    QCOMPARE(editor->SelAttributes().Name(), QStringLiteral("Arial"));
    QCOMPARE(editor->SelAttributes().Size(), 14);
    select(*editor, 8, 14);
    QCOMPARE(editor->SelAttributes().Style(), FontStyles());
}

void TestRichEdit::pasteWithNothingUsableChangesNothing_data()
{
    QTest::addColumn<QString>("type"); // empty: clipboard cleared; "none": data with no format at all
    QTest::newRow("empty clipboard") << QString();
    QTest::newRow("data with no format at all (an unowned X11 clipboard)") << QStringLiteral("none");
    QTest::newRow("only a format the editor cannot read") << QStringLiteral("application/x-unknown");
}

void TestRichEdit::pasteWithNothingUsableChangesNothing()
{
    QFETCH(QString, type);
    if (type == QLatin1String("none"))
        QGuiApplication::clipboard()->setMimeData(new QMimeData);
    else if (!type.isEmpty())
        QGuiApplication::clipboard()->setMimeData(mimeWith(type, "data"));
    fillRuns(*editor);
    select(*editor, 2, 6);
    const QList<QTextCharFormat> before = allFormats(*editor->document());

    editor->PasteFromClipboard();
    QCOMPARE(editor->toPlainText(), QStringLiteral("plainBIbigsmall"));
    QCOMPARE(allFormats(*editor->document()), before);
    QCOMPARE(editor->textCursor().anchor(), 2);
    QCOMPARE(editor->textCursor().position(), 6);
}

void TestRichEdit::pastedPlainTextTakesCaretFormat_data()
{
    QTest::addColumn<bool>("setAtCaret"); // format set at the caret, not in text
    QTest::newRow("format of the text before the caret") << false;
    QTest::newRow("format set at the insertion point") << true;
}

void TestRichEdit::pastedPlainTextTakesCaretFormat()
{
    QFETCH(bool, setAtCaret);
    QGuiApplication::clipboard()->setText(QStringLiteral("um\ndois"));
    fillRuns(*editor);
    select(*editor, 7, 7); // after "BI": bold italic red Arial 12
    if (setAtCaret) {
        select(*editor, 15, 15);
        editor->SelAttributes().assign(
            Font{QColor(Qt::red), QStringLiteral("Arial"), 0, FontStyle::Bold | FontStyle::Italic, 12, FontPitch::Default});
    }
    const int at = editor->textCursor().position();

    editor->PasteFromClipboard();
    QCOMPARE(editor->document()->blockCount(), 2);
    QCOMPARE(editor->textCursor().position(), at + 7);
    for (int position = at; position < at + 7; ++position) {
        if (position == at + 2)
            continue; // the paragraph break
        const QTextCharFormat format = formatAt(*editor->document(), position);
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        QVERIFY(format.fontItalic());
        QCOMPARE(familyOf(format), QStringLiteral("Arial"));
        QCOMPARE(format.fontPointSize(), 12.0);
        QCOMPARE(format.foreground().color(), QColor(Qt::red));
    }
}

void TestRichEdit::contextMenuIsNeverQtsOwn()
{
    editor->setPlainText(QStringLiteral("abc"));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), editor->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(editor->viewport(), &event);
    QTest::qWait(50);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void TestRichEdit::copyOfWholeFilePastesTheSame_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("WordPad") << "rtfjs/wordpad-simple1.rtf";
    QTest::newRow("WordPad paragraph properties") << "rtfjs/wordpad-paragraph-properties.rtf";
    QTest::newRow("Word 2003") << "rtfjs/word2003-sample.rtf";
    QTest::newRow("Japanese in code page 932") << "rtfjs/japanese-cp932.rtf";
    QTest::newRow("LibreOffice character colours") << "libreoffice/char-color.rtf";
    QTest::newRow("pictures: PNG") << "rtfjs/simplepng.rtf";
    QTest::newRow("pictures: JPEG from pandoc") << "pandoc/image.rtf";
    QTest::newRow("pictures: JPEG shapes beside metafiles") << "tika/testRTFRegularImages.rtf";
    QTest::newRow("pictures: WordPad metafiles as placeholders") << "rtfjs/wordpad-simplepict.rtf";
    QTest::newRow("notes: footnotes from pandoc") << "pandoc/footnote.rtf";
}

// What other programs wrote survives a copy and paste between documents.
void TestRichEdit::copyOfWholeFilePastesTheSame()
{
    QFETCH(QString, file);
    const QString path = QStringLiteral(PELMORA_CORPUS "/rtf/") + file;
    if (!QFile::exists(path))
        QSKIP("the corpus of RTF files is not here");
    editor->Lines().LoadFromFile(path);
    editor->selectAll();
    editor->CopyToClipboard();

    RichEdit target;
    target.PasteFromClipboard();
    QCOMPARE(target.toPlainText(), editor->toPlainText());
    QCOMPARE(pelmora::documentDump(*target.document()), pelmora::documentDump(*editor->document()));
    QCOMPARE(pictureCount(*target.document(), false), pictureCount(*editor->document(), false));
    QCOMPARE(pictureCount(*target.document(), true), 0);
}

// A picture copied and pasted inside one editor goes through text/rtf and
// comes back as the same picture, with its image.
void TestRichEdit::copiedPicturePastesInTheSameEditor()
{
    QTextCursor cursor(editor->document());
    const QByteArray png = "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf00"
                           "04ff01070001ffe2239e590000000049454e44ae426082";
    QVERIFY(pelmora::rtf::insert("{\\rtf1 a{\\pict\\pngblip\\picwgoal600\\pichgoal300 " + png + "}b}", cursor));
    select(*editor, 1, 2);
    editor->CopyToClipboard();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(mimeWith(QStringLiteral("text/rtf"), clipboard->mimeData()->data(QStringLiteral("text/rtf"))));
    select(*editor, 3, 3);
    editor->PasteFromClipboard();

    QCOMPARE(editor->toPlainText(), u"a\uFFFCb\uFFFC"_qs);
    QCOMPARE(pictureCount(*editor->document(), false), 2);
    QCOMPARE(pictureCount(*editor->document(), true), 0);
    const QByteArray dump = pelmora::documentDump(*editor->document());
    QCOMPARE(dump.count("{\"image\":{\"width\":40,\"height\":20,\"format\":\"png\"}}"), 2);
}

// Other programs cannot resolve our own names for pictures: the HTML of a
// copy carries each picture as a data: address, a PNG or JPEG file's own
// bytes, a placeholder as a PNG of the box shown.
void TestRichEdit::copiedPictureIsDataInTheHtml_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QByteArray>("bytes"); // the file's own, where kept
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QSize>("size");
    const QByteArray png = "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf00"
                           "04ff01070001ffe2239e590000000049454e44ae426082";
    const QByteArray jpeg =
        "ffd8ffe000104a46494600010100000100010000ffdb0043000201010101010201010102020202020403020202020504040304060506"
        "060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affc0000b080010001001011100ffc40015000101"
        "0000000000000000000000000000090affc40014100100000000000000000000000000000000ffda0008010100003f009ff3f800cfe3ffd9";
    QTest::newRow("png: its own bytes") << ("\\pngblip\\picwgoal600\\pichgoal300 " + png) << QByteArray::fromHex(png)
                                        << u"image/png"_qs << QSize(2, 1);
    QTest::newRow("jpeg: its own bytes") << ("\\jpegblip\\picwgoal480\\pichgoal480 " + jpeg) << QByteArray::fromHex(jpeg)
                                         << u"image/jpeg"_qs << QSize(16, 16);
    QBuffer wideBuffer;
    wideBuffer.open(QIODevice::WriteOnly);
    QImage wide(pelmora::rtf::MaxPictureSide + 1, 1, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    wide.save(&wideBuffer, "PNG");
    const QByteArray widePng = wideBuffer.data();
    QTest::newRow("png too wide to decode whole, shown by a preview: its own bytes")
        << ("\\pngblip\\picwgoal600\\pichgoal300 " + widePng.toHex()) << widePng << u"image/png"_qs
        << QSize(pelmora::rtf::MaxPictureSide + 1, 1);
    QTest::newRow("metafile: the placeholder shown, as png")
        << QByteArrayLiteral("\\wmetafile8\\picw100\\pich50\\picwgoal600\\pichgoal300 0100090000") << QByteArray()
        << u"image/png"_qs << QSize(40, 20);
}

void TestRichEdit::copiedPictureIsDataInTheHtml()
{
    QFETCH(QByteArray, picture);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mimeType);
    QFETCH(QSize, size);
    QGuiApplication::clipboard()->setMimeData(
        mimeWith(QStringLiteral("text/rtf"), "{\\rtf1 a{\\pict" + picture + "}b{\\pict" + picture + "}}"));
    editor->PasteFromClipboard();
    QCOMPARE(editor->toPlainText(), u"a\uFFFCb\uFFFC"_qs);
    const QString namesBefore = editor->document()->toHtml();
    editor->selectAll();
    editor->CopyToClipboard();

    const QString html = QGuiApplication::clipboard()->mimeData()->html();
    QVERIFY(!html.contains(u"pelmora-picture:"_qs));
    static const QRegularExpression image(QStringLiteral("<img\\b[^>]*\\bsrc=\"([^\"]*)\""));
    int pictures = 0;
    for (const QRegularExpressionMatch &match : image.globalMatch(html)) {
        ++pictures;
        const QString source = match.captured(1);
        const QString prefix = u"data:"_qs + mimeType + u";base64,"_qs;
        QVERIFY2(source.startsWith(prefix), qPrintable(source.left(40)));
        const QByteArray decoded = QByteArray::fromBase64(source.mid(prefix.size()).toLatin1());
        if (!bytes.isEmpty())
            QCOMPARE(decoded, bytes);
        const QImage read = QImage::fromData(decoded);
        QVERIFY(!read.isNull());
        QCOMPARE(read.size(), size);
    }
    QCOMPARE(pictures, 2);
    // The document keeps its own names, which the reader and writer use.
    QCOMPARE(editor->document()->toHtml(), namesBefore);
    QVERIFY(namesBefore.contains(u"pelmora-picture:"_qs));
}

void TestRichEdit::pictureTooLargeToDecodeIsDrawn_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << QByteArray("pngblip") << QByteArray("PNG");
    QTest::newRow("jpeg") << QByteArray("jpegblip") << QByteArray("JPEG");
}

// A picture wider than one decoded whole is drawn from its preview, in the
// box the file gives it.
void TestRichEdit::pictureTooLargeToDecodeIsDrawn()
{
    QFETCH(QByteArray, word);
    QFETCH(QByteArray, format);
    QImage wide(pelmora::rtf::MaxPictureSide + 1, 16, QImage::Format_RGB32);
    wide.fill(QColor(0, 128, 0));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(wide.save(&buffer, format.constData()));
    QTemporaryDir dir;
    editor->Lines().LoadFromFile(writeFile(dir, QStringLiteral("wide.rtf"),
                                           "{\\rtf1{\\pict\\" + word + "\\picwgoal3000\\pichgoal300 "
                                               + buffer.data().toHex() + "}}"));
    QTextDocument *document = editor->document();
    const QSizeF size = document->documentLayout()->documentSize();
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(QPointF(0, 0), size);
    document->documentLayout()->draw(&painter, context);
    painter.end();
    // The middle of the 200 x 20 box the picture is shown in.
    const QPointF corner = document->documentLayout()->blockBoundingRect(document->begin()).topLeft();
    const QColor middle = image.pixelColor((corner + QPointF(100, 10)).toPoint());
    QVERIFY2(qAbs(middle.green() - 128) < 16 && middle.red() < 16 && middle.blue() < 16, qPrintable(middle.name()));
}

// A number typed after a footnote's mark is text of its own, saved as
// such beside the note, which stays whole.
void TestRichEdit::textTypedAfterANoteMarkIsNotTheMark()
{
    QTextCursor cursor(editor->document());
    QVERIFY(pelmora::rtf::insert("{\\rtf1 a\\chftn{\\footnote n}}", cursor));
    editor->moveCursor(QTextCursor::Start);
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.get(), QStringLiteral("23"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("a123"));
    const QTextCharFormat typed = formatAt(*editor->document(), 2);
    QVERIFY(!typed.hasProperty(pelmora::rtf::NoteProperty));
    QCOMPARE(typed.verticalAlignment(), QTextCharFormat::AlignNormal);
    QVERIFY(formatAt(*editor->document(), 1).hasProperty(pelmora::rtf::NoteProperty));
    const QByteArray rtf = pelmora::rtf::toRtf(*editor->document());
    QVERIFY2(rtf.contains("{\\super\\chftn}{\\footnote n}23"), rtf.constData());
}

// Text typed right after hidden text's mark is shown text of its own; the
// hidden text is written back once.
void TestRichEdit::textTypedAfterHiddenTextIsShown()
{
    QTextCursor cursor(editor->document());
    QVERIFY(pelmora::rtf::insert("{\\rtf1 a{\\v secret}}", cursor));
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.get(), QStringLiteral("bc"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("a\u2060bc"));
    const QTextCharFormat typed = formatAt(*editor->document(), 2);
    QVERIFY(!typed.hasProperty(pelmora::rtf::HiddenTextProperty));
    QVERIFY(typed.toolTip().isEmpty());
    const QByteArray rtf = pelmora::rtf::toRtf(*editor->document());
    QCOMPARE(rtf.count("secret"), 1);
    QVERIFY2(rtf.contains("{\\v secret}bc"), rtf.constData());
}

// Text typed right after a bookmark's start or end keeps the format of
// the text there but is no part of the bookmark: saved, each bookmark is
// written once, with the typed text beside it.
void TestRichEdit::textTypedAfterABookmarkIsNotTheBookmark()
{
    QTextCursor cursor(editor->document());
    QVERIFY(pelmora::rtf::insert("{\\rtf1 {\\b a{\\*\\bkmkstart h}b{\\*\\bkmkend h}}}", cursor));
    const auto typeAt = [&](int position, const QString &text) {
        QTextCursor place(editor->document());
        place.setPosition(position);
        editor->setTextCursor(place);
        QTest::keyClicks(editor.get(), text);
    };
    typeAt(4, QStringLiteral("x")); // after the end
    typeAt(2, QStringLiteral("y")); // after the start
    QCOMPARE(editor->toPlainText(), QStringLiteral("a\u2060yb\u2060x"));
    for (const int position : {2, 5}) {
        const QTextCharFormat typed = formatAt(*editor->document(), position);
        QVERIFY(!typed.hasProperty(pelmora::rtf::BookmarkProperty));
        QVERIFY(!typed.hasProperty(pelmora::rtf::BookmarkSerialProperty));
        QCOMPARE(typed.fontWeight(), QFont::Bold);
    }
    const QByteArray rtf = pelmora::rtf::toRtf(*editor->document());
    QVERIFY2(rtf.contains("a{\\*\\bkmkstart h}yb{\\*\\bkmkend h}x"), rtf.constData());
}

void TestRichEdit::textTypedInOrAfterAFieldsResult_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("fields"); // the typed character's, outermost first
    QTest::addColumn<QString>("href");

    const QByteArray merge = "{\\rtf1 a{\\field{\\*\\fldinst MERGEFIELD x}{\\fldrslt bc}} d}";
    QTest::newRow("inside a result: the result's") << merge << 2 << QStringList{"MERGEFIELD"} << QString();
    QTest::newRow("at a result's end: text of its own") << merge << 3 << QStringList() << QString();
    QTest::newRow("at a result's start: text before it") << merge << 1 << QStringList() << QString();
    QTest::newRow("at an inner field's end: the outer field's")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst A}{\\fldrslt x{\\field{\\*\\fldinst B}{\\fldrslt y}}z}}}") << 2
        << QStringList{"A"} << QString();
    const QByteArray link = "{\\rtf1 a {\\field{\\*\\fldinst HYPERLINK \"http://e/\"}{\\fldrslt link}}!}";
    QTest::newRow("inside a link: the link's") << link << 4 << QStringList{"HYPERLINK"} << "http://e/";
    QTest::newRow("at a link's end: no link") << link << 6 << QStringList() << QString();
    QTest::newRow("at a paragraph's end, the result going on in the next: the result's")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst TOC}{\\fldrslt one\\par two}} three}") << 3 << QStringList{"TOC"}
        << QString();
}

// Typing inside a field's result edits the result; at its end, as at a
// link's, what is typed is text of its own. Saved and read again, it stays
// so.
void TestRichEdit::textTypedInOrAfterAFieldsResult()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, position);
    QFETCH(QStringList, fields);
    QFETCH(QString, href);
    QTextCursor cursor(editor->document());
    QVERIFY(pelmora::rtf::insert(rtf, cursor));
    // Arriving by a key from the character before, as a user does.
    cursor.setPosition(position - 1);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor.get(), Qt::Key_Right);
    QTest::keyClicks(editor.get(), QStringLiteral("Z"));
    QCOMPARE(editor->document()->characterAt(position), QChar(u'Z'));
    const auto fieldsAt = [](const QTextDocument &document, int at) {
        QStringList names;
        const QTextCharFormat format = formatAt(document, at);
        for (const pelmora::rtf::FieldNode *field = pelmora::rtf::fieldChain(format).innermost.get(); field;
             field = field->outer.get())
            names.prepend(pelmora::rtf::fieldName(*field));
        return std::pair{names, format.anchorHref()};
    };
    QCOMPARE(fieldsAt(*editor->document(), position), std::pair(fields, href));
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(pelmora::rtf::toRtf(*editor->document()), again));
    QCOMPARE(again.toPlainText(), editor->toPlainText());
    QCOMPARE(fieldsAt(again, position), std::pair(fields, href));
}

// A paragraph split from a left-to-right one of a file is left to right,
// until right-to-left text is typed into it.
void TestRichEdit::typedRightToLeftParagraphIsRightToLeft()
{
    QTextCursor cursor(editor->document());
    QVERIFY(pelmora::rtf::insert("{\\rtf1 a}", cursor));
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    QTest::keyClicks(editor.get(), QStringLiteral("1 "));
    const QTextBlock typed = editor->document()->lastBlock();
    QCOMPARE(typed.textDirection(), Qt::LeftToRight);
    QKeyEvent alef(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u05D0"));
    QApplication::sendEvent(editor.get(), &alef);
    QCOMPARE(typed.text(), QStringLiteral("1 \u05D0"));
    QCOMPARE(typed.textDirection(), Qt::RightToLeft);
    QCOMPARE(editor->document()->firstBlock().textDirection(), Qt::LeftToRight);
    QVERIFY(pelmora::rtf::toRtf(*editor->document()).contains("\\rtlpar"));
    // Latin typed next leaves it so.
    QTest::keyClicks(editor.get(), QStringLiteral("b"));
    QCOMPARE(typed.textDirection(), Qt::RightToLeft);
}

// Pointing at a note's mark shows the note's text.
// Tab goes to the next cell of the innermost table and selects what it
// holds, Shift+Tab to the one before; Tab in the last cell adds a row with
// the table's columns, and outside tables Tab is a tab character.
void TestRichEdit::tabMovesBetweenTableCells_data()
{
    QTest::addColumn<bool>("nested");     // start in the inner table
    QTest::addColumn<QPoint>("start");    // row, column; (-1, -1): the paragraph before
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QPoint>("end");      // the caret's cell
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("rows");        // of the table started in
    const QPoint none(-1, -1);
    QTest::newRow("Tab: the next cell, its text selected")
        << false << QPoint(1, 0) << int(Qt::Key_Tab) << false << QPoint(1, 1) << u"r1c1"_qs << 2;
    QTest::newRow("Tab at a row's end: the next row's first cell")
        << false << QPoint(0, 2) << int(Qt::Key_Tab) << false << QPoint(1, 0) << u"r1c0"_qs << 2;
    QTest::newRow("Shift+Tab: the cell before")
        << false << QPoint(1, 0) << int(Qt::Key_Backtab) << false << QPoint(0, 2) << u"r0c2"_qs << 2;
    QTest::newRow("Shift+Tab in the first cell: nothing")
        << false << QPoint(0, 0) << int(Qt::Key_Backtab) << false << QPoint(0, 0) << QString() << 2;
    QTest::newRow("Tab in the last cell: a new row, caret in its first cell")
        << false << QPoint(1, 2) << int(Qt::Key_Tab) << false << QPoint(2, 0) << QString() << 3;
    QTest::newRow("Tab in the last cell while a file loads: no row")
        << false << QPoint(1, 2) << int(Qt::Key_Tab) << true << QPoint(1, 2) << QString() << 2;
    QTest::newRow("nested table: the inner table's next cell")
        << true << QPoint(0, 1) << int(Qt::Key_Tab) << false << QPoint(1, 0) << u"i1c0"_qs << 2;
    QTest::newRow("nested table's last cell: a row in the inner table")
        << true << QPoint(1, 1) << int(Qt::Key_Tab) << false << QPoint(2, 0) << QString() << 3;
    QTest::newRow("outside a table: a tab character")
        << false << none << int(Qt::Key_Tab) << false << none << QString() << 2;
}

void TestRichEdit::tabMovesBetweenTableCells()
{
    QFETCH(bool, nested);
    QFETCH(QPoint, start);
    QFETCH(int, key);
    QFETCH(bool, loading);
    QFETCH(QPoint, end);
    QFETCH(QString, selected);
    QFETCH(int, rows);
    QTextTable *outer = fillTables(*editor->document());
    QTextTable *table = nested ? innerTable(outer) : outer;
    QTextCursor caret(editor->document());
    if (start.x() >= 0)
        caret = table->cellAt(start.x(), start.y()).firstCursorPosition();
    else
        caret.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(caret);
    const QString textBefore = editor->toPlainText();
    QTemporaryDir dir;
    if (loading)
        editor->loadInBackground(writeFile(dir, QStringLiteral("outro.rtf"), "{\\rtf1 outro}"));

    QTest::keyClick(editor.get(), Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(editor->isLoading(), loading);
    editor->stopLoading();

    const QTextCursor after = editor->textCursor();
    QCOMPARE(table->rows(), rows);
    QCOMPARE(outer->rows(), nested ? 2 : rows);
    QCOMPARE(table->columns(), nested ? 2 : 3);
    if (end.x() < 0) {
        QCOMPARE(after.currentTable(), nullptr);
        QCOMPARE(editor->toPlainText(), textBefore.left(6) + u"\t"_qs + textBefore.mid(6));
        return;
    }
    QCOMPARE(after.currentTable(), table);
    const QTextTableCell cell = table->cellAt(after);
    QCOMPARE(QPoint(cell.row(), cell.column()), end);
    QCOMPARE(after.selectedText(), selected);
    if (rows == 2)
        QCOMPARE(editor->toPlainText(), textBefore);
}

// A link shows its address as its tool tip; Ctrl+click opens web and mail
// addresses with the desktop's opener, and nothing else, ever: a plain
// click only places the caret.
void TestRichEdit::linkShowsItsAddressAndOpensOnCtrlClick_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("control");
    QTest::addColumn<bool>("opens");
    QTest::newRow("http, Ctrl+click: opened") << u"http://example.com/a?b=1"_qs << true << true;
    QTest::newRow("https, Ctrl+click: opened") << u"https://example.org/"_qs << true << true;
    QTest::newRow("mailto, Ctrl+click: opened") << u"mailto:ana@example.com"_qs << true << true;
    QTest::newRow("upper-case scheme, Ctrl+click: opened") << u"HTTPS://example.org/x"_qs << true << true;
    QTest::newRow("http, plain click: not opened") << u"http://example.com/"_qs << false << false;
    QTest::newRow("file: never") << u"file:///etc/passwd"_qs << true << false;
    QTest::newRow("javascript: never") << u"javascript:alert(1)"_qs << true << false;
    QTest::newRow("data: never") << u"data:text/html,<b>x</b>"_qs << true << false;
    QTest::newRow("vbscript: never") << u"vbscript:msgbox"_qs << true << false;
    QTest::newRow("ftp: never") << u"ftp://example.com/f"_qs << true << false;
    QTest::newRow("relative: never") << u"outro.html"_qs << true << false;
    QTest::newRow("http without a host: never") << u"http:outro.html"_qs << true << false;
    QTest::newRow("bookmark: never") << u"#capitulo"_qs << true << false;
}

void TestRichEdit::linkShowsItsAddressAndOpensOnCtrlClick()
{
    QFETCH(QString, address);
    QFETCH(bool, control);
    QFETCH(bool, opens);
    QTextCursor cursor(editor->document());
    QVERIFY(pelmora::rtf::insert("{\\rtf1\\fs48 ver {\\field{\\*\\fldinst HYPERLINK \"" + address.toUtf8()
                                     + "\"}{\\fldrslt aqui}} fim}",
                                 cursor));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QTextCursor link(editor->document());
    link.setPosition(4);
    QCOMPARE(link.charFormat().anchorHref(), QString()); // a cursor reports the character before it
    link.setPosition(6);
    QCOMPARE(link.charFormat().anchorHref(), address);
    const QPoint point = editor->cursorRect(link).center();

    QHelpEvent help(QEvent::ToolTip, point, editor->viewport()->mapToGlobal(point));
    QApplication::sendEvent(editor->viewport(), &help);
    QCOMPARE(QToolTip::text(), address);
    QToolTip::hideText();

    OpenedUrls opened;
    const QString textBefore = editor->toPlainText();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, control ? Qt::ControlModifier : Qt::NoModifier, point);
    QCOMPARE(opened.urls.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(opened.urls.first(), QUrl(address));
    QCOMPARE(editor->toPlainText(), textBefore);
}

void TestRichEdit::noteMarkShowsTheNoteAsItsToolTip()
{
    QTextCursor cursor(editor->document());
    QVERIFY(pelmora::rtf::insert("{\\rtf1\\fs96 a\\chftn{\\footnote\\pard See {\\i page} 2.}}", cursor));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QTextCursor mark(editor->document());
    mark.setPosition(1);
    const QRect before = editor->cursorRect(mark);
    mark.setPosition(2);
    const QPoint point((before.left() + editor->cursorRect(mark).left()) / 2, before.center().y());
    QHelpEvent help(QEvent::ToolTip, point, editor->viewport()->mapToGlobal(point));
    QApplication::sendEvent(editor->viewport(), &help);
    QCOMPARE(QToolTip::text(), QStringLiteral("See page 2."));
}

// The editor shows a JPEG as our decoder reads it; writing still gives the
// file's own bytes as \\jpegblip.
void TestRichEdit::pastedJpegShowsOurDecodingAndSavesItsBytes()
{
    const QByteArray jpegHex =
        "ffd8ffe000104a46494600010100000100010000ffdb0043000201010101010201010102020202020403020202020504040304060506"
        "060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affc0000b080010001001011100ffc40015000101"
        "0000000000000000000000000000090affc40014100100000000000000000000000000000000ffda0008010100003f009ff3f800cfe3ffd9";
    QGuiApplication::clipboard()->setMimeData(
        mimeWith(QStringLiteral("text/rtf"), "{\\rtf1 a{\\pict\\jpegblip\\picwgoal480\\pichgoal480 " + jpegHex + "}}"));
    editor->PasteFromClipboard();
    QCOMPARE(editor->toPlainText(), u"a\uFFFC"_qs);

    QTextCursor cursor(editor->document());
    cursor.setPosition(2);
    const QTextImageFormat format = cursor.charFormat().toImageFormat();
    const QVariant shown = editor->document()->resource(QTextDocument::ImageResource, QUrl(format.name()));
    QCOMPARE(shown.typeId(), int(QMetaType::QImage));
    QCOMPARE(shown.value<QImage>().size(), QSize(16, 16));
    const QByteArray written = pelmora::rtf::toRtf(*editor->document());
    QVERIFY(written.contains("\\jpegblip"));
    QVERIFY(QByteArray(written).replace("\r\n", "").contains(jpegHex));
    QVERIFY(pelmora::documentDump(*editor->document()).contains("{\"image\":{\"width\":32,\"height\":32,\"format\":\"jpeg\"}}"));
}

void TestRichEdit::loadThenSaveRoundTrip()
{
    QTemporaryDir dir;
    const QString source = writeFile(dir, QStringLiteral("carta.rtf"),
                                     "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                                     "\\pard\\qc\\f0\\fs28 {\\b Ol\\'e1} mundo\\par\\pard segunda}");
    QVERIFY(!source.isEmpty());
    editor->setPlainText(QStringLiteral("old text"));

    editor->Lines().LoadFromFile(source);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Olá mundo\nsegunda"));
    QVERIFY(!editor->document()->isUndoRedoEnabled());
    QCOMPARE(editor->Paragraph().alignment(), Alignment::Center);
    select(*editor, 0, 3);
    QCOMPARE(editor->SelAttributes().Style(), FontStyles(FontStyle::Bold));
    QCOMPARE(editor->SelAttributes().Name(), QStringLiteral("Arial"));
    QCOMPARE(editor->SelAttributes().Size(), 14);

    // Saved as RTF whatever the name says.
    const QString saved = dir.filePath(QStringLiteral("notas.txt"));
    editor->Lines().SaveToFile(saved);
    QVERIFY(readFile(saved).startsWith("{\\rtf"));

    RichEdit reloaded;
    reloaded.Lines().LoadFromFile(saved);
    QCOMPARE(reloaded.toPlainText(), editor->toPlainText());
    QCOMPARE(reloaded.Paragraph().alignment(), Alignment::Center);
    select(reloaded, 0, 3);
    QCOMPARE(reloaded.SelAttributes().toFont(), editor->SelAttributes().toFont());
    select(reloaded, 4, 9);
    QCOMPARE(reloaded.SelAttributes().Style(), FontStyles());
}

// Return pressed in an empty paragraph opens a paragraph every time, also
// where the paragraph has a format of its own (every paragraph read from a
// file has), and text typed after it continues in the format before it.
void TestRichEdit::keysTypedAtTheEndOfAnOpenedFileAreSaved_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QString>("family");
    QTest::newRow("opened file: in the text's font") << true << false << QStringLiteral("Arial");
    QTest::newRow("new document: in the editor's font") << false << false << RichEdit::designedFont().family();
    QTest::newRow("new document, centred: stays centred") << false << true << RichEdit::designedFont().family();
}

void TestRichEdit::keysTypedAtTheEndOfAnOpenedFileAreSaved()
{
    QFETCH(bool, opened);
    QFETCH(bool, centred);
    QFETCH(QString, family);
    QTemporaryDir dir;
    if (opened)
        editor->Lines().LoadFromFile(QStringLiteral(PELMORA_TEST_DATA "/returns_typed_after_last_paragraph.rtf"));
    else
        QTest::keyClicks(editor.get(), QStringLiteral("abcdefgh"));
    if (centred)
        editor->Paragraph().setAlignment(Alignment::Center);
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(editor.get(), Qt::Key_Return);
    QTest::keyClicks(editor.get(), QStringLiteral("x"));
    const QString saved = dir.filePath(QStringLiteral("saved.rtf"));
    editor->Lines().SaveToFile(saved);

    RichEdit reloaded;
    reloaded.Lines().LoadFromFile(saved);
    QCOMPARE(reloaded.toPlainText(), QStringLiteral("abcdefgh\n\n\nx"));
    reloaded.moveCursor(QTextCursor::End);
    QCOMPARE(reloaded.Paragraph().alignment(), centred ? Alignment::Center : Alignment::Left);
    const QTextBlock last = reloaded.document()->lastBlock();
    QCOMPARE(familyOf(formatAt(*reloaded.document(), last.position())), family);
}

void TestRichEdit::loadPlainTextDropsByteOrderMark()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("lista.txt"), "\xEF\xBB\xBFum\ndois\xC3\xA7");
    const QString other = writeFile(dir, QStringLiteral("outra.txt"), "antes");
    editor->Lines().LoadFromFile(other);
    editor->Lines().LoadFromFile(path); // replaces a document loaded before
    QCOMPARE(editor->toPlainText(), QStringLiteral("um\ndoisç"));
    // Typed text still comes in the editor's own font.
    editor->moveCursor(QTextCursor::End);
    QCOMPARE(editor->SelAttributes().Name(), QStringLiteral("Tahoma"));
    QCOMPARE(editor->SelAttributes().Size(), 8);
}

void TestRichEdit::failedLoadKeepsText()
{
    QTemporaryDir dir;
    editor->Lines().LoadFromFile(writeFile(dir, QStringLiteral("keep.txt"), "keep me"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             editor->Lines().LoadFromFile(dir.filePath(QStringLiteral("missing.rtf"))));
    QCOMPARE(editor->toPlainText(), QStringLiteral("keep me"));
}

QTEST_MAIN(TestRichEdit)
// A file dropped from a file manager is opened as Open does; text and a
// link to elsewhere are inserted where they are dropped.
void TestRichEdit::dropOpensFilesInsertsText_data()
{
    QTest::addColumn<QString>("drop"); // "file", "missing file", "text" or "web link"
    QTest::addColumn<QString>("text"); // the editor's text afterwards
    QTest::addColumn<bool>("errorBox");
    QTest::newRow("a file is opened") << "file" << "do arquivo" << false;
    QTest::newRow("a missing file shows the error box") << "missing file" << "antes" << true;
    QTest::newRow("text is inserted") << "text" << "inserido antes" << false;
    QTest::newRow("a web link is inserted as text") << "web link" << "https://example.org/antes" << false;
}

void TestRichEdit::dropOpensFilesInsertsText()
{
    QFETCH(QString, drop);
    QFETCH(QString, text);
    QFETCH(bool, errorBox);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("carta.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{\\rtf1 do arquivo\\par}") > 0);
    file.close();
    editor->setPlainText(QStringLiteral("antes"));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));

    QMimeData mime;
    if (drop == "file")
        mime.setUrls({QUrl::fromLocalFile(path)});
    else if (drop == "missing file")
        mime.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("sumiu.rtf")))});
    else if (drop == "text")
        mime.setText(QStringLiteral("inserido "));
    else
        mime.setUrls({QUrl(QStringLiteral("https://example.org/"))});
    // At the very start of the text.
    const QPointF at = editor->cursorRect(QTextCursor(editor->document())).center();
    QWidget *target = editor->viewport();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QVERIFY(move.isAccepted());
    ModalAnswerer answerer([](QWidget *modal) { modal->close(); });
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    QVERIFY(dropped.isAccepted());
    QTRY_COMPARE(editor->toPlainText(), text);
    if (errorBox)
        QTRY_COMPARE(answerer.log.seen, QStringList{QStringLiteral("QMessageBox")});
    QTest::qWait(50);
    QCOMPARE(answerer.log.seen.isEmpty(), !errorBox);
}

#include "tst_richedit.moc"

/*
 * Tests the RTF writer by exact bytes for small documents, by round trips through the reader, and
 * by conversion in LibreOffice where it is installed. Builders fill a document through a cursor;
 * build() and readRtf() give both sides the same default font, so formats left unset resolve
 * alike. describe(), keptEntries(), picturesOf() and bookmarksOf() turn what they are given into
 * plain values to compare, and canonicalKept() takes out differences in table numbering. A round
 * trip reads RTF, writes it, reads it again and compares the two readings; generated and
 * editor-made documents are compared with the built one instead.
 */
#include "rtf/FormatProperties.h"
#include "rtf/KeptTables.h"
#include "rtf/Picture.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include "TestTables.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <array>
#include <functional>

using namespace pelmora;

using Builder = std::function<void(QTextCursor &)>;
// A data column travels through QVariant, so the alias has to be a known metatype before
// addColumn<Builder>() and QFETCH can use it. The macro must stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(Builder)

namespace {

// Sizes are given in points, while the expected RTF counts half points: 10.5 here appears as \fs21
// and 12 as \fs24.
QTextCharFormat charFormat(const QString &face, qreal points, int weight = QFont::Normal)
{
    QTextCharFormat format;
    format.setFontFamilies({face});
    format.setFontPointSize(points);
    format.setFontWeight(weight);
    return format;
}

// Takes its format by value, so the caller's format keeps its own colour and the result can go
// straight into insertText().
QTextCharFormat withColor(QTextCharFormat format, const QColor &color)
{
    format.setForeground(color);
    return format;
}

// `body` without the \par that ends the last paragraph.
QByteArray expectedRtf(const QByteArray &fontTable, const QByteArray &colorTable, const QByteArray &body)
{
    // The line breaks are part of the comparison: the font table, the colour table and the last
    // paragraph are each followed by \r\n, so a change in the writer's layout shows up here.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl" + fontTable + "}\r\n";
    // A document without colours has no colour table at all. When there is one, its empty first
    // entry is the automatic colour, which is why the first listed colour is \cf1 and \cf0 goes
    // back to automatic.
    if (!colorTable.isEmpty())
        rtf += "{\\colortbl ;" + colorTable + "}\r\n";
    return rtf + "\\uc1" + body + "\\par\r\n}\r\n";
}

// The table entry for the default font that build() sets, at number 0. Rows whose text names no
// font of its own expect this as their whole font table.
const QByteArray Tahoma = "{\\f0\\fnil\\fcharset0\\fprq0 Tahoma;}";

// A 2 x 1 pixel PNG file.
const QByteArray TinyPngHex = "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf00"
                              "04ff01070001ffe2239e590000000049454e44ae426082";

void insertPicture(QTextCursor &cursor, const QVariant &picture, qreal width = 0, qreal height = 0)
{
    // The name is the key of the document's resource, so two pictures in one document must not
    // share it. The counter runs on across calls and tests, which keeps the names apart.
    static int count = 0;
    const QString name = QStringLiteral("picture%1").arg(++count);
    cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat format;
    format.setName(name);
    // A width or height of 0 leaves the property unset, so the picture has no shown size of its
    // own. The 2 x 1 PNG then goes out as \picwgoal30\pichgoal15, from its pixels.
    if (width > 0)
        format.setWidth(width);
    if (height > 0)
        format.setHeight(height);
    cursor.insertImage(format);
}

// Kept RTF with each font and colour numbered by its place among the
// names its tables give (from 1000): the same whatever our tables' order.
QByteArray canonicalKept(const QByteArray &rtf, const rtf::KeptTables &tables)
{
    // An entry is known by its contents and not by its number: charset, pitch and name for a font,
    // the rgb value in hex for a colour. Two numbers with equal contents therefore end up with the
    // same canonical number.
    QHash<int, QString> fonts, colors;
    for (const rtf::KeptFont &font : tables.fonts)
        fonts.insert(font.number, QStringLiteral("%1 %2 %3").arg(font.charset).arg(font.pitch).arg(font.name));
    for (const rtf::KeptColor &color : tables.colors)
        colors.insert(color.number, QString::number(color.rgb, 16));
    // Sorting the contents makes a place in the list independent of the table's order and of the
    // order in which the hash gives its values.
    QStringList fontNames = fonts.values(), colorNames = colors.values();
    fontNames.sort();
    colorNames.sort();
    // With fonts 7 (204 1 Courier New) and 9 (0 0 Tahoma), the sorted list is "0 0 Tahoma", "204 1
    // Courier New", so 7 becomes 1001 and 9 becomes 1000. A number the tables do not define is
    // returned as it is, and the offset of 1000 keeps it from being mistaken for a small place in
    // the list.
    return rtf::renumberTables(rtf, [&](rtf::TableKind kind, int number) {
        const auto &names = kind == rtf::TableKind::Font ? fonts : colors;
        const QStringList &sorted = kind == rtf::TableKind::Font ? fontNames : colorNames;
        return names.contains(number) ? 1000 + int(sorted.indexOf(names.value(number))) : number;
    });
}

// The fonts and colours kept RTF names, whatever their numbers and order.
QStringList keptEntries(const rtf::KeptTables &tables)
{
    // Unlike canonicalKept(), this looks at the tables alone, so an entry that was lost or added
    // is found even if no kept text refers to it. Duplicates stay in the list and count.
    QStringList entries;
    for (const rtf::KeptFont &font : tables.fonts)
        entries << QStringLiteral("font %1 %2 [%3]").arg(font.charset).arg(font.pitch).arg(font.name);
    for (const rtf::KeptColor &color : tables.colors)
        entries << QStringLiteral("colour %1").arg(color.rgb, 8, 16);
    entries.sort();
    return entries;
}

// The cursor starts in the one empty paragraph that a new QTextDocument has. Its default font,
// Tahoma at 8 points, is what rows without a font expect as \f0\fs16.
std::unique_ptr<QTextDocument> build(const Builder &builder)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(QFont(QStringLiteral("Tahoma"), 8));
    QTextCursor cursor(document.get());
    builder(cursor);
    return document;
}

// The fields a run is the result of, outermost first: each one's words,
// instruction (fonts and colours as canonicalKept() gives them) and serial
// among the fields of its document, so two fields side by side stay two.
QString fieldsOf(const QTextCharFormat &format)
{
    QString out;
    // The chain is walked from the innermost field outwards, and prepending turns it round. For a
    // HYPERLINK inside a TOC, the TOC field comes first in the result.
    for (const rtf::FieldNode *field = rtf::fieldChain(format).innermost.get(); field; field = field->outer.get())
        out.prepend(QStringLiteral(" field %1 %2 #%3")
                        .arg(field->words)
                        .arg(QString::fromLatin1(canonicalKept(field->instruction, field->tables)))
                        .arg(field->serial));
    return out;
}

// Everything the two sides carry, one line per paragraph and one entry per
// run (adjacent runs that look the same merged), with unset values resolved
// as the writer resolves them.
QString describe(const QTextDocument &document)
{
    // Runs that set no font are compared by the font they are shown in, so a size of 8 set
    // outright equals an unset size under the 8 point default.
    const QFont defaultFont = document.defaultFont();
    QString out;
    QList<const QTextList *> lists; // in the order they first appear
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Lists are numbered by where they first appear, from 1, since the list objects of two
        // documents cannot be compared directly. An item that moved to another list changes its
        // number here even if its format stayed the same.
        if (const QTextList *list = block.textList()) {
            if (!lists.contains(list))
                lists.append(list);
            const QTextListFormat format = list->format();
            // For a bullet the style already says what is shown, so its item text is left out.
            // Numbered items include theirs, which makes a count that wrongly restarts or runs on
            // visible, as (b) is in [list 2 style -5 indent 2 (b)].
            const bool bullet = format.style() == QTextListFormat::ListDisc || format.style() == QTextListFormat::ListCircle
                || format.style() == QTextListFormat::ListSquare;
            out += QStringLiteral("[list %1 style %2 indent %3 %4]")
                       .arg(lists.indexOf(list) + 1)
                       .arg(int(format.style()))
                       .arg(format.indent())
                       .arg(bullet ? QString() : list->itemText(block));
        }
        // The alignment is cut down to its horizontal part, as the vertical flags are of no
        // interest here. A paragraph without a line height gets -1, because 0 is itself a valid
        // type (single height) and the two must stay apart.
        const QTextBlockFormat b = block.blockFormat();
        out += QStringLiteral("[align %1 margins %2 %3 %4 %5 %6 page %7 line %8 %9 dir %10]")
                   .arg(int(b.alignment() & Qt::AlignHorizontal_Mask))
                   .arg(b.leftMargin())
                   .arg(b.rightMargin())
                   .arg(b.textIndent())
                   .arg(b.topMargin())
                   .arg(b.bottomMargin())
                   .arg(int(b.pageBreakPolicy()))
                   .arg(b.hasProperty(QTextFormat::LineHeight) ? b.lineHeightType() : -1)
                   .arg(b.lineHeight())
                   .arg(int(block.textDirection()));
        QString text, look;
        // Captures text and look by reference, so it has to run before either is changed for the
        // next run. With no text gathered it adds nothing, which covers the first fragment and
        // empty paragraphs.
        const auto flush = [&] {
            if (!text.isEmpty())
                out += " {" + text + "|" + look + "}";
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // The document may split equally formatted text into several fragments, so the look is
            // built as a string and fragments are joined while it stays the same. Any weight above
            // normal counts as bold. Unset colours are shown as "-" so that they differ from a
            // black or white that was set.
            const QTextCharFormat f = it.fragment().charFormat();
            const QStringList families = f.fontFamilies().toStringList();
            const QString thisLook = QStringLiteral("%1 %2 b%3 i%4 u%5 s%6 v%7 fg%8 bg%9 cs%10 p%11")
                       .arg(families.value(0, defaultFont.family()))
                       .arg(f.fontPointSize() > 0 ? f.fontPointSize() : defaultFont.pointSizeF())
                       .arg(f.fontWeight() > QFont::Normal)
                       .arg(f.fontItalic())
                       .arg(f.fontUnderline())
                       .arg(f.fontStrikeOut())
                       .arg(int(f.verticalAlignment()))
                       .arg(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : "-",
                            f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name() : "-")
                       .arg(f.intProperty(rtf::CharsetProperty))
                       .arg(f.intProperty(rtf::PitchProperty))
                + (f.isAnchor() ? " href " + f.anchorHref() : QString())
                + (f.hasProperty(rtf::NoteProperty)
                       ? QStringLiteral(" note %1 %2 %3 %4")
                             .arg(f.intProperty(rtf::NoteKindProperty))
                             .arg(f.boolProperty(rtf::NoteAutomaticProperty))
                             .arg(QString::fromLatin1(canonicalKept(f.property(rtf::NoteProperty).toByteArray(),
                                                                    f.property(rtf::NoteTablesProperty).value<rtf::KeptTables>())),
                                  f.toolTip())
                       : QString())
                + fieldsOf(f);
            // The finished run is written with its old look first; only then do text and look
            // start again with the new one.
            if (thisLook != look) {
                flush();
                text.clear();
                look = thisLook;
            }
            text += it.fragment().text();
        }
        // The last run has no later change of look to push it out, so it is written after the
        // loop.
        flush();
        out += u'\n';
    }
    // The loop above goes through the paragraphs one after another, those in table cells too,
    // without saying which cell holds them. shapeOf() adds the structure of the tables.
    return out + shapeOf(document);
}

// The default font must be the one build() sets, or each run without a size or face would seem to
// have changed. On failure the result is null, so callers check it with QVERIFY before they use
// it.
std::unique_ptr<QTextDocument> readRtf(const QByteArray &rtf)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(QFont(QStringLiteral("Tahoma"), 8));
    const rtf::ReadResult result = rtf::read(rtf, *document);
    // Logs the offset and the reason, since the caller sees no more than a null document.
    if (!result)
        qWarning("read failed at %lld: %s", qlonglong(result.offset), qPrintable(result.description));
    return result ? std::move(document) : nullptr;
}

// Each bookmark's start and end, in order: its name and where it is in the
// text without the marks, paragraph ends counted.
QStringList bookmarksOf(const QTextDocument &document)
{
    QStringList marks;
    // Counts a paragraph end as one position, added in the loop's step. In "link bold" the first
    // paragraph has 9 characters, so a mark at the very start of the next one is at 10.
    int offset = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++offset) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            for (const QChar c : it.fragment().text()) {
                // The mark's character counts as text unless it carries the bookmark property.
                // Real marks do not move the offset, so two marks side by side report the same
                // place.
                if (c != rtf::InvisibleMark || !format.hasProperty(rtf::BookmarkProperty)) {
                    ++offset;
                    continue;
                }
                marks << QStringLiteral("%1 %2 at %3")
                             .arg(format.boolProperty(rtf::BookmarkEndProperty) ? "end" : "start",
                                  format.stringProperty(rtf::BookmarkProperty))
                             .arg(offset);
            }
        }
    }
    return marks;
}

// PELMORA_TEST_DATA has to be a string literal, because it is joined to "/" by the preprocessor's
// literal concatenation. A file that cannot be opened gives an empty array, and the tests that use
// fixtures check for that first, so a missing file does not pass as an empty document.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(PELMORA_TEST_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot with a partner named with
// _data is run once for each row that partner adds, and its QFETCH names and types must match the
// columns; the _data slots are not run as tests themselves.
class TestRtfWriter : public QObject {
    Q_OBJECT

private slots:
    void output_data();
    void output();
    void roundTrip_data();
    void roundTrip();
    void picturesRoundTrip_data();
    void picturesRoundTrip();
    void roundTripGeneratedDocuments();
    void tablesMadeInTheEditor();
    void roundTripEditorLists();
    void writesKeptRtf();
    void reportsDeviceWriteError();
    void writesFragment_data();
    void writesFragment();
    void libreOfficeReadsOutput();
    void libreOfficeNumbersLists();
    void everyBmpCharacterRoundTrips();
    void keepsBookmarks_data();
    void keepsBookmarks();
    void writesSymbolFontTextAsItsBytes_data();
    void writesSymbolFontTextAsItsBytes();
};

// Each row holds a builder and the three parts that expectedRtf() puts together, with the body
// given without its closing \par. The builders run later, in output(), and not while the rows are
// being made.
void TestRtfWriter::output_data()
{
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<QByteArray>("fontTable");
    QTest::addColumn<QByteArray>("colorTable");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("header: empty document names the default font")
        << Builder([](QTextCursor &) {}) << Tahoma << QByteArray() << QByteArray("\\pard\\f0\\fs16");

    // Leaving bold and italic needs \b0\i0, since only changes are written. The two spaces before
    // "end" differ in role: the first ends the control word and is swallowed by a reader, the
    // second is text.
    QTest::newRow("runs: only the changes from the previous run")
        << Builder([](QTextCursor &c) {
               c.insertText("plain ");
               QTextCharFormat bold;
               bold.setFontWeight(QFont::Bold);
               c.insertText("bold", bold);
               bold.setFontItalic(true);
               c.insertText("both", bold);
               c.insertText(" end", QTextCharFormat());
           })
        << Tahoma << QByteArray() << QByteArray("\\pard\\f0\\fs16 plain \\b bold\\i both\\b0\\i0  end");

    // \pard resets paragraph formats but not character formats, so "b" in the second paragraph
    // needs no words of its own to stay underlined and struck out.
    QTest::newRow("runs: formats carry over paragraphs unchanged")
        << Builder([](QTextCursor &c) {
               QTextCharFormat underline;
               underline.setFontUnderline(true);
               underline.setFontStrikeOut(true);
               c.insertText("a", underline);
               c.insertBlock();
               c.insertText("b", underline);
               c.insertText("c", QTextCharFormat());
           })
        << Tahoma << QByteArray()
        << QByteArray("\\pard\\f0\\fs16\\ul\\strike a\\par\r\n\\pard b\\ulnone\\strike0 c");

    // Arial is used twice, the second time in bold, and keeps one table entry: weight is a matter
    // of \b and not of the font. Going back to it takes \f0\fs20 again.
    QTest::newRow("fonts: faces used, with charset and pitch, in order of use")
        << Builder([](QTextCursor &c) {
               c.insertText("a", charFormat("Arial", 10));
               QTextCharFormat cyrillic = charFormat("Courier New", 10.5);
               cyrillic.setProperty(rtf::CharsetProperty, 204);
               cyrillic.setProperty(rtf::PitchProperty, 1);
               c.insertText("b", cyrillic);
               c.insertText("c", charFormat("Arial", 10, QFont::Bold));
           })
        << QByteArray("{\\f0\\fnil\\fcharset0\\fprq0 Arial;}{\\f1\\fnil\\fcharset204\\fprq1 Courier New;}") << QByteArray()
        << QByteArray("\\pard\\f0\\fs20 a\\f1\\fs21 b\\f0\\fs20\\b c");

    // Foreground and highlight share one table. Blue was entered for the text "b" as number 2, so
    // the highlight of "h" finds it there and becomes \highlight2 without a third entry.
    QTest::newRow("colours: table of the colours used, automatic first")
        << Builder([](QTextCursor &c) {
               c.insertText("r", withColor(QTextCharFormat(), Qt::red));
               c.insertText("auto", QTextCharFormat());
               c.insertText("b", withColor(QTextCharFormat(), Qt::blue));
               QTextCharFormat highlighted = withColor(QTextCharFormat(), Qt::red);
               highlighted.setBackground(QColor(0, 0, 255));
               c.insertText("h", highlighted);
           })
        << Tahoma << QByteArray("\\red255\\green0\\blue0;\\red0\\green0\\blue255;")
        << QByteArray("\\pard\\f0\\fs16\\cf1 r\\cf0 auto\\cf2 b\\cf1\\highlight2 h");

    // The paragraph mark has no vertical alignment, so \nosupersub comes before \par even though
    // "z" in the next paragraph is raised again. Going from raised to lowered needs no \nosupersub
    // between, as \sub replaces \super.
    QTest::newRow("runs: superscript and subscript, never on a paragraph mark")
        << Builder([](QTextCursor &c) {
               QTextCharFormat raised;
               raised.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
               c.insertText("x", raised);
               QTextCharFormat lowered;
               lowered.setVerticalAlignment(QTextCharFormat::AlignSubScript);
               c.insertText("2", lowered);
               c.insertText("n", QTextCharFormat());
               c.insertText("y", raised);
               c.insertBlock();
               c.insertText("z", raised);
           })
        << Tahoma << QByteArray()
        << QByteArray("\\pard\\f0\\fs16\\super x\\sub 2\\nosupersub n\\super y\\nosupersub\\par\r\n\\pard\\super z\\nosupersub");

    QTest::newRow("escapes: braces and backslash")
        << Builder([](QTextCursor &c) { c.insertText("a{b}c\\d"); }) << Tahoma << QByteArray()
        << QByteArray("\\pard\\f0\\fs16 a\\{b\\}c\\\\d");
    // Plain text is copied several units at a time: what needs escaping
    // must be found at any distance from the start of the text.
    const std::pair<QString, QByteArray> escapes[] = {
        {"{", "\\{"}, {"}", "\\}"}, {"\\", "\\\\"}, {"\t", "\\tab "}, {u"\u00E9"_qs, "\\u233\\'e9"},
        {u"\u0001"_qs, "\\u1?"}, {u"\uA500"_qs, "\\u-23296?"},
    };
    for (const auto &[character, escaped] : escapes) {
        for (int length = 0; length <= 18; ++length) {
            // The builder takes its own copy of this string, because it is called after the loop
            // has moved on. With length 0 the escape follows \fs16 directly and needs no space;
            // plain text would need one to end the control word.
            const QString text = QString(length, u'a') + character + QString(17, u'b');
            QTest::newRow(qPrintable(u"escapes: U+%1 after %2 plain characters"_qs
                                         .arg(int(character.at(0).unicode()), 4, 16, QChar(u'0'))
                                         .arg(length)))
                << Builder([text](QTextCursor &c) { c.insertText(text); }) << Tahoma << QByteArray()
                << "\\pard\\f0\\fs16" + (length ? " " + QByteArray(length, 'a') : QByteArray()) + escaped
                       + QByteArray(17, 'b');
        }
    }

    QTest::newRow("unicode: Windows-1252 byte as the fallback")
        << Builder([](QTextCursor &c) { c.insertText(QString::fromUtf8("ação €“”")); }) << Tahoma << QByteArray()
        << QByteArray("\\pard\\f0\\fs16 a\\u231\\'e7\\u227\\'e3o \\u8364\\'80\\u8220\\'93\\u8221\\'94");

    QTest::newRow("unicode: no Windows-1252 byte falls back to ?, negative from 0x8000")
        << Builder([](QTextCursor &c) { c.insertText(QString::fromUtf8("Ω日！\u0080")); }) << Tahoma << QByteArray()
        << QByteArray("\\pard\\dbch\\af0\\loch\\f0\\fs16\\u937?\\u26085?\\u-255?\\u128?");

    // The second East Asian run has no \dbch\af1, because the "b" between them changed only \f and
    // \fs and left the East Asian font as it was. The character there is U+8A9E, 35486, hence
    // -30050.
    QTest::newRow("fonts: East Asian text also names its font with \\dbch\\af, once while it holds")
        << Builder([](QTextCursor &c) {
               c.insertText("a", charFormat("Arial", 10));
               c.insertText(QString::fromUtf8("日本"), charFormat("MS Gothic", 8));
               c.insertText(QString::fromUtf8("b"), charFormat("Arial", 10));
               c.insertText(QString::fromUtf8("語"), charFormat("MS Gothic", 8));
           })
        << QByteArray("{\\f0\\fnil\\fcharset0\\fprq0 Arial;}{\\f1\\fnil\\fcharset0\\fprq0 MS Gothic;}") << QByteArray()
        << QByteArray("\\pard\\f0\\fs20 a\\dbch\\af1\\loch\\f1\\fs16\\u26085?\\u26412?\\f0\\fs20 b\\f1\\fs16\\u-30050?");

    QTest::newRow("unicode: beyond the BMP as two surrogates")
        << Builder([](QTextCursor &c) { c.insertText(QString::fromUtf8("x😀y")); }) << Tahoma << QByteArray()
        << QByteArray("\\pard\\f0\\fs16 x\\u-10179?\\u-8704?y");

    // The digit that starts the last paragraph needs the space after \pard, or it would be read as
    // the word's parameter.
    QTest::newRow("breaks: line, tab and paragraph")
        << Builder([](QTextCursor &c) {
               c.insertText(QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b\tc"));
               c.insertBlock();
               c.insertText("1");
           })
        << Tahoma << QByteArray() << QByteArray("\\pard\\f0\\fs16 a\\line b\\tab c\\par\r\n\\pard 1");

    // At 96 dpi a pixel is 1440 / 96 = 15 twips: the left margin of 48 becomes \li720, the right
    // one of 24 \ri360, the indent of -12 \fi-180, and 8 and 4 become \sb120 and \sa60. Left
    // alignment and zero margins are what \pard sets, so "l" needs nothing more.
    QTest::newRow("paragraphs: alignment and indents from pixels to twips")
        << Builder([](QTextCursor &c) {
               QTextBlockFormat center;
               center.setAlignment(Qt::AlignHCenter);
               c.setBlockFormat(center);
               c.insertText("c");
               QTextBlockFormat indented;
               indented.setAlignment(Qt::AlignRight);
               indented.setLeftMargin(48); // pixels at 96 dpi
               indented.setRightMargin(24);
               indented.setTextIndent(-12);
               indented.setTopMargin(8);
               indented.setBottomMargin(4);
               c.insertBlock(indented);
               c.insertText("r");
               QTextBlockFormat justify;
               justify.setAlignment(Qt::AlignJustify);
               c.insertBlock(justify);
               c.insertText("j");
               c.insertBlock(QTextBlockFormat());
               c.insertText("l");
           })
        << Tahoma << QByteArray()
        << QByteArray("\\pard\\qc\\f0\\fs16 c\\par\r\n"
                      "\\pard\\qr\\li720\\ri360\\fi-180\\sb120\\sa60 r\\par\r\n"
                      "\\pard\\qj j\\par\r\n"
                      "\\pard l");

    // Both policies come out as \page in front of a paragraph's \pard. A break before "b" stands
    // ahead of "b" itself, while a break after "c" moves to the start of the next paragraph, "d".
    QTest::newRow("paragraphs: page breaks before and after")
        << Builder([](QTextCursor &c) {
               c.insertText("a");
               QTextBlockFormat before;
               before.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
               c.insertBlock(before);
               c.insertText("b");
               QTextBlockFormat after;
               after.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
               c.insertBlock(after);
               c.insertText("c");
               c.insertBlock(QTextBlockFormat());
               c.insertText("d");
           })
        << Tahoma << QByteArray()
        << QByteArray("\\pard\\f0\\fs16 a\\par\r\n\\page\\pard b\\par\r\n\\pard c\\par\r\n\\page\\pard d");

    // The 20 point size belongs to the empty paragraph's own character format, as there is no text
    // to hold it. It is written as \fs40 before the \par, and the next paragraph has to return to
    // \fs16.
    QTest::newRow("paragraphs: empty paragraph keeps its format")
        << Builder([](QTextCursor &c) {
               c.insertText("a");
               c.insertBlock(QTextBlockFormat(), charFormat("Tahoma", 20));
               c.insertBlock(QTextBlockFormat(), QTextCharFormat());
               c.insertText("b");
           })
        << Tahoma << QByteArray() << QByteArray("\\pard\\f0\\fs16 a\\par\r\n\\pard\\fs40\\par\r\n\\pard\\fs16 b");

    // 40 x 20 pixels become goals of 600 x 300 twips, at 15 twips a pixel. The hex data is broken
    // after 128 digits, so the picture's 140 digits take two lines.
    QTest::newRow("pictures: the file's own PNG bytes, shown size in twips")
        << Builder([](QTextCursor &c) {
               c.insertText("a");
               insertPicture(c, QByteArray::fromHex(TinyPngHex), 40, 20);
               insertPicture(c, QByteArray::fromHex(TinyPngHex));
               c.insertText("b");
           })
        << Tahoma << QByteArray()
        << "\\pard\\f0\\fs16 a{\\pict\\pngblip\\picw2\\pich1\\picwgoal600\\pichgoal300\r\n" + TinyPngHex.left(128) + "\r\n"
               + TinyPngHex.mid(128) + "}{\\pict\\pngblip\\picw2\\pich1\\picwgoal30\\pichgoal15\r\n" + TinyPngHex.left(128)
               + "\r\n" + TinyPngHex.mid(128) + "}b";

    // The image format names a resource the document does not have. No empty \pict group is left
    // behind, and "a" and "b" join up as one run.
    QTest::newRow("pictures: without a picture behind the name nothing is written")
        << Builder([](QTextCursor &c) {
               c.insertText("a");
               QTextImageFormat missing;
               missing.setName("nowhere");
               c.insertImage(missing);
               c.insertText("b");
           })
        << Tahoma << QByteArray() << QByteArray("\\pard\\f0\\fs16 ab");

    // The target is escaped twice, once for the field instruction and once for RTF. A backslash is
    // doubled by each step and ends up as four; the quote gets a backslash from the first, which
    // the second doubles; braces mean nothing to the field and get the RTF escape alone. The
    // formats set inside the result end with its group, so \f0\fs16 is written again for "z".
    QTest::newRow("links: a field with the target escaped, its formats ending with it")
        << Builder([](QTextCursor &c) {
               QTextCharFormat link;
               link.setAnchor(true);
               link.setAnchorHref(u"a\\b{c}\"d\u00e9"_qs);
               c.insertText("x", link);
               link.setFontWeight(QFont::Bold);
               c.insertText("y", link);
               c.insertText("z", QTextCharFormat());
           })
        << Tahoma << QByteArray()
        << QByteArray("\\pard{\\field{\\*\\fldinst{HYPERLINK \"a\\\\\\\\b\\{c\\}\\\\\"d\\u233?\"}}"
                      "{\\fldrslt{\\f0\\fs16 x\\b y}}}\\f0\\fs16 z");
    // The "#" that Qt puts in front of an anchor is dropped, as the \l switch takes the bare name.
    // The switch's own backslash is doubled as RTF text.
    QTest::newRow("links: an anchor is the \\l switch's")
        << Builder([](QTextCursor &c) {
               QTextCharFormat link;
               link.setAnchor(true);
               link.setAnchorHref("#part2");
               c.insertText("x", link);
           })
        << Tahoma << QByteArray()
        << QByteArray("\\pard{\\field{\\*\\fldinst{HYPERLINK \\\\l \"part2\"}}{\\fldrslt{\\f0\\fs16 x}}}");

    // Builds the format that marks text as a note's reference: raised, with the note's whole RTF
    // group, its kind, and whether its number is automatic. The format comes in by value, so the
    // caller's bold one can be used again for the text after the note.
    const auto note = [](QTextCharFormat format, const QByteArray &group, bool automatic) {
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        format.setProperty(rtf::NoteProperty, group);
        format.setProperty(rtf::NoteKindProperty, int(rtf::NoteKind::Footnote));
        format.setProperty(rtf::NoteAutomaticProperty, automatic);
        return format;
    };
    // The "12" in the document is only what the editor shows, so it is not written: \chftn stands
    // in its place and the reader of the file does the counting. The mark has its own group, so
    // \super ends there and "b" is still bold without a further word.
    QTest::newRow("notes: a number is \\chftn, the group follows, the formats around go on")
        << Builder([&](QTextCursor &c) {
               QTextCharFormat bold;
               bold.setFontWeight(QFont::Bold);
               c.insertText("a", bold);
               c.insertText("12", note(bold, "{\\footnote\\pard{\\super\\chftn} n}", true));
               c.insertText("b", bold);
           })
        << Tahoma << QByteArray()
        << QByteArray("\\pard\\f0\\fs16\\b a{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} n}b");
    // With the automatic flag off, the text of the mark is the file's own content and has to be
    // written, here as the "*" in the raised group.
    QTest::newRow("notes: the file's own mark is written as it is")
        << Builder([&](QTextCursor &c) {
               c.insertText("a");
               c.insertText("*", note(QTextCharFormat(), "{\\footnote x}", false));
           })
        << Tahoma << QByteArray() << QByteArray("\\pard\\f0\\fs16 a{\\super *}{\\footnote x}");

    // The text starts with a space, so two are written: one to end \b and one as text. With a
    // single space a reader would swallow it, and with none \b would take 12 as its parameter.
    QTest::newRow("delimiter: digits and spaces after a control word")
        << Builder([](QTextCursor &c) {
               QTextCharFormat bold;
               bold.setFontWeight(QFont::Bold);
               c.insertText(" 12-", bold);
           })
        << Tahoma << QByteArray() << QByteArray("\\pard\\f0\\fs16\\b  12-");
}

// Both ways out are checked against the same bytes, toRtf() in memory and write() to a device, so
// the two cannot drift apart.
void TestRtfWriter::output()
{
    QFETCH(Builder, builder);
    QFETCH(QByteArray, fontTable);
    QFETCH(QByteArray, colorTable);
    QFETCH(QByteArray, body);

    const auto document = build(builder);
    const QByteArray expected = expectedRtf(fontTable, colorTable, body);
    QCOMPARE(rtf::toRtf(*document), expected);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(rtf::write(*document, buffer));
    QCOMPARE(buffer.data(), expected);
}

void TestRtfWriter::roundTrip_data()
{
    QTest::addColumn<QByteArray>("rtf");
    // A common header for the rows below, left open: each row adds its text and the closing brace.
    // The Japanese font name is in raw bytes, to be read by its charset of 128, so it must not go
    // through Windows-1252.
    const QByteArray fonts = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                             "{\\f1\\fmodern\\fcharset204\\fprq1 Courier New;}"
                             "{\\f2\\fnil\\fcharset128\\fprq2 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}"
                             "{\\f3\\froman\\fcharset2 Symbol;}}"
                             "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red255\\green255\\blue0;}";
    QTest::newRow("formats: styles, sizes and half sizes")
        << fonts + "\\f0\\fs20 plain {\\b bold {\\i both}} {\\ul under}{\\strike out} {\\fs21 half}{\\fs72 big}\\par}";
    QTest::newRow("fonts: charsets, pitches, a Japanese name")
        << fonts + "\\f1\\fs20 \\'cf\\'e8\\'f0 {\\f2 \\u26085?\\u26412?}{\\f3 abc}\\par}";
    QTest::newRow("fonts: East Asian text in its own font and size, as LibreOffice writes it")
        << fonts + "\\fs24{\\rtlch\\af1\\afs28 \\ltrch\\hich\\af0\\loch\\f0\\b latin }"
                   "{\\rtlch\\af1\\afs28 \\ltrch\\hich\\af0\\loch\\f0\\dbch\\afs16\\ab0\\af2\\dbch \\u26085?\\u26412? x}"
                   "{\\loch\\af0\\hich\\af0\\dbch\\f2 \\'93\\'fa}\\par}";
    QTest::newRow("colours: foreground and highlight")
        << fonts + "{\\cf1 red }{\\cf2\\highlight3 green on yellow} {\\cb1 back}\\par}";
    QTest::newRow("unicode: accents, CJK, beyond the BMP, negative \\u")
        << fonts + "\\uc1 a\\'e7\\'e3o \\u8364? \\u-255? \\u-10179?\\u-8704? \\u937?\\par}";
    QTest::newRow("escapes: braces, backslash, tab, line break")
        << fonts + "a\\{b\\}c\\\\d\\tab e\\line f\\par}";
    QTest::newRow("paragraphs: alignments and indents")
        << fonts + "\\pard\\qc c\\par\\pard\\qr\\li720\\ri360\\fi-180\\sb120\\sa60 r\\par\\pard\\qj j\\par\\pard l\\par}";
    QTest::newRow("paragraphs: line spacing of each kind, then single")
        << fonts + "\\pard\\sl276\\slmult1 p\\par\\pard\\sl360\\slmult0 m\\par\\pard\\sl-300\\slmult0 x\\par"
                   "\\pard\\sl240\\slmult1 one\\par\\pard s\\par}";
    QTest::newRow("paragraphs: empty ones, the last one too")
        << fonts + "\\pard a\\par\\par{\\fs40\\par}b\\par\\par}";
    QTest::newRow("paragraphs: page break") << fonts + "a\\par\\page b\\par}";
    // The break comes from \pagebb, a property of the paragraph, which lasts until \pard. The
    // paragraph "c" has no \pard of its own and so takes it over from "b".
    QTest::newRow("paragraphs: page break before, from \\pagebb")
        << fonts + "a\\par\\pagebb b\\par c\\par\\pard d\\par}";
    QTest::newRow("paragraphs: right to left, from \\rtlpar; \\pard and \\ltrpar end it")
        << fonts + "\\rtlpar a\\par b\\par\\pard c\\par\\rtlpar d\\par\\ltrpar e\\par}";
    QTest::newRow("paragraphs: last one without \\par") << fonts + "\\pard\\qc a\\par\\pard b}";
    QTest::newRow("runs: superscript and subscript, never on a paragraph mark") << fonts + "x{\\super 2}H{\\sub 2}O\\par}";
    QTest::newRow("header only: no font or colour table") << QByteArray("{\\rtf1 just text}");
    QTest::newRow("links: formatted runs in the result, text around")
        << fonts + "a {\\field{\\*\\fldinst HYPERLINK \"http://example.org/?q=1\"}{\\fldrslt{\\b\\cf1 bold}{\\i\\fs30  big}}} b\\par}";
    // Nothing stands between the two links, so they are told apart by their targets alone, and the
    // writer has to close one field before it opens the next.
    QTest::newRow("links: an anchor, two links side by side")
        << fonts + "{\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt one}}"
                   "{\\field{\\*\\fldinst HYPERLINK \"http://b/\"}{\\fldrslt two}}\\par}";
    QTest::newRow("tables: 2x2 with borders, widths, cell alignments and formats, text after")
        << fonts + "\\trowd\\trgaph108\\clbrdrt\\brdrs\\cellx2000\\cellx5000\\pard\\intbl\\qc{\\b A1}\\cell"
                   "\\pard\\intbl\\qr\\li120 B1\\par{\\cf1 more}\\cell\\row\\trowd\\cellx2000\\cellx5000\\pard\\intbl\\cell"
                   "\\pard\\intbl\\qj {\\f1 B2}\\cell\\row\\pard after\\par}";
    QTest::newRow("tables: nested three deep, a cell starting with a table")
        << fonts + "\\trowd\\cellx5000\\cellx9000\\pard\\intbl\\itap3 deep\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
                   "\\pard\\intbl\\itap2 mid\\nestcell x\\nestcell{\\*\\nesttableprops\\trowd\\cellx2000\\cellx3000\\nestrow}"
                   "\\pard\\intbl top\\cell right\\cell\\row}";
    // Rows with one and three cells in one table: the row lengths differ, which a QTextTable's
    // regular grid has no direct form for. The paragraph "between" keeps the second table from
    // joining the first.
    QTest::newRow("tables: ragged rows, two tables apart")
        << fonts + "\\trowd\\cellx1000\\pard\\intbl a\\cell\\row\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl b\\cell c\\cell d\\cell\\row"
                   "\\pard between\\par\\pard\\intbl e\\cell\\row\\pard\\par}";
    // The first byte of a \leveltext is its length, and a byte below it stands for the number of
    // that level: \'03(\'01) is three characters, an opening bracket, the number of level 1 and a
    // closing bracket. Overrides 1 and 3 both lead to list 1, so that separate lists sharing one
    // definition can be tested.
    const QByteArray lists = "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
                             "{\\listlevel\\levelnfc4{\\leveltext\\'03(\\'01);}}{\\listlevel\\levelnfc23{\\leveltext\\'01o;}}"
                             "{\\listlevel\\levelnfc1{\\leveltext\\'02\\'03.;}}\\listid1}"
                             "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}\\listid2}}"
                             "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}"
                             "{\\listoverride\\listid1\\ls3}}";
    QTest::newRow("lists: levels, numbering across a paragraph, deeper levels anew, margins kept")
        << fonts + lists + "\\pard\\ls1 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1\\ilvl2\\li3000 c\\par"
                           "\\pard\\ls1\\ilvl3 d\\par\\pard plain\\par\\pard\\ls1\\ilvl1 e\\par\\pard\\ls1 f\\par"
                           "\\pard\\ls1\\ilvl1 g\\par\\pard\\qc\\ls1\\ilvl2 h\\par}";
    // The items of three lists alternate, so membership has to come from \ls and not from being
    // neighbours. describe() numbers the lists by first appearance and would show two of them
    // being merged.
    QTest::newRow("lists: side by side, and a second list of the same \\list")
        << fonts + lists + "\\pard\\ls1 a\\par\\pard\\ls2 b\\par\\pard\\ls3 c\\par\\pard\\ls1 d\\par"
                           "\\pard\\ls2 e\\par\\pard\\ls3\\ilvl1 f\\par}";
    QTest::newRow("lists: an empty item, an item with a picture's placeholder")
        << fonts + lists + "\\pard\\ls1\\par\\pard\\ls1{\\pict\\wmetafile8\\picwgoal300\\pichgoal300 0100} x\\par}";
    QTest::newRow("lists: old \\pn numbering")
        << fonts + "{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}a\\par"
                   "\\pard{\\*\\pn\\pnlvlbody\\pnucltr{\\pntxta )}}b\\par\\pard{\\*\\pn\\pnlvlbody\\pnucltr{\\pntxta )}}c\\par}";
    // There is no list table in this input, so \ls4 refers to nothing and the "1." in \listtext is
    // the sole trace of the numbering.
    QTest::newRow("lists: list text without a list stays text")
        << fonts + "{\\listtext 1.\\tab}\\ls4 a\\par}";
    QTest::newRow("notes: footnotes, an endnote, the file's own mark, in a link")
        << fonts + "a{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} One {\\f1\\cf2 \\'e9.}}b\\chftn{\\footnote\\ftnalt\\pard end}"
                   " c{\\super *}{\\footnote{\\super *} own}{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt l\\chftn{\\footnote t}}}\\par}";
    // Equal formats side by side tend to merge into one fragment, so two notes with the same
    // content are the case where one could be lost.
    QTest::newRow("notes: two equal notes side by side stay two")
        << fonts + "a{\\super\\chftn}{\\footnote same}{\\super\\chftn}{\\footnote same} b\\par}";
    QTest::newRow("kept: header, footer, info and settings")
        << fonts + "{\\info{\\title T}{\\creatim\\yr2001}}\\paperw11906\\margl1134\\deftab709\\ftnbj\\sectd\\titlepg"
                   "{\\header\\pard\\qr\\f3\\cf1 H\\par}{\\footerf\\pard{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}\\pard text\\par}";
    // A bare semicolon ends a name in the font table, so one inside a name has to stay escaped as
    // \'3b. The kept header names these fonts, and they must reach our table with their names
    // unchanged.
    QTest::newRow("kept: a header's fonts named with spaces, a semicolon, an accent, nothing")
        << QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204\\fprq1 Semi\\'3bcolon  Two Spaces;}"
                      "{\\f2 ;}{\\f3\\fprq2 Caf\\'e9 Sans;}}\\sectd{\\header\\pard\\f1 a\\f2 b\\f3 c\\plain d\\par}"
                      "\\pard text\\par}");
    // The two PAGE fields have the same instruction and the same result; the serial that
    // fieldsOf() adds is what shows that they are still two. The TOC field spans a paragraph
    // break, so it has to be closed after the \par inside it.
    QTest::newRow("fields: formats inside results, nested, over paragraphs, equal ones side by side")
        << fonts + "a {\\field\\fldlock{\\*\\fldinst {\\f1\\cf2 MERGEFIELD x}}{\\fldrslt{\\b\\cf1 bold}{\\i\\fs30  big}}} b"
                   "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par"
                   "{\\field{\\*\\fldinst TOC}{\\fldrslt {\\field{\\*\\fldinst HYPERLINK \\\\l \"t1\"}{\\fldrslt one\\tab "
                   "{\\field{\\*\\fldinst PAGEREF t1}{\\fldrslt 1}}}}\\par\\pard\\qc two\\par}}\\pard after\\par}";
    // The counterpart, on the reading side, of the escaping row in output_data(): four backslashes
    // in the file stand for one in the target.
    QTest::newRow("links: backslash, braces, quote and accents in the target")
        << fonts + "{\\field{\\*\\fldinst{HYPERLINK \"C:\\\\\\\\x\\{y\\}\\\\\"z\\u233?\"}}{\\fldrslt x}}\\par}";
}

// What the writer writes, the reader reads back to the same document.
void TestRtfWriter::roundTrip()
{
    QFETCH(QByteArray, rtf);
    const auto first = readRtf(rtf);
    QVERIFY(first);
    const QByteArray written = rtf::toRtf(*first);
    const auto second = readRtf(written);
    QVERIFY(second);
    // The strings are compared whole, so a failure shows both documents, one paragraph to a line.
    QCOMPARE(describe(*second), describe(*first));
    // What the editor does not show comes back byte for byte, but for the
    // numbers of fonts and colours in our tables.
    const rtf::KeptRtf kept = rtf::keptRtf(*first), again = rtf::keptRtf(*second);
    QCOMPARE(canonicalKept(again.document, again.tables), canonicalKept(kept.document, kept.tables));
    QCOMPARE(canonicalKept(again.section, again.tables), canonicalKept(kept.section, kept.tables));
    QCOMPARE(keptEntries(again.tables), keptEntries(kept.tables));
    // Two empty strings would also compare equal, so for input with a header this makes sure that
    // there was something to keep.
    if (rtf.contains("\\header"))
        QVERIFY(!kept.section.isEmpty());
}

// A picture as the reader left it: kind, shown size, and the bytes behind
// it (the file's own, or a placeholder's original data).
struct PictureView {
    // The defaulted comparison takes the members as they are, with no tolerance for the sizes, so
    // a shown size has to survive the way to twips and back exactly.
    int kind = 0;
    qreal width = 0;
    qreal height = 0;
    QByteArray data;
    friend bool operator==(const PictureView &, const PictureView &) = default;
};

QList<PictureView> picturesOf(const QTextDocument &document)
{
    QList<PictureView> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            // A placeholder's image name leads to the picture drawn in its place. The file's
            // original data lies under a second name, which pictureSourceName() derives from the
            // first, and it is this data that must not be lost.
            PictureView view{image.intProperty(rtf::PictureKindProperty), image.width(), image.height(), {}};
            const QString name = view.kind == int(rtf::PictureKind::Placeholder) ? rtf::pictureSourceName(image.name())
                                                                                  : image.name();
            view.data = document.resource(QTextDocument::ImageResource, QUrl(name)).toByteArray();
            // Each image is one character in the text, and equal images side by side can share a
            // fragment. The fragment's length is then the number of pictures.
            for (int n = 0; n < it.fragment().length(); ++n)
                pictures.append(view);
        }
    }
    return pictures;
}

void TestRtfWriter::picturesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("count");
    const QByteArray png = QByteArray::fromHex(TinyPngHex);
    QTest::newRow("png: hex, goal size") << "{\\rtf1 a{\\pict\\pngblip\\picwgoal600\\pichgoal300 " + TinyPngHex + "}b}" << 1;
    // After \bin and its count, a single space ends the word and the next png.size() bytes are raw
    // data. They may hold braces or backslashes, so the reader has to go by the count. The same
    // picture follows in hex, unscaled.
    QTest::newRow("png: \\bin, scaled, twice")
        << "{\\rtf1 {\\pict\\pngblip\\picscalex150\\bin" + QByteArray::number(png.size()) + " " + png + "}x{\\pict\\pngblip "
               + TinyPngHex + "}}"
        << 2;
    QTest::newRow("jpeg: its own bytes")
        << QByteArray("{\\rtf1 {\\pict\\jpegblip\\picw16\\pich16 "
           "ffd8ffe000104a46494600010100000100010000ffdb0043000201010101010201010102020202020403020202020504040304060506"
           "060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affc0000b080010001001011100ffc40015000101"
           "0000000000000000000000000000090affc40014100100000000000000000000000000000000ffda0008010100003f009ff3f800cfe3ffd9}}")
        << 1;
    QTest::newRow("placeholder: a metafile keeps its type, size and data")
        << QByteArray("{\\rtf1 a{\\pict\\wmetafile8\\picw3545\\pich1640\\picwgoal2010\\pichgoal930 0100090000}b}") << 1;
    // 60 hex digits are 30 bytes, which ends inside the first chunk: the signature and the header
    // chunk of a PNG take 33. The data cannot be decoded, yet its bytes and goal size have to come
    // back.
    QTest::newRow("placeholder: a broken PNG stays a placeholder of its size")
        << "{\\rtf1 {\\pict\\pngblip\\picwgoal900\\pichgoal450 " + TinyPngHex.left(60) + "}}" << 1;
}

// Read, written and read again, every picture comes back with the same
// kind, shown size and bytes; a PNG shows the same pixels.
void TestRtfWriter::picturesRoundTrip()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, count);
    const auto first = readRtf(rtf);
    QVERIFY(first);
    const QList<PictureView> before = picturesOf(*first);
    // The number is checked against the row first, so that two equally empty lists cannot pass,
    // and first() below has an element to return.
    QCOMPARE(before.size(), count);
    const auto second = readRtf(rtf::toRtf(*first));
    QVERIFY(second);
    QCOMPARE(picturesOf(*second), before);
    QCOMPARE(second->toPlainText(), first->toPlainText());
    // Equal bytes were shown above; this also decodes them and compares with the source picture,
    // so the first reading is tied to the input as well.
    if (before.first().kind == int(rtf::PictureKind::Png))
        QCOMPARE(QImage::fromData(picturesOf(*second).first().data), QImage::fromData(QByteArray::fromHex(TinyPngHex)));
}

// Documents put together at random from the pieces that need care (escapes,
// breaks, characters beyond Windows-1252 and the BMP, every format the
// writer carries) come back from the reader as they were.
void TestRtfWriter::roundTripGeneratedDocuments()
{
    // The digits and the "-" are there because they could be taken for the parameter of a control
    // word in front of them, and the space because it could be swallowed as its end.
    const QString pieces[] = {"abc", " ", "{", "}", "\\", "\t", QString(QChar(QChar::LineSeparator)), "12", "-",
                              QString::fromUtf8("ção"), QString::fromUtf8("€"), QString::fromUtf8("日本"),
                              QString::fromUtf8("😀"), QString::fromUtf8("Ω"), QString::fromUtf8("\u00a0")};
    // The fixed seed gives the same documents on each run, so a round that fails can be repeated.
    // Adding, removing or moving a pick() below changes the documents from there on.
    QRandomGenerator random(20261221);
    // Gives a number from 0 to count - 1. So pick(3) == 0 is true about one time in three, and an
    // index into an array of 4 is pick(4).
    const auto pick = [&random](int count) { return int(random.bounded(count)); };
    for (int round = 0; round < 300; ++round) {
        const auto document = build([&](QTextCursor &c) {
            for (int paragraph = 0, paragraphs = 1 + pick(4); paragraph < paragraphs; ++paragraph) {
                QTextBlockFormat block;
                block.setAlignment(std::array{Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify}[size_t(pick(4))]);
                if (pick(3) == 0) {
                    // Whole pixels are whole numbers of twips, 15 to each, so the margins lose
                    // nothing in rounding and can be compared exactly.
                    block.setLeftMargin(4 * pick(20));
                    block.setTextIndent(-4 * pick(5));
                    block.setBottomMargin(pick(10));
                }
                // A new document already has its first paragraph, so that one is formatted in
                // place. Inserting a block for it would leave an empty paragraph in front.
                if (paragraph == 0)
                    c.setBlockFormat(block);
                else
                    c.insertBlock(block, QTextCharFormat());
                // The number of runs is 0 to 5, so some paragraphs stay empty and test that an
                // empty one is written and read back too.
                for (int run = 0, runs = pick(6); run < runs; ++run) {
                    QTextCharFormat format;
                    // Case 0 sets no face at all and leaves the run to the default font. Charset
                    // and pitch go with the face, as they are part of its entry in the font table.
                    switch (pick(4)) {
                    case 1: format.setFontFamilies({"Arial"}); break;
                    case 2:
                        format.setFontFamilies({"Courier New"});
                        format.setProperty(rtf::CharsetProperty, 204);
                        format.setProperty(rtf::PitchProperty, 1);
                        break;
                    case 3:
                        format.setFontFamilies({QString::fromUtf8("ＭＳ 明朝")});
                        format.setProperty(rtf::CharsetProperty, 128);
                        break;
                    default: break;
                    }
                    // A pick of 0 leaves the size unset; 1 to 3 choose from the array at size - 1.
                    // The 10.5 is there for the half points, \fs21.
                    if (const int size = pick(4))
                        format.setFontPointSize(std::array{8.0, 10.5, 72.0}[size_t(size - 1)]);
                    format.setFontWeight(pick(2) ? QFont::Bold : QFont::Normal);
                    format.setFontItalic(pick(2));
                    format.setFontUnderline(pick(2));
                    format.setFontStrikeOut(pick(4) == 0);
                    if (const int color = pick(3))
                        format.setForeground(color == 1 ? QColor(Qt::red) : QColor(0, 0, 255));
                    if (pick(4) == 0)
                        format.setBackground(QColor(Qt::yellow));
                    if (const int vertical = pick(6); vertical < 2)
                        format.setVerticalAlignment(vertical ? QTextCharFormat::AlignSuperScript
                                                             : QTextCharFormat::AlignSubScript);
                    QString text;
                    for (int n = 0, count = 1 + pick(4); n < count; ++n)
                        text += pieces[pick(int(std::size(pieces)))];
                    c.insertText(text, format);
                }
            }
        });
        const QByteArray written = rtf::toRtf(*document);
        const auto read = readRtf(written);
        QVERIFY2(read, written.constData());
        // The built document is the reference here, not a first reading. The RTF and both
        // descriptions go into the message through one arg() call, so a percent sign in them is
        // not taken for a place to fill in.
        const QString expected = describe(*document), actual = describe(*read);
        QVERIFY2(actual == expected, qPrintable(QStringLiteral("round %1\n%2\nexpected:\n%3\nread back:\n%4")
                                                    .arg(round)
                                                    .arg(QString::fromUtf8(written), expected, actual)));
    }
}

// Tables made in the editor: columns without widths share the page, a
// merged cell is written over the cells it covers, and each reads back as
// a table of the same rows, columns and merges.
void TestRtfWriter::tablesMadeInTheEditor()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("before");
    QTextTable *table = cursor.insertTable(2, 3);
    // The first merge joins two columns of row 0, the second joins both rows of column 2. Text
    // then goes into the top left cell of each merged area, which is the one that remains.
    table->mergeCells(0, 0, 1, 2);
    table->mergeCells(0, 2, 2, 1);
    table->cellAt(0, 0).firstCursorPosition().insertText("wide");
    table->cellAt(0, 2).firstCursorPosition().insertText("tall");
    // The cursor moves on as it inserts, so the nested table lands after the "x" in the same cell,
    // as the expected shape shows.
    QTextCursor inner = table->cellAt(1, 1).firstCursorPosition();
    inner.insertText("x");
    // One column asks for a quarter of the width and the other takes what is left, so both kinds
    // of constraint have to be turned into twips.
    QTextTableFormat percent;
    percent.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 25),
                                       QTextLength(QTextLength::VariableLength, 0)});
    inner.insertTable(1, 2, percent)->cellAt(0, 1).firstCursorPosition().insertText("y");

    const QByteArray rtf = rtf::toRtf(document);
    // Both pairs must be there: \clmgf and \clmrg for cells merged along a row, \clvmgf and
    // \clvmrg for those merged down a column.
    QVERIFY2(rtf.contains("\\clmgf") && rtf.contains("\\clmrg") && rtf.contains("\\clvmgf") && rtf.contains("\\clvmrg"),
             rtf.constData());
    const auto read = readRtf(rtf);
    QVERIFY(read);
    // The three columns without widths are 3000 twips each. The nested ones come to 696 + 2088 =
    // 2784, somewhat less than the cell around them, and 696 is a quarter of that. A "^" stands
    // for a cell that a merged one covers.
    QCOMPARE(shapeOf(*read), QStringLiteral("before/{3000,3000,3000 border:wide|^|tall;|x/{696,2088 border:|y}/|^}/"));
}

namespace {

// Lists as the editor makes them: nested, numbering on across a paragraph
// outside them, side by side.
void buildLists(QTextCursor &c)
{
    c.insertText("intro");
    c.insertBlock();
    // createList() makes the current paragraph the first item, and insertBlock() hands the list on
    // to the paragraph after it. So "two" is an item without being added by name.
    QTextList *numbers = c.createList(QTextListFormat::ListDecimal);
    c.insertText("one");
    c.insertBlock();
    c.insertText("two");
    c.insertBlock();
    QTextListFormat letters;
    letters.setStyle(QTextListFormat::ListLowerAlpha);
    letters.setIndent(2);
    letters.setNumberPrefix("(");
    letters.setNumberSuffix(")");
    c.createList(letters);
    c.insertText("two a");
    c.insertBlock();
    c.insertText("two b");
    c.insertBlock();
    // The new paragraph has come out as an item of the lettered list. Adding it to the first list
    // moves it there, and the count goes on with 3.
    numbers->add(c.block());
    c.insertText("three");
    c.insertBlock();
    // insertBlock() has made this paragraph an item as well, so it must be taken out of the list
    // to become plain text between items 3 and 4.
    c.block().textList()->remove(c.block());
    c.insertText("plain");
    c.insertBlock();
    numbers->add(c.block());
    c.insertText("four");
    c.insertBlock();
    c.createList(QTextListFormat::ListSquare);
    c.insertText("square");
    c.insertBlock();
    // An indent of 3 with no list at 2 just before it: the level has to come from the format and
    // not from how many lists are nested around it.
    QTextListFormat circles;
    circles.setStyle(QTextListFormat::ListCircle);
    circles.setIndent(3);
    c.createList(circles);
    c.insertText("circle");
    // LibreOffice puts the last paragraph of a file at its list's first level.
    c.insertBlock(QTextBlockFormat());
    // The empty block format given to insertBlock() carries no list, so this last paragraph stands
    // outside them.
    c.insertText("end");
}

} // namespace

void TestRtfWriter::roundTripEditorLists()
{
    const auto document = build(buildLists);
    const QString before = describe(*document);
    QVERIFY(before.contains("[list 2 style -5 indent 2 (b)]")); // the lists are there to compare
    const auto reread = readRtf(rtf::toRtf(*document));
    QVERIFY(reread);
    QCOMPARE(describe(*reread), before);
}

// The document's kept settings go after the tables, the section's (headers
// after \sectd) at the start of the text, the fonts and colours they name
// in our tables, the file's default font as ours; a copy of the text
// carries none of it.
void TestRtfWriter::writesKeptRtf()
{
    const auto document = build([](QTextCursor &c) { c.insertText("x"); });
    // Font 7 finds no equal in the text and becomes number 1 of our table, where \deff points as
    // well, since 7 is also given as the default. Font 9 has the contents of the document's own
    // Tahoma and becomes \f0. Colour 3 becomes \cf1, while \cf4 is in no kept table and stays as
    // it is.
    rtf::setKeptRtf(*document, {"{\\info{\\title T}}\\paperw100", "\\sectd{\\header\\f7\\cf3 H{\\f9 \\cf4 I}}",
                                {{{7, 204, 1, "Courier New"}, {9, 0, 0, "Tahoma"}}, {{3, qRgb(255, 0, 0)}}, 7}});
    const QByteArray written = rtf::toRtf(*document);
    QCOMPARE(written, "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl" + Tahoma + "{\\f1\\fnil\\fcharset204\\fprq1 Courier New;}}\r\n"
                      "{\\colortbl ;\\red255\\green0\\blue0;}\r\n{\\info{\\title T}}\\paperw100\r\n"
                      "\\uc1\\sectd{\\header\\f1\\cf1 H{\\f0 \\cf4 I}}\r\n\\pard\\f0\\fs16 x\\par\r\n}\r\n");
    // The selection covers the whole text and is passed on as a fragment. Headers and paper size
    // belong to the document, and a paste must not bring them into another one.
    QTextCursor all(document.get());
    all.select(QTextCursor::Document);
    const QByteArray copy = rtf::toRtf(all.selection());
    QVERIFY2(!copy.contains("header") && !copy.contains("paperw"), copy.constData());
}

void TestRtfWriter::reportsDeviceWriteError()
{
    const auto document = build([](QTextCursor &c) { c.insertText("text"); });
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // The text must match Qt's warning exactly. It is also a check in itself: the test fails if
    // the warning does not come, so write() must really have tried the device.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY(!rtf::write(*document, readOnly));
}

// A selection is written without the \par that would end its last
// paragraph when it ends inside one, so a paste does not split the line it
// lands in; one that takes the paragraph break along ends with it.
void TestRtfWriter::writesFragment_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<int>("paragraphMarks");
    // The positions count from 0: "skip " takes 0 to 4, "kept" 5 to 8 and " skip" 9 to 13; the
    // paragraph break is at 14 and "next" starts at 15. Ending at 14 therefore leaves the break
    // out, ending at 15 takes it in, and 18 stops after "nex".
    QTest::newRow("a word inside a line") << 5 << 9 << QByteArray("\\f0\\fs24\\b kept}\r\n") << 0;
    QTest::newRow("to the end of the line") << 5 << 14 << QByteArray("\\b kept skip}\r\n") << 0;
    QTest::newRow("with the paragraph break") << 5 << 15 << QByteArray("\\b kept skip\\par\r\n}\r\n") << 1;
    QTest::newRow("into the next paragraph") << 5 << 18 << QByteArray(" nex}\r\n") << 1;
}

void TestRtfWriter::writesFragment()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, ending);
    QFETCH(int, paragraphMarks);
    const auto document = build([](QTextCursor &c) {
        c.insertText("skip ");
        QTextCharFormat bold = charFormat("Arial", 12, QFont::Bold);
        c.insertText("kept", bold);
        // Inserted without a format, this takes on the bold Arial of the text before it. That is
        // why the rows expect "kept skip" as one run.
        c.insertText(" skip");
        c.insertBlock();
        c.insertText("next");
    });
    QTextCursor selection(document.get());
    selection.setPosition(from);
    selection.setPosition(to, QTextCursor::KeepAnchor);
    const QByteArray rtf = rtf::toRtf(selection.selection());
    QVERIFY2(rtf.endsWith(ending), rtf.constData());
    // The \r\n is part of the pattern so that \pard, which starts with the same letters, is not
    // counted.
    QCOMPARE(int(rtf.count("\\par\r\n")), paragraphMarks);
    QVERIFY(!rtf.startsWith("skip"));
}

// A peer's reading of our output: the same text and the formatting we wrote.
// Needs LibreOffice (tools/test installs it).
void TestRtfWriter::libreOfficeReadsOutput()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");

    const QString text = QString::fromUtf8("ação € “aspas” Ω 日本 😀 {chaves} \\barra");
    const auto document = build([&](QTextCursor &c) {
        c.insertText("plain ");
        QTextCharFormat bold = charFormat("Arial", 14, QFont::Bold);
        bold.setForeground(QColor(255, 0, 0));
        c.insertText("bold", bold);
        QTextCharFormat raised;
        raised.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        c.insertText("2", raised); // at the paragraph's end
        QTextBlockFormat center;
        center.setAlignment(Qt::AlignHCenter);
        c.insertBlock(center, QTextCharFormat());
        c.insertText(text + QChar(QChar::LineSeparator) + "x\ty");
        QImage picture(16, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        insertPicture(c, picture);
    });

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("out.rtf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(rtf::write(*document, file));
    // Closed before the conversion, so that the bytes are on disk and the file is free when the
    // other process opens it.
    file.close();

    const auto convert = [&](const QString &filter) {
        QProcess process;
        // A profile of its own inside the temporary directory keeps the run apart from the user's
        // settings and from a LibreOffice that is already open, which would otherwise take the
        // request over.
        process.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(), "--headless", "--convert-to",
                                filter, "--outdir", dir.path(), file.fileName()});
        // A start that fails, a run of more than two minutes and an exit code other than 0 all
        // give false.
        return process.waitForFinished(120'000) && process.exitCode() == 0;
    };
    QVERIFY(convert("txt:Text (encoded):UTF8"));
    QFile plain(dir.filePath("out.txt"));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    // Paragraph ends and the line separator both come out as \n in the text file, while the tab
    // stays. The picture leaves no character, and a byte order mark is removed before comparing.
    QCOMPARE(QString::fromUtf8(plain.readAll()).remove(QChar(0xFEFF)), "plain bold2\n" + text + "\nx\ty\n");

    QVERIFY(convert("fodt"));
    QFile odt(dir.filePath("out.fodt"));
    QVERIFY(odt.open(QIODevice::ReadOnly));
    const QByteArray xml = odt.readAll();
    // The plain text says nothing about formats, so these are looked for in the flat XML. The 8pt
    // is the document's default size, which the runs without a size of their own must show.
    for (const char *expected : {"fo:font-weight=\"bold\"", "fo:color=\"#ff0000\"", "style:font-name=\"Arial\"",
                                 "fo:font-size=\"14pt\"", "fo:font-size=\"8pt\"", "fo:text-align=\"center\"",
                                 "<draw:image"})
        QVERIFY2(xml.contains(expected), expected);
}

// LibreOffice numbers our lists from the list table as we do.
void TestRtfWriter::libreOfficeNumbersLists()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    const auto document = build(buildLists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("lists.rtf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(rtf::write(*document, file));
    file.close();
    QProcess process;
    process.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(), "--headless",
                            "--convert-to", "txt:Text (encoded):UTF8", "--outdir", dir.path(), file.fileName()});
    QVERIFY(process.waitForFinished(120'000) && process.exitCode() == 0);
    QFile plain(dir.filePath("lists.txt"));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(plain.readAll()).remove(QChar(0xFEFF));
    // How much space or tabbing stands between a number and its text is LibreOffice's choice, so
    // white space is removed and just labels, text and order are compared.
    text.remove(QRegularExpression("\\s"));
    // The labels follow buildLists(): 1 and 2, then (a) and (b) on the inner level, 3 after it,
    // and 4 after the plain paragraph, which does not restart the count.
    QCOMPARE(text, QString::fromUtf8("intro1.one2.two(a)twoa(b)twob3.threeplain4.four\u2022square\u25aacircleend"));
}

// Every character of the Basic Multilingual Plane a document holds comes
// back from our file as it was, in runs of each font's code page too: the
// paragraph separators as paragraphs, everything else as itself.
void TestRtfWriter::everyBmpCharacterRoundTrips()
{
    QString all;
    // The counter is wider than a UTF-16 unit on purpose: a 16-bit one would wrap from 0xFFFF to 0
    // and the loop would not end.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        // A surrogate on its own is no character. The other three would split the text into
        // paragraphs on insertion, and they get a short text of their own further down.
        if (QChar::isSurrogate(c) || c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            continue;
        all += QChar(char16_t(c));
        if (c % 64 == 63)
            all += QChar::LineSeparator; // lines of a sane length
    }
    for (const int charset : {0, 2, 128, 134, 161, 177, 204, 222}) {
        const auto document = build([&](QTextCursor &c) {
            QTextCharFormat format = charFormat("Arial", 10);
            format.setProperty(rtf::CharsetProperty, charset);
            c.insertText(all, format);
            c.insertBlock();
            // Holds the three characters left out above. Each starts a new paragraph when
            // inserted, so a, b, c and d end up in four.
            c.insertText(QStringLiteral("a\nb\rc") + QChar(QChar::ParagraphSeparator) + QStringLiteral("d"), format);
        });
        const auto back = readRtf(rtf::toRtf(*document));
        QVERIFY(back);
        // Taken from the built document and not from the string, because insertText() has already
        // turned separators into paragraphs there. The raw text keeps characters that
        // toPlainText() would replace, such as the no-break space.
        const QString expected = document->toRawText();
        const QString got = back->toRawText();
        QStringList differing;
        // Ten differences are enough for a message. A character that is lost or doubled shifts
        // everything after it, so the first one listed is the one to look at.
        for (qsizetype i = 0; i < qMin(expected.size(), got.size()) && differing.size() < 10; ++i) {
            if (got[i] != expected[i])
                differing << QStringLiteral("U+%1 came back as U+%2 (charset %3)")
                                 .arg(expected[i].unicode(), 4, 16, QLatin1Char('0'))
                                 .arg(got[i].unicode(), 4, 16, QLatin1Char('0'))
                                 .arg(charset);
        }
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QStringLiteral("; "))));
        // The loop stops at the shorter text, so a missing or extra end is caught here.
        QCOMPARE(got.size(), expected.size());
    }
}

void TestRtfWriter::keepsBookmarks_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("bookmarks");
    QTest::newRow("bookmarks: a heading's, as a table of contents points to it; a name with braces")
        << fixture("toc_bookmarks.rtf")
        << QStringList{u"start _Toc100 at 15"_qs, u"end _Toc100 at 26"_qs, u"start odd{name} at 42"_qs,
                       u"end odd{name} at 59"_qs};
    const QByteArray head = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Courier New;}}";
    QTest::newRow("bookmarks: a backslash, an accent, a Cyrillic name in its font's code page, \\u")
        << head + "a{\\*\\bkmkstart x\\\\y\\'e9}b{\\f1{\\*\\bkmkstart \\'cf\\'e8}}c{\\*\\bkmkend \\u8364?z}\\par}"
        << QStringList{u"start x\\y\u00e9 at 1"_qs, u"start \u041f\u0438 at 2"_qs, u"end \u20acz at 3"_qs};
    // Marks take no room in the count: both starts are at 0, and the end of "a" and the start of
    // "b" share place 1, in the order of the file.
    QTest::newRow("bookmarks: equal ones side by side stay two; one ends where the next starts")
        << head + "{\\*\\bkmkstart a}{\\*\\bkmkstart a}x{\\*\\bkmkend a}{\\*\\bkmkstart b}y{\\*\\bkmkend b}\\par}"
        << QStringList{u"start a at 0"_qs, u"start a at 0"_qs, u"end a at 1"_qs, u"start b at 1"_qs, u"end b at 2"_qs};
    // In "link bold" the start stands after "l", at 1, and the end after "link b", at 6. The 9
    // characters and the paragraph end put the lone mark at 10.
    QTest::newRow("bookmarks: in a link's result and a bold run; alone in a paragraph")
        << head + "{\\field{\\*\\fldinst HYPERLINK \"http://a/\"}{\\fldrslt l{\\*\\bkmkstart in}ink}} "
                  "{\\b b{\\*\\bkmkend in}old}\\par{\\*\\bkmkstart alone}\\par after\\par}"
        << QStringList{u"start in at 1"_qs, u"end in at 6"_qs, u"start alone at 10"_qs};
    // Names of 300 characters come back with 256. If start and end were cut differently they would
    // no longer name the same bookmark.
    QTest::newRow("bookmarks: a name past the bound is cut, its start's and its end's alike")
        << head + "{\\*\\bkmkstart " + QByteArray(300, 'n') + "}x{\\*\\bkmkend " + QByteArray(300, 'n') + "}\\par}"
        << QStringList{u"start "_qs + QString(256, u'n') + u" at 0"_qs, u"end "_qs + QString(256, u'n') + u" at 1"_qs};
    // The empty list also makes the count in keepsBookmarks() demand that no bookmark group is
    // written.
    QTest::newRow("bookmarks: without a name, in list text: none")
        << head + "{\\*\\bkmkstart}a{\\listtext{\\*\\bkmkstart l}}\\par}"
        << QStringList{};
}

// A bookmark's start and end are read as marks in their places and written
// back as the file had them, never as text.
void TestRtfWriter::keepsBookmarks()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, bookmarks);
    QVERIFY(!rtf.isEmpty());
    const auto first = readRtf(rtf);
    QVERIFY(first);
    QCOMPARE(bookmarksOf(*first), bookmarks);
    const QByteArray written = rtf::toRtf(*first);
    QVERIFY2(!written.contains("\\u8288"), written.constData());
    // Ties the number of groups written to the marks read, so a mark written twice or left out is
    // found before the second reading.
    QCOMPARE(written.count("\\bkmkstart") + written.count("\\bkmkend"), bookmarks.size());
    const auto second = readRtf(written);
    QVERIFY(second);
    QCOMPARE(bookmarksOf(*second), bookmarks);
    // The marks are characters in the raw text, so this also compares their places, along with the
    // text around them.
    QCOMPARE(second->toRawText(), first->toRawText());
}

void TestRtfWriter::writesSymbolFontTextAsItsBytes_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QByteArray>("written"); // the symbol fonts' runs
    QTest::newRow("symbol fonts: Symbol's dot, letters and a high byte; Wingdings' codes")
        << fixture("symbol_font_text.rtf") << QByteArray("\\f1\\'b7 a \\'e5b|\\f2\\'d8\\'fc");
    QTest::newRow("symbol fonts: a private-use code and a middle dot stay \\u")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}{\\f0 a}{\\f1 \\u-3913?\\u183?}\\par}")
        << QByteArray("\\f1\\u-3913?\\u183\\'b7");
}

// Text in a font of the symbol character set goes back as the font's bytes,
// which LibreOffice maps to the font's codes (U+F0xx) as it does the file's;
// what our reader made of them comes back as it was.
void TestRtfWriter::writesSymbolFontTextAsItsBytes()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QByteArray, written);
    QVERIFY(!rtf.isEmpty());
    const auto first = readRtf(rtf);
    QVERIFY(first);
    const QByteArray saved = rtf::toRtf(*first);
    // The runs in the symbol fonts, from their font word to the next one,
    // in the text after the tables.
    static const QRegularExpression symbolRun(u"\\\\f[12](?![0-9])(?:[^\\\\]|\\\\(?!f[0-9]|par))*"_qs);
    QStringList runs;
    for (auto it = symbolRun.globalMatch(QString::fromLatin1(saved.sliced(saved.indexOf("\\uc1")))); it.hasNext();)
        runs << it.next().captured(0);
    QCOMPARE(runs.join(u'|').toLatin1(), written);
    const auto second = readRtf(saved);
    QVERIFY(second);
    QCOMPARE(second->toRawText(), first->toRawText());
}

// Sets up the application object that fonts and images need, then runs the slots. The class is
// defined in a source file and not in a header, so the code moc makes for it is included below,
// after the definition.
QTEST_MAIN(TestRtfWriter)
#include "tst_rtfwriter.moc"

/*
 * Feeds RTF, mostly short snippets written in place, to the reader and compares the QTextDocument
 * it fills with what a person would expect to see. Most tests are pairs: a function ending in
 * _data lists rows of input and expectation, and Qt Test calls its partner once for each row. To
 * keep expectations readable, helpers boil a document down to one string or list (block texts,
 * pictures, links, lists, notes), so a test is usually read, summarise, compare. The same bytes go
 * through read(), which fills a document, and in several tests through insert(), which pastes at a
 * cursor. Malformed and oversized input is held to the same standard as good input: a definite
 * status, bounded structure and the text kept.
 */
#include "rtf/FormatProperties.h"
#include "rtf/Picture.h"
#include "rtf/ReaderLimits.h"
#include "rtf/RtfReader.h"

#include "TestTables.h"
#include "TestText.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLoggingCategory>
#include <QFileInfo>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <memory>

using pelmora::rtf::ReadResult;

namespace {

// What `of` says of each paragraph, in order.
template <typename Of>
auto eachBlock(const QTextDocument &document, Of of)
{
    // The element type is whatever the callback returns, so a lambda that yields flags or an enum
    // has to cast to bool or int itself to match the list type in the comparison. A QTextDocument
    // holds at least one block even when empty, so the result has at least one entry: an empty
    // document gives one empty text, not an empty list.
    QList<decltype(of(document.begin()))> values;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        values << of(block);
    return values;
}

// Blocks inside table cells are visited as well, in document order, because the walk follows the
// document's flat chain of blocks and not its frames. That is why the expectations for a table
// list cell texts beside ordinary paragraphs.
QStringList blockTexts(const QTextDocument &document)
{
    return eachBlock(document, [](const QTextBlock &block) { return block.text(); });
}

// The format of the character at `position` (the one after the cursor).
QTextCharFormat formatAt(QTextDocument &document, int position)
{
    // QTextCursor::charFormat() reports the character before the cursor, so to ask about the
    // character at index 0 the cursor has to stand at 1. Positions count paragraph separators too:
    // in "ab" followed by "c", the c is at position 3. The position has to be that of an existing
    // character, or setPosition() refuses to move and the answer is about the start.
    QTextCursor cursor(&document);
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// A file that cannot be opened gives an empty array, the same as an empty file, so the caller has
// to check for emptiness before it trusts a loop over the bytes to have tested something.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A 2x1 PNG and a 16x16 grey JPEG.
const QByteArray TinyPngHex = "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf00"
                              "04ff01070001ffe2239e590000000049454e44ae426082";
// Both samples are stored as hex text because that is the form a \pict group carries. Tests that
// need the bytes themselves, for \bin, decode the PNG with fromHex().
const QByteArray GreyJpegHex =
    "ffd8ffe000104a46494600010100000100010000ffdb0043000201010101010201010102020202020403020202020504040304060506"
    "060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affc0000b080010001001011100ffc40015000101"
    "0000000000000000000000000000090affc40014100100000000000000000000000000000000ffda0008010100003f009ff3f800cfe3ffd9";

// Builds a real PNG of a chosen size at run time, so that tests of the size limit follow
// MaxPictureSide if it changes. A new QImage has undefined pixels, hence the fill; one flat colour
// also compresses well and keeps the RTF around it small.
QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The text with each picture as [kind WxH], the size in whole pixels.
QString pictureSummary(const QTextDocument &document)
{
    // Text passes through as it is and a '|' marks the border between blocks, so one string shows
    // the order of text and pictures as well as the pictures themselves: "a[png 40x20]b|c" is two
    // paragraphs with the picture between a and b.
    QString summary;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            summary += u'|';
        // A block is walked by fragments, runs of characters that share one format. A picture is a
        // single object replacement character whose format is an image format, so the format and
        // not the character tells the two apart.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) {
                summary += fragment.text();
                continue;
            }
            const QTextImageFormat image = fragment.charFormat().toImageFormat();
            // The kind is the reader's own property on the image format, not something Qt derives.
            // It tells a decoded picture from one that a placeholder stands in for, which the
            // image's size and name alone would not show.
            const auto kind = pelmora::rtf::PictureKind(image.intProperty(pelmora::rtf::PictureKindProperty));
            const char *name = kind == pelmora::rtf::PictureKind::Png  ? "png"
                : kind == pelmora::rtf::PictureKind::Jpeg              ? "jpeg"
                : kind == pelmora::rtf::PictureKind::Placeholder       ? "placeholder"
                                                                       : "?";
            // A picture without its resource shows nothing.
            const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(image.name()));
            // Neighbouring pictures with identical formats fall into one fragment, one character
            // for each picture. Writing the tag once for each character keeps two equal pictures
            // in a row from being counted as one.
            for (int n = 0; n < fragment.length(); ++n)
                summary += QStringLiteral("[%1 %2x%3%4]")
                               .arg(QLatin1String(name))
                               .arg(std::lround(image.width()))
                               .arg(std::lround(image.height()))
                               .arg(resource.isValid() ? "" : " missing");
        }
    }
    return summary;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot whose name ends in _data is not a test itself: it is called first to fill the table for the
// slot of the same name without the ending. The two names have to stay in step, or the test runs
// without its rows and QFETCH fails.
class TestRtfReader : public QObject {
    Q_OBJECT

private slots:
    // The real files from other programs live outside the repository; a
    // wrong path must fail loudly, not pass on nothing.
    void initTestCase()
    {
        // PELMORA_CORPUS has to be defined as a string literal, since the literals beside it are
        // joined to it by the compiler. As initTestCase() is the first slot run and a failure in
        // it stops the rest, a wrong folder shows up once, with the way to set it, and not as many
        // failed rows.
        QVERIFY2(QFileInfo(QStringLiteral(PELMORA_CORPUS "/rtf")).isDir(),
                 "the corpus of real RTF files is missing at " PELMORA_CORPUS
                 " (configure with -DPELMORA_CORPUS=FOLDER)");
    }
    void looksLikeRtf_data();
    void looksLikeRtf();
    void text_data();
    void text();
    void textEndsAtEveryOffset_data();
    void textEndsAtEveryOffset();
    void charFormat_data();
    void charFormat();
    void blockFormat_data();
    void blockFormat();
    void lineHeight_data();
    void lineHeight();
    void pageBreaks_data();
    void pageBreaks();
    void directions_data();
    void directions();
    void pictures_data();
    void pictures();
    void placeholderData_data();
    void placeholderData();
    void links_data();
    void links();
    void tables_data();
    void tables();
    void hostileTables_data();
    void hostileTables();
    void lists_data();
    void lists();
    void notes_data();
    void notes();
    void keptGroupsAndSettings_data();
    void keptGroupsAndSettings();
    void pasteKeepsTheDocumentsOwn();
    void hostileInput_data();
    void hostileInput();
    void readReport_data();
    void readReport();
    void readLog();
    void truncatedPrefixes_data();
    void truncatedPrefixes();
    void insertMergesFirstParagraph();
    void insertTable();
    void insertKeepsLists();
    void insertFinalParagraphMark_data();
    void insertFinalParagraphMark();
    void failedInsertChangesNothing();
    void loadIsOneEditBlock();
};

// The rows fix what counts as a header: an opening brace and the control word rtf, with white
// space allowed before the brace and between the two. The version number is optional. Text before
// the brace rules it out even when a proper header follows, and {\rt is too short to match.
void TestRtfReader::looksLikeRtf_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("rtf");
    QTest::newRow("header") << QByteArray("{\\rtf1\\ansi x}") << true;
    QTest::newRow("no version number") << QByteArray("{\\rtf\\ansi x}") << true;
    QTest::newRow("white space before") << QByteArray(" \r\n\t{\\rtf1 x}") << true;
    QTest::newRow("white space after the brace") << QByteArray("{\n   \\rtf1 x}") << true;
    QTest::newRow("plain text") << QByteArray("Hello {\\rtf1}") << false;
    QTest::newRow("other control word") << QByteArray("{\\rt x}") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestRtfReader::looksLikeRtf()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, rtf);
    // Two entry points answer the same question, the quick check and a full read, and they have to
    // agree for every row. Were they to differ, a caller could choose the RTF path on the strength
    // of the check and then have the read refuse the data.
    QCOMPARE(pelmora::rtf::looksLikeRtf(data), rtf);
    QTextDocument document;
    QCOMPARE(pelmora::rtf::read(data, document).status == ReadResult::Status::NotRtf, !rtf);
}

void TestRtfReader::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("blocks");

    // The lambda only fixes the order and types of the columns. Its parameter types let a row give
    // the blocks as a plain braced list, while the _data table needs a real QStringList to match
    // the column.
    const auto row = [](const char *name, const QByteArray &rtf, const QStringList &blocks) {
        QTest::newRow(name) << rtf << blocks;
    };
    // paragraphs and breaks
    row("paragraph: one", "{\\rtf1 Hello world}", {"Hello world"});
    // In RTF \par ends a paragraph, while a QTextDocument has separators between blocks. Taken
    // literally, "One\par Two\par" would leave a third, empty block, so the end of the data after
    // \par must not open one. Two \par in a row are a real empty paragraph, as the next row shows.
    row("paragraph: the last \\par adds no empty paragraph", "{\\rtf1 One\\par Two\\par}", {"One", "Two"});
    row("paragraph: two \\par leave an empty one", "{\\rtf1 One\\par\\par Two}", {"One", "", "Two"});
    row("paragraph: backslash newline is \\par", "{\\rtf1 One\\\nTwo}", {"One", "Two"});
    row("paragraph: CR and LF are not text", "{\\rtf1 On\r\ne\n}", {"One"});
    // \page ends the paragraph that is open, but straight after \par there is none to end. So the
    // \page before Two splits the text, and the one before Three adds no empty block. The same
    // rule is tested for \sect in the next row.
    row("paragraph: \\page ends a paragraph once", "{\\rtf1 One\\page Two\\par\\page Three}", {"One", "Two", "Three"});
    row("paragraph: \\sect after \\par adds nothing", "{\\rtf1 One\\par\\sect Two}", {"One", "Two"});
    // U+2028 is the line separator that Qt lays out as a break within one block, so the paragraph
    // keeps a single format and the list still has one entry.
    row("break: \\line stays inside the paragraph", "{\\rtf1 One\\line Two}", {u"One\u2028Two"_qs});
    row("break: \\tab", "{\\rtf1 a\\tab b}", {"a\tb"});
    // characters
    row("special: quotes, dashes, bullet",
        "{\\rtf1 \\lquote a\\rquote \\ldblquote b\\rdblquote \\emdash \\endash \\bullet}",
        {u"\u2018a\u2019\u201Cb\u201D\u2014\u2013\u2022"_qs});
    row("special: control symbols", "{\\rtf1 a\\~b\\-c\\_d\\{\\}\\\\}", {u"a\u00A0b\u00ADc\u2011d{}\\"_qs});
    row("hex: Windows-1252 by default", "{\\rtf1\\ansi caf\\'e9 \\'80}", {u"caf\u00E9 \u20AC"_qs});
    row("hex: \\'0d reads as a space, not a paragraph", "{\\rtf1 a\\'0db}", {"a b"});
    row("unicode: \\uc1 fallback skipped", "{\\rtf1 \\u233?t\\u233?}", {u"\u00E9t\u00E9"_qs});
    row("unicode: \\uc0 keeps what follows", "{\\rtf1\\uc0 \\u233 t}", {u"\u00E9t"_qs});
    row("unicode: \\uc2 skips two hex bytes", "{\\rtf1\\uc2\\u24180\\'94\\'4e abc}", {u"\u5E74 abc"_qs});
    row("unicode: \\'hh counts as one", "{\\rtf1\\uc1\\u8364\\'80x}", {u"\u20ACx"_qs});
    row("unicode: a control word is one fallback character", "{\\rtf1\\uc1 \\u8220\\ldblquote x}", {u"\u201Cx"_qs});
    row("unicode: a control symbol is one fallback character", "{\\rtf1\\uc1 \\u233\\~x}", {u"\u00E9x"_qs});
    row("unicode: an opening brace ends the fallback", "{\\rtf1 \\u233{\\b x}y}", {u"\u00E9xy"_qs});
    row("unicode: group end stops the fallback", "{\\rtf1 {\\uc3\\u233}abc}", {u"\u00E9abc"_qs});
    row("unicode: \\uc restored after the group", "{\\rtf1\\uc1 {\\uc0\\u233}\\u233?}", {u"\u00E9\u00E9"_qs});
    row("unicode: \\uc switched inside a run", "{\\rtf1 a\\uc0\\u233 b\\uc1\\u233?c}", {u"a\u00E9b\u00E9c"_qs});
    row("unicode: negative for 0x8000 and above", "{\\rtf1 \\u-3851?}", {u"\uF0F5"_qs});
    row("unicode: surrogate pair as negatives", "{\\rtf1 \\u-10179?\\u-8704?}", {u"\U0001F600"_qs});
    row("unicode: surrogate pair as positives", "{\\rtf1 \\u55357?\\u56832?}", {u"\U0001F600"_qs});
    row("unicode: pair split across run groups", "{\\rtf1 {\\u-10179?}{\\u-8704?}}", {u"\U0001F600"_qs});
    // Here b stands between the two halves, so neither has a partner and each becomes U+FFFD by
    // itself. Half a pair left in the text would make the string ill-formed.
    row("unicode: lone surrogates become U+FFFD", "{\\rtf1\\uc0 a\\u-10240 b\\u-9216 c}", {u"a\uFFFDb\uFFFDc"_qs});
    // Qt uses U+2029 inside a document to separate blocks, so the character is turned into a line
    // separator on its way in. One \par is then still one block border, and block numbers keep
    // matching the paragraphs of the file.
    row("unicode: paragraph separator stays inside the paragraph", "{\\rtf1 a\\u8233?b}", {u"a\u2028b"_qs});
    // code pages
    row("code page: \\ansicpg1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", {u"\u041F\u0440\u0438"_qs});
    // The same byte \'e9 is read twice with different results, because \f1 brings charset 204 and
    // with it the Cyrillic code page. \f0 gives no charset and falls back on the document's own
    // page.
    row("code page: font charset over the document's",
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\\f0 \\'e9\\f1 \\'e9}",
        {u"\u00E9\u0439"_qs});
    row("code page: \\fcharset238", "{\\rtf1{\\fonttbl{\\f0\\fcharset238 Arial;}}\\f0 \\'9a}", {u"\u0161"_qs});
    row("code page: 932 lead and trail as hex", "{\\rtf1\\ansicpg932 \\'82\\'a0\\'82\\'a2}", {u"\u3042\u3044"_qs});
    // In code page 932 the second byte of a character may be an ordinary ASCII letter. \'83
    // followed by t is the pair 83 74, one character, so a lead byte has to wait for the next
    // piece of input even when that comes as plain text and not as another \'hh.
    row("code page: 932 trail as a literal character", "{\\rtf1\\ansicpg932 \\'83t\\'83X}", {u"\u30D5\u30B9"_qs});
    row("code page: 932 from \\fcharset128", "{\\rtf1{\\fonttbl{\\f1\\fcharset128 MS Gothic;}}\\f1 \\'93\\'fa}", {u"\u65E5"_qs});
    row("code page: 936", "{\\rtf1\\ansicpg936 \\'d6\\'d0\\'ce\\'c4}", {u"\u4E2D\u6587"_qs});
    row("code page: 949", "{\\rtf1\\ansicpg949 \\'c7\\'d1}", {u"\uD55C"_qs});
    row("code page: 950", "{\\rtf1\\ansicpg950 \\'a4\\'a4}", {u"\u4E2D"_qs});
    // \dbch makes the font of \af1 the one that decides the code page, so the two bytes are read
    // as Japanese although \f0 names a Western font.
    row("code page: bytes after \\dbch in the East Asian font's",
        "{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset128 MS Gothic;}}\\loch\\f0\\dbch\\af1 \\'82\\'a0}", {u"\u3042"_qs});
    row("code page: literal bytes in a long run, past and among plain ones",
        "{\\rtf1\\ansi\\ansicpg1251 abcdefgh\xcf\xf0\xe8ijklmnop\tqrstuvwx\x7fyz}",
        {u"abcdefgh\u041F\u0440\u0438ijklmnop\tqrstuvwx\u007Fyz"_qs});
    row("code page: \\mac", "{\\rtf1\\mac \\'8e}", {u"\u00E9"_qs});
    // \ansi names a character set in general and \ansicpg a page in particular, so the particular
    // one wins in either order. Otherwise the later \ansi would turn the Cyrillic byte back into a
    // Western letter.
    row("code page: \\ansicpg before \\ansi still counts", "{\\rtf1\\ansicpg1251\\ansi \\'cf}", {u"\u041F"_qs});
    row("code page: unknown number falls back to 1252", "{\\rtf1\\ansicpg77777 \\'e9}", {u"\u00E9"_qs});
    // destinations
    row("destination: header tables and \\info skipped",
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 Normal;}}"
        "{\\info{\\title T}{\\author A}}Text}",
        {"Text"});
    // \* means that a reader may skip the group if it does not know the word, and the skipping
    // covers groups nested in it, here {\b deep}. Without \* an unknown word is dropped alone and
    // its text stays, as the next row shows.
    row("destination: unknown \\* group skipped", "{\\rtf1 a{\\*\\unknownthing secret{\\b deep}}b}", {"ab"});
    row("destination: unknown group without \\* keeps its text", "{\\rtf1 a{\\unknownthing b}c}", {"abc"});
    row("destination: field keeps its result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}} end}", {"link end"});
    row("destination: \\fldinst without \\*", "{\\rtf1 {\\field{\\fldinst PAGE}{\\fldrslt 7}}}", {"7"});
    row("destination: list text kept", "{\\rtf1 {\\listtext 1.\\tab}Item\\par{\\pntext \\bullet\\tab}Next}", {"1.\tItem", u"\u2022\tNext"_qs});
    row("destination: old numbering \\pn skipped", "{\\rtf1 {\\*\\pn\\pnlvlblt{\\pntxtb x}}Item}", {"Item"});
    // The four bytes after \bin4 are }}}x, so the braces among them close nothing and the fifth
    // byte ends the picture. The bytes are no PNG, so an object replacement character with a
    // placeholder stands between a and b.
    row("destination: \\bin data of a picture may hold braces", "{\\rtf1 a{\\pict\\pngblip\\bin4 }}}x}b}", {u"a\uFFFCb"_qs});
    // The six bytes are {\par and its blank; the brace after them closes the group. A skipped
    // group still has to honour \bin, or the opening brace in the data would put the count of
    // braces out by one and swallow the b.
    row("destination: \\bin in a skipped group", "{\\rtf1 a{\\*\\objdata\\bin6 {\\par }b}", {"ab"});
    row("destination: an object's data skipped, its result read",
        "{\\rtf1 a{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result x\\par y}}b}", {"ax", "yb"});
    row("destination: a shape's text and properties skipped, the shape a placeholder",
        "{\\rtf1 a{\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt box}}}b}", {u"a\uFFFCb"_qs});
    row("destination: shape picture read, its fallback skipped",
        "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip 89}}{\\nonshppict{\\pict\\wmetafile8 01}}b}", {u"a\uFFFCb"_qs});
    row("destination: text box content skipped, with or without \\*",
        "{\\rtf1 a{\\txbxcontent box}{\\*\\txbxcontent box}b}", {"ab"});
    row("destination: header and footer not shown, a footnote by its number",
        "{\\rtf1{\\header H}{\\footer F}a{\\super\\chftn{\\footnote\\pard N\\par}}b}", {"a1b"});
    row("destination: \\upr reads its \\ud half", "{\\rtf1{\\upr{ansi}{\\*\\ud{uni\\u233?}}}x}", {u"uni\u00E9x"_qs});
    // A hidden run leaves a word joiner, U+2060, which has no width. It holds the place of the
    // hidden text in the document, so plain-text comparisons show one mark for each hidden run and
    // none of its letters.
    row("hidden: \\v text held by invisible marks, not shown", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d}", {u"a\u2060b\u2060d"_qs});
    // tables: each cell's paragraphs are blocks of their own (tables() has the structure)
    row("table: cells and the text after", "{\\rtf1\\trowd\\cellx100\\cellx200 \\intbl a\\cell b\\cell\\row\\pard after}",
        {"", "a", "b", "after"});
    // styles
    row("style sheet: cyclic \\sbasedon does not loop",
        "{\\rtf1{\\stylesheet{\\s1\\sbasedon2 A;}{\\s2\\sbasedon1 B;}{\\s3\\sbasedon3 C;}}\\s1 x\\par\\s3 y}", {"x", "y"});
    // lenient structure
    row("structure: missing final brace keeps the text", "{\\rtf1 Hello\\par World", {"Hello", "World"});
    row("structure: text after the final brace ignored", "{\\rtf1 Hello}World", {"Hello"});
    row("structure: excess closing braces ignored", "{\\rtf1 Hello}}}", {"Hello"});
    // The length is given because the literal holds a NUL; built from the pointer alone, the array
    // would stop before it and the row would test a cut file.
    row("structure: NUL bytes are not text", QByteArray("{\\rtf1 a\0b}", 11), {"ab"});
    row("structure: lone \\' and trailing backslash", "{\\rtf1 a\\'zb\\", {"azb"});
    // The word has 36 letters. It is dropped as one unit together with the blank that ends it, so
    // no letter of its tail shows up as text.
    row("structure: overlong control word ignored",
        "{\\rtf1 a\\abcdefghijklmnopqrstuvwxyzabcdefghij b}", {"ab"});
}

// Comparing block by block, not as one string, tells a paragraph border from a line break inside a
// paragraph. The result converts to bool, true when the read succeeded, and its description
// becomes the message when it did not.
void TestRtfReader::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, blocks);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QVERIFY2(result, qPrintable(result.description));
    QCOMPARE(blockTexts(document), blocks);
}

// Text is scanned in steps of many bytes: whatever ends a run must end it
// at any distance from where the run starts, and near the end of the data.
void TestRtfReader::textEndsAtEveryOffset_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    struct Ending {
        const char *name;
        QByteArray rtf;   // right after the run of text
        QString expected; // what it adds to the text
    };
    // Each entry is something that must stop the fast scan of plain text. The NUL is built with a
    // length because a literal would come out empty, and the last entry has two bytes above 0x7F
    // so that a second one right after the first is covered too.
    const Ending endings[] = {
        {"group", "{\\b x}", "x"},
        {"group end", "}", ""},
        {"control word", "\\tab ", "\t"},
        {"escaped backslash", "\\\\", "\\"},
        {"hex byte", "\\'e9", u"\u00E9"_qs},
        {"CR LF", "\r\n", ""},
        {"LF", "\n", ""},
        {"NUL", QByteArray(1, '\0'), ""},
        {"byte 0x80 and above", "\xe9\xff", u"\u00E9\u00FF"_qs},
    };
    for (const Ending &ending : endings) {
        // From 0 to 40 the run crosses lengths of 8, 16 and 32 bytes, so an ending falls on each
        // place inside a block of such a size and just past it. With nine endings and two rows a
        // length this makes 9 * 41 * 2 = 738 rows.
        for (int length = 0; length <= 40; ++length) {
            const QByteArray run(length, 'a');
            const QByteArray name = QByteArray(ending.name) + " after " + QByteArray::number(length) + " bytes";
            // A group end closes the run's own group.
            const QByteArray open = ending.rtf == "}" ? "{" : "";
            // A z follows the ending, which shows that scanning goes on properly afterwards and
            // that the ending itself took no more than its own bytes.
            QTest::newRow(name.constData()) << "{\\rtf1 " + open + run + ending.rtf + "z}"
                                            << QString::fromLatin1(run) + ending.expected + u'z';
            // Here the data stops right after the ending, with no closing brace. A scan that looks
            // ahead by a whole block has no spare bytes to lean on, and the text before the cut
            // must still come through.
            QTest::newRow((name + ", at the end").constData())
                << "{\\rtf1 " + open + run + ending.rtf << QString::fromLatin1(run) + ending.expected;
        }
    }
}

void TestRtfReader::textEndsAtEveryOffset()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QVERIFY2(result, qPrintable(result.description));
    QCOMPARE(document.toPlainText(), expected);
}

void TestRtfReader::charFormat_data()
{
    // The expectation is a map from a property name to its value, so a row lists just what it is
    // about. charFormat() looks at the named properties and leaves the others unchecked.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("position");
    QTest::addColumn<QVariantMap>("expected");

    // The font table is shared by the rows. \f2 has part of its name as bytes of code page 932
    // plus an alternative name that must not be taken, and \f3 has a semicolon written as \'3b,
    // which is part of the name and not the end of the entry.
    const QByteArray fonts = "{\\fonttbl{\\f0\\fswiss\\fcharset0\\fprq2 Arial;}{\\f1\\fmodern\\fcharset238\\fprq1 Courier New;}"
                             "{\\f2\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 Gothic{\\*\\falt MS Gothic};}"
                             "{\\f3 Semi\\'3bColon;}}";
    // The empty entry before the first semicolon is colour 0, the automatic one, so red is \cf1
    // and green \cf2. The green entry has padded numbers to show that leading zeros are harmless.
    const QByteArray colors = "{\\colortbl;\\red255\\green0\\blue0;\\red00\\green128\\blue000;}";
    // The header, fonts and colours come before the body without a blank, so a body may begin with
    // plain text or with a control word. The position counts characters of the resulting text and
    // not bytes of the RTF.
    const auto row = [&](const char *name, const QByteArray &body, int position, const QVariantMap &expected) {
        QTest::newRow(name) << ("{\\rtf1\\ansi\\deff0" + fonts + colors + body + "}") << position << expected;
    };
    row("size: 12 pt without \\fs", "x", 0, {{"size", 12.0}, {"family", "Arial"}});
    // \fs counts half points, so 17 is 8.5 pt. Without a number it means the default of 24 half
    // points, 12 pt, and an enormous number is held at 1638 pt instead of wrapping round.
    row("size: \\fs half points", "\\fs17 x", 0, {{"size", 8.5}});
    row("size: \\fs without a number is 12 pt", "\\fs40\\fs x", 0, {{"size", 12.0}});
    row("size: huge \\fs clamped to 1638 pt", "\\fs99999999999 x", 0, {{"size", 1638.0}});
    row("bold, italic on and off", "\\b\\i a\\b0 b\\i0 c", 1, {{"bold", false}, {"italic", true}});
    row("bold in a group ends with it", "{\\b a}b", 1, {{"bold", false}});
    row("bold in a group", "{\\b a}b", 0, {{"bold", true}});
    row("underline: \\ul", "\\ul a", 0, {{"underline", true}});
    row("underline: \\uldb is underline", "\\uldb a", 0, {{"underline", true}});
    row("underline: \\ulw is underline", "\\ulw a", 0, {{"underline", true}});
    row("underline: \\ulnone ends it", "\\ulwave a\\ulnone b", 1, {{"underline", false}});
    row("underline: \\ul0 ends it", "\\ul a\\ul0 b", 1, {{"underline", false}});
    row("strike", "\\strike a\\strike0 b", 0, {{"strike", true}});
    // \plain goes back to the \deff font and 12 pt, not to what held before the last change, so a
    // single word undoes font, weight and size together.
    row("plain resets to the default font", "\\f1\\b\\fs40 a\\plain b", 1,
        {{"bold", false}, {"size", 12.0}, {"family", "Arial"}});
    row("font: family, charset and pitch", "\\f1 x", 0, {{"family", "Courier New"}, {"charset", 238}, {"pitch", 1}});
    row("font: name in the font's code page, \\falt ignored", "\\f2 x", 0, {{"family", u"\uFF2D\uFF33 Gothic"_qs}});
    row("font: an escaped ; belongs to the name", "\\f3 x", 0, {{"family", "Semi;Colon"}});
    // An unknown font number leaves the format with no family of its own. The comparison then sees
    // the empty string that value(0) gives for an empty list.
    row("font: unknown number keeps the default family", "\\f9 x", 0, {{"family", ""}});
    const QVariantMap gothic{{"family", u"\uFF2D\uFF33 Gothic"_qs}};
    // In such a run words like \af2, \afs16 and \ab0 belong to the last of \loch, \hich, \dbch or
    // \rtlch before them. U+65E5 is an ideograph, so it takes font 2, 8 pt and no bold from the
    // \dbch part, although \fs24 and \b stand in front and \afs28 belongs to \rtlch.
    row("East Asian: LibreOffice's run, ideographs in \\dbch\\af and \\afs",
        "\\fs24\\b{\\rtlch\\af3\\afs28 \\ltrch\\hich\\af0\\loch\\f0\\dbch\\afs16\\ab0\\af2\\dbch \\u26085?}", 0,
        {{"family", u"\uFF2D\uFF33 Gothic"_qs}, {"size", 8.0}, {"bold", false}});
    row("East Asian: Western text in the same run keeps \\loch\\f", "\\ltrch\\loch\\f1\\dbch\\af2 a\\u26085?", 0,
        {{"family", "Courier New"}});
    // One run of text can need two fonts: a is Western and takes \f1, the ideograph after it takes
    // \af2. The row before looks at position 0 and this one at position 1 of the same input.
    row("East Asian: the run split where the characters change", "\\loch\\f1\\dbch\\af2 a\\u26085?", 1, gothic);
    row("East Asian: \\hich\\af and \\loch\\f Western, as Word writes them", "\\hich\\af1\\dbch\\af2\\loch\\f1 \\u12354?a", 1,
        {{"family", "Courier New"}});
    row("East Asian: \\f after \\dbch is the East Asian font", "\\loch\\af1\\hich\\af1\\dbch\\f2 a\\u12354?", 1, gothic);
    row("East Asian: a font the table does not name changes nothing", "\\loch\\f1\\dbch\\af9 a\\u26085?", 1,
        {{"family", "Courier New"}});
    row("East Asian: hangul", "\\loch\\f1\\dbch\\af2 a\\u-21504?", 1, gothic);
    row("East Asian: fullwidth forms", "\\loch\\f1\\dbch\\af2 a\\u-255?", 1, gothic);
    // This row and the next pin the border of the range: 4351 is U+10FF and stays Western, 4352 is
    // U+1100, the first hangul jamo, and is East Asian.
    row("East Asian: U+10FF is Western", "\\loch\\f1\\dbch\\af2 a\\u4351?", 1, {{"family", "Courier New"}});
    row("East Asian: U+1100 is East Asian", "\\loch\\f1\\dbch\\af2 a\\u4352?", 1, gothic);
    // Runs are searched for East Asian characters several at a time.
    for (int length : {7, 8, 9, 15, 16, 17, 24}) {
        const QByteArray name = "East Asian: found after " + QByteArray::number(length) + " Western characters";
        const QByteArray body = "\\loch\\f1\\dbch\\af2 " + QByteArray(length, 'a') + "\\u26085?b";
        // With a length of 7 the ideograph is at position 7, so positions 6 and 8 are its Western
        // neighbours. Checking all three shows that the run is split exactly around it, neither
        // early nor late.
        row(name.constData(), body, length, gothic);
        row((name + ", the last Western one").constData(), body, length - 1, {{"family", "Courier New"}});
        row((name + ", and after it").constData(), body, length + 1, {{"family", "Courier New"}});
    }
    // After \rtlch the size, weight and font are for right-to-left text. The x comes after \ltrch,
    // so it keeps 10 pt from \fs20 and the default font, not bold.
    row("East Asian: associated words after \\rtlch are for other scripts", "\\fs20{\\rtlch\\afs40\\ab\\af1 \\ltrch x}", 0,
        {{"size", 10.0}, {"bold", false}, {"family", "Arial"}});
    row("East Asian: associated words elsewhere size and embolden all text", "\\dbch\\afs16\\ab\\ai x", 0,
        {{"size", 8.0}, {"bold", true}, {"italic", true}});
    row("East Asian: \\plain ends \\dbch", "\\dbch\\plain\\f1 x", 0, {{"family", "Courier New"}});
    row("East Asian: a style gives the East Asian font", "{\\stylesheet{\\s1\\dbch\\af2\\loch\\f1 Mixed;}}\\s1 a\\u26085?", 1,
        gothic);
    // The style ends while \dbch is in force. If that state leaked into the paragraph, \f0 would
    // set the East Asian font and the a would keep Courier New.
    row("East Asian: a style's \\dbch stays in the style", "{\\stylesheet{\\s1\\loch\\f1\\dbch\\af2 Mixed;}}\\s1\\f0 a", 0,
        {{"family", "Arial"}});
    row("colour: \\cf names a colour", "\\cf1 x", 0, {{"foreground", QColor(255, 0, 0)}});
    row("colour: leading zeros", "\\cf2 x", 0, {{"foreground", QColor(0, 128, 0)}});
    // An invalid QColor in the expectation stands for no colour property at all, so the text goes
    // on following the palette. Writing black instead would look the same on white paper and wrong
    // on a dark background.
    row("colour: auto entry leaves the default", "\\cf0 x", 0, {{"foreground", QColor()}});
    row("colour: out of range index ignored", "\\cf99 x", 0, {{"foreground", QColor()}});
    row("background: \\highlight", "\\highlight2 x", 0, {{"background", QColor(0, 128, 0)}});
    row("background: \\cb", "\\cb1 x", 0, {{"background", QColor(255, 0, 0)}});
    row("background: \\chcbpat", "\\chcbpat1 x", 0, {{"background", QColor(255, 0, 0)}});
    row("background: \\highlight0 is none", "\\highlight0 x", 0, {{"background", QColor()}});
    row("vertical: \\super", "\\super x", 0, {{"vertical", int(QTextCharFormat::AlignSuperScript)}});
    row("vertical: \\sub replaces \\super", "\\super\\sub x", 0, {{"vertical", int(QTextCharFormat::AlignSubScript)}});
    row("vertical: \\nosupersub ends it", "\\super a\\nosupersub b", 1, {{"vertical", int(QTextCharFormat::AlignNormal)}});
    // Applying \s2 means applying its ancestors first: \s1 gives bold and \fs32, 16 pt, and \s2
    // adds italic. A style later in the chain can then override an earlier one.
    row("style: paragraph style applied through \\sbasedon",
        "{\\stylesheet{\\s0 Normal;}{\\s1\\sbasedon0\\b\\fs32 Heading;}{\\s2\\sbasedon1\\i Sub;}}\\s2 x", 0,
        {{"bold", true}, {"italic", true}, {"size", 16.0}});
    row("style: explicit formatting after the style wins",
        "{\\stylesheet{\\s1\\b Heading;}}\\s1\\b0 x", 0, {{"bold", false}});
    row("style: character style under \\*\\cs", "{\\stylesheet{\\*\\cs5\\additive\\i Emphasis;}}{\\cs5 x}", 0,
        {{"italic", true}});
    // The chain has 257 words: \i and 255 times \b0 in the first style, then \b in the second. A
    // reader that stopped at 256 would miss the last word and show the text without bold.
    row("style: a chain of more than 256 formatting words applies in full",
        "{\\stylesheet{\\s1\\i" + QByteArray("\\b0").repeated(255) + " Long;}{\\s2\\sbasedon1\\b Based;}}\\s2 x", 0,
        {{"bold", true}, {"italic", true}});
    row("style: self-based style still applies", "{\\stylesheet{\\s4\\sbasedon4\\b Loop;}}\\s4 x", 0, {{"bold", true}});
}

void TestRtfReader::charFormat()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, position);
    QFETCH(QVariantMap, expected);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    const QTextCharFormat format = formatAt(document, position);
    // The keys come from the rows above. One that no branch knows fails the test, so a misspelt
    // name in a row cannot pass unchecked.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString &key = it.key();
        if (key == "size")
            QCOMPARE(format.fontPointSize(), it->toDouble());
        else if (key == "family")
            QCOMPARE(format.fontFamilies().toStringList().value(0), it->toString());
        else if (key == "bold")
            QCOMPARE(format.fontWeight() == QFont::Bold, it->toBool());
        else if (key == "italic")
            QCOMPARE(format.fontItalic(), it->toBool());
        else if (key == "underline")
            QCOMPARE(format.fontUnderline(), it->toBool());
        else if (key == "strike")
            QCOMPARE(format.fontStrikeOut(), it->toBool());
        else if (key == "vertical")
            QCOMPARE(int(format.verticalAlignment()), it->toInt());
        else if (key == "charset")
            QCOMPARE(format.intProperty(pelmora::rtf::CharsetProperty), it->toInt());
        else if (key == "pitch")
            QCOMPARE(format.intProperty(pelmora::rtf::PitchProperty), it->toInt());
        else if (key == "foreground") {
            // A brush that was never set still reports a colour, black for instance, so the
            // presence of the property is compared first and the colour only when one is expected.
            // The background below is handled alike.
            const QColor color = it->value<QColor>();
            QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush), color.isValid());
            if (color.isValid())
                QCOMPARE(format.foreground().color(), color);
        } else if (key == "background") {
            const QColor color = it->value<QColor>();
            QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush), color.isValid());
            if (color.isValid())
                QCOMPARE(format.background().color(), color);
        } else
            QFAIL(qPrintable("unknown expectation " + key));
    }
}

void TestRtfReader::blockFormat_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QList<qreal>>("margins"); // left, right, indent, top, bottom (pixels)

    // Stands for a paragraph without any spacing, which is what most rows expect, so that a margin
    // appearing where none was asked for is caught in the alignment rows too.
    const QList<qreal> none{0, 0, 0, 0, 0};
    QTest::newRow("align: left by default") << QByteArray("{\\rtf1 a}") << 0 << int(Qt::AlignLeft) << none;
    QTest::newRow("align: \\qr") << QByteArray("{\\rtf1\\qr a}") << 0 << int(Qt::AlignRight) << none;
    QTest::newRow("align: \\qc") << QByteArray("{\\rtf1\\qc a}") << 0 << int(Qt::AlignHCenter) << none;
    QTest::newRow("align: \\qj") << QByteArray("{\\rtf1\\qj a}") << 0 << int(Qt::AlignJustify) << none;
    // Paragraph properties are those in force when \par arrives, so \qc after the a still centres
    // it. The reader therefore cannot settle a block's format when its text begins.
    QTest::newRow("align: the paragraph's end decides") << QByteArray("{\\rtf1 a\\qc\\par b}") << 0 << int(Qt::AlignHCenter) << none;
    QTest::newRow("align: \\pard resets") << QByteArray("{\\rtf1\\qc a\\par\\pard b}") << 1 << int(Qt::AlignLeft) << none;
    QTest::newRow("align: kept without \\pard") << QByteArray("{\\rtf1\\qr a\\par b}") << 1 << int(Qt::AlignRight) << none;
    // A pixel is 15 twips at 96 dpi (1440 twips to the inch), so 1440, 720, -360, 240 and 120
    // become 96, 48, -24, 16 and 8. The negative first-line indent has to keep its sign.
    QTest::newRow("indents from twips") << QByteArray("{\\rtf1\\li1440\\ri720\\fi-360\\sb240\\sa120 a}") << 0
                                        << int(Qt::AlignLeft) << QList<qreal>{96, 48, -24, 16, 8};
    // Block 1 is the paragraph between the two \par. It has no characters to carry a format, so
    // its alignment has to be set on the block itself.
    QTest::newRow("empty paragraph keeps its format") << QByteArray("{\\rtf1 a\\par\\qc\\par b}") << 1
                                                      << int(Qt::AlignHCenter) << none;
    QTest::newRow("style: paragraph style gives alignment and indent")
        << QByteArray("{\\rtf1{\\stylesheet{\\s1\\qc\\li720 Centre;}}\\s1 a}") << 0 << int(Qt::AlignHCenter)
        << QList<qreal>{48, 0, 0, 0, 0};
    // Indents are held at 31680 twips, 22 inches, which makes 2112 pixels. Without the bound the
    // layout would be handed a width far beyond any page.
    QTest::newRow("huge indent clamped") << QByteArray("{\\rtf1\\li2147483647 a}") << 0 << int(Qt::AlignLeft)
                                         << QList<qreal>{31680 / 15.0, 0, 0, 0, 0};
    // The list indents by 40 pixels a level and draws the number itself.
    QTest::newRow("list: its indent is part of \\li, the hanging line is the number's")
        << QByteArray("{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0}{\\listlevel\\levelnfc0}\\listid1}}"
                      "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1\\ilvl1\\li1440\\fi-360 a}")
        << 0 << int(Qt::AlignLeft) << QList<qreal>{16, 0, 0, 0, 0};
}

void TestRtfReader::blockFormat()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, block);
    QFETCH(int, alignment);
    QFETCH(QList<qreal>, margins);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    const QTextBlockFormat format = document.findBlockByNumber(block).blockFormat();
    // Only the horizontal part is compared. Qt reports left alignment for a format with none set,
    // so the default row passes whether or not the reader wrote the property.
    QCOMPARE(int(format.alignment() & Qt::AlignHorizontal_Mask), alignment);
    // The extra parentheses keep the commas of the braced list from being taken as separate
    // arguments of the QCOMPARE macro.
    QCOMPARE((QList<qreal>{format.leftMargin(), format.rightMargin(), format.textIndent(), format.topMargin(),
                           format.bottomMargin()}),
             margins);
}

void TestRtfReader::lineHeight_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("type"); // -1: no line height set
    QTest::addColumn<qreal>("height");

    const auto row = [](const char *name, const QByteArray &body, int block, int type, qreal height) {
        QTest::newRow(name) << "{\\rtf1" + body + "}" << block << type << height;
    };
    const int none = -1;
    const int proportional = QTextBlockFormat::ProportionalHeight;
    row("absent: single", " a", 0, none, 0);
    row("\\sl0: single", "\\sl0\\slmult1 a", 0, none, 0);
    // With \slmult1 the value counts in 240ths of a single line: 276 * 100 / 240 = 115 percent,
    // 480 gives 200 and 360 gives 150. Without it the value is a height in twips, so 360 becomes
    // 360 / 15 = 24 pixels and acts as a minimum.
    row("\\slmult1: a proportion of 240", "\\sl276\\slmult1 a", 0, proportional, 115);
    row("\\slmult1: double", "\\sl480\\slmult1 a", 0, proportional, 200);
    row("\\slmult0: at least, in pixels", "\\sl360\\slmult0 a", 0, QTextBlockFormat::MinimumHeight, 24);
    row("no \\slmult: at least", "\\sl300 a", 0, QTextBlockFormat::MinimumHeight, 20);
    // The minus sign is a flag and not a size: it turns the height from a minimum into an exact
    // one, and the amount is used without it, 480 / 15 = 32 pixels.
    row("negative: exactly", "\\sl-480\\slmult0 a", 0, QTextBlockFormat::FixedHeight, 32);
    row("\\pard resets", "\\sl276\\slmult1 a\\par\\pard b", 1, none, 0);
    row("kept without \\pard", "\\sl276\\slmult1 a\\par b", 1, proportional, 115);
    row("style carries it", "{\\stylesheet{\\s1\\sl360\\slmult1 Wide;}}\\s1 a", 0, proportional, 150);
    // The style brings \slmult1, yet a negative \sl in the text is still an exact height, so the
    // sign goes before the multiple. Otherwise the inherited flag would turn -300 into a
    // percentage.
    row("style's spacing overridden in the text", "{\\stylesheet{\\s1\\sl360\\slmult1 Wide;}}\\s1\\sl-300 a", 0,
        QTextBlockFormat::FixedHeight, 20);
}

void TestRtfReader::lineHeight()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, block);
    QFETCH(int, type);
    QFETCH(qreal, height);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    const QTextBlockFormat format = document.findBlockByNumber(block).blockFormat();
    // An unset line height and an explicit single one both report the same type, so the presence
    // of the property is asked first and -1 stands for its absence. In that case the height has no
    // meaning and is not compared.
    QCOMPARE(format.hasProperty(QTextFormat::LineHeight) ? format.lineHeightType() : -1, type);
    if (type != -1)
        QCOMPARE(format.lineHeight(), height);
}

void TestRtfReader::pageBreaks_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QList<bool>>("breaks"); // a page break before each paragraph

    const auto row = [](const char *name, const QByteArray &body, const QList<bool> &breaks) {
        QTest::newRow(name) << "{\\rtf1" + body + "}" << breaks;
    };
    // \page both ends its paragraph and marks the one after it, and the mark is used up there: c,
    // the third paragraph, starts no page. \pagebb is different, a paragraph property that lasts
    // until \pard.
    row("\\page: the next paragraph starts a page", " a\\page b\\par c", {false, true, false});
    row("\\page after \\par", " a\\par\\page b", {false, true});
    row("\\pagebb: its own paragraph starts a page", " a\\par\\pagebb b", {false, true});
    row("\\pagebb: kept without \\pard", "\\pagebb a\\par b", {true, true});
    row("\\pagebb: \\pard ends it", "\\pagebb a\\par\\pard b", {true, false});
    row("\\pagebb: from a style", "{\\stylesheet{\\s1\\pagebb Chapter;}} a\\par\\s1 b\\par\\pard\\s0 c", {false, true, false});
}

void TestRtfReader::pageBreaks()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QList<bool>, breaks);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    // The policy is a set of flags, so the bit for a break before the block is picked out and cast
    // to bool; the cast also makes eachBlock() return the QList<bool> that the rows hold.
    QCOMPARE(eachBlock(document, [](const QTextBlock &block) {
                 return bool(block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
             }),
             breaks);
}

void TestRtfReader::directions_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QList<int>>("directions"); // each paragraph's format

    // The directions are kept as int so that the column type needs no registration and a failure
    // prints as a number.
    const int ltr = Qt::LeftToRight, rtl = Qt::RightToLeft;
    const auto row = [](const char *name, const QByteArray &body, const QList<int> &directions) {
        QTest::newRow(name) << "{\\rtf1" + body + "}" << directions;
    };
    // Told outright, even for right-to-left text with no \\rtlpar: the
    // paragraph stays as the file has it.
    row("none given: left to right", " a\\par \\u1488?", {ltr, ltr});
    row("\\rtlpar: kept without \\pard", "\\rtlpar a\\par b", {rtl, rtl});
    row("\\rtlpar: \\pard ends it", "\\rtlpar a\\par\\pard b", {rtl, ltr});
    row("\\ltrpar ends \\rtlpar", "\\rtlpar a\\par\\ltrpar b", {rtl, ltr});
    row("\\rtlpar: from a style", "{\\stylesheet{\\s1\\rtlpar Arabic;}} a\\par\\s1 b\\par\\pard\\s0 c", {ltr, rtl, ltr});
}

void TestRtfReader::directions()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QList<int>, directions);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    QCOMPARE(eachBlock(document, [](const QTextBlock &block) { return int(block.blockFormat().layoutDirection()); }),
             directions);
}

void TestRtfReader::pictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");

    // The goal size of 600 by 300 twips comes to 40 by 20 pixels, while the PNG itself is 2 by 1,
    // so the summary shows which of the two was used. The line break after the words checks that
    // white space before the hex data is skipped.
    const QByteArray png = "{\\pict\\pngblip\\picw2\\pich1\\picwgoal600\\pichgoal300\r\n" + TinyPngHex + "}";
    const QByteArray pngBinary = QByteArray::fromHex(TinyPngHex);
    QTest::newRow("png: hex data, goal size in twips") << "{\\rtf1 a" + png + "b\\par c}" << "a[png 40x20]b|c";
    QTest::newRow("png: no size given, its own pixels") << "{\\rtf1 {\\pict\\pngblip " + TinyPngHex + "}}" << "[png 2x1]";
    QTest::newRow("png: \\bin data")
        << "{\\rtf1 a{\\pict\\pngblip\\picwgoal600\\pichgoal300\\bin" + QByteArray::number(pngBinary.size()) + " "
               + pngBinary + "}b}"
        << "a[png 40x20]b";
    QTest::newRow("png: \\bin in a group of its own, as rtf.js writes")
        << "{\\rtf1 {\\pict\\pngblip {\\bin" + QByteArray::number(pngBinary.size()) + " " + pngBinary + "}}x}"
        << "[png 2x1]x";
    // The cut after 31 digits falls between the two digits of one byte, so the half byte has to be
    // held while blanks and line breaks go by.
    QTest::newRow("png: hex digits split by white space")
        << "{\\rtf1 {\\pict\\pngblip " + TinyPngHex.left(31) + " \r\n " + TinyPngHex.mid(31) + "}}" << "[png 2x1]";
    QTest::newRow("jpeg: hex data") << "{\\rtf1 {\\pict\\jpegblip\\picw16\\pich16 " + GreyJpegHex + "}}" << "[jpeg 16x16]";
    // Scaling works on the goal: 50 percent of 40 pixels is 20, and 200 percent of 20 is 40.
    // Without a goal, in the next row, it works on \picw and \pich, which for a PNG are pixels: 2
    // * 1000 percent is 20 and 1 * 500 percent is 5.
    QTest::newRow("scale: percent of the goal")
        << "{\\rtf1 {\\pict\\pngblip\\picscalex50\\picscaley200\\picwgoal600\\pichgoal300 " + TinyPngHex + "}}"
        << "[png 20x40]";
    QTest::newRow("scale: percent of \\picw, without a goal")
        << "{\\rtf1 {\\pict\\pngblip\\picw2\\pich1\\picscalex1000\\picscaley500 " + TinyPngHex + "}}" << "[png 20x5]";
    // A writer gives the same picture twice, once for readers that know \shppict and once for the
    // others. Reading both would show it two times, so the second is skipped, but when it stands
    // alone, as in the next row, it is read.
    QTest::newRow("shapes: the PNG chosen, the metafile beside it skipped")
        << "{\\rtf1 a{\\*\\shppict" + png + "}{\\nonshppict{\\pict\\wmetafile8\\picwgoal900\\pichgoal900 0100}}b}"
        << "a[png 40x20]b";
    QTest::newRow("shapes: a fallback alone is read")
        << QByteArray("{\\rtf1 a{\\nonshppict{\\pict\\wmetafile8\\picwgoal900\\pichgoal450 0100}}b}") << "a[placeholder 60x30]b";
    QTest::newRow("objects: the picture in the result, as other readers show the object")
        << "{\\rtf1 a{\\object\\objemb\\objw600\\objh300{\\*\\objclass PBrush}{\\*\\objdata 0102}{\\result{\\*\\shppict" + png
               + "}{\\nonshppict{\\pict\\wmetafile8\\picwgoal600\\pichgoal300 0100090000}}}}b}"
        << "a[png 40x20]b";
    const QByteArray metafile = "{\\pict\\wmetafile8\\picwgoal900\\pichgoal450 0100090000}";
    // The shape has its picture in the property named pib and a drawn copy in \shprslt. Once the
    // first has been found the copy is left out, together with the object in the shape's text, so
    // a single picture lands between a and b.
    QTest::newRow("shapes: the picture of pib at the shape's place, its stand-in skipped")
        << "{\\rtf1 a{\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv " + png
               + "}}{\\shptxt {\\object{\\result " + metafile + "}}}}{\\shprslt{\\*\\do\\dobxcolumn}" + metafile + "}}b}"
        << "a[png 40x20]b";
    // With no picture among the properties, \shprslt is read as ordinary content, its text
    // included: the c comes from there. The text in \shptxt is still skipped.
    QTest::newRow("shapes: without a picture its stand-in read")
        << "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt box}}{\\shprslt " + metafile + "c}}b}"
        << "a[placeholder 60x30]cb";
    QTest::newRow("shapes: a picture in another property is not the shape's")
        << "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn fillBlip}{\\sv " + png + "}}}{\\shprslt " + metafile + "}}b}"
        << "a[placeholder 60x30]b";
    QTest::newRow("shapes: a group of shapes shows its stand-in only")
        << "{\\rtf1 a{\\shpgrp{\\*\\shpinst{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv " + png + "}}}}}{\\shprslt " + metafile
               + "}}b}"
        << "a[placeholder 60x30]b";
    QTest::newRow("shapes: pictures of hidden shapes not shown")
        << "{\\rtf1 a{\\v{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv " + png + "}}}{\\shprslt " + metafile + "}}}b}" << "ab";
    QTest::newRow("metafile: a placeholder of the goal size")
        << QByteArray("{\\rtf1 a{\\pict\\wmetafile8\\picw3545\\pich1640\\picwgoal2010\\pichgoal930 0100090000}b}")
        << "a[placeholder 134x62]b";
    // For a metafile \picw counts hundredths of a millimetre, not pixels: 2540 is 25.4 mm, one
    // inch, 96 pixels, and 1270 is half of that. Where there is a goal size, as in the row before,
    // it takes precedence.
    QTest::newRow("metafile: \\picw in hundredths of a millimetre")
        << QByteArray("{\\rtf1 {\\pict\\wmetafile8\\picw2540\\pich1270 01000900}}") << "[placeholder 96x48]";
    QTest::newRow("metafile: EMF, scaled") << QByteArray("{\\rtf1 {\\pict\\emfblip\\picscalex50\\picwgoal1500\\pichgoal1500 0100}}")
                                         << "[placeholder 50x100]";
    QTest::newRow("metafile: no data and no size") << QByteArray("{\\rtf1 {\\pict\\wmetafile8}x}") << "[placeholder 32x32]x";
    // Eighty hex digits are 40 bytes, enough for the PNG's header but not for its image data. The
    // decoder fails, and the placeholder takes the goal size so that the layout around it stays as
    // it was.
    QTest::newRow("robustness: PNG cut in the middle")
        << "{\\rtf1 a{\\pict\\pngblip\\picwgoal600\\pichgoal300 " + TinyPngHex.left(80) + "}b}" << "a[placeholder 40x20]b";
    // Two bytes within the compressed image data are overwritten while the header stays whole.
    // With no goal given, the placeholder can still take its 2 by 1 pixels from that header.
    QTest::newRow("robustness: PNG with a broken body")
        << "{\\rtf1 a{\\pict\\pngblip " + TinyPngHex.left(90) + "0000" + TinyPngHex.mid(94) + "}b}"
        << "a[placeholder 2x1]b";
    QTest::newRow("robustness: JPEG without a frame header")
        << QByteArray("{\\rtf1 a{\\pict\\jpegblip\\picw16\\pich16 ffd8ffe000104a46}b}") << "a[placeholder 16x16]b";
    QTest::newRow("robustness: data that is not hex") << QByteArray("{\\rtf1 a{\\pict\\pngblip xyz\\'41}b}") << "a[placeholder 32x32]b";
    QTest::newRow("robustness: a file cut inside the picture")
        << "{\\rtf1 a\\par b{\\pict\\pngblip " + TinyPngHex.left(40) << "a|b";
    // The width is held at 20000 pixels, and a negative goal counts as none, which leaves the
    // default of 32 for the height.
    QTest::newRow("robustness: a huge goal is clamped")
        << QByteArray("{\\rtf1 {\\pict\\wmetafile8\\picwgoal2147483647\\pichgoal-5}}") << "[placeholder 20000x32]";
    QTest::newRow("robustness: pictures outside the text are not shown")
        << "{\\rtf1 {\\fonttbl{\\f0 A{\\pict\\pngblip " + TinyPngHex + "};}}{\\v{\\pict\\pngblip " + TinyPngHex + "}}x}"
        << "x";
    // A goal of 15 twips makes one pixel, so the summary stays short while the PNG itself is as
    // wide as the limit allows. This row and the next lie on the two sides of the limit.
    QTest::newRow("limits: the widest PNG read")
        << "{\\rtf1 {\\pict\\pngblip\\picwgoal15\\pichgoal15 " + pngOfSize(pelmora::rtf::MaxPictureSide, 1).toHex() + "}}"
        << "[png 1x1]";
    QTest::newRow("limits: a PNG one pixel wider is shown by a preview")
        << "{\\rtf1 {\\pict\\pngblip\\picwgoal15\\pichgoal15 " + pngOfSize(pelmora::rtf::MaxPictureSide + 1, 1).toHex()
               + "}x}"
        << "[png 1x1]x";
    // The data begins with a good PNG and is filled up with zero bytes to one byte over the limit,
    // so it is the amount that turns it into a placeholder and not damage. \bin keeps the test
    // data at one byte for a byte; hex would double it.
    QTest::newRow("limits: data past the byte limit is a placeholder")
        << "{\\rtf1 {\\pict\\pngblip\\picwgoal15\\pichgoal15\\bin" + QByteArray::number(pelmora::rtf::MaxPictureBytes + 1) + " "
               + pngBinary + QByteArray(pelmora::rtf::MaxPictureBytes + 1 - pngBinary.size(), '\0') + "}x}"
        << "[placeholder 1x1]x";
}

// Each picture is an image in the document with its resource, sized in
// pixels at 96 dpi; the text around it reads as before.
void TestRtfReader::pictures()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QVERIFY2(result, qPrintable(result.description));
    QCOMPARE(pictureSummary(document), summary);
}

void TestRtfReader::placeholderData_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QByteArray>("data"); // in hex: what the placeholder keeps to write back

    // A metafile is kept for writing back only if its first bytes look like the start of one;
    // otherwise the data is dropped and an empty array is expected. The \macpict row shows that
    // other kinds pass without such a check.
    QTest::newRow("WMF: kept") << QByteArray("{\\rtf1 {\\pict\\wmetafile8 0100090000}}") << QByteArray("0100090000");
    QTest::newRow("WMF from disk: kept") << QByteArray("{\\rtf1 {\\pict\\wmetafile8 0200090000}}") << QByteArray("0200090000");
    QTest::newRow("EMF: kept") << QByteArray("{\\rtf1 {\\pict\\emfblip 0100000084}}") << QByteArray("0100000084");
    QTest::newRow("WMF: data without its header dropped") << QByteArray("{\\rtf1 {\\pict\\wmetafile8 ffffffff7dff}}")
                                                          << QByteArray();
    QTest::newRow("EMF: data without its header dropped") << QByteArray("{\\rtf1 {\\pict\\emfblip 0200000084}}") << QByteArray();
    QTest::newRow("other kinds: kept as they came") << QByteArray("{\\rtf1 {\\pict\\macpict ffff}}") << QByteArray("ffff");
}

void TestRtfReader::placeholderData()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QByteArray, data);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    const QTextCharFormat format = formatAt(document, 0);
    QVERIFY(format.isImageFormat());
    // The image name leads to what is drawn, and pictureSourceName() turns it into the name of a
    // second resource that holds the original bytes. toByteArray() on a missing resource gives an
    // empty array, which is what the rows with dropped data expect.
    const QString source = pelmora::rtf::pictureSourceName(format.toImageFormat().name());
    QCOMPARE(document.resource(QTextDocument::ImageResource, QUrl(source)).toByteArray().toHex(), data);
}

namespace {

// The text with each link as [text](href) and bold text as *text*.
QString linkSummary(const QTextDocument &document)
{
    QString summary;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            summary += u'|';
        // Declared inside the block loop, so a link ends with its paragraph: one that ran over two
        // paragraphs would show as two bracketed parts, each with its own target.
        QString open; // the href of the link being summed up
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // Brackets are written only where the target changes. A link with bold and plain parts
            // is several fragments with one href, and they join into one bracket. Two links to the
            // same target with nothing between them would look like one, so the rows that repeat a
            // target put a blank between.
            if (href != open) {
                if (!open.isEmpty())
                    summary += "](" + open + ")";
                if (!href.isEmpty())
                    summary += u'[';
                open = href;
            }
            const QString text = it.fragment().text();
            summary += format.fontWeight() > QFont::Normal ? u'*' + text + u'*' : text;
        }
        if (!open.isEmpty())
            summary += "](" + open + ")";
    }
    return summary;
}

} // namespace

void TestRtfReader::links_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");

    // The expected summary is a narrow literal decoded as UTF-8, so a row can write characters
    // outside ASCII directly.
    const auto row = [](const char *name, const QByteArray &body, const char *summary) {
        QTest::newRow(name) << "{\\rtf1\\ansi " + body + "}" << QString::fromUtf8(summary);
    };
    row("link: plain", "a {\\field{\\*\\fldinst HYPERLINK \"http://example.org/\"}{\\fldrslt site}} b",
        "a [site](http://example.org/) b");
    row("link: nested instruction groups and Word's data field",
        "{\\field{\\*\\fldinst{ HYPERLINK \"http://example.org/\" }{{\\*\\datafield 00d0c9ea79f9bace}}}{\\fldrslt{site}}}",
        "[site](http://example.org/)");
    // The keyword is split over two groups, so the instruction has to be gathered over the whole
    // \fldinst group before it is taken apart into words.
    row("link: instruction split over groups", "{\\field{\\*\\fldinst{HYPER}{LINK \"http://e/\"}}{\\fldrslt x}}",
        "[x](http://e/)");
    row("link: the target unquoted", "{\\field{\\*\\fldinst hyperlink http://e/a}{\\fldrslt x}}", "[x](http://e/a)");
    // The doubled backslash is an escaped one in RTF, so the instruction reads \l "part2", a
    // switch of the field. The next row has a single backslash, which RTF takes as a control word;
    // both spellings must give the anchor #part2.
    row("link: \\l anchor", "{\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt x}}", "[x](#part2)");
    row("link: \\l written as a control word", "{\\field{\\*\\fldinst HYPERLINK \\l \"part2\"}{\\fldrslt x}}", "[x](#part2)");
    row("link: a target and an anchor", "{\\field{\\*\\fldinst HYPERLINK \"doc.rtf\" \\\\l \"end\"}{\\fldrslt x}}",
        "[x](doc.rtf#end)");
    // \o takes an argument of its own, the tip. If the switch were skipped without it, the tip
    // would be taken for the target because it is the first quoted string.
    row("link: the \\o tip is no target", "{\\field{\\*\\fldinst HYPERLINK \\\\o \"tip\" \"http://e/\"}{\\fldrslt x}}",
        "[x](http://e/)");
    // Two layers of escaping come off one after the other. The RTF layer turns C:\\\\d\{1\}\\"
    // into C:\\d{1}\", and the field layer turns that into C:\d{1}". Taking them in one step, or
    // in the wrong order, would end the target at the quote or double its backslash.
    row("link: escaped backslashes, braces and quote in the target",
        "{\\field{\\*\\fldinst HYPERLINK \"C:\\\\\\\\d\\{1\\}\\\\\"q\"}{\\fldrslt x}}", "[x](C:\\d{1}\"q)");
    row("link: \\u in the target", "{\\field{\\*\\fldinst HYPERLINK \"http://e/\\u233?\"}{\\fldrslt x}}",
        "[x](http://e/\u00e9)");
    row("link: one after another, the first target again last",
        "{\\field{\\*\\fldinst HYPERLINK \"u1\"}{\\fldrslt a}} {\\field{\\*\\fldinst HYPERLINK \"u2\"}{\\fldrslt b}} "
        "{\\field{\\*\\fldinst HYPERLINK \"u1\"}{\\fldrslt c}}",
        "[a](u1) [b](u2) [c](u1)");
    row("link: formatting inside the result kept", "{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt{\\b bold} plain}}",
        "[*bold* plain](u)");
    row("link: formatting and link end with the field", "{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt\\b x}} y",
        "[*x*](u) y");
    // \plain resets character formatting, and an anchor is stored in the character format. The
    // link belongs to the field, though, and has to outlast the reset, while the bold from outside
    // goes.
    row("link: \\plain inside the result keeps the link", "{\\b{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt\\plain x}}}",
        "[x](u)");
    row("not a link: another field's result is plain text", "a{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}b", "a7b");
    row("not a link: a quoted name", "{\\field{\\*\\fldinst \"HYPERLINK\" \"u\"}{\\fldrslt x}}", "x");
    row("not a link: HYPERLINK without a target", "{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt x}}", "x");
    row("not a link: a result without an instruction", "{\\field{\\fldrslt x}}", "x");
    // Cut inside the instruction, the field has no result yet, so nothing of it shows: the
    // half-read address must not appear as text. When the cut comes in the result, as in the next
    // row, the link is complete and is kept.
    row("robustness: cut inside the instruction", "a{\\field{\\*\\fldinst HYPERLINK \"http://e", "a");
    row("robustness: cut inside the result", "a{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt b", "a[b](u)");
    // A quote that is never closed ends with the instruction, so u is the target and the result
    // after it is not swallowed.
    row("robustness: an unclosed quote", "{\\field{\\*\\fldinst HYPERLINK \"u}{\\fldrslt x}}", "[x](u)");
}

// A HYPERLINK field reads as its result, each run an anchor with the
// target; other fields read as their result alone.
void TestRtfReader::links()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QVERIFY2(result, qPrintable(result.description));
    QCOMPARE(linkSummary(document), summary);
}

void TestRtfReader::tables_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("shape"); // see TestTables.h

    // In the shape, braces hold a table: column widths, then cells with | between them and ;
    // between rows, / between paragraphs, @ before an alignment other than left. Widths are
    // differences of the \cellx edges, so 2000 and 5000 give 2000 and 3000. The / in front is the
    // empty paragraph before a table at the very start.
    QTest::newRow("2x2: borders, widths from \\cellx, each cell's alignment")
        << QByteArray("{\\rtf1\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\cellx2000\\clbrdrb\\brdrs\\cellx5000"
                      "\\pard\\intbl\\qc A1\\cell\\pard\\intbl\\qr B1\\cell\\row"
                      "\\trowd\\trgaph108\\cellx2000\\cellx5000\\pard\\intbl A2\\cell\\pard\\intbl\\qj B2\\cell\\row"
                      "\\pard after\\par}")
        << "/{2000,3000 border:A1@c|B1@r;A2|B2@j}/after";
    // \brdrnil draws nothing, and the \brdrs here follows \brdrt, a border of the paragraph and
    // not of the cell. Neither may give the table a border.
    QTest::newRow("no border: paragraph and row-level borders of none")
        << QByteArray("{\\rtf1\\trowd\\trbrdrl\\brdrnil\\cellx1000\\pard\\intbl\\brdrt\\brdrs a\\cell\\row}")
        << "/{1000:a}/";
    // The widths arrive after the cells they describe, so the reader cannot fix the columns when a
    // row begins and has to apply them when \row comes.
    QTest::newRow("row definitions only at each row's end")
        << QByteArray("{\\rtf1\\pard\\intbl a\\cell b\\cell{\\trowd\\cellx1500\\cellx3000\\row}"
                      "\\pard\\intbl c\\cell d\\cell{\\trowd\\cellx1500\\cellx3000\\row}}")
        << "/{1500,1500:a|b;c|d}/";
    // Edges are absolute, measured from the margin, so the first width needs \trleft: 900 - (-100)
    // = 1000, then 2000 - 900 = 1100.
    QTest::newRow("row definitions repeated before each row, \\trleft the first edge")
        << QByteArray("{\\rtf1\\trowd\\trleft-100\\cellx900\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
                      "\\trowd\\trleft-100\\cellx900\\cellx2000\\pard\\intbl c\\cell d\\cell\\row}")
        << "/{1000,1100:a|b;c|d}/";
    QTest::newRow("no row definition: columns without widths")
        << QByteArray("{\\rtf1\\intbl a\\cell\\cell c\\cell\\row}") << "/{-,-,-:a||c}/";
    // A nested table is written twice, as \nestcell content and again in \nonesttables for readers
    // without nesting. Reading the second would repeat x and y as plain text. After the nested
    // row, \pard\intbl returns to the outer cell, which goes on with back.
    QTest::newRow("nested: definition at the nested row's end, its fallback skipped")
        << QByteArray("{\\rtf1\\trowd\\cellx4000\\cellx8000\\pard\\intbl outer\\par"
                      "\\pard\\intbl\\itap2 x\\nestcell y\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx3000\\nestrow}"
                      "{\\nonesttables x y\\par}\\pard\\intbl back\\cell right\\cell\\row\\pard after\\par}")
        << "/{4000,4000:outer/{1000,2000:x|y}/back|right}/after";
    QTest::newRow("nested: a cell that starts with a table, three deep")
        << QByteArray("{\\rtf1\\trowd\\cellx5000\\pard\\intbl\\itap3 deep\\nestcell"
                      "{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}\\pard\\intbl\\itap2 mid\\nestcell"
                      "{\\*\\nesttableprops\\trowd\\cellx2000\\nestrow}\\pard\\intbl top\\cell\\row}")
        << "/{5000:/{2000:/{1000:deep}/mid}/top}/";
    // The first row has one cell and the second three, so the table widens after its first row was
    // laid down and that row is filled up with empty cells.
    QTest::newRow("ragged rows: the table grows the columns")
        << QByteArray("{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\cell\\row"
                      "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl b\\cell c\\cell d\\cell\\row}")
        << "/{1000,1000,1000:a||;b|c|d}/";
    QTest::newRow("cell paragraphs: \\par inside, an empty last one before \\cell")
        << QByteArray("{\\rtf1\\pard\\intbl a\\par b\\par\\cell\\row}") << "/{-:a/b/}/";
    QTest::newRow("a row's last cell without \\cell")
        << QByteArray("{\\rtf1\\pard\\intbl a\\cell b\\row\\pard c}") << "/{-,-:a|b}/c";
    QTest::newRow("text before and after the table")
        << QByteArray("{\\rtf1 before\\par\\trowd\\cellx1000\\pard\\intbl a\\cell\\row\\pard after\\par more}")
        << "before/{1000:a}/after/more";
    // Without \intbl these words have no table to act on. \cell then ends the paragraph, so a and
    // b stay apart, and \row right after it adds nothing, as \page does after \par.
    QTest::newRow("\\cell and \\row outside any table end the paragraph")
        << QByteArray("{\\rtf1 a\\cell b\\cell\\row c\\row}") << "a/b/c";
    QTest::newRow("\\nestcell in a table at the top is its cell; \\nestrow there ends nothing")
        << QByteArray("{\\rtf1\\intbl a\\nestcell{\\nonesttables old}b\\nestcell{\\*\\nesttableprops\\nestrow}c\\cell\\row}")
        << "/{-,-,-:a|b|c}/";
    QTest::newRow("a row without cells adds no row")
        << QByteArray("{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\cell\\row\\trowd\\cellx1000\\row\\row\\pard b}")
        << "/{1000:a}/b";
    // A ^ is a cell covered by its neighbour. In the second row g asks to join the cell on its
    // left, but that one is already covered by c from above, so g stays apart and begins a merge
    // of its own downwards. In the third row h asks to join a merge that nothing above it began,
    // so it stays as it is.
    QTest::newRow("merged cells: across, down, and overlapping merges left apart")
        << QByteArray("{\\rtf1\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\clvmgf\\cellx3000\\clmgf\\cellx4000"
                      "\\pard\\intbl ab\\cell\\cell c\\cell d\\cell\\row"
                      "\\trowd\\cellx1000\\cellx2000\\clvmrg\\cellx3000\\clmrg\\clvmgf\\cellx4000"
                      "\\pard\\intbl e\\cell f\\cell\\cell g\\cell\\row"
                      "\\trowd\\clvmrg\\cellx1000\\cellx2000\\clvmrg\\cellx3000\\clvmrg\\cellx4000"
                      "\\pard\\intbl h\\cell i\\cell\\cell\\cell\\row}")
        << "/{1000,1000,1000,1000:ab|^|c|d;e|f|^|g;h|i|^|^}/";
    // No \row was reached for either table, and the expected shape has no column list in front of
    // the colon. Both tables still stand with their text in place.
    QTest::newRow("a file cut inside a cell keeps its text")
        << QByteArray("{\\rtf1\\pard\\intbl a\\cell\\pard\\intbl\\itap2 b") << "/{:a|/{:b}/}/";
}

// Tables are tables, with their columns, widths, border and each cell's
// paragraphs in their own formats.
void TestRtfReader::tables()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, shape);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QVERIFY2(result, qPrintable(result.description));
    QCOMPARE(shapeOf(document), shape);
}

void TestRtfReader::hostileTables_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text"); // without white space

    const QByteArray head = "{\\rtf1";
    // A QTextTable has one column count for the whole table, and the reader caps it at
    // MaxTableColumns. The x of each cell beyond the cap must turn up somewhere, which is why the
    // text is compared and not the structure.
    QTest::newRow("ten thousand cells in a row")
        << head + "\\intbl " + QByteArray("x\\cell ").repeated(10000) + "\\row}" << QString(10000, u'x');
    // 50000 pairs make 100000 edges for a row with 100 cells, and their order runs back and forth
    // between the ends of int. The difference of two such edges does not fit an int, so the widths
    // have to be worked out with care.
    QTest::newRow("a hundred thousand huge \\cellx")
        << head + "\\trowd" + QByteArray("\\cellx2147483647\\cellx-2147483647").repeated(50000)
            + "\\intbl " + QByteArray("x\\cell ").repeated(100) + "\\row}"
        << QString(100, u'x');
    QTest::newRow("\\itap100000") << head + "\\intbl\\itap100000 x\\nestcell\\nestrow\\row\\pard y}" << "xy";
    QTest::newRow("each paragraph one table deeper")
        << [] {
               // Depth 1 to 40 is reached one step a paragraph, without a \cell in between, so
               // tables are opened from within open cells. Paragraphs deeper than MaxTableDepth
               // must still keep their x.
               QByteArray rtf = "{\\rtf1";
               for (int depth = 1; depth <= 40; ++depth)
                   rtf += "\\pard\\intbl\\itap" + QByteArray::number(depth) + " x\\par";
               return rtf + "}";
           }()
        << QString(40, u'x');
    QTest::newRow("ten thousand rows")
        << head + QByteArray("\\trowd\\cellx100\\cellx200\\pard\\intbl x\\cell x\\cell\\row").repeated(10000) + "}"
        << QString(20000, u'x');
    // 64 cells in each of 1100 rows make 70400 cells of one table, which has to be split or
    // continued without losing text at the seam.
    QTest::newRow("more cells than a table holds")
        << head + ("\\pard\\intbl " + QByteArray("x\\cell ").repeated(64) + "\\row").repeated(1100) + "}"
        << QString(64 * 1100, u'x');
    QTest::newRow("two thousand tables")
        << head + QByteArray("\\pard\\intbl x\\cell\\row\\pard y\\par").repeated(2000) + "}"
        << QString("xy").repeated(2000);
    QTest::newRow("merges in every cell, across and down at once")
        << head + ("\\trowd" + QByteArray("\\clmgf\\clvmgf\\cellx100\\clmrg\\clvmrg\\cellx200").repeated(32)
                   + "\\pard\\intbl " + QByteArray("x\\cell ").repeated(64) + "\\row").repeated(300) + "}"
        << QString(64 * 300, u'x');
    // This input has 400000 control words that end rows and cells that were never begun. Each may
    // end a paragraph at most, and the blank blocks left over vanish from the comparison, which
    // ignores white space.
    QTest::newRow("rows and cells ended outside any table")
        << head + QByteArray("\\row\\nestrow\\cell\\nestcell").repeated(100000) + " x}" << "x";
    QTest::newRow("unbalanced nesting, rows ended deeper than they began")
        << head + QByteArray("\\pard\\intbl\\itap5 x\\nestrow\\pard\\intbl\\itap2 y\\row\\nestrow\\cell").repeated(1000) + "}"
        << QString("xy").repeated(1000);
    QTest::newRow("every row its own edges: more than a table has columns")
        << [] {
               // The three edges of a row grow by 7, 11 and 13 twips, so hardly two rows share
               // one: row 0 has -9000, 0 and 5, row 1 has -8993, 11 and 18. Giving each distinct
               // edge a grid column would need thousands.
               QByteArray rtf = "{\\rtf1";
               for (int row = 0; row < 3000; ++row)
                   rtf += "\\trowd\\trleft" + QByteArray::number(row * 7 - 9000) + "\\clvmgf\\cellx"
                       + QByteArray::number(row * 11) + "\\clmgf\\cellx" + QByteArray::number(row * 13 + 5)
                       + "\\pard\\intbl x\\cell x\\cell\\row";
               return rtf + "}";
           }()
        << QString(6000, u'x');
    QTest::newRow("every cell a look of its own: borders, shading and padding")
        << [] {
               // Border width, shading and padding vary from cell to cell over 2000 * 16 = 32000
               // cells, so few cell formats can be shared. The row shows that many distinct
               // formats do not make reading slow out of proportion.
               QByteArray rtf = "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}";
               for (int row = 0; row < 2000; ++row) {
                   rtf += "\\trowd\\trrh" + QByteArray::number(row) + "\\trbrdrh\\brdrdb\\brdrw" + QByteArray::number(row % 700);
                   for (int cell = 1; cell <= 16; ++cell)
                       rtf += "\\clbrdrt\\brdrs\\brdrw" + QByteArray::number((row * 16 + cell) % 721)
                           + "\\brdrcf1\\clbrdrb\\brdrth\\clshdng" + QByteArray::number(row * 16 + cell)
                           + "\\clcbpat1\\clpadl" + QByteArray::number(row + cell) + "\\cellx" + QByteArray::number(cell * 100);
                   rtf += "\\pard\\intbl " + QByteArray("x\\cell ").repeated(16) + "\\row";
               }
               return rtf + "}";
           }()
        << QString(16 * 2000, u'x');
    QTest::newRow("edges negative and out of order, merged every way")
        << head + ("\\trowd\\trleft-31680" + QByteArray("\\clvmrg\\clmrg\\cellx-200\\clvmgf\\clmgf\\cellx-31680\\cellx0").repeated(21)
                   + "\\pard\\intbl " + QByteArray("x\\cell ").repeated(63) + "\\row").repeated(500) + "}"
        << QString(63 * 500, u'x');
    // 60000 rows have one cell and the last has 64. Widening the table for that row touches all
    // the rows before it, so the cost of growing columns late is what counts here. The text is
    // 60000 + 64 = 60064 letters.
    QTest::newRow("a long table of one column, its last row the widest")
        << head + QByteArray("\\trowd\\cellx100\\pard\\intbl x\\cell\\row").repeated(60000) + "\\trowd"
            + [] {
                  QByteArray edges;
                  for (int cell = 1; cell <= 64; ++cell)
                      edges += "\\cellx" + QByteArray::number(cell * 50);
                  return edges;
              }()
            + "\\pard\\intbl " + QByteArray("x\\cell ").repeated(64) + "\\row}"
        << QString(60064, u'x');
}

// Hostile tables stay within the limits, read in bounded time and keep
// every piece of text.
void TestRtfReader::hostileTables()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    // Each input runs twice, loaded and pasted, as the limits have to hold on both ways into a
    // document. A fresh document for each pass keeps one from adding to the other.
    for (const bool paste : {false, true}) {
        QTextDocument document;
        QTextCursor cursor(&document);
        const ReadResult result = paste ? pelmora::rtf::insert(rtf, cursor) : pelmora::rtf::read(rtf, document);
        QVERIFY2(result, qPrintable(result.description));
        // White space is left out because the number of empty paragraphs around capped or split
        // tables is not what is tested; losing or doubling a letter still shows.
        QCOMPARE(withoutWhiteSpace(document.toPlainText()), text);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            int depth = 0;
            // Starts at the innermost frame around the block and climbs by parentFrame() until the
            // root frame, whose parent is null. Frames that are not tables fail the cast and do
            // not count, so depth is the number of tables around this block.
            for (QTextFrame *frame = QTextCursor(block).currentFrame(); frame; frame = frame->parentFrame()) {
                if (const auto *table = qobject_cast<QTextTable *>(frame)) {
                    QVERIFY(table->columns() <= pelmora::rtf::MaxTableColumns);
                    ++depth;
                }
            }
            QVERIFY(depth <= pelmora::rtf::MaxTableDepth);
        }
    }
}

namespace {

// A style outside the eight known ones gets a name of its own instead of failing here, so it turns
// up in the summary next to the text it belongs to.
const char *listStyleName(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDisc: return "disc";
    case QTextListFormat::ListCircle: return "circle";
    case QTextListFormat::ListSquare: return "square";
    case QTextListFormat::ListDecimal: return "decimal";
    case QTextListFormat::ListLowerAlpha: return "alpha";
    case QTextListFormat::ListUpperAlpha: return "ALPHA";
    case QTextListFormat::ListLowerRoman: return "roman";
    case QTextListFormat::ListUpperRoman: return "ROMAN";
    default: return "undefined";
    }
}

// The paragraphs, '|' between them, each list item led by its list (L1, L2
// in the order they first appear), style, indent and the number the list
// draws: "{L1 decimal 1 2.}text".
QString listSummary(const QTextDocument &document)
{
    // Lists are told apart by the identity of the QTextList object, not by their format, so two
    // lists that look the same get different numbers. The index in this list plus one is the L
    // number.
    QList<const QTextList *> lists;
    QStringList paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString paragraph;
        if (const QTextList *list = block.textList()) {
            if (!lists.contains(list))
                lists.append(list);
            const QTextListFormat format = list->format();
            paragraph = QStringLiteral("{L%1 %2 %3").arg(lists.indexOf(list) + 1).arg(listStyleName(format.style())).arg(format.indent());
            // Qt draws bullets as shapes, so the text of a bullet item says nothing useful and is
            // left out. For numbered styles itemText() gives prefix, number and suffix as drawn,
            // which checks the start value and the counting as well as the format.
            const bool bullet = format.style() == QTextListFormat::ListDisc || format.style() == QTextListFormat::ListCircle
                || format.style() == QTextListFormat::ListSquare;
            if (!bullet)
                paragraph += u' ' + list->itemText(block);
            paragraph += u'}';
        }
        paragraphs << paragraph + block.text();
    }
    return paragraphs.join(u'|');
}

// A list table with one list (\\listid1) of the given levels, and \\ls1
// and \\ls2 both naming it.
QByteArray listTable(const QByteArray &levels)
{
    // The levels go in as raw RTF, so a row decides their number and format. Two overrides name
    // the same list, so a test can use \ls1 and \ls2 to ask whether they count together.
    return "{\\*\\listtable{\\list\\listtemplateid7" + levels + "{\\listname ;}\\listid1}}"
           "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
           "{\\listoverride\\listid1\\listoverridecount0\\ls2}}";
}

// The text with each note mark as [mark kind automatic|own "its tool tip"].
QString noteSummary(const QTextDocument &document)
{
    using namespace pelmora::rtf;
    // A note's mark is ordinary text in the document, such as 1 or *, and what makes it a note is
    // the property on its format. Text without that property is copied unchanged.
    QString summary;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            summary += u'|';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.hasProperty(NoteProperty)) {
                summary += it.fragment().text();
                continue;
            }
            // The call with four arguments replaces the placeholders in one pass. A % followed by
            // a digit in a mark or a tool tip is therefore left as it is and not taken for another
            // placeholder.
            summary += QStringLiteral("[%1 %2 %3 \"%4\"]")
                           .arg(it.fragment().text(),
                                format.intProperty(NoteKindProperty) == int(NoteKind::Endnote) ? "endnote" : "footnote",
                                format.boolProperty(NoteAutomaticProperty) ? "automatic" : "own", format.toolTip());
            // A number that the reader gives must look like a note mark even when the file had not
            // raised it. The addition is in no expected summary, so a plain one fails its row with
            // a reason that can be read.
            if (format.boolProperty(NoteAutomaticProperty) && format.verticalAlignment() != QTextCharFormat::AlignSuperScript)
                summary += "(not raised)";
        }
    }
    return summary;
}

// Collects the stored RTF of each note apart from the summary, because the tool tip is made from
// it and a fault in the bytes might not show in the tip.
QList<QByteArray> noteGroups(const QTextDocument &document)
{
    QList<QByteArray> groups;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.hasProperty(pelmora::rtf::NoteProperty))
                groups << format.property(pelmora::rtf::NoteProperty).toByteArray();
        }
    }
    return groups;
}

} // namespace

void TestRtfReader::lists_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");

    // In \leveltext the first byte is the length of what follows, here one character, the bullet.
    // In the decimal level below, \'02 announces two characters: \'00, which stands for the number
    // of level 0, and the full stop.
    const QByteArray bullet = "{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}";
    const QByteArray decimal = "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}";
    // Word's three levels: "1.", "a)", "i.", then its bullets "o" and a
    // Wingdings square; \\levelnfcn is the newer word for \\levelnfc.
    const QByteArray nested = "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
                              "{\\listlevel\\levelnfcn4{\\leveltext\\'02\\'01);}}"
                              "{\\listlevel\\levelnfc2\\levelnfcn2{\\leveltext\\'02\\'02.;}}"
                              "{\\listlevel\\levelnfc23{\\leveltext\\'01o;}}"
                              "{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3929 ?;}}"
                              "{\\listlevel\\levelnfc3{\\leveltext\\'03(\\'05);}}"
                              "{\\listlevel\\levelnfc1{\\leveltext\\'02\\'06.;}}";
    const auto row = [](const char *name, const QByteArray &head, const QByteArray &body, const char *summary) {
        QTest::newRow(name) << "{\\rtf1\\ansi " + head + body + "}" << QString::fromUtf8(summary);
    };
    row("bullet: the list text is not read", listTable(bullet),
        "\\pard\\ls1\\ilvl0{\\listtext\\'95\\tab}one\\par{\\listtext\\'95\\tab}two\\par", "{L1 disc 1}one|{L1 disc 1}two");
    // Three characters are announced: the bracket, the number and the closing bracket. What stands
    // before the number becomes the prefix and what follows it the suffix, so the second item
    // draws (2).
    row("decimal: the text around the number", listTable("{\\listlevel\\levelnfc0{\\leveltext\\'03(\\'00);}}"),
        "\\pard\\ls1{\\listtext (1)\\tab}a\\par\\pard\\ls1{\\listtext (2)\\tab}b\\par", "{L1 decimal 1 (1)}a|{L1 decimal 1 (2)}b");
    // b and c share list L2, but f, after the new level 0 item e, begins L4 at a) again, while e
    // goes on in L1 with 2. The indent is the level plus one, so \ilvl6 shows as 7.
    row("levels: each level its own style, deeper levels start anew after an item above", listTable(nested),
        "\\pard\\ls1\\ilvl0 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1\\ilvl1 c\\par\\pard\\ls1\\ilvl2 d\\par"
        "\\pard\\ls1\\ilvl0 e\\par\\pard\\ls1\\ilvl1 f\\par\\pard\\ls1\\ilvl3 g\\par\\pard\\ls1\\ilvl4 h\\par"
        "\\pard\\ls1\\ilvl5 i\\par\\pard\\ls1\\ilvl6 j\\par",
        "{L1 decimal 1 1.}a|{L2 alpha 2 a)}b|{L2 alpha 2 b)}c|{L3 roman 3 i.}d|{L1 decimal 1 2.}e|{L4 alpha 2 a)}f"
        "|{L5 circle 4}g|{L6 square 5}h|{L7 ALPHA 6 (A)}i|{L8 ROMAN 7 I.}j");
    // A QTextList can have other paragraphs between its items, so b joins the same list object and
    // gets 2. Old \pn numbering, tested further down, starts anew in this case.
    row("numbering: goes on across a paragraph outside the list", listTable(decimal),
        "\\pard\\ls1 a\\par\\pard plain\\par\\pard\\ls1 b\\par", "{L1 decimal 1 1.}a|plain|{L1 decimal 1 2.}b");
    row("numbering: two \\ls of one \\list are two lists", listTable(decimal),
        "\\pard\\ls1 a\\par\\pard\\ls2 b\\par\\pard\\ls1 c\\par", "{L1 decimal 1 1.}a|{L2 decimal 1 1.}b|{L1 decimal 1 2.}c");
    // The list text comes before \pard and before \ls1, when nothing says yet that the paragraph
    // is an item. It must be held back until the list is known and only then dropped.
    row("list text: before \\pard, as Word writes it", listTable(decimal),
        "{\\listtext\\pard\\plain 1.\\tab}\\pard\\ls1 {\\b a}\\par", "{L1 decimal 1 1.}a");
    row("list text: a list item with no text of its own", listTable(decimal),
        "\\pard\\ls1{\\listtext 1.\\tab}\\par\\pard b", "{L1 decimal 1 1.}|b");
    // Without a usable list the written number is the only one there is, so it stays as text, here
    // a bullet from \'95 and a tab. The next two rows reach the same result through an unknown \ls
    // and a missing level.
    row("list text: kept without a list table", "", "{\\listtext\\'95\\tab}\\ls1 a\\par", "\u2022\ta");
    row("list text: kept when \\ls names no list", listTable(decimal), "\\ls9{\\listtext 1.\\tab}a", "1.\ta");
    row("list text: kept when the list has no such level", listTable(decimal), "\\ls1\\ilvl3{\\listtext 1.\\tab}a", "1.\ta");
    row("no number: \\levelnfc255 is no list, its list text not read",
        listTable("{\\listlevel\\levelnfc255{\\leveltext\\'00;}}"), "\\ls1{\\listtext\\tab}a", "a");
    // Older files carry the numbering in each paragraph. Two paragraphs in a row with the same \pn
    // settings are joined into one list, so both show L1.
    row("pn: bullets, the \\pntext not read", "",
        "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent360{\\pntxtb\\'B7}}a\\par"
        "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent360{\\pntxtb\\'B7}}b\\par",
        "{L1 disc 1}a|{L1 disc 1}b");
    row("pn: numbers, restarting after a paragraph outside them", "",
        "\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}a\\par"
        "\\pard{\\pntext 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}b\\par\\pard plain\\par"
        "\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}c\\par",
        "{L1 decimal 1 1.}a|{L1 decimal 1 2.}b|plain|{L2 decimal 1 1.}c");
    row("pn: an outline level, letters in parentheses", "",
        "{\\*\\pn\\pnlvl2\\pnlcltr{\\pntxtb (}{\\pntxta )}}{\\pntext (a)\\tab}a\\par"
        "\\pard{\\*\\pn\\pnlvl3\\pnucrm{\\pntxta .}}b",
        "{L1 alpha 2 (a)}a|{L2 ROMAN 3 I.}b");
    row("pn: \\ls wins over it", listTable(bullet), "{\\*\\pn\\pnlvlbody\\pndec}\\ls1 a", "{L1 disc 1}a");
    row("pn: \\pnlvlcont numbers nothing", "", "{\\pntext x}{\\*\\pn\\pnlvlcont}a", "xa");
    // Neither \ls value names a list, so a and b are plain. With \ls1, a negative level is taken
    // as level 0 and c becomes an item, while level 999 does not exist in the list and d is no
    // item.
    row("robustness: \\ls and \\ilvl out of range", listTable(decimal),
        "\\ls-5 a\\par\\pard\\ls2147483647 b\\par\\pard\\ls1\\ilvl-9 c\\par\\pard\\ls1\\ilvl999 d", "a|b|{L1 decimal 1 1.}c|d");
    // The first level text claims nine characters and has two, so it ends where the group ends and
    // gives 1 and a colon. The second has none at all, and the bare number is drawn.
    row("robustness: a level text shorter than its length, and one with none",
        listTable("{\\listlevel\\levelnfc0{\\leveltext\\'09\\'00:;}}{\\listlevel\\levelnfc0{\\leveltext;}}"),
        "\\ls1 a\\par\\pard\\ls1\\ilvl1 b", "{L1 decimal 1 1:}a|{L2 decimal 2 1}b");
    row("robustness: list words outside their tables are ignored", "",
        "{\\listlevel\\levelnfc23}{\\*\\listoverride\\listid1\\ls1}{\\leveltext x}\\ls1 a", "a");
    row("robustness: a picture in list text stands for the number", listTable(decimal),
        "\\ls1{\\listtext{\\pict\\wmetafile8 0100}\\tab}a", "{L1 decimal 1 1.}a");
    row("robustness: cut inside the list table", "{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01", "", "");
    // The list text is cut before its end, yet the paragraph is already known to be an item. It
    // becomes an empty second paragraph with its drawn number and no stray text.
    row("robustness: cut inside the list text", listTable(decimal), "a\\par\\ls1{\\listtext 1.", "a|{L1 decimal 1 1.}");
}

// \\lsN and \\ilvlN (or an old \\pn group) make a paragraph an item of a
// QTextList drawn as the list table says; its list text is then not text.
void TestRtfReader::lists()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QVERIFY2(result, qPrintable(result.description));
    QCOMPARE(listSummary(document), summary);
}

void TestRtfReader::notes_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QList<QByteArray>>("groups");

    // Each row expects two things: the summary, with the mark and the tool tip, and the stored
    // groups byte for byte.
    const auto row = [](const char *name, const QByteArray &body, const QString &summary, const QList<QByteArray> &groups) {
        QTest::newRow(name) << "{\\rtf1\\ansi " + body + "}" << summary << groups;
    };
    // The \chftn before the group is replaced by the number. The one inside belongs to the note:
    // it stays in the stored bytes but adds nothing to the tool tip, which is the note's plain
    // text.
    row("footnote: the number where \\chftn stood, the group kept whole",
        "a{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} Note \\b one.\\par}b",
        "a[1 footnote automatic \"Note one.\"]b", {"{\\footnote\\pard\\plain{\\super\\chftn} Note \\b one.\\par}"});
    row("footnote: \\chftn in the same group, not raised, is raised", "x{\\fs16 \\chftn {\\footnote n}}y",
        "x[1 footnote automatic \"n\"]y", {"{\\footnote n}"});
    row("endnote: \\ftnalt, numbered in lower roman", "a\\chftn{\\footnote\\ftnalt e}",
        "a[i endnote automatic \"e\"]", {"{\\footnote\\ftnalt e}"});
    row("endnote: arabic with \\aftnnar", "\\aftnnar a\\chftn{\\footnote\\ftnalt e}",
        "a[1 endnote automatic \"e\"]", {"{\\footnote\\ftnalt e}"});
    // Footnotes begin at 7 and endnotes at 4, which lower roman writes as iv. The two counters run
    // apart, so the footnote in front does not move the endnote to five.
    row("numbers: from \\ftnstart and \\aftnstart", "\\ftnstart7\\aftnstart4 a\\chftn{\\footnote f}\\chftn{\\footnote\\ftnalt e}",
        "a[7 footnote automatic \"f\"][iv endnote automatic \"e\"]", {"{\\footnote f}", "{\\footnote\\ftnalt e}"});
    row("numbers: footnotes and endnotes counted apart",
        "a\\chftn{\\footnote x}b\\chftn{\\footnote\\ftnalt y}c\\chftn{\\footnote z}\\par d\\chftn{\\footnote\\ftnalt w}",
        "a[1 footnote automatic \"x\"]b[i endnote automatic \"y\"]c[2 footnote automatic \"z\"]|d[ii endnote automatic \"w\"]",
        {"{\\footnote x}", "{\\footnote\\ftnalt y}", "{\\footnote z}", "{\\footnote\\ftnalt w}"});
    row("mark: the file's own raised mark", "a {\\super *}{\\footnote{\\super *} star}",
        "a [* footnote own \"* star\"]", {"{\\footnote{\\super *} star}"});
    // The raised text is an x, a blank and a dagger, but only what follows the last blank is the
    // mark. The x and the blank stay in the text.
    row("mark: the last raised characters only", "{\\super x \\u8224?}{\\footnote d}",
        u"x [\u2020 footnote own \"d\"]"_qs, {"{\\footnote d}"});
    row("mark: none written gets a number, as LibreOffice gives it", "word{\\footnote n}",
        "word[1 footnote automatic \"n\"]", {"{\\footnote n}"});
    // In the tool tip \par and \tab become blanks so that it stays on one line. Bookmark, field
    // instruction and hidden text are left out there, while the stored group has the lot
    // unchanged.
    row("text: code page, \\u, a field's result and breaks; other groups are no text",
        "\\chftn{\\footnote a\\'e9\\u8364? {\\*\\bkmkstart b}{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}\\par{\\v hidden}c\\tab d}",
        u"[1 footnote automatic \"a\u00e9\u20ac 3 c d\"]"_qs,
        {"{\\footnote a\\'e9\\u8364? {\\*\\bkmkstart b}{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}\\par{\\v hidden}c\\tab d}"});
    // The three bytes after \bin3 are }{y. The end of the note has to be found with \bin and the
    // escaped brace in mind; counting braces alone would end the group too soon and spill z or
    // part of the data.
    row("bytes: \\bin data and escaped braces kept as they are", "\\chftn{\\footnote x\\}{\\*\\data\\bin3 }{y}}z",
        "[1 footnote automatic \"x}\"]z", {"{\\footnote x\\}{\\*\\data\\bin3 }{y}}"});
    // The 1 was already in place when the note turned out to be incomplete. It has to be taken
    // back too, or a number would be left that leads to no note.
    row("hostile: a note the file ends in is dropped with its mark", "a\\chftn{\\footnote{ never closed", "a", {});
    // The letters alone reach the limit, and the braces and the word \footnote around them push
    // the group over it.
    row("hostile: a note too long is dropped with its mark",
        "a\\chftn{\\footnote " + QByteArray(pelmora::rtf::MaxNoteBytes, 'x') + "}b", "ab", {});
    row("hostile: \\footnote in the document's own group is skipped", "a\\footnote b", "a", {});
    row("hidden: a hidden note is dropped", "a{\\v\\chftn{\\footnote n}}b", "ab", {});
}

// A note shows as its mark, which carries the note's group as the file had
// it, its kind and its text.
void TestRtfReader::notes()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QFETCH(QList<QByteArray>, groups);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QVERIFY2(result, qPrintable(result.description));
    QCOMPARE(noteSummary(document), summary);
    QCOMPARE(noteGroups(document), groups);
}

void TestRtfReader::keptGroupsAndSettings_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<pelmora::rtf::KeptTables>("tables");
    QTest::addColumn<QString>("text");

    // Document words and section words are gathered separately and in their original order; \sectd
    // begins the section's. Font, colour table and \deff are not in the bytes but in the tables,
    // which name the fonts and colours that the kept groups refer to by number: \f1 and \cf1 are
    // there, and \f5, missing from the font table, is not.
    QTest::newRow("Word's order: info and settings at the head, the section's at the text")
        << QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204\\fprq1 Courier New;}}"
                      "{\\colortbl;\\red255\\green0\\blue0;}{\\info{\\title T\\'e9}{\\author A}}\\paperw11906\\paperh16838"
                      "\\margl1134 \\deftab709\\ftnbj\\aenddoc\\aftnnrlc\\landscape\\facingp\\viewkind4\\sectd\\pgwsxn11906"
                      "\\titlepg{\\headerf\\pard\\f1\\cf1 F{\\field{\\*\\fldinst PAGE}}\\par}{\\footer\\pard\\qc\\f1\\f5\\chpgn\\par}"
                      "\\pard text\\par}")
        << QByteArray("{\\info{\\title T\\'e9}{\\author A}}\\paperw11906\\paperh16838\\margl1134\\deftab709\\ftnbj"
                      "\\aenddoc\\aftnnrlc\\landscape\\facingp\\viewkind4")
        << QByteArray("\\sectd\\pgwsxn11906\\titlepg{\\headerf\\pard\\f1\\cf1 F{\\field{\\*\\fldinst PAGE}}\\par}"
                      "{\\footer\\pard\\qc\\f1\\f5\\chpgn\\par}")
        << pelmora::rtf::KeptTables{{{1, 204, 1, "Courier New"}, {0, 0, 0, "Arial"}}, {{1, qRgb(255, 0, 0)}}, 0} << "text";
    // The separator goes with the document although it is a group like a header. The second
    // section's margin and header are passed over, while its text is read like the rest.
    QTest::newRow("note separators are the document's; later sections' headers are not kept")
        << QByteArray("{\\rtf1{\\*\\ftnsep\\chftnsep}\\sectd{\\header one}a\\sect\\sectd\\margrsxn99{\\header two}b}")
        << QByteArray("{\\*\\ftnsep\\chftnsep}") << QByteArray("\\sectd{\\header one}") << pelmora::rtf::KeptTables()
        << "a\nb";
    QTest::newRow("hostile: a header the file ends in is not kept")
        << QByteArray("{\\rtf1\\margl10 a{\\header{ never closed") << QByteArray("\\margl10") << QByteArray()
        << pelmora::rtf::KeptTables() << "a";
    QTest::newRow("hostile: in the document's own group a header is skipped")
        << QByteArray("{\\rtf1 a\\header b}") << QByteArray() << QByteArray() << pelmora::rtf::KeptTables() << "a";
}

// What the editor does not show is kept as the file wrote it, document's
// and section's apart, for the writer to put back where they belong.
void TestRtfReader::keptGroupsAndSettings()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, section);
    QFETCH(pelmora::rtf::KeptTables, tables);
    QFETCH(QString, text);
    // The local document is named read, so the reader has to be called by its full name here. The
    // variable document is the expected bytes of the document part and not a QTextDocument.
    QTextDocument read;
    QVERIFY(pelmora::rtf::read(rtf, read));
    const pelmora::rtf::KeptRtf kept = pelmora::rtf::keptRtf(read);
    QCOMPARE(kept.document, document);
    QCOMPARE(kept.section, section);
    QCOMPARE(kept.tables, tables);
    QCOMPARE(read.toPlainText(), text);
}

// Pasting a whole file brings its text and notes, never its headers or page
// settings: the document pasted into keeps its own.
void TestRtfReader::pasteKeepsTheDocumentsOwn()
{
    QTextDocument document;
    QVERIFY(pelmora::rtf::read("{\\rtf1\\margl100\\sectd{\\header mine}x}", document));
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // The pasted data has its own margin, title page and header, each of which would overwrite the
    // settings already there if paste went the same way as load. The footnote still comes along
    // and counts from 1.
    QVERIFY(pelmora::rtf::insert("{\\rtf1\\margl999\\sectd\\titlepg{\\header theirs}{\\info{\\title t}}y\\chftn{\\footnote n}}",
                                 cursor));
    QCOMPARE(noteSummary(document), "xy[1 footnote automatic \"n\"]");
    const pelmora::rtf::KeptRtf kept = pelmora::rtf::keptRtf(document);
    QCOMPARE(kept.document, QByteArray("\\margl100"));
    QCOMPARE(kept.section, QByteArray("\\sectd{\\header mine}"));
}

void TestRtfReader::hostileInput_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text"); // null: not checked

    const auto ok = int(ReadResult::Status::Ok);
    const auto limit = int(ReadResult::Status::LimitExceeded);
    const QByteArray head = "{\\rtf1 ";
    // The rows for depth show that groups without formatting of their own are not limited: even
    // ten million open braces read. Nesting is therefore not followed by recursion, which would
    // run out of stack.
    QTest::newRow("depth: 1000 groups read") << head + QByteArray(1000, '{') + "x" + QByteArray(1000, '}') + "}" << ok << "x";
    QTest::newRow("depth: 5000 groups read, as real files nest")
        << head + QByteArray(5000, '{') + "x" + QByteArray(5000, '}') + "}" << ok << "x";
    QTest::newRow("depth: 2000 groups read") << head + QByteArray(2000, '{') + "x" << ok << QStringLiteral("x");
    QTest::newRow("depth: 10 MB of { read") << head + QByteArray(10 << 20, '{') + "x" << ok << QStringLiteral("x");
    // Each group here differs from the one around it, bold and then not bold, so each costs a
    // stored state. Half of MaxFormattedGroups pairs fill the limit, and the one pair added goes
    // past it.
    QTest::newRow("depth: more groups with formatting of their own than memory allows")
        << head + QByteArray("{\\b {\\b0 ").repeated(pelmora::rtf::MaxFormattedGroups / 2 + 1) << limit << QString();
    // After each \' comes a backslash and not a hex digit, so the pair is dropped alone and
    // reading goes on at the backslash. The last one stands before x, no hex digit either, and the
    // x survives.
    QTest::newRow("hex: 10 MB of \\'") << head + QByteArray("\\'").repeated(5 << 20) + "x}" << ok << "x";
    QTest::newRow("hex: 10 MB of \\'0") << head + QByteArray("\\'0").repeated(3 << 20) + "}" << ok << QString();
    QTest::newRow("numbers: parameter of a million digits")
        << head + "\\fs" + QByteArray(1 << 20, '9') + " x}" << ok << "x";
    QTest::newRow("numbers: \\u beyond Unicode") << head + "\\u99999999999 x}" << ok << u"\uFFFD"_qs;
    // The count runs past the end of the data, so the bytes that exist are all the picture gets.
    // The group never closes, and the picture is left out as in any file cut inside one.
    QTest::newRow("bin: longer than the data") << head + "a{\\pict\\bin2147483647 xyz}" << ok << "a";
    QTest::newRow("bin: negative length") << head + "a\\bin-5 b}" << ok << "ab";
    // The skip count is held at 255, so of the 300 letters 45 are left. An unbounded count would
    // swallow the rest of the text.
    QTest::newRow("uc: huge count is bounded") << head + "\\uc2147483647\\u233 " + QByteArray(300, 'x') + "}" << ok
                                               << u"\u00E9"_qs + QString(300 - 255, 'x');
    QTest::newRow("control word: a megabyte of letters") << head + "a\\" + QByteArray(1 << 20, 'a') + " b}" << ok << "ab";
    QTest::newRow("NUL: a megabyte of NUL bytes") << head + QByteArray(1 << 20, '\0') + "x}" << ok << "x";
    QTest::newRow("fonts: a hundred thousand font entries")
        << "{\\rtf1{\\fonttbl" + QByteArray("{\\f1\\fcharset128\\cpg12345 a;}").repeated(100000) + "}\\f1 x}" << ok << "x";
    QTest::newRow("code pages: many distinct \\cpg")
        << [] {
               // Each of the 500 fonts names another code page, so a cache of decoders that kept
               // every one, or an error for the numbers that do not exist, would show here. \'41
               // is A in each, known or not.
               QByteArray rtf = "{\\rtf1{\\fonttbl";
               for (int i = 0; i < 500; ++i)
                   rtf += "{\\f" + QByteArray::number(i) + "\\cpg" + QByteArray::number(1000 + i) + " a;}";
               rtf += "}";
               for (int i = 0; i < 500; ++i)
                   rtf += "\\f" + QByteArray::number(i) + " \\'41";
               return rtf + "}";
           }()
        << ok << QString(500, 'A');
    QTest::newRow("fields: a megabyte of instruction")
        << head + "{\\field{\\*\\fldinst HYPERLINK \"" + QByteArray(1 << 20, 'a') + "\"}{\\fldrslt x}}}" << ok << "x";
    QTest::newRow("colours: a million entries") << "{\\rtf1{\\colortbl" + QByteArray(1 << 20, ';') + "}\\cf999999 x}" << ok << "x";
    QTest::newRow("styles: a long \\sbasedon chain named again and again")
        << [] {
               // The chain has 40 styles of 400 words, 16000 words in all, and is named 50000
               // times. Applying it word by word each time would take 800 million steps, so a
               // style has to be worked out once and then reused.
               QByteArray rtf = "{\\rtf1{\\stylesheet";
               for (int i = 1; i <= 40; ++i)
                   rtf += "{\\s" + QByteArray::number(i) + "\\sbasedon" + QByteArray::number(i - 1)
                       + QByteArray("\\b\\i0").repeated(200) + " S;}";
               return rtf + "}" + QByteArray("\\s40 x").repeated(50000) + "}";
           }()
        << ok << QString(50000, 'x');
    QTest::newRow("pictures: those past the count are skipped, the text after them reads")
        << head + QByteArray("{\\pict\\wmetafile8 0100}").repeated(pelmora::rtf::MaxPictures + 10) + "x}" << ok
        << QString(pelmora::rtf::MaxPictures, QChar::ObjectReplacementCharacter) + u'x';
    QTest::newRow("lists: entries past the bound are not read, their items keep their list text")
        << [] {
               // One list more than MaxLists is declared. The last is not read, so its item counts
               // as having no list and keeps its written number 9, while the first list works as
               // usual.
               QByteArray lists, overrides;
               for (int i = 1; i <= pelmora::rtf::MaxLists + 1; ++i) {
                   const QByteArray n = QByteArray::number(i);
                   lists += "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid" + n + "}";
                   overrides += "{\\listoverride\\listid" + n + "\\ls" + n + "}";
               }
               return "{\\rtf1{\\*\\listtable" + lists + "}{\\*\\listoverridetable" + overrides + "}"
                   "\\ls1{\\listtext 1.\\tab}a\\par\\pard\\ls" + QByteArray::number(pelmora::rtf::MaxLists + 1)
                   + "{\\listtext 9.\\tab}b}";
           }()
        << ok << QStringLiteral("a\n9.\tb");
    // \ls1 stays in force without \pard, so each paragraph is an item of the same list. The first
    // MaxItemsInList lose their written # to the drawn number, and the two beyond the bound show
    // it.
    QTest::newRow("lists: items past the bound of one list keep their list text")
        << "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
           "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1"
               + QByteArray("{\\listtext #\\tab}a\\par").repeated(pelmora::rtf::MaxItemsInList + 2) + "}"
        << ok << (QStringLiteral("a\n").repeated(pelmora::rtf::MaxItemsInList) + QStringLiteral("#\ta\n#\ta"));
    // Each note different, and without text: their formats differ only in
    // the kept bytes.
    QTest::newRow("notes: those past the count are dropped with their marks")
        << [&head] {
               // The number is part of an unknown control word, so the groups differ while the
               // notes have no text. Ten more than MaxNotes are written, and the marks of those
               // ten must not appear before the x.
               QByteArray rtf = head;
               for (int n = 0; n < pelmora::rtf::MaxNotes + 10; ++n)
                   rtf += "\\chftn{\\footnote{\\*\\n" + QByteArray::number(n) + "}}";
               return rtf + "x}";
           }()
        << ok << [] {
               QString marks;
               for (int n = 1; n <= pelmora::rtf::MaxNotes; ++n)
                   marks += QString::number(n);
               return marks + u'x';
           }();
    QTest::newRow("notes: \\ftnstart at the ends of int") << head + "\\ftnstart-2147483648 a\\chftn{\\footnote n}\\ftnstart2147483647}"
                                                          << ok << "a1";
    // -560 and -559 are U+FDD0 and U+FDD1, which QTextDocument uses inside its text to mark where
    // a frame begins and ends. Let in as they are, they would look like frames that do not exist,
    // so they become U+FFFD.
    QTest::newRow("unicode: frame marks never enter the text") << head + "a\\u-560?\\u-559?b}" << ok << u"a\uFFFD\uFFFDb"_qs;
}

void TestRtfReader::hostileInput()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, status);
    QFETCH(QString, text);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QCOMPARE(int(result.status), status);
    // A null string means that the text is not checked, while an empty one would demand an empty
    // document. Rows that expect a failure or leave the text open pass QString().
    if (!text.isNull())
        QCOMPARE(document.toPlainText(), text);
    if (!result)
        QVERIFY(!result.description.isEmpty());
}

// What a read returns: where it stopped and why, to the byte, on the way
// that loads a file and on the one that pastes.
void TestRtfReader::readReport_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("status");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<QString>("description");

    const auto ok = int(ReadResult::Status::Ok);
    const auto notRtf = int(ReadResult::Status::NotRtf);
    const auto limit = int(ReadResult::Status::LimitExceeded);
    const QString noHeader = QStringLiteral("not RTF: no {\\rtf at the start");
    const QString tooDeep = QStringLiteral("groups nested too deeply");
    // The length of the header is the base of the offsets below.
    const QByteArray head = "{\\rtf1 "; // 7 bytes
    QTest::newRow("not RTF: empty") << QByteArray() << notRtf << qsizetype(0) << noHeader;
    QTest::newRow("not RTF: plain text") << QByteArray("plain text") << notRtf << qsizetype(0) << noHeader;
    QTest::newRow("not RTF: header cut short") << QByteArray("{\\rt") << notRtf << qsizetype(0) << noHeader;
    QTest::newRow("not RTF: text before the brace") << QByteArray("x{\\rtf1 a}") << notRtf << qsizetype(0) << noHeader;
    // A group's state is copied when it first changes it, and only where it
    // differs from the copy before: each group here (bold, then not, ...)
    // keeps one. The one that would keep one too many is refused, and
    // reading stops just past its brace.
    const qsizetype formatted = pelmora::rtf::MaxFormattedGroups;
    // A pair of groups takes nine bytes, {\b and a blank being four and {\b0 and a blank five.
    // With a limit of 4, two pairs would fit, and the offset would be 7 + 2 * 9 + 1 = 26: header,
    // both pairs and the brace that was refused.
    QTest::newRow("too deep: formatted groups right after the header")
        << head + QByteArray("{\\b {\\b0 ").repeated(formatted / 2 + 1) << limit << qsizetype(7 + formatted / 2 * 9 + 1)
        << tooDeep;
    // The text and the closed group take nine bytes more, 3 + 6. The closed group gave its state
    // back, so the same number of open ones still fits after it; were closed groups counted, the
    // offset would be smaller.
    QTest::newRow("too deep: formatted groups after text and closed groups")
        << head + "abc{\\b x}" + QByteArray("{\\b {\\b0 ").repeated(formatted / 2 + 1) + "y" << limit
        << qsizetype(7 + 9 + formatted / 2 * 9 + 1) << tooDeep;
    // A read that succeeds reports offset 0 and no description, even when the input had open
    // groups or stray braces. The offset is the place of a failure and not how far reading came.
    QTest::newRow("deep: 2000 groups right after the header read")
        << head + QByteArray(2000, '{') << ok << qsizetype(0) << QString();
    QTest::newRow("deep: 1023 groups inside the document read")
        << head + QByteArray(1023, '{') + "y" + QByteArray(1023, '}') + "}" << ok << qsizetype(0) << QString();
    QTest::newRow("lenient: \\bin past the end") << head + "a{\\pict\\bin99999 xyz" << ok << qsizetype(0) << QString();
    QTest::newRow("lenient: cut inside a group") << head + "a{\\b b" << ok << qsizetype(0) << QString();
    QTest::newRow("lenient: stray closing braces") << head + "a}}}" << ok << qsizetype(0) << QString();
}

void TestRtfReader::readReport()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, status);
    QFETCH(qsizetype, offset);
    QFETCH(QString, description);
    QTextDocument document;
    const ReadResult loaded = pelmora::rtf::read(rtf, document);
    QCOMPARE(int(loaded.status), status);
    QCOMPARE(loaded.offset, offset);
    QCOMPARE(loaded.description, description);
    QCOMPARE(bool(loaded), status == int(ReadResult::Status::Ok));

    // The paste goes into an empty document of its own. Status, offset and wording must match the
    // load, so a caller can report both in the same way.
    QTextDocument target;
    QTextCursor cursor(&target);
    const ReadResult pasted = pelmora::rtf::insert(rtf, cursor);
    QCOMPARE(int(pasted.status), status);
    QCOMPARE(pasted.offset, offset);
    QCOMPARE(pasted.description, description);
}

namespace {
// A message handler is a plain function without a context argument, so what it collects has to
// live at file level.
QStringList g_readLog;
void collectReadLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Compared as text, since the category arrives as a C string and comparing pointers would
    // depend on the linker. Messages of other categories are dropped while this handler is in
    // place.
    if (QByteArrayView(context.category) == "pelmora.rtf.read")
        g_readLog << message;
}
} // namespace

// The reader's log is off unless asked for; on, it names what it skipped
// and what it bounded.
void TestRtfReader::readLog()
{
    // One input with two oddities, an unknown group that may be skipped and a number out of range,
    // so two messages are expected once the log is on.
    const QByteArray rtf = "{\\rtf1{\\*\\pelmoraunknown x}\\fs99999999999 y}";
    g_readLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectReadLog);
    {
        QTextDocument document;
        QVERIFY(pelmora::rtf::read(rtf, document));
    }
    // Nothing may be logged by default, though the same input has something to report. The list is
    // joined into the failure message to show what came through.
    QVERIFY2(g_readLog.isEmpty(), qPrintable(g_readLog.join(u'\n')));

    QLoggingCategory::setFilterRules(QStringLiteral("pelmora.rtf.read.debug=true"));
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    // Rules and handler go back before the checks that follow, because a failing QVERIFY leaves
    // the function at once and later tests would run with this test's logging.
    QLoggingCategory::setFilterRules(QStringLiteral("pelmora.rtf.read.debug=false"));
    qInstallMessageHandler(previous);
    QVERIFY(result);
    QCOMPARE(document.toPlainText(), QStringLiteral("y"));
    const auto logged = [](const QString &what) {
        return std::any_of(g_readLog.cbegin(), g_readLog.cend(), [&](const QString &line) { return line.contains(what); });
    };
    QVERIFY2(logged(QStringLiteral("unknown destination \\*\\\"pelmoraunknown\"")), qPrintable(g_readLog.join(u'\n')));
    QVERIFY2(logged(QStringLiteral("number out of range after \\\"fs\"")), qPrintable(g_readLog.join(u'\n')));
    // Exactly two, so a message repeated or added for something harmless fails the test as well.
    QCOMPARE(g_readLog.size(), 2);
}

void TestRtfReader::truncatedPrefixes_data()
{
    QTest::addColumn<QString>("path");
    for (const char *name : {"rtfparserkit/testSpecialChars.rtf", "rtfparserkit/testUnicode.rtf",
                             "rtfparserkit/testMultiByteHex.rtf", "rtfjs/wordpad-simple5.rtf",
                             "osxcart/crazy_fonttable.rtf", "libreoffice/bin-skipping.rtf", "rtfjs/simplepngbin.rtf",
                             "tika/testRTFUnicodeUCNControlWordCharacterDoubling.rtf", "pandoc/table_nested.rtf",
                             "tika/testRTFTableCellSeparation.rtf"})
        QTest::newRow(name) << QStringLiteral(PELMORA_CORPUS "/rtf/") + name;
}

// Every prefix of a valid file reads: a cut file keeps what came before
// the cut, and never more text than the whole file has. Each prefix sits
// in a heap block of its own exact size, so a read past the cut is a fault
// AddressSanitizer sees (inside the whole file it would read valid bytes).
void TestRtfReader::truncatedPrefixes()
{
    QFETCH(QString, path);
    const QByteArray data = readFile(path);
    QVERIFY(!data.isEmpty());
    QTextDocument whole;
    QVERIFY(pelmora::rtf::read(data, whole));
    const qsizetype wholeLength = withoutWhiteSpace(whole.toPlainText()).size();
    // Both ends are included: an empty prefix and the file in full.
    for (qsizetype length = 0; length <= data.size(); ++length) {
        const auto prefix = std::make_unique<char[]>(size_t(length));
        std::copy_n(data.constData(), length, prefix.get());
        QTextDocument document;
        const ReadResult result = pelmora::rtf::read(QByteArrayView(prefix.get(), length), document);
        // {\rtf is five bytes, so a shorter prefix cannot be recognised and has to be refused as
        // not RTF. From five bytes on each prefix must read. This holds for files that begin with
        // the brace right away, without white space in front.
        if (length < 5) {
            QCOMPARE(result.status, ReadResult::Status::NotRtf);
            continue;
        }
        QVERIFY2(result, qPrintable(QString("prefix of %1 bytes: %2").arg(length).arg(result.description)));
        // White space is left out on both sides because a cut may change the number of paragraph
        // ends and cells. The bound allows one character more than the whole file has.
        QVERIFY2(withoutWhiteSpace(document.toPlainText()).size() <= wholeLength + 1,
                 qPrintable(QString("prefix of %1 bytes").arg(length)));
    }
}

void TestRtfReader::insertMergesFirstParagraph()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    cursor.insertText("Hello world");
    cursor.setPosition(6);
    // The anchor is at 6 and the cursor at 11, so the paste works on a selection. The pasted text
    // has to take its place and not stand beside it.
    cursor.setPosition(11, QTextCursor::KeepAnchor); // "world" is replaced
    QVERIFY(pelmora::rtf::insert("{\\rtf1\\qr{\\b big}\\par\\qr next}", cursor));
    QCOMPARE(blockTexts(document), (QStringList{"Hello big", "next"}));
    // The first pasted paragraph joins one that already exists, so the centring there stays and
    // its own \qr is dropped. The second becomes a new paragraph and brings its \qr along.
    // Character formatting is kept in both, as the bold at position 6 shows.
    QCOMPARE(document.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(document.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(formatAt(document, 6).fontWeight(), int(QFont::Bold));
    // One undo has to bring back the text and the replaced word together, so removal and insertion
    // must lie in the same edit block.
    document.undo();
    QCOMPARE(document.toPlainText(), QStringLiteral("Hello world"));
}

// A pasted table goes where the cursor is, splitting its paragraph; the
// text after it joins the rest of that paragraph.
void TestRtfReader::insertTable()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("Hello world");
    cursor.setPosition(6);
    QVERIFY(pelmora::rtf::insert("{\\rtf1\\trowd\\cellx1500\\cellx3000\\pard\\intbl\\qc a\\cell\\pard\\intbl{\\b b}\\cell\\row"
                                 "\\pard\\intbl c\\cell d\\cell\\row\\pard new }",
                                 cursor));
    QCOMPARE(shapeOf(document), QStringLiteral("Hello /{1500,1500:a@c|b;c|d}/new world"));
    // The cursor has to be left at the end of what was pasted, before the rest of the old
    // paragraph, so that typing goes on there.
    cursor.insertText("!");
    QCOMPARE(document.lastBlock().text(), QStringLiteral("new !world"));
    document.undo(); // the "!"
    document.undo(); // the paste, in one step
    QCOMPARE(document.toPlainText(), QStringLiteral("Hello world"));
}

// Pasted list items are items of lists of their own; the first pasted
// paragraph joins the cursor's, which stays outside any list.
void TestRtfReader::insertKeepsLists()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("Hello ");
    // Three items are pasted, but x joins the line Hello and is no item. y is therefore the first
    // of the new list and is drawn as a., although the file called it b.
    QVERIFY(pelmora::rtf::insert("{\\rtf1" + listTable("{\\listlevel\\levelnfc4{\\leveltext\\'02\\'00.;}}")
                                     + "\\ls1{\\listtext a.\\tab}x\\par\\pard\\ls1{\\listtext b.\\tab}y\\par"
                                       "\\pard\\ls1{\\listtext c.\\tab}z}",
                                 cursor));
    QCOMPARE(listSummary(document), QStringLiteral("Hello x|{L1 alpha 1 a.}y|{L1 alpha 1 b.}z"));
    document.undo();
    QCOMPARE(listSummary(document), QStringLiteral("Hello "));
}

// Pasted, a \par at the very end is the paragraph break the copy took
// along; without one the pasted text continues the line it lands in.
void TestRtfReader::insertFinalParagraphMark_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("blocks");
    // The cursor stands between X and Y, so the rows show where the rest of the line goes: without
    // a last \par, Y follows the pasted text, and with one it begins a paragraph of its own.
    QTest::newRow("part of a line") << QByteArray("{\\rtf1 {\\b mid}}") << QStringList{"XmidY"};
    QTest::newRow("a line with its end") << QByteArray("{\\rtf1 mid\\par}") << QStringList{"Xmid", "Y"};
    QTest::newRow("two lines, open") << QByteArray("{\\rtf1 a\\par b}") << QStringList{"Xa", "bY"};
    QTest::newRow("two lines with their ends") << QByteArray("{\\rtf1 a\\par b\\par}") << QStringList{"Xa", "b", "Y"};
}

void TestRtfReader::insertFinalParagraphMark()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, blocks);
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("XY");
    cursor.setPosition(1);
    QVERIFY(pelmora::rtf::insert(rtf, cursor));
    QCOMPARE(blockTexts(document), blocks);
    // A whole file read ends with its last paragraph.
    QTextDocument file;
    QVERIFY(pelmora::rtf::read(rtf, file));
    // Loading the same data drops that last \par, so the two ways differ on purpose: a file of one
    // line has one paragraph, while a pasted line brings its end.
    QVERIFY(!file.lastBlock().text().isEmpty());
}

void TestRtfReader::failedInsertChangesNothing()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("keep");
    // The word is selected, so a paste that removed the selection before finding out that the data
    // is bad would show. The first input fails late, after text has been read, and the second at
    // once for want of a header; neither may touch the document.
    cursor.setPosition(0, QTextCursor::KeepAnchor);
    QVERIFY(!pelmora::rtf::insert("{\\rtf1 lost" + QByteArray("{\\b {\\b0 ").repeated(pelmora::rtf::MaxFormattedGroups / 2 + 1),
                                  cursor));
    QCOMPARE(document.toPlainText(), QStringLiteral("keep"));
    QVERIFY(!pelmora::rtf::insert("plain", cursor));
    QCOMPARE(document.toPlainText(), QStringLiteral("keep"));
}

void TestRtfReader::loadIsOneEditBlock()
{
    QTextDocument document;
    document.documentLayout(); // changes are signalled once there is a layout
    int changes = 0;
    // contentsChange is sent once for an outermost edit block and once for each edit made outside
    // one. The count therefore tells whether the text, formats and paragraphs of a load went in
    // together, which also spares a view from laying out each step.
    connect(&document, &QTextDocument::contentsChange, this, [&] { ++changes; });
    QVERIFY(pelmora::rtf::read("{\\rtf1 a{\\b b}\\par{\\i c}\\par d}", document));
    QCOMPARE(changes, 1);
    QCOMPARE(blockTexts(document), (QStringList{"ab", "c", "d"}));
}

// Supplies main() with the application object that fonts and images rely on, then runs the slots.
// The moc file below it is included because a class with Q_OBJECT defined in a source file has its
// meta-object code compiled as part of that same file.
QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"

// Lists from Word files: each item shows the marker LibreOffice shows (the
// level's text with the numbers of the levels above, from the level's
// start; the file's own bullet), our save keeps them for us and for
// LibreOffice, and the editor draws each marker where LibreOffice does, in
// the text's font. Return at the end of a list goes on in the text's font.

#include "richedit/DocumentFile.h"
#include "richedit/LongDocumentLayout.h"
#include "richedit/RichEdit.h"
#include "rtf/ListTable.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "TestText.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <memory>

using namespace pelmora;
using namespace Qt::StringLiterals;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(PELMORA_TEST_DATA "/lists/") + name;
}

QString corpusFile(const QString &name)
{
    return QStringLiteral(PELMORA_CORPUS "/rtf/") + name;
}

std::unique_ptr<QTextDocument> readBytes(const QByteArray &rtf)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(editorFont());
    if (!rtf::read(rtf, *document))
        return nullptr;
    return document;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each item's marker as the editor draws it, '|' between them.
QString markers(const QTextDocument &document)
{
    QStringList found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList())
            found << rtf::itemLabel(block);
    }
    return found.join(u'|');
}

// What the lists keep of the file: each item's level, its first-line
// indent and its list's levels (their texts, starts, numberings, bullets
// and fonts).
QString listSummary(const QTextDocument &document)
{
    QStringList items;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextList *list = block.textList();
        if (!list)
            continue;
        const QTextListFormat format = list->format();
        QString item = QStringLiteral("level %1 fi %2:").arg(format.indent()).arg(rtf::listFirstLine(block.blockFormat()));
        for (const QVariant &level : format.property(rtf::ListLevelsProperty).toList()) {
            QStringList fields;
            for (const QVariant &field : level.toList())
                fields << field.toString().toUtf8().toPercentEncoding("", "");
            item += u' ' + fields.join(u',');
        }
        items << item;
    }
    return items.join(u'\n');
}

bool convert(const QString &profile, const QString &format, const QStringList &files, const QString &outDir)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(u"soffice"_s),
                  QStringList{u"-env:UserInstallation="_s + QUrl::fromLocalFile(profile).toString(), u"--headless"_s,
                              u"--convert-to"_s, format, u"--outdir"_s, outDir}
                      + files);
    return process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit;
}

QString fileText(const QString &path)
{
    return QString::fromUtf8(fileBytes(path));
}

// The lists LibreOffice's HTML export finds: <ol type=.. start=..>, <ul>,
// their ends and items, in order.
QString listTags(const QString &html)
{
    static const QRegularExpression tag(u"<(/?(?:ol|ul)\\b[^>]*|li)\\b"_s, QRegularExpression::CaseInsensitiveOption);
    QStringList tags;
    for (auto it = tag.globalMatch(html); it.hasNext();)
        tags << it.next().captured(1).simplified();
    return tags.join(u' ');
}

// The bullets of LibreOffice's list styles, from its flat ODF export.
QString bulletCharacters(const QString &odf)
{
    static const QRegularExpression bullet(u"text:bullet-char=\"([^\"]*)\""_s);
    QStringList found;
    for (auto it = bullet.globalMatch(odf); it.hasNext();)
        found << it.next().captured(1);
    found.removeDuplicates();
    found.sort();
    return found.join(u' ');
}

// The ink of a page, line by line, each line's words left to right: what
// two renderings of one text are compared by.
struct Span {
    int left, right, top, bottom;
};
using InkLine = QList<Span>;

QList<InkLine> inkLines(const QImage &image)
{
    constexpr int Darkness = 160; // grey level below which a pixel is ink
    constexpr int WordGap = 6;    // blank columns between words (at 16 points)
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const auto ink = [&grey](int x, int y) { return grey.constScanLine(y)[x] < Darkness; };
    QList<InkLine> lines;
    int top = -1;
    for (int y = 0; y <= grey.height(); ++y) {
        bool any = false;
        for (int x = 0; y < grey.height() && x < grey.width() && !any; ++x)
            any = ink(x, y);
        if (any && top < 0)
            top = y;
        if (any || top < 0)
            continue;
        InkLine line;
        int blank = WordGap;
        for (int x = 0; x < grey.width(); ++x) {
            int first = -1, last = -1;
            for (int row = top; row < y; ++row) {
                if (ink(x, row)) {
                    first = first < 0 ? row : first;
                    last = row;
                }
            }
            if (first < 0) {
                ++blank;
                continue;
            }
            if (blank >= WordGap)
                line.append({x, x, first, last});
            Span &word = line.last();
            word.right = x;
            word.top = std::min(word.top, first);
            word.bottom = std::max(word.bottom, last);
            blank = 0;
        }
        lines.append(line);
        top = -1;
    }
    return lines;
}

// A list item's line as the marker and the text's first word stand
// against the reference line's first word: left and right of the marker,
// the text's left, the marker's height and its bottom over the word's.
QList<int> placement(const InkLine &line, const InkLine &reference)
{
    if (line.size() < 2 || reference.isEmpty())
        return {};
    const Span &marker = line[0];
    const Span &word = line[1];
    const int x = reference[0].left;
    return {marker.left - x, marker.right - x, word.left - x, marker.bottom - marker.top, word.bottom - marker.bottom};
}

QString joined(const QList<int> &values)
{
    QStringList texts;
    for (const int value : values)
        texts << QString::number(value);
    return texts.join(u',');
}

} // namespace

class TestRtfLists : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void markersAsLibreOfficeShowsThem_data() { markerRows(); }
    void markersAsLibreOfficeShowsThem();
    void ourSaveKeepsThem_data() { markerRows(); }
    void ourSaveKeepsThem();
    void libreOfficeReadsOurCopyAsTheOriginal_data();
    void libreOfficeReadsOurCopyAsTheOriginal();
    void markersStandWhereLibreOfficeDrawsThem_data();
    void markersStandWhereLibreOfficeDrawsThem();
    void pastedListsArePlaced();
    void longDocumentsDrawThemAlike();
    void printingDrawsThem();
    void listTextIsInTheParagraphsFont();
    void returnsAtTheEndGoOnInTheTextsFont_data();
    void returnsAtTheEndGoOnInTheTextsFont();

private:
    void markerRows();
    // LibreOffice's readings of the originals and of our copies, made once
    // for all tests: "original" or "ours" then the file's base name.
    bool convertAll();

    QTemporaryDir m_dir;
    bool m_converted = false;
    bool m_conversionTried = false;
};

void TestRtfLists::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(fixture(u"multilevel.rtf"_s)), "the list fixtures are missing");
}

// The files, and the markers LibreOffice shows for their items: its text
// export for numbers, its flat ODF export for bullets (its text export
// marks a bullet by its depth).
void TestRtfLists::markerRows()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    const auto file = [](const char *name, const QString &path, const QString &expected) {
        QTest::newRow(name) << fileBytes(path) << expected;
    };
    file("multi-level: a level's text holds its parent's number", fixture(u"multilevel.rtf"_s),
         u"1.|1.1.|1.2.|2.|2.1."_s);
    file("multi-level: three levels, Word's own indents", fixture(u"gaps.rtf"_s),
         u"1.|1.1.|1.1.1.|1.|iii.|iv.|(A)"_s);
    file("start: \\levelstartat, and \\listoverridestartat in an \\lfolevel", fixture(u"start_numbers.rtf"_s),
         u"7.|8.|c)|d)"_s);
    file("bullets: the file's own, Symbol's and Wingdings' as Unicode has them", fixture(u"bullets.rtf"_s),
         u"\u2013|o|\u2022|\u25aa"_s);
    file("first paragraph: a list the document starts with", fixture(u"first_paragraph.rtf"_s), u"1.|2."_s);
    file("Word: every numbering, a restart at 7, Courier's o", corpusFile(u"pandoc/list_complex.rtf"_s),
         u"1.|2.|a.|b.|i.|ii.|A.|B.|I.|II.|o|o|7.|8."_s);
    file("Word: en dashes and hyphens in the code page's bytes", corpusFile(u"tika/testRTFListMicrosoftWord.rtf"_s),
         u"1.|2.|3.|\u2013|\u2013|\u2013|1.|-|-|2.|3."_s);
    const QByteArray head = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}";
    const auto list = [](const QByteArray &levels) {
        return "{\\*\\listtable{\\list\\listtemplateid1" + levels + "\\listid1}}"
               "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}";
    };
    QTest::newRow("pn: \\pnstart")
        << head + "\\f0{\\pntext 3.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart3{\\pntxta .}}a\\par"
                  "{\\pntext 4.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart3{\\pntxta .}}b\\par}"
        << u"3.|4."_s;
    QTest::newRow("numbering: ordinals, and figures with a leading zero")
        << head + list("{\\listlevel\\levelnfc5\\levelstartat21{\\leveltext\\'02\\'00:;}{\\levelnumbers\\'01;}}"
                       "{\\listlevel\\levelnfc22\\levelstartat9{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}}")
                + "\\pard\\ls1 a\\par\\pard\\ls1 b\\par\\pard\\ls1\\ilvl1 c\\par\\pard\\ls1\\ilvl1 d\\par\\pard e\\par}"
        << u"21st:|22nd:|09.|10."_s;
    // Without \levelstartat a level counts from 0, in figures where its
    // numbering has no 0.
    QTest::newRow("start: levels without \\levelstartat start at 0 as LibreOffice starts them")
        << head + list("{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
                       "{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}}"
                       "{\\listlevel\\levelnfc1{\\leveltext\\'02\\'02.;}{\\levelnumbers\\'01;}}")
                + "\\pard\\ls1 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1\\ilvl2 c\\par"
                  "\\pard\\ls1\\ilvl2 d\\par\\pard\\ls1 e\\par\\pard f\\par}"
        << u"0.|0)|0.|I.|1."_s;
    // As Word shows them: the level above in figures, and the level going
    // on after an item above (LibreOffice 7.4 shows neither).
    QTest::newRow("numbering: legal numbers and no restart")
        << head + list("{\\listlevel\\levelnfc1\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
                       "{\\listlevel\\levelnfc4\\levelstartat1\\levellegal\\levelnorestart{\\leveltext\\'03\\'00.\\'01;}"
                       "{\\levelnumbers\\'01\\'03;}}")
                + "\\pard\\ls1 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1 c\\par\\pard\\ls1\\ilvl1 d\\par\\pard e\\par}"
        << u"I.|1.a|II.|2.b"_s;
    QTest::newRow("robustness: levels named past the list's, more \\lfolevel groups than levels")
        << head
            + "{\\*\\listtable{\\list{\\listlevel\\levelnfc0\\levelstartat2{\\leveltext\\'04\\'00.\\'08.;}}\\listid1}}"
              "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount12"
            + QByteArray("{\\lfolevel\\listoverridestartat\\levelstartat5}").repeated(12)
            + "\\ls1}}\\pard\\ls1 a\\par\\pard\\ls1 b\\par\\pard c\\par}"
        << u"5.1.|6.1."_s;
}

void TestRtfLists::markersAsLibreOfficeShowsThem()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QVERIFY(!rtf.isEmpty());
    const auto document = readBytes(rtf);
    QVERIFY(document);
    QCOMPARE(markers(*document), expected);
}

// Read, written and read again, the lists number as they did and keep the
// file's levels whole.
void TestRtfLists::ourSaveKeepsThem()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    const auto document = readBytes(rtf);
    QVERIFY(document);
    const auto again = readBytes(rtf::toRtf(*document));
    QVERIFY(again);
    QCOMPARE(markers(*again), expected);
    QCOMPARE(listSummary(*again), listSummary(*document));
}

bool TestRtfLists::convertAll()
{
    if (m_conversionTried)
        return m_converted;
    m_conversionTried = true;
    QDir dir(m_dir.path());
    dir.mkpath(u"original"_s);
    dir.mkpath(u"ours"_s);
    QStringList originals, ours;
    for (const QString &name : QDir(fixture({})).entryList({u"*.rtf"_s}, QDir::Files)) {
        const QString original = dir.filePath(u"original/"_s + name);
        const QString copy = dir.filePath(u"ours/"_s + name);
        if (!QFile::copy(fixture(name), original))
            return false;
        saveDocumentFile(*loadDocumentFile(original, editorFont()), copy);
        originals << original;
        ours << copy;
    }
    const QString profile = dir.filePath(u"profile"_s);
    for (const QString &format : {u"txt:Text (encoded):UTF8"_s, u"html"_s, u"fodt"_s, u"pdf"_s}) {
        if (!convert(profile, format, originals, dir.filePath(u"original"_s))
            || !convert(profile, format, ours, dir.filePath(u"ours"_s)))
            return false;
    }
    return m_converted = true;
}

void TestRtfLists::libreOfficeReadsOurCopyAsTheOriginal_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : QDir(fixture({})).entryList({u"*.rtf"_s}, QDir::Files))
        QTest::newRow(qPrintable(name)) << name.chopped(4);
}

// Its numbers (text export), its lists with their kinds and starts (HTML
// export) and its bullets (flat ODF export).
void TestRtfLists::libreOfficeReadsOurCopyAsTheOriginal()
{
    QFETCH(QString, name);
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QVERIFY(convertAll());
    const auto reading = [this, &name](const char *side, const char *extension) {
        return fileText(m_dir.filePath(QString::fromLatin1(side) + u'/' + name + u'.' + QLatin1String(extension)));
    };
    const QString text = withoutWhiteSpace(reading("original", "txt"));
    QVERIFY(!text.isEmpty());
    QCOMPARE(withoutWhiteSpace(reading("ours", "txt")), text);
    QCOMPARE(listTags(reading("ours", "html")), listTags(reading("original", "html")));
    QCOMPARE(bulletCharacters(reading("ours", "fodt")), bulletCharacters(reading("original", "fodt")));
}

void TestRtfLists::markersStandWhereLibreOfficeDrawsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sameGlyphs"); // LibreOffice draws Symbol's bullets in another font
    QTest::newRow("no indents: the text at the first tab stop") << u"multilevel"_s << true;
    QTest::newRow("Word's hanging indent, in the first paragraph") << u"first_paragraph"_s << true;
    QTest::newRow("wider than its room, a space after it, right aligned, centred") << u"gaps"_s << true;
    QTest::newRow("starts") << u"start_numbers"_s << true;
    QTest::newRow("bullets") << u"bullets"_s << false;
}

// Our editor's rendering against LibreOffice's PDF of the same file, at 96
// dots an inch: each item's marker and its text's first word stand where
// LibreOffice has them, to a pixel or two; a number is as tall as there
// and sits on the same line.
void TestRtfLists::markersStandWhereLibreOfficeDrawsThem()
{
    QFETCH(QString, name);
    QFETCH(bool, sameGlyphs);
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty() || QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty())
        QSKIP("LibreOffice (soffice) and pdftoppm are needed");
    QVERIFY(convertAll());
    const QString page = m_dir.filePath(u"original/"_s + name);
    QProcess pdftoppm;
    pdftoppm.start(u"pdftoppm"_s, {u"-r"_s, u"96"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-png"_s, u"-singlefile"_s,
                                   page + u".pdf"_s, page});
    QVERIFY(pdftoppm.waitForFinished(60'000) && pdftoppm.exitCode() == 0);
    const QList<InkLine> theirs = inkLines(QImage(page + u".png"_s));

    RichEdit editor;
    editor.resize(900, 600);
    editor.adoptDocument(loadDocumentFile(fixture(name + u".rtf"_s), editorFont()));
    editor.setCursorWidth(0);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QList<InkLine> ours = inkLines(editor.viewport()->grab().toImage());

    QCOMPARE(ours.size(), theirs.size());
    QVERIFY(ours.size() >= 3);
    // The last line is a paragraph outside lists, where lines start. A
    // bullet is only where LibreOffice's is, touching it.
    constexpr int Tolerance = 2;
    const QList<int> compared = sameGlyphs ? QList<int>{0, 1, 2, 3, 4} : QList<int>{2};
    for (qsizetype i = 0; i + 1 < ours.size(); ++i) {
        const QList<int> mine = placement(ours[i], ours.last());
        const QList<int> reference = placement(theirs[i], theirs.last());
        QCOMPARE(mine.isEmpty(), reference.isEmpty());
        if (reference.isEmpty())
            continue; // a paragraph outside the lists
        QVERIFY2(mine[0] <= reference[1] && reference[0] <= mine[1],
                 qPrintable(u"line %1: our marker is not where LibreOffice's is"_s.arg(i + 1)));
        for (const int j : compared) {
            QVERIFY2(std::abs(mine[j] - reference[j]) <= Tolerance,
                     qPrintable(u"line %1: ours %2, LibreOffice's %3 (marker left, right, text left, marker height, "
                                "text bottom below the marker)"_s.arg(i + 1).arg(joined(mine), joined(reference))));
        }
    }
}

// Lists pasted from a word processor number and stand as opened ones:
// an item without indents has its text at the first tab stop.
void TestRtfLists::pastedListsArePlaced()
{
    RichEdit editor;
    editor.Lines().Add(u"before"_s);
    editor.moveCursor(QTextCursor::End);
    auto *data = new QMimeData;
    data->setData(u"text/rtf"_s, fileBytes(fixture(u"multilevel.rtf"_s)));
    QGuiApplication::clipboard()->setMimeData(data);
    editor.PasteFromClipboard();
    QCOMPARE(markers(*editor.document()), u"1.|1.1.|1.2.|2.|2.1."_s);
    const QTextBlock first = editor.document()->find(u"One"_s).block();
    QVERIFY(first.textList());
    QCOMPARE(first.blockFormat().textIndent(), 720 / 15.0);
}

// A document long enough for the long-document layout shows the same
// markers in the same places as Qt's layout with ours over it.
void TestRtfLists::longDocumentsDrawThemAlike()
{
    const QByteArray rtf = fileBytes(fixture(u"multilevel.rtf"_s));
    const QByteArray filler = "\\pard a paragraph after the lists, long enough to count\\par\n";
    const QByteArray longer = rtf.left(rtf.lastIndexOf('}'))
        + filler.repeated(LongDocumentLayout::LongDocumentCharacters / 50) + '}';
    QList<InkLine> lines[2];
    for (int i = 0; i < 2; ++i) {
        RichEdit editor;
        editor.resize(700, 300);
        editor.adoptDocument(readBytes(i == 0 ? rtf : longer));
        QCOMPARE(qobject_cast<LongDocumentLayout *>(editor.document()->documentLayout()) != nullptr, i == 1);
        editor.setCursorWidth(0);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The lists' lines; the scroll bar takes some of the longer one's width.
        lines[i] = inkLines(editor.viewport()->grab(QRect(0, 0, 600, 150)).toImage());
    }
    QVERIFY(lines[0].size() >= 6);
    QCOMPARE(lines[1].size(), lines[0].size());
    for (qsizetype i = 0; i < lines[0].size(); ++i) {
        QCOMPARE(lines[1][i].size(), lines[0][i].size());
        for (qsizetype word = 0; word < lines[0][i].size(); ++word)
            QCOMPARE(lines[1][i][word].left, lines[0][i][word].left);
    }
}

// A printout shows the numbers LibreOffice shows.
void TestRtfLists::printingDrawsThem()
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("pdftotext is not installed");
    RichEdit editor;
    editor.adoptDocument(loadDocumentFile(fixture(u"multilevel.rtf"_s), editorFont()));
    const QString pdf = m_dir.filePath(u"printed.pdf"_s);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    editor.Print(u"lists"_s, printer);
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {pdf, u"-"_s});
    QVERIFY(pdftotext.waitForFinished(60'000) && pdftotext.exitCode() == 0);
    QCOMPARE(withoutWhiteSpace(QString::fromUtf8(pdftotext.readAllStandardOutput())),
             u"Reference1.One1.1.Onepointone1.2.Onepointtwo2.Two2.1.TwopointoneReference"_s);
}

// After our save, a list item's marker is in its own text's font, not in
// the heading's before it: the list text Word's readers take it from
// comes after the paragraph's first run's format.
void TestRtfLists::listTextIsInTheParagraphsFont()
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}"
                           "{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}\\listid1}}"
                           "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                           "\\pard\\f0\\fs48\\b Heading\\par\\pard\\ls1\\fi-360\\li720\\fs24\\b0 first\\par"
                           "\\pard\\ls1\\fi-360\\li720\\par\\pard after\\par}";
    const auto document = readBytes(rtf);
    QVERIFY(document);
    const auto again = readBytes(rtf::toRtf(*document));
    QVERIFY(again);
    for (QTextBlock block = again->begin().next(); block.textList(); block = block.next()) {
        QCOMPARE(block.charFormat().fontPointSize(), 12.0);
        QVERIFY(block.charFormat().fontWeight() <= QFont::Normal);
    }
}

void TestRtfLists::returnsAtTheEndGoOnInTheTextsFont_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("after"); // the paragraph the caret goes to the end of
    QTest::addColumn<int>("returns");
    QTest::addColumn<QString>("text"); // afterwards, saved and opened again
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::newRow("a list: one Return opens an item, the next ends the list")
        << fixture(u"first_paragraph.rtf"_s) << u"Second item"_s << 2 << u"First item\nSecond item\nx\nReference"_s
        << u"DejaVu Sans"_s << 16;
    QTest::newRow("a paragraph at the end of the file: three breaks")
        << QStringLiteral(PELMORA_TEST_DATA "/returns_typed_after_last_paragraph.rtf") << u"abcdefgh"_s << 3
        << u"abcdefgh\n\n\nx"_s << u"Arial"_s << 12;
}

void TestRtfLists::returnsAtTheEndGoOnInTheTextsFont()
{
    QFETCH(QString, path);
    QFETCH(QString, after);
    QFETCH(int, returns);
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, size);
    RichEdit editor;
    editor.show();
    editor.Lines().LoadFromFile(path);
    QTextCursor cursor = editor.document()->find(after);
    QVERIFY(!cursor.isNull());
    cursor.clearSelection();
    editor.setTextCursor(cursor);
    for (int i = 0; i < returns; ++i)
        QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, u"x"_s);
    QTemporaryDir dir;
    const QString saved = dir.filePath(u"saved.rtf"_s);
    editor.Lines().SaveToFile(saved);

    RichEdit reloaded;
    reloaded.Lines().LoadFromFile(saved);
    QCOMPARE(reloaded.toPlainText(), text);
    const QTextCursor x = reloaded.document()->find(u"x"_s, 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
    QVERIFY(!x.isNull());
    QVERIFY(!x.block().textList());
    QCOMPARE(x.charFormat().fontFamilies().toStringList().value(0), family);
    QCOMPARE(x.charFormat().fontPointSize(), double(size));
}

QTEST_MAIN(TestRtfLists)
#include "tst_rtflists.moc"

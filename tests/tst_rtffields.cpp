// Fields: every field a file has is shown by its result and written back
// whole (instruction, words, result), nested ones and results over several
// paragraphs included; an empty result shows the field's value where one
// can be found; LibreOffice reads our saved copy as it reads the original.

#include "rtf/FormatProperties.h"
#include "rtf/KeptTables.h"
#include "rtf/ReaderLimits.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rtf/read/FieldValues.h"

#include "TestText.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

using namespace pelmora;
using namespace Qt::StringLiterals;

namespace {

// Leaves the \rtf1 group open on purpose: a case adds its body and then the closing brace itself,
// and the cut-short cases leave that brace out. Bodies rely on the tables here: \f1 is Arial, and
// \cf1 is the red entry, since the colour table starts with an empty entry that takes number 0.
const QByteArray Head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}{\\f2\\fcharset2 Symbol;}}"
                        "{\\colortbl;\\red255\\green0\\blue0;}";

// Reads into a fresh document and gives null when the reader reports failure, with the offset and
// reason logged as a warning. Callers must check the pointer with QVERIFY before they use it.
std::unique_ptr<QTextDocument> read(const QByteArray &rtf)
{
    auto document = std::make_unique<QTextDocument>();
    const rtf::ReadResult result = rtf::read(rtf, *document);
    if (!result)
        qWarning("read failed at %lld: %s", qlonglong(result.offset), qPrintable(result.description));
    // On failure the document is not moved out, so whatever was read into it is destroyed here and
    // no half-read text reaches a test.
    return result ? std::move(document) : nullptr;
}

// A field's instruction with its fonts and colours numbered by their place
// among the names it holds (from 100 and 200): the same whatever our
// tables' numbers. The {\*\fldinst and its closing brace are left out.
QString describe(const rtf::FieldNode &field)
{
    // The names are gathered first and sorted below, because the number a font or colour gets in
    // the summary is its place in these lists. The order of the field's own tables then has no
    // effect on the outcome.
    QStringList fonts, colors;
    for (const rtf::KeptFont &font : field.tables.fonts)
        fonts << font.name;
    for (const rtf::KeptColor &color : field.tables.colors)
        colors << QString::number(color.rgb, 16);
    fonts.sort();
    colors.sort();
    // Rewrites each table number in two steps: the number finds the kept entry, and the entry's
    // name or rgb finds its place in the sorted list. With Arial and red as the lone entries,
    // {\f1\cf1 PAGE} becomes {\f100\cf200 PAGE}, and it does so again after our writer has given
    // them other numbers.
    QByteArray instruction = rtf::renumberTables(field.instruction, [&](rtf::TableKind kind, int number) {
        if (kind == rtf::TableKind::Font) {
            for (const rtf::KeptFont &font : field.tables.fonts) {
                if (font.number == number)
                    return 100 + int(fonts.indexOf(font.name));
            }
        } else {
            for (const rtf::KeptColor &color : field.tables.colors) {
                if (color.number == number)
                    return 200 + int(colors.indexOf(QString::number(color.rgb, 16)));
            }
        }
        // A number with no kept entry passes through unchanged, so it shows up in the summary as
        // it was instead of being mistaken for a listed font or colour.
        return number;
    });
    // Both spellings are accepted because a file may leave out the \*. Cutting the start, the last
    // brace and the outer spaces turns {\*\fldinst PAGE} into PAGE, while groups inside stay:
    // {\*\fldinst {\f1 PAGE}} keeps its inner braces.
    for (const char *start : {"{\\*\\fldinst", "{\\fldinst"}) {
        if (instruction.startsWith(start))
            instruction = instruction.mid(qsizetype(strlen(start))).chopped(1).trimmed();
    }
    QString words;
    // The order of this table is the order in which words are printed, whatever order the file
    // had. A field written \fldlock\flddirty is therefore summed up as "\flddirty \fldlock PAGE",
    // and expected summaries must follow the table.
    static constexpr std::pair<rtf::FieldNode::Word, const char *> Words[] = {
        {rtf::FieldNode::Dirty, "\\flddirty"}, {rtf::FieldNode::Edited, "\\fldedit"},
        {rtf::FieldNode::Locked, "\\fldlock"}, {rtf::FieldNode::Private, "\\fldpriv"}};
    for (const auto &[bit, word] : Words) {
        if (field.words & bit)
            words += QLatin1String(word) + u' ';
    }
    return words + QString::fromLatin1(instruction) + (field.endsParagraph ? u" +par"_s : QString())
        + (field.placeholder.isEmpty() ? QString() : u" +empty"_s);
}

// The text with each field as {instruction|result}, nested as they are,
// paragraphs apart by ¶, pictures as [picture] and the mark that holds an
// empty result as ∅. A field goes on over a paragraph's end when the next
// paragraph with text starts in it.
QString fieldSummary(const QTextDocument &document)
{
    // The document is first flattened into a list of these, then the summary is built from the
    // list. The field pointers are borrowed from the document's formats, so they hold just as long
    // as the document does.
    struct Piece {
        std::vector<const rtf::FieldNode *> fields; // outermost first
        QString text; // empty: a paragraph's end
    };
    std::vector<Piece> pieces;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // An end is added before each block but the first, so three paragraphs give two ¶ marks
        // and the last paragraph's end does not appear.
        if (block != document.begin())
            pieces.push_back({});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            Piece &piece = pieces.emplace_back();
            // A character format leads to its innermost field, and outer leads outwards from
            // there. Inserting at the front turns that round, so fields[0] is the outermost and
            // two lists can be compared from the outside in.
            for (const rtf::FieldNode *node = rtf::fieldChain(fragment.charFormat()).innermost.get(); node;
                 node = node->outer.get())
                piece.fields.insert(piece.fields.begin(), node);
            // Neighbouring pictures with the same format may share one fragment, one character for
            // each, hence the repeat by length. In text, U+2060 is replaced because it would be
            // invisible in a failure message.
            piece.text = fragment.charFormat().isImageFormat() ? u"[picture]"_s.repeated(fragment.length())
                                                                : fragment.text().replace(u'\u2060', u'∅');
        }
    }
    QString summary;
    std::vector<const rtf::FieldNode *> open;
    const std::vector<const rtf::FieldNode *> none;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Finds the piece that decides which fields are open at this point. For text that is the
        // piece itself; for a paragraph's end it is the next piece with text, past further ends,
        // so the empty paragraph in {TOC|a¶¶b} does not close the field.
        size_t next = i;
        while (next < pieces.size() && pieces[next].text.isEmpty())
            ++next;
        // When no text follows, the empty list is used, so the fields still open are closed before
        // the ¶.
        const std::vector<const rtf::FieldNode *> &fields = next < pieces.size() ? pieces[next].fields : none;
        // Counts the outer fields that go on from the previous piece. Nodes are compared by
        // address, not by content: two equal PAGE fields side by side are two nodes, share
        // nothing, and come out as {PAGE|1}{PAGE|1}.
        size_t shared = 0;
        while (shared < open.size() && shared < fields.size() && open[shared] == fields[shared])
            ++shared;
        // Closes what does not go on before anything new is opened. Going from c to the second b
        // in {A|a{B|b{C|c}b}a}, open is A, B, C and shared is 2, so one brace is written.
        summary += QString(qsizetype(open.size() - shared), u'}');
        open.resize(shared);
        if (pieces[i].text.isEmpty()) {
            summary += u'¶';
            continue;
        }
        // Opens the fields this text has beyond the shared ones, outermost first, and records them
        // in open so that the next piece is measured against them.
        for (size_t f = shared; f < fields.size(); ++f) {
            summary += u'{' + describe(*fields[f]) + u'|';
            open.push_back(fields[f]);
        }
        summary += pieces[i].text;
    }
    // Text may end inside fields, as in a file cut in its result; the braces still owed are added
    // here.
    return summary + QString(qsizetype(open.size()), u'}');
}

// One row for both the round-trip test and the LibreOffice comparison. The body holds neither Head
// nor the final brace; both users add them.
struct FieldCase {
    const char *name;
    QByteArray body;
    QString summary; // as read, and as read again from our saved copy
};

// Each kind of field, as Word and other programs write them.
const std::vector<FieldCase> &fieldCases()
{
    // Instructions are summed up as raw RTF, so a field switch keeps its escaped backslash: \\@ in
    // the file is \\@ in the summary, each backslash doubled once more by C++. Table cases begin
    // with ¶ because a QTextDocument has an empty paragraph before a table that starts it, and
    // each cell is a paragraph of its own.
    static const std::vector<FieldCase> cases = {
        {"MERGEFIELD: the file's result shown", "a {\\field{\\*\\fldinst MERGEFIELD Name}{\\fldrslt \\'abName\\'bb}} b",
         u"a {MERGEFIELD Name|«Name»} b"_s},
        {"PAGE and NUMPAGES", "Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}",
         u"Page {PAGE|3} of {NUMPAGES|9}"_s},
        {"DATE with its result", "{\\field{\\*\\fldinst DATE \\\\@ \"dd/MM/yyyy\"}{\\fldrslt 01/02/2020}}",
         u"{DATE \\\\@ \"dd/MM/yyyy\"|01/02/2020}"_s},
        {"TIME with its result", "{\\field{\\*\\fldinst TIME \\\\@ \"HH\"}{\\fldrslt 10}}", u"{TIME \\\\@ \"HH\"|10}"_s},
        {"TITLE in capitals, AUTHOR",
         "{\\field{\\*\\fldinst TITLE \\\\* Upper}{\\fldrslt MY TITLE}} {\\field{\\*\\fldinst AUTHOR}{\\fldrslt Ana}}",
         u"{TITLE \\\\* Upper|MY TITLE} {AUTHOR|Ana}"_s},
        {"TOC over paragraphs, its links and page numbers inside, ending with its last paragraph",
         "\\pard{\\field\\fldedit{\\*\\fldinst {\\f1 TOC \\\\o \"1-3\" \\\\h }}{\\fldrslt "
         "{\\field{\\*\\fldinst { HYPERLINK \\\\l \"_Toc1\" }}{\\fldrslt One\\tab {\\field{\\*\\fldinst { PAGEREF _Toc1 \\\\h }}"
         "{\\fldrslt 1}}}}\\par\\pard {\\field{\\*\\fldinst { HYPERLINK \\\\l \"_Toc2\" }}{\\fldrslt Two\\tab "
         "{\\field{\\*\\fldinst { PAGEREF _Toc2 \\\\h }}{\\fldrslt 2}}}}\\par}}\\pard after\\par",
         u"{\\fldedit {\\f100 TOC \\\\o \"1-3\" \\\\h } +par|{{ HYPERLINK \\\\l \"_Toc1\" }|One\t{{ PAGEREF _Toc1 \\\\h }|1}}¶"
         u"{{ HYPERLINK \\\\l \"_Toc2\" }|Two\t{{ PAGEREF _Toc2 \\\\h }|2}}}¶after"_s},
        {"REF and SEQ",
         "see {\\field{\\*\\fldinst REF bm1 \\\\h}{\\fldrslt Chapter}}, figure {\\field{\\*\\fldinst SEQ Figure \\\\* ARABIC}{\\fldrslt 2}}",
         u"see {REF bm1 \\\\h|Chapter}, figure {SEQ Figure \\\\* ARABIC|2}"_s},
        {"SYMBOL", "{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\" \\\\s 10}{\\fldrslt\\f1 \\'b7}}",
         u"{SYMBOL 183 \\\\f \"Symbol\" \\\\s 10|\u00b7}"_s},
        {"TA: no result, held by an invisible mark", "a{\\field{\\*\\fldinst TA \\\\l \"Case\" \\\\c 1}{\\fldrslt }}b",
         u"a{TA \\\\l \"Case\" \\\\c 1 +empty|∅}b"_s},
        {"form fields: text, check boxes empty and checked, drop-down",
         "{\\field{\\*\\fldinst FORMTEXT {\\*\\formfield{\\fftype0\\ffname Nome{\\*\\ffdeftext x}}}}{\\fldrslt x}} "
         "{\\field{\\*\\fldinst FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres25\\ffdefres0}}}{\\fldrslt }} "
         "{\\field{\\*\\fldinst FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1\\ffdefres0}}}{\\fldrslt }} "
         "{\\field{\\*\\fldinst FORMDROPDOWN {\\*\\formfield{\\fftype2\\ffres1{\\*\\ffl one}{\\*\\ffl two}}}}{\\fldrslt two}}",
         u"{FORMTEXT {\\*\\formfield{\\fftype0\\ffname Nome{\\*\\ffdeftext x}}}|x} "
         u"{FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres25\\ffdefres0}} +empty|\u2610} "
         u"{FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1\\ffdefres0}} +empty|\u2612} "
         u"{FORMDROPDOWN {\\*\\formfield{\\fftype2\\ffres1{\\*\\ffl one}{\\*\\ffl two}}}|two}"_s},
        {"words on \\field", "{\\field\\fldlock\\flddirty{\\*\\fldinst PAGE}{\\fldrslt 1}}", u"{\\flddirty \\fldlock PAGE|1}"_s},
        {"fonts and colours the instruction names", "{\\field{\\*\\fldinst {\\f1\\cf1 PAGE}}{\\fldrslt 1}}",
         u"{{\\f100\\cf200 PAGE}|1}"_s},
        {"two equal fields side by side stay two",
         "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}", u"{PAGE|1}{PAGE|1}"_s},
        {"formats inside the result, \\fldinst without \\*", "{\\field{\\fldinst MERGEFIELD a}{\\fldrslt {\\b x}{\\i y}}}",
         u"{MERGEFIELD a|xy}"_s},
        {"in a table's cell",
         "\\trowd\\cellx2000\\cellx4000\\pard\\intbl {\\field{\\*\\fldinst PAGE}{\\fldrslt 4}}\\cell b\\cell\\row\\pard c\\par",
         u"¶{PAGE|4}¶b¶c"_s},
        {"HYPERLINK kept with its tip", "{\\field{\\*\\fldinst HYPERLINK \"http://e/\" \\\\o \"tip\"}{\\fldrslt site}}",
         u"{HYPERLINK \"http://e/\" \\\\o \"tip\"|site}"_s},
        {"INCLUDEPICTURE: a picture for its result",
         "{\\field{\\*\\fldinst INCLUDEPICTURE \"a.png\" \\\\* MERGEFORMAT}{\\fldrslt {\\pict\\pngblip\\picw2\\pich1 "
         "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf0004ff0107"
         "0001ffe2239e590000000049454e44ae426082}}}",
         u"{INCLUDEPICTURE \"a.png\" \\\\* MERGEFORMAT|[picture]}"_s},
        {"nested: a field in a link's result", "{\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt see {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}}",
         u"{HYPERLINK \"http://x/\"|see {PAGE|3}}"_s},
        {"nested: a field in an instruction, kept as written",
         "{\\field{\\*\\fldinst IF {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} = 1 \"one\" \"other\"}{\\fldrslt one}}",
         u"{IF {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} = 1 \"one\" \"other\"|one}"_s},
        {"nested: three deep, text around each",
         "{\\field{\\*\\fldinst A}{\\fldrslt a{\\field{\\*\\fldinst B}{\\fldrslt b{\\field{\\*\\fldinst C}{\\fldrslt c}}b}}a}}",
         u"{A|a{B|b{C|c}b}a}"_s},
        {"spanning: a result over three paragraphs, text after it",
         "\\pard before {\\field{\\*\\fldinst SEQ x}{\\fldrslt one\\par\\pard\\qc two\\par\\pard three}} after\\par\\pard next\\par",
         u"before {SEQ x|one¶two¶three} after¶next"_s},
        {"spanning: an empty paragraph inside the result",
         "{\\field{\\*\\fldinst TOC}{\\fldrslt a\\par\\par b}}\\par", u"{TOC|a¶¶b}"_s},
        {"spanning: paragraphs of a table's cell",
         "\\trowd\\cellx3000\\pard\\intbl {\\field{\\*\\fldinst TOC}{\\fldrslt a\\par\\pard\\intbl b}}\\cell\\row\\pard c\\par",
         u"¶{TOC|a¶b}¶c"_s},
        {"not kept: a result without an instruction", "{\\field{\\fldrslt x}}", u"x"_s},
    };
    // Built once, so the index and the name pointer of a case stay the same between calls; the
    // LibreOffice test counts on this when it matches its results to case names.
    return cases;
}

// Two readings LibreOffice gives of a file: its text, its fields (shown as
// <sdfield>, form fields as <input>), and its tables of contents.
struct Reading {
    // Tells a page that could not be opened from one that is merely empty. It takes part in the
    // comparison, so a missing copy of ours differs from a converted original.
    bool read = false;
    QString text;
    int fields = 0;
    int indexes = 0;
    friend bool operator==(const Reading &, const Reading &) = default;
};

// Works on the exported HTML as plain text: one pass strips the tags to get the words, the other
// two count the tags that stand for fields and for tables of contents.
Reading readingOf(const QString &htmlPath)
{
    QFile file(htmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(file.readAll());
    // Skips the head of the page, so its title and styles do not count as text of the document.
    const QString html = all.mid(all.indexOf(u"<body"_s));
    Reading reading;
    reading.read = true;
    static const QRegularExpression markup(u"<[^>]*>"_s);
    // Tags go first, then white space, so a line broken elsewhere in the HTML does not make two
    // readings differ.
    reading.text = withoutWhiteSpace(QString(html).remove(markup));
    reading.fields = int(html.count(QRegularExpression(u"<(sdfield|input)\\b"_s)));
    // The id is matched without its closing quote, so whatever follows the words in it is accepted
    // and each table is counted.
    reading.indexes = int(html.count(u"<div id=\"Table of Contents"_s));
    return reading;
}

// Converts the whole list in one run of LibreOffice. True means that it ended without crashing in
// time, not that each file was converted; a file without output is noticed later, when its page
// cannot be opened.
bool convertToHtml(const QString &soffice, const QString &profile, const QStringList &files, const QString &outDir)
{
    QProcess process;
    // A profile folder of its own keeps the run apart from a LibreOffice the user may have open,
    // and from that user's settings. The files must come last, after the options.
    process.start(soffice, QStringList{u"-env:UserInstallation="_s + QUrl::fromLocalFile(profile).toString(), u"--headless"_s,
                                       u"--convert-to"_s, u"html:HTML (StarWriter):EmbedImages"_s, u"--outdir"_s, outDir}
                               + files);
    // The wait is ten minutes, in milliseconds, for all files together. It also returns false when
    // the program could not be started.
    return process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit;
}

} // namespace

// QtTest runs the private slots in the order declared. A slot with a matching _data slot runs once
// for each row that one adds, so the two names must stay paired.
class TestRtfFields : public QObject {
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void libreOfficeReadsTheSavedCopyAlike();
    void spanningResultKeepsItsParagraphs();
    void deeplyNested_data();
    void deeplyNested();
    void editingAResult();
    void emptyResults_data();
    void emptyResults();
    void datePictures_data();
    void datePictures();
    void robustness_data();
    void robustness();
};

void TestRtfFields::kinds_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");
    // The values streamed in must follow the order and types of the columns above; QFETCH then
    // finds them by column name.
    for (const FieldCase &field : fieldCases())
        QTest::newRow(field.name) << Head + field.body + "}" << field.summary;
}

// Read, the field shows its result; written and read again, the field
// (instruction, words, result) comes back the same.
void TestRtfFields::kinds()
{
    // Both readings are held against the same expected summary, not just against each other, so a
    // mistake that reading and writing make alike still fails.
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    const auto first = read(rtf);
    QVERIFY(first);
    QCOMPARE(fieldSummary(*first), summary);
    const QByteArray written = rtf::toRtf(*first);
    const auto second = read(written);
    QVERIFY(second);
    // On failure this prints the RTF we wrote, which shows whether the writer or the second
    // reading lost the field.
    QVERIFY2(fieldSummary(*second) == summary, written.constData());
    QCOMPARE(second->toPlainText(), first->toPlainText());
}

// LibreOffice reads each case, and a file as Word writes it, from our saved
// copy as it reads it from the original: the same text, fields and tables
// of contents.
void TestRtfFields::libreOfficeReadsTheSavedCopyAlike()
{
    // Searches the PATH. Without LibreOffice the test is skipped, not failed, so the other tests
    // still count on such a machine.
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    // Holds the RTF files, the profile and the HTML, and is removed with all of them when the test
    // returns.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList files;
    std::vector<QByteArray> originals;
    // Cases come first and in order, so an index below fieldCases().size() is also the index of
    // the case. Extra files must be added after them, or the names in the report would be wrong.
    for (const FieldCase &field : fieldCases())
        originals.push_back(Head + field.body + "}");
    originals.push_back("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n\\pard Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} "
                        "of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}; title {\\field{\\*\\fldinst TITLE \\\\* Upper}"
                        "{\\fldrslt MY TITLE}}\\par\n\\pard Box {\\field{\\*\\fldinst FORMCHECKBOX {\\*\\formfield{\\fftype1"
                        "\\ffres25\\ffdefres1}}}{\\fldrslt }} link {\\field{\\*\\fldinst HYPERLINK \"http://example.org/\"}"
                        "{\\fldrslt example}}\\par}");
    // Empty results, as AbiWord writes them: what we show is written back
    // where LibreOffice shows the same from it.
    originals.push_back(Head + "{\\info{\\title Meu T\\'edtulo}{\\author Ana}{\\subject Assunto}}\\pard "
                               "T:{\\field{\\*\\fldinst TITLE}{\\fldrslt }} A:{\\field{\\*\\fldinst AUTHOR}{\\fldrslt }} "
                               "S:{\\field{\\*\\fldinst SUBJECT \\\\* Upper}{\\fldrslt }} "
                               "D:{\\field{\\*\\fldinst DATE \\\\@ \"d 'de' MMMM 'de' yyyy\"}{\\fldrslt }} "
                               "H:{\\field{\\*\\fldinst TIME \\\\@ \"HH\"}{\\fldrslt }} P:{\\field{\\*\\fldinst PAGE}{\\fldrslt }}\\par}");
    // Writes a pair for each file, such as 0-original.rtf and 0-ours.rtf. The converter keeps the
    // base name, which is how the pages are found again below.
    for (size_t i = 0; i < originals.size(); ++i) {
        const auto document = read(originals[i]);
        QVERIFY(document);
        for (const auto &[side, bytes] : {std::pair{u"original"_s, originals[i]}, std::pair{u"ours"_s, rtf::toRtf(*document)}}) {
            const QString path = dir.filePath(u"%1-%2.rtf"_s.arg(i).arg(side));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            files << path;
        }
    }
    // One run for both sides: fields LibreOffice evaluates (dates) read alike.
    QVERIFY(convertToHtml(soffice, dir.filePath(u"profile"_s), files, dir.filePath(u"html"_s)));
    // Differences are gathered and reported together at the end, so one slow conversion shows each
    // case that fails instead of just the first.
    QStringList differing;
    for (size_t i = 0; i < originals.size(); ++i) {
        const Reading theirs = readingOf(dir.filePath(u"html/%1-original.html"_s.arg(i)));
        const Reading ours = readingOf(dir.filePath(u"html/%1-ours.html"_s.arg(i)));
        // Needed besides the comparison: if neither side was converted, both readings are default
        // ones and would count as equal.
        QVERIFY2(theirs.read, qPrintable(u"LibreOffice did not convert case %1"_s.arg(i)));
        // The whole texts are compared; just the message cuts them to 120 characters. In each pair
        // of values ours comes first, then the original's.
        if (!(ours == theirs))
            differing << u"%1 (%2): text \"%3\" / \"%4\", fields %5/%6, indexes %7/%8"_s
                             .arg(i < fieldCases().size() ? QString::fromUtf8(fieldCases()[i].name) : u"file"_s)
                             .arg(i)
                             .arg(ours.text.left(120), theirs.text.left(120))
                             .arg(ours.fields)
                             .arg(theirs.fields)
                             .arg(ours.indexes)
                             .arg(theirs.indexes);
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(u'\n')));
}

// The paragraphs of a result keep their own formats, and the paragraph the
// field ends in keeps its own after the field.
void TestRtfFields::spanningResultKeepsItsParagraphs()
{
    // The field starts in a left-aligned paragraph, passes through a centred one and ends in a
    // third whose \qr comes after the field. The space behind \qr belongs to the control word,
    // which is why the summary has "}after" without a space.
    const QByteArray rtf = Head + "\\pard before {\\field{\\*\\fldinst SEQ x}{\\fldrslt one\\par\\pard\\qc two\\par"
                                  "\\pard three}}\\qr after\\par\\pard next\\par}";
    const auto first = read(rtf);
    QVERIFY(first);
    const auto alignments = [](const QTextDocument &document) {
        QList<int> values;
        // Masks out the vertical bits, so the values can be compared with the plain horizontal
        // flags.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            values << int(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
        return values;
    };
    // One value for each paragraph: "before one", "two", "three after" and "next". The third is
    // right-aligned because the \qr takes effect for the whole paragraph, the field's part
    // included.
    const QList<int> expected{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignLeft};
    QCOMPARE(alignments(*first), expected);
    const auto second = read(rtf::toRtf(*first));
    QVERIFY(second);
    QCOMPARE(fieldSummary(*second), u"before {SEQ x|one¶two¶three}after¶next"_s);
    QCOMPARE(alignments(*second), expected);
}

void TestRtfFields::deeplyNested_data()
{
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("kept");
    QTest::newRow("2,000 fields, each in the result of the one around it") << 2000 << 2000;
    // Ten fields more than the bound: the reading must still succeed and keep all the text, with
    // the depth stopping at MaxFieldDepth.
    QTest::newRow("past the depth kept: the inner ones are their outer one's text")
        << rtf::MaxFieldDepth + 10 << rtf::MaxFieldDepth;
}

// A file of fields nested thousands deep reads, its fields kept (as deep as
// the bound), its text whole, and reads back the same from our copy.
void TestRtfFields::deeplyNested()
{
    QFETCH(int, fields);
    QFETCH(int, kept);
    QByteArray rtf = Head + "\\pard ";
    // Each field puts one digit in its own result before the next field opens, so there is text at
    // each level. Twelve fields would read "012345678901core end".
    for (int i = 0; i < fields; ++i)
        rtf += "{\\field{\\*\\fldinst SEQ a}{\\fldrslt " + QByteArray::number(i % 10);
    rtf += "core";
    // Two braces for each field: one closes the result, the other the field.
    for (int i = 0; i < fields; ++i)
        rtf += "}}";
    rtf += " end\\par}";
    QString text;
    for (int i = 0; i < fields; ++i)
        text += QString::number(i % 10);
    text += u"core end"_s;

    // The cursor from find stands at the end of the match, and charFormat describes the character
    // before it, the last letter of "core". That lies in the innermost field, so its depth is the
    // depth reached; 0 means no field at all.
    const auto depthAtCore = [](const QTextDocument &document) {
        QTextCursor cursor(document.find(u"core"_s));
        const rtf::FieldChain chain = rtf::fieldChain(cursor.charFormat());
        return chain.isEmpty() ? 0 : chain.innermost->depth;
    };
    const auto first = read(rtf);
    QVERIFY(first);
    QCOMPARE(first->toPlainText(), text);
    QCOMPARE(depthAtCore(*first), kept);
    const auto second = read(rtf::toRtf(*first));
    QVERIFY(second);
    QCOMPARE(second->toPlainText(), text);
    QCOMPARE(depthAtCore(*second), kept);
    // The depth alone would not notice a changed instruction halfway down; the summaries compare
    // each level.
    QCOMPARE(fieldSummary(*second), fieldSummary(*first));
}

// Typing inside a result edits the result, the field stays; deleting all
// of the result removes the field.
void TestRtfFields::editingAResult()
{
    // The text is "a bc d", so the result takes up positions 2 to 4.
    const auto document = read(Head + "a {\\field{\\*\\fldinst MERGEFIELD x}{\\fldrslt bc}} d}");
    QVERIFY(document);
    QTextCursor cursor(document.get());
    cursor.setPosition(3); // between b and c: the format typed text takes is b's
    cursor.insertText(u"X"_s);
    auto again = read(rtf::toRtf(*document));
    QVERIFY(again);
    QCOMPARE(fieldSummary(*again), u"a {MERGEFIELD x|bXc} d"_s);

    // After the typing the result is bXc, from 2 to 5, and all of it is selected. The edits go on
    // in the first document; the copy read back served just for checking.
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const QByteArray written = rtf::toRtf(*document);
    // A field lives in the formats of its result's characters, so once they are deleted nothing is
    // left for the writer to write it from.
    QVERIFY2(!written.contains("\\field"), written.constData());
    again = read(written);
    QVERIFY(again);
    // Both spaces that stood around the field remain.
    QCOMPARE(fieldSummary(*again), u"a  d"_s);
}

void TestRtfFields::emptyResults_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("shown"); // any of them (a minute may pass)
    QTest::addColumn<bool>("writtenBack");

    // The default locale, the one the expected dates must share with the reader, so that month
    // names and the short date agree on whatever machine runs this.
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime soon = now.addSecs(60);
    // Gives the text for now and for a minute later. A row built at 10:59 and read at 11:00 still
    // matches one of the two, and so does a date read just after midnight.
    const auto both = [&](const QString &format) {
        return QStringList{locale.toString(now, format), locale.toString(soon, format)};
    };
    const QByteArray info = "{\\info{\\title Meu T\\'edtulo}{\\subject Assunto}{\\author Ana}}";
    // The last value tells whether the shown text must also be in the saved file, or whether the
    // file keeps an empty result though the document shows something.
    const auto row = [](const char *name, const QByteArray &body, const QStringList &shown, bool writtenBack) {
        QTest::newRow(name) << Head + body + "}" << shown << writtenBack;
    };
    row("DATE in a picture", "{\\field{\\*\\fldinst DATE \\\\@ \"dd/MM/yyyy\"}{\\fldrslt }}", both(u"dd/MM/yyyy"_s), true);
    row("DATE in a picture with words, as AbiWord writes it",
        "{\\field{\\*\\fldinst { DATE \\\\@ \"d 'de' MMMM 'de' yyyy\" }}{\\fldrslt {}}}", both(u"d 'de' MMMM 'de' yyyy"_s), true);
    row("DATE without a picture: the short date", "{\\field{\\*\\fldinst DATE}}",
        {locale.toString(now.date(), QLocale::ShortFormat), locale.toString(soon.date(), QLocale::ShortFormat)}, true);
    row("TIME in a twelve-hour picture", "{\\field{\\*\\fldinst TIME \\\\@ \"h:mm am/pm\"}{\\fldrslt }}", both(u"h:mm ap"_s), true);
    row("TITLE from \\info", info + "{\\field{\\*\\fldinst TITLE}{\\fldrslt }}", {u"Meu Título"_s}, true);
    row("SUBJECT in capitals", info + "{\\field{\\*\\fldinst SUBJECT \\\\* Upper}{\\fldrslt }}", {u"ASSUNTO"_s}, true);
    row("AUTHOR shown, left empty in the file as LibreOffice shows it", info + "{\\field{\\*\\fldinst AUTHOR}{\\fldrslt }}",
        {u"Ana"_s}, false);
    // With no title to show, the document holds just U+2060, the invisible character that keeps
    // the field in the text.
    row("TITLE without \\info: the mark alone", "{\\field{\\*\\fldinst TITLE}{\\fldrslt }}", {u"\u2060"_s}, false);
}

// An empty result shows the field's value, as LibreOffice does; the value
// is written back as the result where Word would show it so.
void TestRtfFields::emptyResults()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, shown);
    QFETCH(bool, writtenBack);
    const auto first = read(rtf);
    QVERIFY(first);
    // Any one of the listed texts will do, since the clock may have moved on since the rows were
    // made.
    QVERIFY2(shown.contains(first->toPlainText()), qPrintable(first->toPlainText()));
    const QByteArray written = rtf::toRtf(*first);
    // A result written back empty is {\fldrslt} alone.
    QVERIFY2(written.contains("{\\fldrslt}") != writtenBack, written.constData());
    const auto second = read(written);
    QVERIFY(second);
    // Holds for both kinds of row: a value left out of the file must be found again by the second
    // reading, for instance the author from \info.
    QCOMPARE(second->toPlainText(), first->toPlainText());
    QCOMPARE(fieldSummary(*second), fieldSummary(*first));
}

// The pictures tell apart letters that are easily confused: MM is the month and mm the minutes, HH
// counts to 24 and h to 12, and dd pads the day where d does not.
void TestRtfFields::datePictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("shown");
    QTest::newRow("day, month, year") << u"dd/MM/yyyy"_s << u"05/03/2024"_s;
    QTest::newRow("words in quotes, the month's name") << u"d 'de' MMMM 'de' yyyy"_s << u"5 de março de 2024"_s;
    QTest::newRow("24 hours") << u"HH:mm"_s << u"14:07"_s;
    QTest::newRow("12 hours, am/pm") << u"h:mm am/pm"_s << u"2:07 pm"_s;
    QTest::newRow("12 hours, AM/PM") << u"hh:mm AM/PM"_s << u"02:07 PM"_s;
    QTest::newRow("day and year in capitals, as Word allows") << u"DD.MM.YY"_s << u"05.03.24"_s;
    QTest::newRow("seconds, letters in quotes") << u"HH'h'mm:ss"_s << u"14h07:09"_s;
}

// Word's date pictures, in Brazilian Portuguese.
void TestRtfFields::datePictures()
{
    QFETCH(QString, picture);
    QFETCH(QString, shown);
    // A fixed moment whose parts show each of those differences: day 5 needs padding, month 3 and
    // minute 7 cannot be mixed up, and 14 hours is 2 pm.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The locale is passed in, so the result does not hang on the settings of the machine.
    QCOMPARE(rtf::reader::formatDateTime(when, picture, QLocale(QLocale::Portuguese, QLocale::Brazil)), shown);
}

void TestRtfFields::robustness_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");
    // The filler alone is as long as the bound, so with the keyword before it the instruction is
    // certainly over.
    QTest::newRow("an instruction past the bound: the result stays as text")
        << Head + "{\\field{\\*\\fldinst MERGEFIELD " + QByteArray(rtf::MaxFieldGroupBytes, 'a') + "}{\\fldrslt x}}}" << u"x"_s;
    QByteArray many = Head;
    // The <= makes one field more than MaxFields; its result is the lone 1 at the end of the
    // expected summary.
    for (int i = 0; i <= rtf::MaxFields; ++i)
        many += "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}";
    QTest::newRow("fields past the count: the last one's result stays as text")
        << many + "}" << u"{PAGE|1}"_s.repeated(rtf::MaxFields) + u"1"_s;
    QTest::newRow("\\field twice in a group: one field")
        << Head + "{\\field\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}2}" << u"{PAGE|1}2"_s;
    QTest::newRow("the result before the instruction: no field") << Head + "{\\field{\\fldrslt 1}{\\*\\fldinst PAGE}}}"
                                                                 << u"1"_s;
    // Ends with the result, the field and the document all still open. What was read up to there
    // counts, and the field is kept because its instruction was complete.
    QTest::newRow("cut inside the result") << Head + "a{\\field{\\*\\fldinst PAGE}{\\fldrslt 3" << u"a{PAGE|3}"_s;
    QTest::newRow("cut inside the instruction") << Head + "a{\\field{\\*\\fldinst PA" << u"a"_s;
    // The \* marks a group that may be skipped when it has no meaning where it stands, so its
    // words must not turn up between a and b.
    QTest::newRow("an instruction outside any field") << Head + "a{\\*\\fldinst PAGE}b}" << u"ab"_s;
}

// Hostile and broken fields read to what can be kept, never more.
void TestRtfFields::robustness()
{
    // Even broken input must give a document, so a failed read fails the test. The saved copy must
    // then give the same summary: what was dropped stays dropped, and what became text stays text.
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    const auto first = read(rtf);
    QVERIFY(first);
    QCOMPARE(fieldSummary(*first), summary);
    const auto second = read(rtf::toRtf(*first));
    QVERIFY(second);
    QCOMPARE(fieldSummary(*second), summary);
}

// Supplies main with the application object that text documents and fonts need. The .moc is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestRtfFields)
#include "tst_rtffields.moc"

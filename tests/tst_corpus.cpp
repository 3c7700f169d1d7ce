// Real RTF files from other programs: each loads, reads the same text as
// LibreOffice does (modulo white space), and survives our own save and
// reload with the same dump.

#include "richedit/DocumentDump.h"
#include "richedit/DocumentFile.h"
#include "TestText.h"

#include "rtf/FormatProperties.h"
#include "rtf/RtfWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace pelmora;

namespace {

// PELMORA_CORPUS is a string literal from the build, joined to "/rtf" at compile time. Row names
// and the keys of intendedDifferences() are paths relative to this folder, written with forward
// slashes.
const QString CorpusRoot = QStringLiteral(PELMORA_CORPUS "/rtf");

// Where our text differs from LibreOffice's on purpose: pieces of its
// reading (white space removed) and what we read there instead, and why.
// With no replacements the reference is not compared at all.
struct Difference {
    // Applied in order to the reference after its white space is gone, so the first of each pair
    // has to be written without spaces, as in "ofhiddentext".
    QList<std::pair<QString, QString>> replacements;
    // Points at a string literal, so it stays valid for the whole run; corpus() prints it when the
    // entry is used.
    const char *reason;
};

const QHash<QString, Difference> &intendedDifferences()
{
    using R = std::pair<QString, QString>;
    const char *const hidden = "hidden text (\\v) stays hidden; LibreOffice's text export includes it";
    static const QHash<QString, Difference> differences = {
        {"rtfjs/word2003-sample.rtf", {{R{"ofhiddentext", "oftext"}}, hidden}},
        {"pandoc/formatting.rtf", {{R{"hidden:secret.", "hidden:."}}, hidden}},
        {"tika/testRTFHyperlinkAndStyles.rtf",
         {{R{u"10\ufffdFlour"_qs, u"10\u201dFlour"_qs}},
          "\\fcharset1 (default) text is read in the file's \\ansicpg 1252; LibreOffice finds no code page"}},
        {"tika/testRTFInvalidUnicode.rtf",
         {{R{"?", u"\ufffd"_qs}}, "an unpaired surrogate in \\u becomes U+FFFD, not its fallback '?'"}},
        {"rtf-parser-rs/textedit-RTF-test.rtf",
         {{}, "LibreOffice did not read this as RTF: its reference is the markup itself"}},
    };
    return differences;
}

// "position N: ...ours... / ...theirs..." around the first difference.
QByteArray firstDifference(const QString &ours, const QString &theirs)
{
    // Ends at the first unequal character or, when one text is the start of the other, at the
    // shorter one's length.
    qsizetype i = 0;
    while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i])
        ++i;
    // Shows 20 characters of agreement before the difference: position 100 gives a slice from 80
    // to 139, position 5 starts at 0. mid() just returns less when a text ends sooner.
    const qsizetype from = std::max<qsizetype>(0, i - 20);
    return QStringLiteral("at %1 of %2/%3: ours \"%4\" / LibreOffice \"%5\"")
        .arg(i)
        .arg(ours.size())
        .arg(theirs.size())
        .arg(ours.mid(from, 60), theirs.mid(from, 60))
        .toUtf8();
}

// Works on dumps, which hold one paragraph per line, so the line index is the paragraph's number
// counted from 0.
QByteArray firstDifferentLine(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> left = a.split('\n'), right = b.split('\n');
    // Runs to the longer side's end. value() gives an empty array past the end, so a paragraph
    // that one side lacks is reported against an empty line instead of reading out of range.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QByteArray l = left.value(i), r = right.value(i);
        if (l != r)
            return "paragraph " + QByteArray::number(i) + ":\n  first:  " + l.left(300) + "\n  second: " + r.left(300);
    }
    return {};
}

// LibreOffice's text export marks a bullet item by its depth, not by the
// list's shape: bullets compare as one.
QString sameBullets(QString text)
{
    // Marks inside ordinary text are folded too, so both sides of a comparison must pass through
    // here. corpus() compares without it and lists its bullet differences one by one.
    return text.replace(u'\u25e6', u'\u2022').replace(u'\u25aa', u'\u2022');
}

// Our text as LibreOffice's text export gives it: that marks each bullet
// item by its depth, not by its own bullet, so ours are all one bullet
// (and theirs compare through sameBullets()).
QString comparableText(const QTextDocument &document)
{
    QStringList lines = QString::fromUtf8(documentText(document)).split(u'\n');
    qsizetype line = 0;
    for (QTextBlock block = document.begin(); block.isValid() && line < lines.size(); block = block.next()) {
        const QTextList *list = block.textList();
        const QTextListFormat::Style style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
        if (style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle || style == QTextListFormat::ListSquare) {
            const qsizetype tab = lines[line].indexOf(u'\t');
            lines[line] = u'\u2022' + lines[line].mid(tab);
        }
        line += 1 + block.text().count(QChar::LineSeparator);
    }
    return withoutWhiteSpace(lines.join(u'\n'));
}

// LibreOffice's text export shows hidden text: the document's, in place of
// the marks that hold it.
void showHiddenText(QTextDocument &document)
{
    QList<std::pair<int, QString>> marks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.hasProperty(pelmora::rtf::HiddenTextProperty))
                marks.append({it.fragment().position(), format.stringProperty(pelmora::rtf::HiddenTextProperty)});
        }
    }
    QTextCursor cursor(&document);
    for (auto mark = marks.crbegin(); mark != marks.crend(); ++mark) {
        cursor.setPosition(mark->first);
        cursor.setPosition(mark->first + 1, QTextCursor::KeepAnchor);
        cursor.insertText(mark->second);
    }
}

// What a document holds beyond its text: "tables N deepest D, lists N,
// notes N, pictures N, links N" (links: runs of one target side by side
// count once).
QString richContentOf(const QTextDocument &document)
{
    int tables = 0, deepest = 0, notes = 0, pictures = 0, links = 0;
    // Blocks of one list return the same QTextList, so a set counts the list once however many
    // items it has.
    QSet<const QTextList *> lists;
    // A std::function because the lambda calls itself. The depth passed down is the number of
    // tables around the frame: frames that are no table are entered but add nothing. Three tables
    // one in another are visited at depths 0, 1 and 2 and leave deepest at 3.
    const std::function<void(const QTextFrame *, int)> walk = [&](const QTextFrame *frame, int depth) {
        for (const QTextFrame *child : frame->childFrames()) {
            const bool table = qobject_cast<const QTextTable *>(child) != nullptr;
            tables += table ? 1 : 0;
            deepest = std::max(deepest, depth + (table ? 1 : 0));
            walk(child, depth + (table ? 1 : 0));
        }
    };
    walk(document.rootFrame(), 0);
    // Following next() from begin() passes through the blocks inside table cells as well, so this
    // count needs no recursion.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList())
            lists.insert(block.textList());
        // Starts empty for each block, so a link that runs on into the next paragraph counts there
        // again.
        QString previousHref;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Equal images side by side share one fragment with one character for each, so the
            // fragment's length is the number of pictures.
            if (format.isImageFormat())
                pictures += it.fragment().length();
            if (format.hasProperty(rtf::NoteProperty))
                ++notes;
            // Text without a link sets this to empty and so ends a run: fragments with targets A,
            // A, none, A count as two links.
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            if (!href.isEmpty() && href != previousHref)
                ++links;
            previousHref = href;
        }
    }
    return QStringLiteral("tables %1 deepest %2, lists %3, notes %4, pictures %5, links %6")
        .arg(tables).arg(deepest).arg(lists.size()).arg(notes).arg(pictures).arg(links);
}

// Turns an exception into a null result plus its message, so that a test can judge the failure
// itself. `error` is left as it was when loading succeeds.
std::unique_ptr<QTextDocument> load(const QString &path, QString &error)
{
    try {
        return loadDocumentFile(path, editorFont());
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        return nullptr;
    }
}

} // namespace

// QTest runs the private slots: initTestCase() once at the start, then the tests, where a slot
// ending in _data fills the table of rows for the slot of the same name.
// libreOfficeReadsOurSaves() has no table and handles all files in one go, because starting
// LibreOffice for each would be slow.
class TestCorpus : public QObject {
    Q_OBJECT

private slots:
    // The real files from other programs live outside the repository; a
    // wrong path must fail loudly, not pass on nothing.
    void initTestCase()
    {
        // When this fails QTest runs none of the tests. Without it the directory iterators below
        // would simply find no files.
        QVERIFY2(QFileInfo(QStringLiteral(PELMORA_CORPUS "/rtf")).isDir(),
                 "the corpus of real RTF files is missing at " PELMORA_CORPUS
                 " (configure with -DPELMORA_CORPUS=FOLDER)");
    }
    void corpus_data();
    void corpus();
    void richContentLoads_data();
    void richContentLoads();
    void libreOfficeReadsOurSaves();
};

// Files that hold tables, lists, notes, pictures and links load with them;
// the counts agree with what LibreOffice shows of the same files (the
// interop suite compares those through our saves).
void TestCorpus::richContentLoads_data()
{
    // The second column must match the text built by richContentOf() character for character,
    // including the parts that are 0.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    const auto row = [](const char *name, const char *content) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(content);
    };
    // Three tables, one in another in another, as \itap3 says (LibreOffice's
    // HTML export shows two).
    row("pandoc/table_nested.rtf", "tables 3 deepest 3, lists 0, notes 0, pictures 0, links 0");
    // Five tables in all but never more than two levels, unlike the row above where each table
    // sits in the one before.
    row("striprtf/nested_table.rtf", "tables 5 deepest 2, lists 0, notes 0, pictures 0, links 0");
    row("tika/testRTFTableCellSeparation.rtf", "tables 1 deepest 1, lists 0, notes 0, pictures 0, links 0");
    // Counts QTextList objects, not items, so nested levels that load as lists of their own add to
    // the number.
    row("pandoc/list_complex.rtf", "tables 0 deepest 0, lists 7, notes 0, pictures 0, links 0");
    row("tika/testRTFListMicrosoftWord.rtf", "tables 0 deepest 0, lists 4, notes 0, pictures 0, links 0");
    row("pandoc/footnote.rtf", "tables 0 deepest 0, lists 0, notes 2, pictures 0, links 0");
    row("rtfjs/word2003-sample.rtf", "tables 1 deepest 1, lists 1, notes 1, pictures 0, links 0");
    row("rtfjs/japanese-cp932.rtf", "tables 8 deepest 1, lists 0, notes 0, pictures 1, links 0");
    row("tika/testRTFRegularImages.rtf", "tables 0 deepest 0, lists 0, notes 0, pictures 2, links 0");
    row("tika/testRTFHyperlinkAndStyles.rtf", "tables 0 deepest 0, lists 0, notes 0, pictures 0, links 2");
}

void TestCorpus::richContentLoads()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QString error;
    const auto document = load(CorpusRoot + u'/' + name, error);
    // Has to come before the document is dereferenced; on failure the loader's message becomes the
    // test's.
    QVERIFY2(document, qPrintable(error));
    QCOMPARE(richContentOf(*document), content);
}

void TestCorpus::corpus_data()
{
    QTest::addColumn<QString>("name");
    QStringList names;
    // The filter leaves out the .lo.txt references that lie beside the RTF files.
    QDirIterator it(CorpusRoot, {QStringLiteral("*.rtf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(CorpusRoot).relativeFilePath(it.next()));
    // QDirIterator promises no order; sorting gives the same sequence of rows on each machine.
    names.sort();
    for (const QString &name : std::as_const(names))
        QTest::newRow(qPrintable(name)) << name;
}

void TestCorpus::corpus()
{
    QFETCH(QString, name);
    const QString path = CorpusRoot + u'/' + name;
    QString referencePath = path;
    referencePath.replace(referencePath.size() - 4, 4, QStringLiteral(".lo.txt"));
    QFile referenceFile(referencePath);
    const bool hasReference = referenceFile.open(QIODevice::ReadOnly);

    QString error;
    const auto document = load(path, error);
    if (!document) {
        // Files no peer reads may fail, but only with the user's message.
        QVERIFY2(!hasReference, qPrintable("load failed: " + error));
        QCOMPARE(error, QStringLiteral("Failed to Load Stream"));
        return;
    }

    const QByteArray dump = documentDump(*document);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = dir.filePath(QStringLiteral("saved.rtf"));
    try {
        saveDocumentFile(*document, saved);
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    // Written a unit of work at a time, as the editor saves, the file is
    // the same.
    QBuffer stepped;
    stepped.open(QIODevice::WriteOnly);
    rtf::SteppedWriter writer(*document, stepped);
    while (!writer.writeSome(1)) {
    }
    QVERIFY(writer.ok());
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    QVERIFY2(stepped.data() == savedFile.readAll(), "written in steps, the file differs");

    const auto reloaded = load(saved, error);
    QVERIFY2(reloaded, qPrintable("our own file did not load: " + error));
    const QByteArray again = documentDump(*reloaded);
    QVERIFY2(again == dump, firstDifferentLine(dump, again).constData());

    if (!hasReference)
        return;
    QString theirs = sameBullets(withoutWhiteSpace(QString::fromUtf8(referenceFile.readAll())));
    if (const auto difference = intendedDifferences().constFind(name); difference != intendedDifferences().constEnd()) {
        qInfo("differs on purpose: %s", difference->reason);
        if (difference->replacements.isEmpty())
            return;
        for (const auto &[from, to] : difference->replacements) {
            QVERIFY2(theirs.contains(from), qPrintable("the reference no longer has " + from));
            theirs.replace(from, to);
        }
    }
    const QString ours = comparableText(*document);
    QVERIFY2(ours == theirs, firstDifference(ours, theirs).constData());
}

// Our saved files as a peer reads them: LibreOffice must find the text we
// read, for every file we load. Needs LibreOffice (tools/test installs it).
void TestCorpus::libreOfficeReadsOurSaves()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("saved"));

    QHash<QString, QString> ourTexts; // by the saved file's base name
    QStringList saved;
    QDirIterator it(CorpusRoot, {QStringLiteral("*.rtf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString error;
        const auto document = load(path, error);
        if (!document)
            continue;
        const QString base = QDir(CorpusRoot).relativeFilePath(path).chopped(4).replace(u'/', u'_');
        const QString target = dir.filePath("saved/" + base + ".rtf");
        try {
            saveDocumentFile(*document, target);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        showHiddenText(*document);
        ourTexts.insert(base, comparableText(*document));
        saved.append(target);
    }
    QVERIFY(!saved.isEmpty());

    QProcess process;
    process.start(soffice, QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(), "--headless",
                                       "--convert-to", "txt:Text (encoded):UTF8", "--outdir", dir.path()}
                               + saved);
    QVERIFY(process.waitForFinished(600'000));
    QStringList differing;
    for (auto text = ourTexts.cbegin(); text != ourTexts.cend(); ++text) {
        QFile converted(dir.filePath(text.key() + ".txt"));
        if (!converted.open(QIODevice::ReadOnly)) {
            differing.append(text.key() + " (not converted)");
            continue;
        }
        const QString theirs = sameBullets(withoutWhiteSpace(QString::fromUtf8(converted.readAll())));
        if (theirs != *text)
            differing.append(text.key() + ": " + QString::fromUtf8(firstDifference(*text, theirs)));
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(u'\n')));
}

// Supplies main() and the application object. The .moc is included by hand because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestCorpus)
#include "tst_corpus.moc"

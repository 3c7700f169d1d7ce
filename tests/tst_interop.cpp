// Interoperability with LibreOffice: every corpus file, and every small file
// that shows a known fault, opened and saved by us, reads in LibreOffice as
// the original does: the same text, headers and footers; the same number of
// tables, pictures, links, notes, list items and sections (a table of
// contents); the same fields; and every table cell with the same spans,
// borders and background. LibreOffice turns both files into text and HTML,
// and those are compared. So are the tab stops, borders and shading of the
// paragraphs of two fixtures.

#include "richedit/DocumentFile.h"
#include "HtmlCells.h"
#include "TestText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace pelmora;
using namespace Qt::StringLiterals;

namespace {

const QString CorpusRoot = QStringLiteral(PELMORA_CORPUS "/rtf");
const QString ReproRoot = QStringLiteral(PELMORA_REPRO);

// One difference between two readings: the aspect's name, and what each
// side shows of it.
struct Difference {
    QString aspect;
    QString detail;
};

// The first place two lists part, with both sides; empty when they are equal.
QString firstDifference(const char *what, const QStringList &ours, const QStringList &theirs)
{
    const qsizetype common = std::min(ours.size(), theirs.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (ours[i] != theirs[i])
            return u"%1 %2 of %3/%4: ours \"%5\", theirs \"%6\""_s.arg(QString::fromLatin1(what))
                .arg(i + 1).arg(ours.size()).arg(theirs.size()).arg(ours[i], theirs[i]);
    }
    if (ours.size() == theirs.size())
        return {};
    const QString extra = ours.size() > theirs.size() ? u"ours \"%1\""_s.arg(ours[common])
                                                       : u"theirs \"%1\""_s.arg(theirs[common]);
    return u"%1: %2/%3, the first extra one: %4"_s.arg(QString::fromLatin1(what)).arg(ours.size())
        .arg(theirs.size()).arg(extra);
}

// Where two texts part, with a little of each side from there.
QString firstTextDifference(const QString &ours, const QString &theirs)
{
    qsizetype at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
        ++at;
    return u"%1/%2 characters, parting at %3: ours \"%4\", theirs \"%5\""_s.arg(ours.size()).arg(theirs.size())
        .arg(at).arg(ours.mid(at, 30), theirs.mid(at, 30));
}

// What LibreOffice shows of a file, from its HTML export.
struct Reading {
    QString text; // without white space
    QString headers; // the text of headers and footers, without white space or markup
    int tables = 0;
    int pictures = 0;
    int links = 0;
    int notes = 0;
    int listItems = 0;
    QStringList fields; // each field's kind, in order
    QStringList cells; // each table cell's look, in order
    QStringList bookmarks; // each bookmark's name, in order
    int sections = 0;

    QList<Difference> differencesFrom(const Reading &theirs) const
    {
        QList<Difference> differing;
        if (text != theirs.text)
            differing.append({u"text"_s, firstTextDifference(text, theirs.text)});
        if (headers != theirs.headers)
            differing.append({u"headers"_s, u"\"%1\"/\"%2\""_s.arg(headers.left(80), theirs.headers.left(80))});
        const std::pair<const char *, int Reading::*> counts[] = {
            {"tables", &Reading::tables}, {"pictures", &Reading::pictures}, {"links", &Reading::links},
            {"notes", &Reading::notes},   {"list items", &Reading::listItems}, {"sections", &Reading::sections}};
        for (const auto &[name, member] : counts) {
            if (this->*member != theirs.*member)
                differing.append({QString::fromLatin1(name), u"%1/%2"_s.arg(this->*member).arg(theirs.*member)});
        }
        if (const QString field = firstDifference("field", fields, theirs.fields); !field.isEmpty())
            differing.append({u"fields"_s, field});
        if (const QString cell = firstDifference("cell", cells, theirs.cells); !cell.isEmpty())
            differing.append({u"cells"_s, cell});
        if (const QString name = firstDifference("bookmark", bookmarks, theirs.bookmarks); !name.isEmpty())
            differing.append({u"bookmarks"_s, name});
        return differing;
    }
};

// Fields as LibreOffice shows them: <sdfield type=... subtype=... format=...>
// for the ones it evaluates, form controls for form fields.
QStringList fieldsOf(const QString &html)
{
    static const QRegularExpression field(u"<(sdfield|input|select|textarea)\\b([^>]*)>"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList fields;
    for (auto it = field.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        const QHash<QString, QString> attributes = attributesOf(match.captured(2));
        const QString element = match.captured(1).toLower();
        if (element == u"sdfield"_s) {
            const QStringList kind = {attributes.value(u"type"_s), attributes.value(u"subtype"_s),
                                      attributes.value(u"format"_s)};
            fields << kind.join(u' ').simplified().toUpper();
        } else {
            QString control = element + u' ' + attributes.value(u"type"_s).toLower();
            if (attributes.contains(u"checked"_s))
                control += u" checked"_s;
            fields << control.trimmed();
        }
    }
    return fields;
}

int countOf(const QString &html, const QString &pattern)
{
    return int(html.count(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption)));
}

// The text from LibreOffice's text export, the rest from its HTML export.
Reading readingOf(const QString &textPath, const QString &htmlPath)
{
    Reading reading;
    QFile text(textPath);
    if (text.open(QIODevice::ReadOnly))
        reading.text = withoutWhiteSpace(QString::fromUtf8(text.readAll()));
    QFile file(htmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return reading;
    const QString html = QString::fromUtf8(file.readAll());
    reading.tables = countOf(html, u"<table\\b"_s);
    reading.pictures = countOf(html, u"<img\\b"_s);
    // Links to somewhere else; a note's anchor links inside the page.
    reading.links = countOf(html, u"<a\\b[^>]*\\bhref=\"(?!#)"_s);
    reading.notes = countOf(html, u"class=\"sd(foot|end)noteanc\""_s);
    reading.listItems = countOf(html, u"<li\\b"_s);
    reading.fields = fieldsOf(html);
    static const QRegularExpression cell(u"<t[dh]\\b([^>]*)>"_s, QRegularExpression::CaseInsensitiveOption);
    for (auto it = cell.globalMatch(html); it.hasNext();)
        reading.cells << cellLook(it.next().captured(1));
    // A bookmark is a named anchor (a note's anchors give their class first).
    static const QRegularExpression bookmark(u"<a name=\"([^\"]*)\""_s);
    for (auto it = bookmark.globalMatch(html); it.hasNext();)
        reading.bookmarks << it.next().captured(1);
    // A section, as a table of contents is, is a named division; notes are too.
    reading.sections = countOf(html, u"<div id=\"(?!sd(foot|end)note)"_s);
    // Only the HTML export shows headers and footers, each in a division of
    // its own.
    static const QRegularExpression header(u"<div title=\"(header|footer)\">(.*?)</div>"_s,
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression markup(u"<[^>]*>"_s);
    for (auto it = header.globalMatch(html); it.hasNext();)
        reading.headers += withoutWhiteSpace(it.next().captured(2).remove(markup)) + u'|';
    return reading;
}

// Where our saved file still reads differently in LibreOffice, by file, with
// the aspects that differ and why. An entry that no longer differs fails the
// test, so the table shrinks as the reader and writer learn more.
struct Exception {
    // Spelled and ordered as differencesFrom returns them.
    QStringList aspects;
    const char *reason;
};

const QHash<QString, Exception> &exceptions()
{
    static const QHash<QString, Exception> table = {
        {u"rtf-parser-rs/file-with-image.rtf"_s, {{u"pictures"_s}, "LibreOffice's HTML export shows the original's picture as no image; ours is an inline picture"}},
        {u"rtf-parser-rs/textedit-RTF-test.rtf"_s, {{u"text"_s}, "LibreOffice does not take the original for RTF (white space before \\rtf) and shows its markup"}},
        {u"rtfjs/japanese-cp932.rtf"_s, {{u"headers"_s}, "a header shows the file's path and page count (fields), which differ"}},
        {u"rtfjs/wmf.rtf"_s, {{u"pictures"_s}, "LibreOffice reads the equation objects (\\objclass Equation.3) as formulas where we show the pictures of their results"}},
        {u"tika/testRTFHyperlinkAndStyles.rtf"_s, {{u"text"_s}, "\\fcharset1 text is read in the file's \\ansicpg; LibreOffice gives U+FFFD"}},
        {u"tika/testRTFInvalidUnicode.rtf"_s, {{u"text"_s}, "an unpaired surrogate becomes U+FFFD; LibreOffice keeps the \\u fallback '?'"}},
    };
    return table;
}

QString flatName(const QString &name)
{
    return QString(name).chopped(4).replace(u'/', u'_');
}

// A file to compare: its name in the results and the exceptions table, and
// where it is.
struct Input {
    QString name;
    QString path;
};

// The corpus of real files, named by their place in it, the small files
// that show known faults, named "repro/...", and the test fixtures of what
// LibreOffice reads its own way (bookmarks, symbol fonts), "data/...". The
// one that needs typing in the editor to show its fault is left to the
// end-to-end suite.
QList<Input> inputs()
{
    QList<Input> found;
    QDirIterator corpus(CorpusRoot, {u"*.rtf"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (corpus.hasNext()) {
        const QString path = corpus.next();
        found.append({QDir(CorpusRoot).relativeFilePath(path), path});
    }
    QDirIterator repro(ReproRoot, {u"*.rtf"_s}, QDir::Files);
    while (repro.hasNext()) {
        const QString path = repro.next();
        if (QFileInfo(path).fileName() != u"end_return_tiny.rtf"_s)
            found.append({u"repro/"_s + QFileInfo(path).fileName(), path});
    }
    for (const QString &fixture : {u"toc_bookmarks.rtf"_s, u"symbol_font_text.rtf"_s})
        found.append({u"data/"_s + fixture, QStringLiteral(PELMORA_TEST_DATA "/") + fixture});
    std::sort(found.begin(), found.end(), [](const Input &a, const Input &b) { return a.name < b.name; });
    return found;
}

// Each paragraph's tab stops as LibreOffice's flat ODF export gives them
// (its HTML export has none): the tab-stop elements of the paragraph's
// style.
QStringList paragraphTabStops(const QString &fodtPath)
{
    QFile file(fodtPath);
    if (!file.open(QIODevice::ReadOnly))
        return {u"(not converted)"_s};
    const QString xml = QString::fromUtf8(file.readAll());
    static const QRegularExpression style(u"<style:style style:name=\"([^\"]+)\" style:family=\"paragraph\"(.*?)</style:style>"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression stop(u"<style:tab-stop [^>]*>"_s);
    QHash<QString, QString> stopsOf;
    for (auto it = style.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString stops;
        for (auto found = stop.globalMatch(match.captured(2)); found.hasNext();)
            stops += found.next().captured(0);
        stopsOf.insert(match.captured(1), stops);
    }
    static const QRegularExpression paragraph(u"<text:p text:style-name=\"([^\"]+)\""_s);
    QStringList paragraphs;
    for (auto it = paragraph.globalMatch(xml); it.hasNext();)
        paragraphs << stopsOf.value(it.next().captured(1));
    return paragraphs;
}

// Each paragraph's borders, their room and its background, from the style
// of its <p> in LibreOffice's HTML export.
QStringList paragraphBorders(const QString &htmlPath)
{
    QFile file(htmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return {u"(not converted)"_s};
    const QString html = QString::fromUtf8(file.readAll());
    static const QRegularExpression paragraph(u"<p\\b([^>]*)>"_s);
    static const QRegularExpression style(u"style=\"([^\"]*)\""_s);
    QStringList paragraphs;
    for (auto it = paragraph.globalMatch(html); it.hasNext();) {
        QStringList look;
        const QString declarations = style.match(it.next().captured(1)).captured(1);
        for (const QString &declaration : declarations.split(u';')) {
            const QString trimmed = declaration.simplified();
            if (trimmed.startsWith(u"border"_s) || trimmed.startsWith(u"padding"_s)
                || trimmed.startsWith(u"background"_s))
                look << trimmed;
        }
        paragraphs << look.join(u"; "_s);
    }
    return paragraphs;
}

// One LibreOffice run converts the whole list. The separate profile keeps it away from the user's
// settings and from an instance already running. The result is true after a normal end within
// 900,000 ms (15 minutes); the exit code is not looked at, so a file that did not convert shows
// only by its missing output.
bool convert(const QString &soffice, const QString &profile, const QString &format, const QStringList &files,
             const QString &outDir)
{
    QProcess process;
    process.start(soffice, QStringList{u"-env:UserInstallation="_s + QUrl::fromLocalFile(profile).toString(),
                                       u"--headless"_s, u"--convert-to"_s, format, u"--outdir"_s, outDir}
                               + files);
    return process.waitForFinished(900'000) && process.exitStatus() == QProcess::NormalExit;
}

} // namespace

class TestInterop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameReading_data();
    void sameReading();
    void sameParagraphLook_data();
    void sameParagraphLook();

private:
    // Holds the copies, our saved files, LibreOffice's profile and all its output, and removes
    // them when the test object goes.
    QTemporaryDir m_dir;
    QHash<QString, QString> m_ourFailures; // by name: why we could not open or save it
};

void TestInterop::initTestCase()
{
    QVERIFY2(QDir(CorpusRoot).exists(), qPrintable("the corpus is missing at " + CorpusRoot));
    QVERIFY2(QDir(ReproRoot).exists(), qPrintable("the files that show faults are missing at " + ReproRoot));
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QVERIFY(m_dir.isValid());
    // To look at LibreOffice's conversions of both sides after a run.
    if (qEnvironmentVariableIsSet("PELMORA_KEEP_INTEROP")) {
        m_dir.setAutoRemove(false);
        qInfo("the conversions stay in %s", qPrintable(m_dir.path()));
    }
    QDir(m_dir.path()).mkpath(u"originals"_s);
    QDir(m_dir.path()).mkpath(u"ours"_s);
    QStringList originals, ours;
    for (const Input &input : inputs()) {
        const QString original = m_dir.filePath(u"originals/"_s + flatName(input.name) + u".rtf"_s);
        QVERIFY(QFile::copy(input.path, original));
        originals << original;
        try {
            const auto document = loadDocumentFile(input.path, editorFont());
            const QString saved = m_dir.filePath(u"ours/"_s + flatName(input.name) + u".rtf"_s);
            saveDocumentFile(*document, saved);
            ours << saved;
        } catch (const std::exception &failure) {
            m_ourFailures.insert(input.name, QString::fromUtf8(failure.what()));
        }
    }
    QVERIFY(originals.size() > 50);
    const QString profile = m_dir.filePath(u"profile"_s);
    for (const QString &side : {u"originals"_s, u"ours"_s}) {
        const QStringList &files = side == u"ours"_s ? ours : originals;
        QVERIFY(convert(soffice, profile, u"html"_s, files, m_dir.filePath(side + u"-html"_s)));
        QVERIFY(convert(soffice, profile, u"txt:Text (encoded):UTF8"_s, files, m_dir.filePath(side + u"-txt"_s)));
    }
}

void TestInterop::sameReading_data()
{
    QTest::addColumn<QString>("name");
    for (const Input &input : inputs())
        QTest::newRow(qPrintable(input.name)) << input.name;
}

void TestInterop::sameReading()
{
    QFETCH(QString, name);
    const QString base = flatName(name);
    const QString theirsPath = m_dir.filePath(u"originals-html/"_s + base + u".html"_s);
    if (!QFile::exists(theirsPath))
        QSKIP("LibreOffice does not read the original");
    QList<Difference> differences;
    if (m_ourFailures.contains(name)) {
        differences.append({u"opening"_s, u"we do not open what LibreOffice reads: "_s + m_ourFailures.value(name)});
    } else {
        const Reading theirs = readingOf(m_dir.filePath(u"originals-txt/"_s + base + u".txt"_s), theirsPath);
        const Reading ours = readingOf(m_dir.filePath(u"ours-txt/"_s + base + u".txt"_s),
                                       m_dir.filePath(u"ours-html/"_s + base + u".html"_s));
        differences = ours.differencesFrom(theirs);
    }
    QStringList differing, details;
    for (const Difference &difference : std::as_const(differences)) {
        differing << difference.aspect;
        details << difference.aspect + u": "_s + difference.detail;
    }
    const QString seen = u"differs in %1 (ours/theirs); %2"_s.arg(differing.join(u", "_s), details.join(u"; "_s));
    if (const auto known = exceptions().constFind(name); known != exceptions().constEnd()) {
        QVERIFY2(differing == known->aspects,
                 qPrintable(u"the known difference changed (%1 expected; %2)"_s.arg(known->aspects.join(u", "_s), seen)));
        qInfo("known difference: %s", known->reason);
        return;
    }
    QVERIFY2(differing.isEmpty(), qPrintable(seen));
}

void TestInterop::sameParagraphLook_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("tabs"); // else borders and shading
    QTest::newRow("tab stops: centred, right, decimal, bar, every leader") << u"tab_stops.rtf"_s << true;
    QTest::newRow("borders and shading: rules, boxes, lines between, in a cell") << u"paragraph_borders.rtf"_s << false;
}

void TestInterop::sameParagraphLook()
{
    QFETCH(QString, fixture);
    QFETCH(bool, tabs);
    const QString original = QStringLiteral(PELMORA_TEST_DATA "/") + fixture;
    const QString saved = m_dir.filePath(u"look/"_s + fixture);
    QVERIFY(QDir(m_dir.path()).mkpath(u"look"_s));
    saveDocumentFile(*loadDocumentFile(original, editorFont()), saved);
    const QString format = tabs ? u"fodt"_s : u"html"_s;
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    const QString profile = m_dir.filePath(u"profile"_s);
    QVERIFY(convert(soffice, profile, format, {original}, m_dir.filePath(u"look-theirs"_s)));
    QVERIFY(convert(soffice, profile, format, {saved}, m_dir.filePath(u"look-ours"_s)));
    const QString converted = QString(fixture).chopped(3) + format;
    const auto lookOf = [&](const QString &side) {
        const QString path = m_dir.filePath(side + u'/' + converted);
        return tabs ? paragraphTabStops(path) : paragraphBorders(path);
    };
    const QStringList theirs = lookOf(u"look-theirs"_s);
    const QStringList ours = lookOf(u"look-ours"_s);
    // The fixture shows what is compared.
    QVERIFY2(theirs.count(QString()) < theirs.size() / 2, qPrintable(theirs.join(u'\n')));
    QCOMPARE(ours, theirs);
}

QTEST_MAIN(TestInterop)
#include "tst_interop.moc"

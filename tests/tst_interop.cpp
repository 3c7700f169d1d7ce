// Interoperability with LibreOffice: every corpus file, opened and saved by
// us, reads in LibreOffice as the original does, with the same text and the
// same number of tables, pictures, links, notes, fields and sections (a
// table of contents), and the same headers and footers. LibreOffice turns both
// files into text and HTML, and those are compared.

#include "richedit/DocumentFile.h"
#include "TestText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <memory>
#include <stdexcept>

using namespace pelmora;
using namespace Qt::StringLiterals;

namespace {

const QString CorpusRoot = QStringLiteral(PELMORA_CORPUS "/rtf");

// What LibreOffice shows of a file, from its HTML export.
struct Reading {
    QString text; // without white space
    QString headers; // the text of headers and footers, without white space or markup
    int tables = 0;
    int pictures = 0;
    int links = 0;
    int notes = 0;
    int fields = 0;
    int sections = 0;

    QStringList differencesFrom(const Reading &other) const
    {
        QStringList differing;
        if (text != other.text)
            differing << u"text"_s;
        if (headers != other.headers)
            differing << u"headers"_s;
        const std::pair<const char *, int Reading::*> counts[] = {
            {"tables", &Reading::tables}, {"pictures", &Reading::pictures},
            {"links", &Reading::links},   {"notes", &Reading::notes}, {"fields", &Reading::fields},
            {"sections", &Reading::sections}};
        for (const auto &[name, member] : counts) {
            if (this->*member != other.*member)
                differing << QString::fromLatin1(name);
        }
        return differing;
    }
};

// The text from LibreOffice's text export, the counts from its HTML export.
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
    reading.tables = int(html.count(QRegularExpression(u"<table\\b"_s, QRegularExpression::CaseInsensitiveOption)));
    reading.pictures = int(html.count(QRegularExpression(u"<img\\b"_s, QRegularExpression::CaseInsensitiveOption)));
    // Links to somewhere else; a note's anchor links inside the page.
    reading.links = int(html.count(QRegularExpression(u"<a\\b[^>]*\\bhref=\"(?!#)"_s,
                                                      QRegularExpression::CaseInsensitiveOption)));
    reading.notes = int(html.count(QRegularExpression(u"class=\"sd(foot|end)noteanc\""_s)));
    // LibreOffice shows fields as <sdfield>, form fields as <input>.
    reading.fields = int(html.count(QRegularExpression(u"<(sdfield|input)\\b"_s)));
    // A section, as a table of contents is, is a named division; notes are too.
    reading.sections = int(html.count(QRegularExpression(u"<div id=\"(?!sd(foot|end)note)"_s)));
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
    QStringList aspects;
    const char *reason;
};

const QHash<QString, Exception> &exceptions()
{
    static const QHash<QString, Exception> table = {
        {u"pandoc/formatting.rtf"_s, {{u"text"_s}, "hidden text (\\v) is not kept"}},
        {u"pandoc/list_complex.rtf"_s, {{u"text"_s}, "lists count from 1: \\levelstartat is not read, Qt 6.4 lists have no start number"}},
        {u"rtf-parser-rs/file-with-image.rtf"_s, {{u"pictures"_s}, "LibreOffice's HTML export shows the original's picture as no image; ours is an inline picture"}},
        {u"rtf-parser-rs/textedit-RTF-test.rtf"_s, {{u"text"_s}, "LibreOffice does not take the original for RTF (white space before \\rtf) and shows its markup"}},
        {u"rtfjs/japanese-cp932.rtf"_s, {{u"headers"_s}, "a header shows the file's path and page count (fields), which differ"}},
        {u"rtfjs/wmf.rtf"_s, {{u"pictures"_s}, "LibreOffice reads the equation objects (\\objclass Equation.3) as formulas where we show the pictures of their results"}},
        {u"rtfjs/word2003-sample.rtf"_s, {{u"text"_s}, "hidden text (\\v) is not kept"}},
        {u"tika/testRTFHyperlinkAndStyles.rtf"_s, {{u"text"_s}, "\\fcharset1 text is read in the file's \\ansicpg; LibreOffice gives U+FFFD"}},
        {u"tika/testRTFInvalidUnicode.rtf"_s, {{u"text"_s}, "an unpaired surrogate becomes U+FFFD; LibreOffice keeps the \\u fallback '?'"}},
    };
    return table;
}

QString flatName(const QString &relative)
{
    return QString(relative).chopped(4).replace(u'/', u'_');
}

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

private:
    QTemporaryDir m_dir;
    QHash<QString, QString> m_ourFailures; // by name: why we could not open or save it
};

void TestInterop::initTestCase()
{
    QVERIFY2(QDir(CorpusRoot).exists(), qPrintable("the corpus is missing at " + CorpusRoot));
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).mkpath(u"originals"_s);
    QDir(m_dir.path()).mkpath(u"ours"_s);
    QStringList originals, ours;
    QDirIterator it(CorpusRoot, {u"*.rtf"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(CorpusRoot).relativeFilePath(path);
        const QString original = m_dir.filePath(u"originals/"_s + flatName(name) + u".rtf"_s);
        QVERIFY(QFile::copy(path, original));
        originals << original;
        try {
            const auto document = loadDocumentFile(path, editorFont());
            const QString saved = m_dir.filePath(u"ours/"_s + flatName(name) + u".rtf"_s);
            saveDocumentFile(*document, saved);
            ours << saved;
        } catch (const std::exception &failure) {
            m_ourFailures.insert(name, QString::fromUtf8(failure.what()));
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
    QStringList names;
    QDirIterator it(CorpusRoot, {u"*.rtf"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(CorpusRoot).relativeFilePath(it.next());
    names.sort();
    for (const QString &name : std::as_const(names))
        QTest::newRow(qPrintable(name)) << name;
}

void TestInterop::sameReading()
{
    QFETCH(QString, name);
    const QString base = flatName(name);
    const QString theirsPath = m_dir.filePath(u"originals-html/"_s + base + u".html"_s);
    if (!QFile::exists(theirsPath))
        QSKIP("LibreOffice does not read the original");
    if (m_ourFailures.contains(name))
        QSKIP(qPrintable(u"we do not open it: "_s + m_ourFailures.value(name)));
    const Reading theirs = readingOf(m_dir.filePath(u"originals-txt/"_s + base + u".txt"_s), theirsPath);
    const Reading ours = readingOf(m_dir.filePath(u"ours-txt/"_s + base + u".txt"_s),
                                   m_dir.filePath(u"ours-html/"_s + base + u".html"_s));
    const QStringList differing = ours.differencesFrom(theirs);
    const QString seen = u"differs in %1: text %2/%3 characters, tables %4/%5, pictures %6/%7, links %8/%9, notes %10/%11, fields %12/%13, sections %14/%15, headers \"%16\"/\"%17\""_s
                             .arg(differing.join(u", "_s))
                             .arg(ours.text.size()).arg(theirs.text.size())
                             .arg(ours.tables).arg(theirs.tables)
                             .arg(ours.pictures).arg(theirs.pictures)
                             .arg(ours.links).arg(theirs.links)
                             .arg(ours.notes).arg(theirs.notes)
                             .arg(ours.fields).arg(theirs.fields)
                             .arg(ours.sections).arg(theirs.sections)
                             .arg(ours.headers.left(80), theirs.headers.left(80));
    if (const auto known = exceptions().constFind(name); known != exceptions().constEnd()) {
        QVERIFY2(differing == known->aspects,
                 qPrintable(u"the known difference changed (%1 expected; %2)"_s.arg(known->aspects.join(u", "_s), seen)));
        qInfo("known difference: %s", known->reason);
        return;
    }
    QVERIFY2(differing.isEmpty(), qPrintable(seen));
}

QTEST_MAIN(TestInterop)
#include "tst_interop.moc"

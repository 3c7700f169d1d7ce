// The text of a file made straight from the reader (pelmora-rtf text) is
// byte for byte the text of the document a load builds.

#include "richedit/DocumentDump.h"
#include "richedit/DocumentFile.h"

#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <stdexcept>

using namespace pelmora;

namespace {

// The reference side: a full load with the editor's font, dumped as text within one expression.
// What the load throws passes through, and filesReadAlike() relies on that.
QByteArray loadedText(const QString &path)
{
    return documentText(*loadDocumentFile(path, editorFont()));
}

// The first line where the two differ, for the failure message.
QByteArray firstDifference(const QByteArray &streamed, const QByteArray &loaded)
{
    const QList<QByteArray> ours = streamed.split('\n');
    const QList<QByteArray> theirs = loaded.split('\n');
    // Runs to the end of the longer list: value(i) gives an empty array past the end of the
    // shorter one, so no index check is needed.
    for (qsizetype i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
        if (ours.value(i) != theirs.value(i))
            return "line " + QByteArray::number(i + 1) + ": streamed \"" + ours.value(i).left(120) + "\" / loaded \""
                + theirs.value(i).left(120) + '"';
    }
    return {};
}

// A row is named by the prefix plus the path below the root: root /d, file /d/a/x.rtf and prefix
// corpus give corpus/a/x.rtf.
void addFilesUnder(const QString &root, const QString &rowPrefix)
{
    QDirIterator files(root, {QStringLiteral("*.rtf"), QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (files.hasNext())
        paths << files.next();
    // The iterator promises no order; sorting keeps the rows in the same order from run to run.
    paths.sort();
    for (const QString &path : paths)
        QTest::newRow(qPrintable(rowPrefix + path.mid(root.size()))) << path;
}

} // namespace

// Qt Test runs a slot once for each row its _data slot adds. The first two pairs compare texts,
// the third compares error messages.
class TestTextStream : public QObject {
    Q_OBJECT

private slots:
    void filesReadAlike_data();
    void filesReadAlike();
    void shapesReadAlike_data();
    void shapesReadAlike();
    void failuresAlike_data();
    void failuresAlike();
};

void TestTextStream::filesReadAlike_data()
{
    QTest::addColumn<QString>("path");
    // The macros have to be string literals, since "/rtf" is joined to one by the compiler. The
    // prefixes keep rows apart when two roots hold the same relative path.
    addFilesUnder(QStringLiteral(PELMORA_CORPUS "/rtf"), QStringLiteral("corpus"));
    addFilesUnder(QStringLiteral(PELMORA_REPRO), QStringLiteral("repro"));
    addFilesUnder(QStringLiteral(PELMORA_TEST_DATA), QStringLiteral("data"));
    addFilesUnder(QStringLiteral(PELMORA_FUZZ_DATA), QStringLiteral("fuzz"));
}

void TestTextStream::filesReadAlike()
{
    QFETCH(QString, path);
    QByteArray loaded;
    try {
        loaded = loadedText(path);
    } catch (const std::runtime_error &) {
        // A file that cannot be loaded is still a valid row: the streamed way must then throw too.
        // The messages are left to failuresAlike().
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, documentFileText(path));
        return;
    }
    const QByteArray streamed = documentFileText(path);
    QVERIFY2(streamed == loaded, firstDifference(streamed, loaded).constData());
}

// Small files for what the real ones may not show: each row's content is
// written to a file and read both ways.
void TestTextStream::shapesReadAlike_data()
{
    QTest::addColumn<QByteArray>("content");
    // Opens the document group and leaves it open, so a row adds the closing brace itself unless
    // it tests a file that is cut off.
    const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}";
    // List 1 has three levels: arabic from 1, lower-case letters from 1 and lower-case roman from
    // 3, the deeper ones repeating the numbers above them. In \leveltext the first byte is the
    // length and \'00 to \'02 stand for the level numbers: \'02\'00. is two characters, a number
    // and a full stop. List 2 is a bullet.
    const QByteArray lists = "{\\*\\listtable{\\list\\listtemplateid1"
                             "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
                             "{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'04\\'00.\\'01);}{\\levelnumbers\\'01\\'03;}}"
                             "{\\listlevel\\levelnfc2\\levelstartat3{\\leveltext\\'06\\'00.\\'01.\\'02;}{\\levelnumbers\\'01\\'03\\'05;}}"
                             "\\listid1}"
                             "{\\list\\listtemplateid2{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}\\listid2}}"
                             "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}";
    QTest::newRow("plain paragraphs, line breaks and an empty last one")
        << head + "one\\par two\\line three\\par\\par}";
    QTest::newRow("multilevel list numbers take the levels above")
        << head + lists
            + "\\pard\\ls1 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1\\ilvl2 c\\par\\pard\\ls1\\ilvl2 d\\par"
              "\\pard plain\\par\\pard\\ls1\\ilvl1 e\\par\\pard\\ls1 f\\par\\pard\\ls1\\ilvl2 g\\par}";
    // The first level is upper-case roman, so turning it into arabic in the second level's text
    // would show. Item d follows c to show whether the letters go on from b.
    QTest::newRow("a legal level that does not restart")
        << head
            + "{\\*\\listtable{\\list\\listtemplateid1"
              "{\\listlevel\\levelnfc1\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
              "{\\listlevel\\levelnfc4\\levelstartat1\\levellegal\\levelnorestart{\\leveltext\\'03\\'00.\\'01;}"
              "{\\levelnumbers\\'01\\'03;}}\\listid1}}"
              "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
              "\\pard\\ls1 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1 c\\par\\pard\\ls1\\ilvl1 d\\par\\pard e\\par}";
    QTest::newRow("bullets and numbers of two lists interleaved")
        << head + lists + "\\pard\\ls1 a\\par\\pard\\ls2 dot\\par\\pard\\ls1 b\\par\\pard\\ls2 dot\\par}";
    // Both numbered paragraphs ask for a start at 4, so the two ways have to agree on whether the
    // second one goes on counting.
    QTest::newRow("old-style numbering groups")
        << head + "{\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart4{\\pntxta .}}first\\par}"
                  "{\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart4{\\pntxta .}}second\\par}"
                  "{\\pard{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}bullet\\par}}";
    QTest::newRow("list items in table cells, numbered across them")
        << head + lists
            + "\\trowd\\cellx1000\\cellx2000\\pard\\intbl\\ls1 a\\cell\\pard\\intbl\\ls1 b\\cell\\row"
              "\\trowd\\cellx1000\\cellx2000\\pard\\intbl\\ls1 c\\cell\\pard\\intbl x\\cell\\row\\pard\\ls1 after\\par}";
    QTest::newRow("table right after a paragraph and at the very start")
        << head + "\\trowd\\cellx1000\\intbl a\\cell\\row\\pard before\\par"
                  "\\trowd\\cellx1000\\cellx2000\\intbl b\\par c\\cell d\\cell\\row text}";
    QTest::newRow("rows of different widths and a short row")
        << head + "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl 1\\cell 2\\cell 3\\cell\\row"
                  "\\trowd\\cellx1500\\intbl wide\\cell\\row"
                  "\\trowd\\cellx1000\\cellx3000\\intbl x\\cell y\\cell\\row\\pard end\\par}";
    QTest::newRow("merged cells across and down with text in the covered ones")
        << head
            + "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row"
              "\\trowd\\clvmgf\\cellx1000\\cellx2000\\cellx3000\\intbl d\\cell e\\cell f\\cell\\row"
              "\\trowd\\clvmrg\\cellx1000\\cellx2000\\cellx3000\\intbl g\\par g2\\cell h\\cell i\\cell\\row"
              "\\trowd\\clvmrg\\cellx1000\\cellx2000\\cellx3000\\intbl\\cell\\cell\\cell\\row\\pard}";
    // Whether b and b2 in the covered cell use up numbers shows in the numbers of c and of the
    // paragraph after the table.
    QTest::newRow("merged cells whose paragraphs are list items")
        << head + lists
            + "\\trowd\\clvmgf\\cellx1000\\cellx2000\\pard\\intbl\\ls1 a\\cell\\pard\\intbl\\cell\\row"
              "\\trowd\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl\\ls1 b\\par\\pard\\intbl\\ls1 b2\\cell\\pard\\intbl\\ls1 c\\cell\\row"
              "\\pard\\ls1 after\\par}";
    // The inner row's properties come after its cells, so its shape is known only once their text
    // has been read.
    QTest::newRow("nested tables")
        << head + "\\pard\\intbl outer\\par"
                  "\\pard\\intbl\\itap2 in1\\nestcell in2\\nestcell{\\*\\nesttableprops\\trowd\\cellx500\\cellx900\\nestrow}"
                  "\\pard\\intbl after nested\\cell\\trowd\\cellx1000\\row\\pard end\\par}";
    QTest::newRow("a table the file does not close")
        << head + "\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b";
    QTest::newRow("pictures, hidden text and invisible marks are no text")
        << head + "a{\\pict\\pngblip\\picw1\\pich1 89504e47}b{\\v hidden}c{\\field{\\*\\fldinst PAGE}{\\fldrslt}}d\\par}";
    QTest::newRow("code pages and characters Qt breaks paragraphs at")
        << head + "{\\fonttbl{\\f2\\fcharset204 Cyr;}}\\f2 \\'cf\\'f0\\'e8 \\f0\\u8232 ?x\\u13 ?y\\u10 ?z\\u-8192 ?w\\par}";
    // RTF writes code units as signed 16-bit numbers: -10240 + 65536 is 0xD800, a high half, and
    // -9216 + 65536 is 0xDC00, a low one. None here stands next to a partner.
    QTest::newRow("unpaired surrogates")
        << head + "a\\u-10240 ?b\\par\\u-9216 ?c\\u-10240 ?\\par}";
    // The literal is split after \xa8 because the f of "five" is a hex digit and would be taken
    // into the escape.
    QTest::newRow("plain text with every line end")
        << QByteArray("one\r\ntwo\rthree\nfour\xe2\x80\xa8" "five\xef\xbf\xbc\xe2\x81\xa0six");
    // The length is given because the text holds NUL bytes: 2 bytes of mark and 4 units of 2 bytes
    // make 10.
    QTest::newRow("plain text in UTF-16 with a mark")
        << QByteArray("\xff\xfe" "a\0\r\0\n\0b\0", 10);
    QTest::newRow("plain text in Windows-1252") << QByteArray("caf\xe9\nna\xefve\n");
}

void TestTextStream::shapesReadAlike()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("shape")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffer; both ways open the file by name and could otherwise find it
    // short.
    file.close();
    const QByteArray loaded = loadedText(file.fileName());
    const QByteArray streamed = documentFileText(file.fileName());
    QVERIFY2(streamed == loaded, firstDifference(streamed, loaded).constData());
}

// A file that does not load gives no text either, with the same message.
void TestTextStream::failuresAlike_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text with NUL bytes") << QByteArray("text\0more", 9);
    // The 8-byte PNG signature, a 4-byte chunk length of 13 and the type IHDR make 16 bytes,
    // counted out because of the NULs.
    QTest::newRow("a picture file") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
}

void TestTextStream::failuresAlike()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("bad.rtf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QString loadMessage;
    try {
        loadDocumentFile(file.fileName(), editorFont());
    } catch (const std::runtime_error &error) {
        loadMessage = QString::fromUtf8(error.what());
    }
    // Still empty if the load did not throw, so a row whose file loads after all fails here.
    QVERIFY(!loadMessage.isEmpty());
    try {
        documentFileText(file.fileName());
        QFAIL("the text was made of a file that does not load");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), loadMessage);
    }
}

// The class is declared in this .cpp, so its moc output has to be included here as well.
QTEST_MAIN(TestTextStream)
#include "tst_textstream.moc"

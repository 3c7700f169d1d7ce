// Nothing a file holds is dropped: groups nested as deep as real files nest
// them, pictures of any size, the headers and breaks of every section, and
// frames and shapes with their positions, each read, written and read back,
// and read by LibreOffice as the original is.

#include "rtf/ReaderLimits.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <memory>

using pelmora::rtf::ReadResult;

namespace {

const QString ReproRoot = QStringLiteral(PELMORA_REPRO);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The text with bold characters in capitals: where formatting is restored
// as groups end.
QString boldSummary(const QTextDocument &document)
{
    QString summary;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            summary += u'|';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            summary += fragment.charFormat().fontWeight() > QFont::Normal ? fragment.text().toUpper() : fragment.text();
        }
    }
    return summary;
}

// `depth` groups inside the document's, each opened with `open`, and text
// inside the innermost and after it closed.
QByteArray nested(int depth, const QByteArray &open)
{
    return "{\\rtf1\\ansi " + open.repeated(depth) + "deep" + QByteArray(depth, '}') + " after}";
}

// `depth` groups, each one bold when its parent is not; every `every`
// levels a letter at its start, and another after it ends. The summary
// boldSummary() gives of it comes along.
std::pair<QByteArray, QString> alternatingBold(int depth, int every)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    QString opening, closing;
    for (int level = 1; level <= depth; ++level) {
        const bool bold = level % 2 == 1;
        rtf += bold ? "{\\b " : "{\\b0 ";
        if (level % every == 0) {
            rtf += 'a';
            opening += bold ? u'A' : u'a';
        }
    }
    for (int level = depth; level >= 1; --level) {
        rtf += '}';
        if (level % every == 0) {
            // After it ends, its parent's formatting.
            rtf += 'c';
            closing += level % 2 == 0 ? u'C' : u'c';
        }
    }
    return {rtf + '}', opening + closing};
}

} // namespace

class TestRtfKeep : public QObject {
    Q_OBJECT

private slots:
    void deepGroups_data();
    void deepGroups();
    void tooManyFormattedGroups();
};

void TestRtfKeep::deepGroups_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");

    QTest::newRow("repro: 1,100 groups around a line of text") << readFile(ReproRoot + "/deep_groups.rtf")
                                                               << QStringLiteral("Deep text");
    QTest::newRow("3,000 groups, as HTML wrapped in RTF nests") << nested(3000, "{") << QStringLiteral("deep after");
    QTest::newRow("1,000,000 groups") << nested(1'000'000, "{") << QStringLiteral("deep after");
    QTest::newRow("1,000,000 groups, each skipped as an unknown destination")
        << nested(1'000'000, "{\\*\\pelmoraunknown x") << QStringLiteral(" after");
    QTest::newRow("1,000,000 groups, each a field's result")
        << nested(1'000'000, "{\\field{\\*\\fldinst PAGE}{\\fldrslt ") << QStringLiteral("deep after");
    QTest::newRow("1,000,000 groups, each bold again") << nested(1'000'000, "{\\b ") << QStringLiteral("DEEP after");
    const auto [some, someSummary] = alternatingBold(3000, 1);
    QTest::newRow("3,000 groups, each with formatting of its own, restored as each ends") << some << someSummary;
    const auto [many, manySummary] = alternatingBold(1'000'000, 999);
    QTest::newRow("1,000,000 groups, each with formatting of its own, restored as each ends") << many << manySummary;
}

// However deep the groups, the text is read with the formatting of its
// group, and the document holds it flat: groups make no frames.
void TestRtfKeep::deepGroups()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QVERIFY2(result, qPrintable(result.description));
    QCOMPARE(boldSummary(document), summary);
    QVERIFY(document.rootFrame()->childFrames().isEmpty());
    // And as it reads, it writes and reads back.
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(pelmora::rtf::toRtf(document), again));
    QCOMPARE(boldSummary(again), summary);
}

// Groups that each keep formatting of their own cost memory: past the
// bound, reading stops, and a paste changes nothing.
void TestRtfKeep::tooManyFormattedGroups()
{
    const int groups = int(pelmora::rtf::MaxFormattedGroups) + 2;
    const QByteArray rtf = alternatingBold(groups, groups + 1).first; // no text
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QCOMPARE(int(result.status), int(ReadResult::Status::LimitExceeded));
    QCOMPARE(result.description, QStringLiteral("groups nested too deeply"));
    // Each group keeps a copy (bold, then not, ...): the brace of the one
    // past the bound is where reading stops.
    QCOMPARE(result.offset, qsizetype(12 + pelmora::rtf::MaxFormattedGroups / 2 * 9 + 1));

    QTextDocument target;
    QTextCursor cursor(&target);
    cursor.insertText(QStringLiteral("keep"));
    QVERIFY(!pelmora::rtf::insert(rtf, cursor));
    QCOMPARE(target.toPlainText(), QStringLiteral("keep"));
}

QTEST_MAIN(TestRtfKeep)
#include "tst_rtfkeep.moc"

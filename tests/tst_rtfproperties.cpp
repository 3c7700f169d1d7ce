// The paragraph property table: each property read from its words, through
// a style, written back, and read again the same.

#include "rtf/ParagraphProperties.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace pelmora;

namespace {

QTextBlockFormat firstBlockFormat(const QByteArray &rtf)
{
    QTextDocument document;
    const rtf::ReadResult result = rtf::read(rtf, document);
    if (!result)
        qWarning("not read: %s", qPrintable(result.description));
    return document.begin().blockFormat();
}

// The first paragraph's words, from the \page before its \pard to its
// first run's font.
QByteArray paragraphWords(const QByteArray &rtf)
{
    static const QRegularExpression words(QStringLiteral(R"((?:\\page)?\\pard(?:\\(?!f\d)[a-z]+-?\d*)*)"));
    const QRegularExpressionMatch match = words.match(QString::fromLatin1(rtf));
    return match.hasMatch() ? match.captured(0).toLatin1() : QByteArray("(no \\pard)");
}

} // namespace

class TestRtfProperties : public QObject {
    Q_OBJECT

private slots:
    void readStyledAndWritten_data();
    void readStyledAndWritten();
    void everyPropertyHasItsRow();
    void styleSetsOnlyItsOwnProperties();

private:
    QSet<QString> m_tested;
};

void TestRtfProperties::readStyledAndWritten_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QByteArray>("words");   // after \pard
    QTest::addColumn<QByteArray>("written"); // what the writer gives back
    QTest::addColumn<QTextBlockFormat>("shown");

    const auto format = [](auto set) {
        QTextBlockFormat f;
        f.setLayoutDirection(Qt::LeftToRight);
        f.setAlignment(Qt::AlignLeft);
        set(f);
        return f;
    };
    QTest::newRow("centred") << "alignment" << QByteArray("\\qc") << QByteArray("\\pard\\qc")
                             << format([](QTextBlockFormat &f) { f.setAlignment(Qt::AlignHCenter); });
    QTest::newRow("right") << "alignment" << QByteArray("\\qr") << QByteArray("\\pard\\qr")
                           << format([](QTextBlockFormat &f) { f.setAlignment(Qt::AlignRight); });
    QTest::newRow("justified") << "alignment" << QByteArray("\\qj") << QByteArray("\\pard\\qj")
                               << format([](QTextBlockFormat &f) { f.setAlignment(Qt::AlignJustify); });
    QTest::newRow("left after centred") << "alignment" << QByteArray("\\qc\\ql") << QByteArray("\\pard")
                                        << format([](QTextBlockFormat &) {});
    QTest::newRow("left indent") << "left indent" << QByteArray("\\li720") << QByteArray("\\pard\\li720")
                                 << format([](QTextBlockFormat &f) { f.setLeftMargin(48); });
    QTest::newRow("left indent beyond Word's limit")
        << "left indent" << QByteArray("\\li99999") << QByteArray("\\pard\\li31680")
        << format([](QTextBlockFormat &f) { f.setLeftMargin(31680 / 15.0); });
    QTest::newRow("right indent") << "right indent" << QByteArray("\\ri360") << QByteArray("\\pard\\ri360")
                                  << format([](QTextBlockFormat &f) { f.setRightMargin(24); });
    QTest::newRow("hanging first line") << "first-line indent" << QByteArray("\\fi-240")
                                        << QByteArray("\\pard\\fi-240")
                                        << format([](QTextBlockFormat &f) { f.setTextIndent(-16); });
    QTest::newRow("space before") << "space before" << QByteArray("\\sb120") << QByteArray("\\pard\\sb120")
                                  << format([](QTextBlockFormat &f) { f.setTopMargin(8); });
    QTest::newRow("negative space before is none")
        << "space before" << QByteArray("\\sb-120") << QByteArray("\\pard") << format([](QTextBlockFormat &) {});
    QTest::newRow("space after") << "space after" << QByteArray("\\sa240") << QByteArray("\\pard\\sa240")
                                 << format([](QTextBlockFormat &f) { f.setBottomMargin(16); });
    QTest::newRow("one and a half lines")
        << "line spacing" << QByteArray("\\sl360\\slmult1") << QByteArray("\\pard\\sl360\\slmult1")
        << format([](QTextBlockFormat &f) { f.setLineHeight(150, QTextBlockFormat::ProportionalHeight); });
    QTest::newRow("at least 14 pt")
        << "line spacing" << QByteArray("\\sl280\\slmult0") << QByteArray("\\pard\\sl280\\slmult0")
        << format([](QTextBlockFormat &f) { f.setLineHeight(280 / 15.0, QTextBlockFormat::MinimumHeight); });
    QTest::newRow("exactly 15 pt")
        << "line spacing" << QByteArray("\\sl-300\\slmult0") << QByteArray("\\pard\\sl-300\\slmult0")
        << format([](QTextBlockFormat &f) { f.setLineHeight(20, QTextBlockFormat::FixedHeight); });
    QTest::newRow("right to left") << "direction" << QByteArray("\\rtlpar") << QByteArray("\\pard\\rtlpar")
                                   << format([](QTextBlockFormat &f) { f.setLayoutDirection(Qt::RightToLeft); });
    QTest::newRow("page break before")
        << "page break before" << QByteArray("\\pagebb") << QByteArray("\\page\\pard")
        << format([](QTextBlockFormat &f) { f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore); });
    QTest::newRow("all at once")
        << "" << QByteArray("\\rtlpar\\qj\\li720\\ri360\\fi-240\\sb120\\sa240\\sl360\\slmult1")
        << QByteArray("\\pard\\rtlpar\\qj\\li720\\ri360\\fi-240\\sb120\\sa240\\sl360\\slmult1")
        << format([](QTextBlockFormat &f) {
               f.setLayoutDirection(Qt::RightToLeft);
               f.setAlignment(Qt::AlignJustify);
               f.setLeftMargin(48);
               f.setRightMargin(24);
               f.setTextIndent(-16);
               f.setTopMargin(8);
               f.setBottomMargin(16);
               f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
           });
}

void TestRtfProperties::readStyledAndWritten()
{
    QFETCH(QString, property);
    QFETCH(QByteArray, words);
    QFETCH(QByteArray, written);
    QFETCH(QTextBlockFormat, shown);
    m_tested.insert(property);

    const QByteArray direct = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard" + words + " text\\par}";
    const QTextBlockFormat read = firstBlockFormat(direct);
    QCOMPARE(read, shown);

    // A style carries the same, and words after it still win.
    const QByteArray styled = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s1" + words
        + " Quote;}}\\pard\\s1 text\\par}";
    QCOMPARE(firstBlockFormat(styled), shown);
    const QByteArray overridden = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s1" + words
        + " Quote;}}\\pard\\s1\\ql\\li0\\ri0\\fi0\\sb0\\sa0\\sl0\\slmult0\\ltrpar text\\par}";
    const QTextBlockFormat plain = firstBlockFormat(overridden);
    QCOMPARE(plain.alignment(), Qt::AlignLeft);
    QCOMPARE(plain.leftMargin() + plain.rightMargin() + plain.textIndent() + plain.topMargin() + plain.bottomMargin(),
             0.0);
    QCOMPARE(plain.layoutDirection(), Qt::LeftToRight);

    QTextDocument document;
    QVERIFY(rtf::read(direct, document));
    const QByteArray saved = rtf::toRtf(document);
    QCOMPARE(paragraphWords(saved), written);
    QCOMPARE(firstBlockFormat(saved), shown);
}

// A property added to the table is added here too, with its rows above.
void TestRtfProperties::everyPropertyHasItsRow()
{
    if (m_tested.isEmpty())
        QSKIP("the rows are known once readStyledAndWritten has run");
    // Those the words set and a block format shows; a table's or a list's
    // paragraphs are tested with tables and lists.
    for (const rtf::ParaProperty &property : rtf::paragraphProperties()) {
        if (property.words[0].set && property.show)
            QVERIFY2(m_tested.contains(QString::fromLatin1(property.name)),
                     qPrintable(QStringLiteral("no row of readStyledAndWritten for \"%1\"")
                                    .arg(QString::fromLatin1(property.name))));
    }
}

// A style naming some properties leaves the paragraph's others as they are.
void TestRtfProperties::styleSetsOnlyItsOwnProperties()
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\stylesheet{\\s1\\qc Centre;}{\\s2\\sb200 Gap;}}"
                           "\\pard\\li720\\s1\\s2 text\\par}";
    const QTextBlockFormat format = firstBlockFormat(rtf);
    QCOMPARE(format.alignment(), Qt::AlignHCenter);
    QCOMPARE(format.leftMargin(), 48.0);
    QCOMPARE(format.topMargin(), 200 / 15.0);
}

QTEST_MAIN(TestRtfProperties)
#include "tst_rtfproperties.moc"

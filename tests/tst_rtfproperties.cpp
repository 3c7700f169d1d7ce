// The property tables: each paragraph and character property read from its
// words, through a style, written back, and read again the same.

#include "rtf/CharacterProperties.h"
#include "rtf/FormatProperties.h"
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

// Arial, 12 pt, as a file's \\f0 and the default size give it.
QTextCharFormat plainArial()
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("Arial")});
    f.setProperty(rtf::PitchProperty, 0);
    f.setFontPointSize(12);
    return f;
}

// The format of the first run of text ("text").
QTextCharFormat firstRunFormat(const QByteArray &rtf)
{
    QTextDocument document;
    if (!rtf::read(rtf, document))
        qWarning("not read");
    const QTextBlock block = document.begin();
    return block.begin().atEnd() ? QTextCharFormat() : block.begin().fragment().charFormat();
}

// The words the writer puts before the first run's text (after the font).
QByteArray runWords(const QByteArray &rtf)
{
    static const QRegularExpression words(QStringLiteral(R"(\\pard(?:\\(?!f\d)[a-z]+-?\d*)*((?:\\[a-z]+-?\d*)*) text)"));
    const QRegularExpressionMatch match = words.match(QString::fromLatin1(rtf));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray("(no run)");
}

} // namespace

class TestRtfProperties : public QObject {
    Q_OBJECT

private slots:
    void readStyledAndWritten_data();
    void readStyledAndWritten();
    void everyPropertyHasItsRow();
    void styleSetsOnlyItsOwnProperties();
    void characterReadStyledAndWritten_data();
    void characterReadStyledAndWritten();
    void everyCharacterPropertyHasItsRow();

private:
    QSet<QString> m_tested;
    QSet<QString> m_testedCharacter;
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

void TestRtfProperties::characterReadStyledAndWritten_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QByteArray>("words");   // before the text, after \\plain
    QTest::addColumn<QByteArray>("written"); // the run's words the writer gives back
    QTest::addColumn<QTextCharFormat>("shown");

    const auto format = [](auto set) {
        QTextCharFormat f = plainArial();
        set(f);
        return f;
    };
    const auto none = [](QTextCharFormat &) {};
    // The writer numbers the fonts it uses from 0.
    QTest::newRow("font") << "font" << QByteArray("\\f1") << QByteArray("\\f0\\fs24")
                          << format([](QTextCharFormat &f) {
                                 f.setFontFamilies(QStringList{QStringLiteral("Courier New")});
                                 f.setProperty(rtf::CharsetProperty, 0);
                             });
    QTest::newRow("associated font") << "font" << QByteArray("\\af1") << QByteArray("\\f0\\fs24")
                                     << format([](QTextCharFormat &f) {
                                            f.setFontFamilies(QStringList{QStringLiteral("Courier New")});
                                            f.setProperty(rtf::CharsetProperty, 0);
                                        });
    QTest::newRow("right-to-left script's font is not kept")
        << "font" << QByteArray("\\rtlch\\af1\\ltrch") << QByteArray("\\f0\\fs24") << format(none);
    QTest::newRow("East Asian font leaves the others' font")
        << "East Asian font" << QByteArray("\\dbch\\f1\\loch") << QByteArray("\\f0\\fs24") << format(none);
    QTest::newRow("size") << "size" << QByteArray("\\fs36") << QByteArray("\\f0\\fs36")
                          << format([](QTextCharFormat &f) { f.setFontPointSize(18); });
    QTest::newRow("size beyond 1638 pt") << "size" << QByteArray("\\fs99999") << QByteArray("\\f0\\fs3276")
                                         << format([](QTextCharFormat &f) { f.setFontPointSize(1638); });
    QTest::newRow("no size is 12 pt") << "size" << QByteArray("\\fs0") << QByteArray("\\f0\\fs24") << format(none);
    QTest::newRow("bold") << "bold" << QByteArray("\\b") << QByteArray("\\f0\\fs24\\b")
                          << format([](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
    QTest::newRow("bold off") << "bold" << QByteArray("\\b\\b0") << QByteArray("\\f0\\fs24") << format(none);
    QTest::newRow("associated bold") << "bold" << QByteArray("\\ab") << QByteArray("\\f0\\fs24\\b")
                                     << format([](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
    QTest::newRow("italic") << "italic" << QByteArray("\\i") << QByteArray("\\f0\\fs24\\i")
                            << format([](QTextCharFormat &f) { f.setFontItalic(true); });
    QTest::newRow("underline") << "underline" << QByteArray("\\ul") << QByteArray("\\f0\\fs24\\ul")
                               << format([](QTextCharFormat &f) { f.setFontUnderline(true); });
    QTest::newRow("underline none") << "underline" << QByteArray("\\ul\\ulnone") << QByteArray("\\f0\\fs24")
                                    << format(none);
    QTest::newRow("strike-through") << "strike-through" << QByteArray("\\strike")
                                    << QByteArray("\\f0\\fs24\\strike")
                                    << format([](QTextCharFormat &f) { f.setFontStrikeOut(true); });
    QTest::newRow("colour") << "colour" << QByteArray("\\cf2") << QByteArray("\\f0\\fs24\\cf1")
                            << format([](QTextCharFormat &f) { f.setForeground(QColor(0, 0, 255)); });
    QTest::newRow("background") << "background" << QByteArray("\\highlight1")
                                << QByteArray("\\f0\\fs24\\highlight1")
                                << format([](QTextCharFormat &f) { f.setBackground(QColor(255, 0, 0)); });
    QTest::newRow("automatic colour is none") << "colour" << QByteArray("\\cf0") << QByteArray("\\f0\\fs24")
                                              << format(none);
    QTest::newRow("superscript") << "superscript and subscript" << QByteArray("\\super")
                                 << QByteArray("\\f0\\fs24\\super")
                                 << format([](QTextCharFormat &f) {
                                        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
                                    });
    QTest::newRow("subscript after superscript")
        << "superscript and subscript" << QByteArray("\\super\\sub") << QByteArray("\\f0\\fs24\\sub")
        << format([](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    QTest::newRow("neither") << "superscript and subscript" << QByteArray("\\sub\\nosupersub")
                             << QByteArray("\\f0\\fs24") << format(none);
}

void TestRtfProperties::characterReadStyledAndWritten()
{
    QFETCH(QString, property);
    QFETCH(QByteArray, words);
    QFETCH(QByteArray, written);
    QFETCH(QTextCharFormat, shown);
    m_testedCharacter.insert(property);

    const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset0 Courier New;}}"
                            "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
    const QByteArray direct = head + "\\pard\\plain" + words + " text\\par}";
    QCOMPARE(firstRunFormat(direct).properties(), shown.properties());

    // A character style carries the same, and \\plain after it clears it.
    const QByteArray styled = head + "{\\stylesheet{\\*\\cs10" + words + " Emphasis;}}\\pard\\plain\\cs10 text\\par}";
    QCOMPARE(firstRunFormat(styled).properties(), shown.properties());
    const QByteArray cleared = head + "{\\stylesheet{\\*\\cs10" + words + " Emphasis;}}\\pard\\cs10\\plain text\\par}";
    QCOMPARE(firstRunFormat(cleared).properties(), plainArial().properties());

    QTextDocument document;
    QVERIFY(rtf::read(direct, document));
    const QByteArray saved = rtf::toRtf(document);
    QCOMPARE(runWords(saved), written);
    // The writer names every font's character set.
    QTextCharFormat reread = shown;
    if (!reread.hasProperty(rtf::CharsetProperty))
        reread.setProperty(rtf::CharsetProperty, 0);
    QCOMPARE(firstRunFormat(saved).properties(), reread.properties());
}

void TestRtfProperties::everyCharacterPropertyHasItsRow()
{
    if (m_testedCharacter.isEmpty())
        QSKIP("the rows are known once characterReadStyledAndWritten has run");
    // Hidden text is left out of the document: tested with the text.
    for (const rtf::CharProperty &property : rtf::characterProperties()) {
        if (property.show || property.write)
            QVERIFY2(m_testedCharacter.contains(QString::fromLatin1(property.name)),
                     qPrintable(QStringLiteral("no row of characterReadStyledAndWritten for \"%1\"")
                                    .arg(QString::fromLatin1(property.name))));
    }
}

QTEST_MAIN(TestRtfProperties)
#include "tst_rtfproperties.moc"

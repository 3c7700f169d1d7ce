// The property tables: each paragraph and character property read from its
// words, through a style, written back, and read again the same.

#include "rtf/CharacterProperties.h"
#include "rtf/FormatProperties.h"
#include "rtf/ParagraphLook.h"
#include "rtf/ParagraphProperties.h"
#include "rtf/ParagraphSets.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace pelmora;

namespace {

// Reads the bytes into a document of its own and hands back a copy of its first paragraph's
// format. A failed read only warns, so the failure shows up in the caller's comparison instead of
// stopping here.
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
    // The lookahead ends the match at \f followed by a digit, which is the first run's font.
    // \fi-240 still counts as a paragraph word, because the letter after its f is not a digit.
    // \page is taken only where it stands directly before \pard.
    static const QRegularExpression words(QStringLiteral(R"((?:\\page)?\\pard(?:\\(?!f\d)[a-z]+-?\d*)*)"));
    const QRegularExpressionMatch match = words.match(QString::fromLatin1(rtf));
    // The fallback is no valid paragraph, so a comparison with it fails and shows what was wrong.
    return match.hasMatch() ? match.captured(0).toLatin1() : QByteArray("(no \\pard)");
}

// Arial, 12 pt, as a file's \\f0 and the default size give it.
QTextCharFormat plainArial()
{
    // The tests compare whole property maps, so this has to hold exactly the properties the reader
    // sets for a plain run, including a pitch of 0. It has no character set, since the \f0 entry
    // of the test files names none.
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
    // An empty block has no fragment to ask, so an empty format is returned before the iterator is
    // read.
    return block.begin().atEnd() ? QTextCharFormat() : block.begin().fragment().charFormat();
}

// The words the writer puts before the first run's text (after the font).
QByteArray runWords(const QByteArray &rtf)
{
    // The first part passes over \pard and the paragraph's words up to \f and a digit; the group
    // then takes what is left before " text". From \pard\qc\f0\fs24\b text it captures \f0\fs24\b.
    // The run has to begin with the literal word text, so the files under test must use it.
    static const QRegularExpression words(QStringLiteral(R"(\\pard(?:\\(?!f\d)[a-z]+-?\d*)*((?:\\[a-z]+-?\d*)*) text)"));
    const QRegularExpressionMatch match = words.match(QString::fromLatin1(rtf));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray("(no run)");
}

// The head of the paragraph tests' files: a font, and red and blue.
const QByteArray ParagraphHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
                                 "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";

// Wraps the stops as the format property holds them, in a QVariant, so that an expected format can
// be compared with one that was read.
QVariant tabStops(std::initializer_list<rtf::TabStop> stops)
{
    return QVariant::fromValue(QList<rtf::TabStop>(stops));
}

// Builds the value of the borders property from the sides a row names; a side not named keeps what
// a new ParagraphBorders gives it.
QVariant borders(std::initializer_list<std::pair<rtf::BorderSide, rtf::ShownBorder>> sides)
{
    rtf::ParagraphBorders shown;
    for (const auto &[side, border] : sides)
        shown[side] = border;
    return QVariant::fromValue(shown);
}

} // namespace

// Qt Test runs the slots in the order they are declared, on one object. The two
// everyPropertyHasItsRow style checks rely on both: they look at names which the data-driven tests
// before them have gathered, so they must stay declared after those tests.
class TestRtfProperties : public QObject {
    Q_OBJECT

private slots:
    void readStyledAndWritten_data();
    void readStyledAndWritten();
    void tabStopsBounded();
    void distinctSetsBounded();
    void everyPropertyHasItsRow();
    void styleSetsOnlyItsOwnProperties();
    void characterReadStyledAndWritten_data();
    void characterReadStyledAndWritten();
    void everyCharacterPropertyHasItsRow();

private:
    // Property names of the paragraph rows run so far, filled by readStyledAndWritten and read by
    // everyPropertyHasItsRow.
    QSet<QString> m_tested;
    // The same for character rows. It is kept apart so that a name found in both tables needs a
    // row in each.
    QSet<QString> m_testedCharacter;
};

void TestRtfProperties::readStyledAndWritten_data()
{
    // Has to be spelled as the name in rtf::paragraphProperties(), since everyPropertyHasItsRow
    // looks it up there.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QByteArray>("words");   // after \pard
    QTest::addColumn<QByteArray>("written"); // what the writer gives back
    QTest::addColumn<QTextBlockFormat>("shown");

    // Starts each expected format with an explicit direction and alignment, because the reader
    // sets both even when no word asks for them. A default QTextBlockFormat lacks these entries
    // and its property map would differ.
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
    // The later word wins, and left alignment is what \pard already means, so the writer gives no
    // word for it.
    QTest::newRow("left after centred") << "alignment" << QByteArray("\\qc\\ql") << QByteArray("\\pard")
                                        << format([](QTextBlockFormat &) {});
    // Indents and spaces are in twips, fifteen to a pixel at 96 dpi: 720 / 15 = 48.
    QTest::newRow("left indent") << "left indent" << QByteArray("\\li720") << QByteArray("\\pard\\li720")
                                 << format([](QTextBlockFormat &f) { f.setLeftMargin(48); });
    // The value is held at 31680 twips, and the clamped number is also what is written back.
    QTest::newRow("left indent beyond Word's limit")
        << "left indent" << QByteArray("\\li99999") << QByteArray("\\pard\\li31680")
        << format([](QTextBlockFormat &f) { f.setLeftMargin(31680 / 15.0); });
    QTest::newRow("right indent") << "right indent" << QByteArray("\\ri360") << QByteArray("\\pard\\ri360")
                                  << format([](QTextBlockFormat &f) { f.setRightMargin(24); });
    // A negative first line hangs to the left of the indent: -240 / 15 = -16.
    QTest::newRow("hanging first line") << "first-line indent" << QByteArray("\\fi-240")
                                        << QByteArray("\\pard\\fi-240")
                                        << format([](QTextBlockFormat &f) { f.setTextIndent(-16); });
    QTest::newRow("space before") << "space before" << QByteArray("\\sb120") << QByteArray("\\pard\\sb120")
                                  << format([](QTextBlockFormat &f) { f.setTopMargin(8); });
    // A negative space leaves no margin property at all, not a margin of 0, and so no \sb is
    // written.
    QTest::newRow("negative space before is none")
        << "space before" << QByteArray("\\sb-120") << QByteArray("\\pard") << format([](QTextBlockFormat &) {});
    QTest::newRow("space after") << "space after" << QByteArray("\\sa240") << QByteArray("\\pard\\sa240")
                                 << format([](QTextBlockFormat &f) { f.setBottomMargin(16); });
    // With \slmult1 the number counts in 240ths of a line: 360 / 240 is 150 percent.
    QTest::newRow("one and a half lines")
        << "line spacing" << QByteArray("\\sl360\\slmult1") << QByteArray("\\pard\\sl360\\slmult1")
        << format([](QTextBlockFormat &f) { f.setLineHeight(150, QTextBlockFormat::ProportionalHeight); });
    // With \slmult0 a positive height is a minimum: 280 twips are 14 pt, or 280 / 15 pixels.
    QTest::newRow("at least 14 pt")
        << "line spacing" << QByteArray("\\sl280\\slmult0") << QByteArray("\\pard\\sl280\\slmult0")
        << format([](QTextBlockFormat &f) { f.setLineHeight(280 / 15.0, QTextBlockFormat::MinimumHeight); });
    // The minus sign marks an exact height and is no part of the size: 300 / 15 = 20 pixels. The
    // writer has to put the sign back.
    QTest::newRow("exactly 15 pt")
        << "line spacing" << QByteArray("\\sl-300\\slmult0") << QByteArray("\\pard\\sl-300\\slmult0")
        << format([](QTextBlockFormat &f) { f.setLineHeight(20, QTextBlockFormat::FixedHeight); });
    QTest::newRow("right to left") << "direction" << QByteArray("\\rtlpar") << QByteArray("\\pard\\rtlpar")
                                   << format([](QTextBlockFormat &f) { f.setLayoutDirection(Qt::RightToLeft); });
    // The break comes back as \page in front of \pard and not as \pagebb. The saved file is read
    // again too, so a \page before the first paragraph has to give the same policy.
    QTest::newRow("page break before")
        << "page break before" << QByteArray("\\pagebb") << QByteArray("\\page\\pard")
        << format([](QTextBlockFormat &f) { f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore); });
    using rtf::BorderSide;
    using rtf::BorderStyle;
    using rtf::TabKind;
    using rtf::TabLeader;
    using Tab = QTextOption::Tab;
    // Entries 1 and 2 of the colour table in ParagraphHead; entry 0 is the empty, automatic one.
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // Kind and leader words stand before the \tx they belong to and hold for that stop alone, so
    // the first stop has no leader. QTextOption::Tab has no place for a leader; the stops property
    // carries it to the writer.
    QTest::newRow("centre and right tab, dot leader")
        << "tab stops" << QByteArray("\\tqc\\tx4535\\tqr\\tldot\\tx7937")
        << QByteArray("\\pard\\tqc\\tx4535\\tqr\\tldot\\tx7937") << format([](QTextBlockFormat &f) {
               f.setProperty(rtf::TabStopsProperty,
                             tabStops({{4535, TabKind::Center, TabLeader::None}, {7937, TabKind::Right, TabLeader::Dots}}));
               f.setTabPositions({Tab(4535 / 15.0, QTextOption::CenterTab), Tab(7937 / 15.0, QTextOption::RightTab)});
           });
    QTest::newRow("left tab") << "tab stops" << QByteArray("\\tx3000") << QByteArray("\\pard\\tx3000")
                              << format([](QTextBlockFormat &f) {
                                     // A stop given by position only is a left tab without a
                                     // leader.
                                     f.setProperty(rtf::TabStopsProperty, tabStops({{3000}}));
                                     f.setTabPositions({Tab(200, QTextOption::LeftTab)});
                                 });
    QTest::newRow("decimal tab") << "tab stops" << QByteArray("\\tqdec\\tx2880") << QByteArray("\\pard\\tqdec\\tx2880")
                                 << format([](QTextBlockFormat &f) {
                                        f.setProperty(rtf::TabStopsProperty, tabStops({{2880, TabKind::Decimal}}));
                                        // Qt's nearest kind is a delimiter tab, which needs the
                                        // character to align on.
                                        f.setTabPositions({Tab(192, QTextOption::DelimiterTab, QLatin1Char('.'))});
                                    });
    QTest::newRow("bar tab is no stop") << "tab stops" << QByteArray("\\tb1440") << QByteArray("\\pard\\tb1440")
                                        << format([](QTextBlockFormat &f) {
                                               // A bar tab is kept for writing, but no tab position
                                               // is set, since text does not stop at it.
                                               f.setProperty(rtf::TabStopsProperty, tabStops({{1440, TabKind::Bar}}));
                                           });
    // Each leader word applies to the next \tx only; a leader that carried over would show in the
    // stop after it.
    QTest::newRow("every leader")
        << "tab stops" << QByteArray("\\tlhyph\\tx1500\\tlul\\tx3000\\tlth\\tx4500\\tleq\\tx6000\\tlmdot\\tx7500")
        << QByteArray("\\pard\\tlhyph\\tx1500\\tlul\\tx3000\\tlth\\tx4500\\tleq\\tx6000\\tlmdot\\tx7500")
        << format([](QTextBlockFormat &f) {
               f.setProperty(rtf::TabStopsProperty,
                             tabStops({{1500, TabKind::Left, TabLeader::Hyphens},
                                       {3000, TabKind::Left, TabLeader::Underline},
                                       {4500, TabKind::Left, TabLeader::ThickLine},
                                       {6000, TabKind::Left, TabLeader::DoubleLine},
                                       {7500, TabKind::Left, TabLeader::MiddleDots}}));
               f.setTabPositions({Tab(100, QTextOption::LeftTab), Tab(200, QTextOption::LeftTab),
                                  Tab(300, QTextOption::LeftTab), Tab(400, QTextOption::LeftTab),
                                  Tab(500, QTextOption::LeftTab)});
           });
    // Stops are sorted by position, and the last one at a position replaces the earlier: the left
    // tab at 3000 gives way to the right tab.
    QTest::newRow("stops in order, one at a position")
        << "tab stops" << QByteArray("\\tx3000\\tx1500\\tqr\\tx3000") << QByteArray("\\pard\\tx1500\\tqr\\tx3000")
        << format([](QTextBlockFormat &f) {
               f.setProperty(rtf::TabStopsProperty, tabStops({{1500}, {3000, TabKind::Right}}));
               f.setTabPositions({Tab(100, QTextOption::LeftTab), Tab(200, QTextOption::RightTab)});
           });
    // Qt measures stops from the first line's start; RTF from the margin.
    QTest::newRow("stops past the indent") << "tab stops" << QByteArray("\\li720\\fi-360\\tx360\\tx2160")
                                           << QByteArray("\\pard\\li720\\fi-360\\tx360\\tx2160")
                                           << format([](QTextBlockFormat &f) {
                                                  f.setLeftMargin(48);
                                                  f.setTextIndent(-24);
                                                  f.setProperty(rtf::TabStopsProperty, tabStops({{360}, {2160}}));
                                                  // The first line starts at 48 - 24 = 24 pixels. The
                                                  // stop at 2160 twips is 144 pixels from the margin,
                                                  // so 120 from there. The stop at 360 twips lies
                                                  // exactly at the line's start, so Qt is given none
                                                  // for it, though the property keeps it.
                                                  f.setTabPositions({Tab(2160 / 15.0 - 24, QTextOption::LeftTab)});
                                              });
    QTest::newRow("rule below")
        << "borders" << QByteArray("\\brdrb\\brdrs\\brdrw15\\brsp20") << QByteArray("\\pard\\brdrb\\brdrs\\brdrw15\\brsp20")
        << format([](QTextBlockFormat &f) {
               f.setProperty(rtf::ParagraphBordersProperty,
                             borders({{BorderSide::Bottom, {BorderStyle::Single, false, 15, 20, QColor()}}}));
               // The margin makes room for the rule and its distance from the text: 15 + 20 = 35
               // twips.
               f.setBottomMargin(35 / 15.0);
           });
    // \box names four sides at once, while the writer spells out each side. \sb120 must come back
    // as 120 although the top margin also holds the border's room, so the writer has to tell the
    // two apart.
    QTest::newRow("red double box")
        << "borders" << QByteArray("\\sb120\\box\\brdrdb\\brdrw30\\brdrcf1\\brsp40")
        << QByteArray("\\pard\\sb120\\brdrt\\brdrdb\\brdrw30\\brsp40\\brdrcf1\\brdrl\\brdrdb\\brdrw30\\brsp40\\brdrcf1"
                      "\\brdrb\\brdrdb\\brdrw30\\brsp40\\brdrcf1\\brdrr\\brdrdb\\brdrw30\\brsp40\\brdrcf1")
        << format([red](QTextBlockFormat &f) {
               // A double line of width 30 takes two strokes and the gap between them, 3 * 30 = 90
               // twips; with a space of 40 that makes the 130 used for each margin.
               const rtf::ShownBorder line{BorderStyle::Double, false, 30, 40, red};
               f.setProperty(rtf::ParagraphBordersProperty,
                             borders({{BorderSide::Top, line}, {BorderSide::Left, line}, {BorderSide::Bottom, line},
                                      {BorderSide::Right, line}}));
               // Each side keeps room for the space and the three strokes.
               f.setTopMargin(120 / 15.0 + 130 / 15.0);
               f.setLeftMargin(130 / 15.0);
               f.setBottomMargin(130 / 15.0);
               f.setRightMargin(130 / 15.0);
           });
    // Blue is \brdrcf2 in the file read but \brdrcf1 in the one written: red is not used here, so
    // blue comes first in the new colour table. The shadow of the left side is kept as a flag and
    // adds nothing to its margin.
    QTest::newRow("sides of their own")
        << "borders" << QByteArray("\\brdrt\\brdrdot\\brdrw20\\brdrcf2\\brdrl\\brdrdash\\brdrsh\\brdrw10")
        << QByteArray("\\pard\\brdrt\\brdrdot\\brdrw20\\brdrcf1\\brdrl\\brdrdash\\brdrsh\\brdrw10")
        << format([blue](QTextBlockFormat &f) {
               f.setProperty(rtf::ParagraphBordersProperty,
                             borders({{BorderSide::Top, {BorderStyle::Dotted, false, 20, 0, blue}},
                                      {BorderSide::Left, {BorderStyle::Dashed, true, 10, 0, QColor()}}}));
               f.setTopMargin(20 / 15.0);
               f.setLeftMargin(10 / 15.0);
           });
    // The line between paragraphs takes its room below the paragraph, 50 twips for a width of 10
    // in this style. The bar is kept in the property but moves no margin.
    QTest::newRow("line between paragraphs")
        << "borders" << QByteArray("\\brdrbtw\\brdrthtnmg\\brdrw10\\brdrbar\\brdrs")
        << QByteArray("\\pard\\brdrbtw\\brdrthtnmg\\brdrw10\\brdrbar\\brdrs") << format([](QTextBlockFormat &f) {
               f.setProperty(rtf::ParagraphBordersProperty,
                             borders({{BorderSide::Between, {BorderStyle::ThickThinMedium, false, 10, 0, QColor()}},
                                      {BorderSide::Bar, {BorderStyle::Single, false, 0, 0, QColor()}}}));
               f.setBottomMargin(50 / 15.0);
           });
    // Naming a side again with \brdrnone removes it. Neither a borders property nor a margin may
    // stay behind, or the maps would differ.
    QTest::newRow("border taken away again")
        << "borders" << QByteArray("\\brdrb\\brdrs\\brdrw10\\brdrb\\brdrnone\\brdrw0") << QByteArray("\\pard")
        << format([](QTextBlockFormat &) {});
    // \clbrdrb turns the border words after it to the cell. \brdrb has then been given no line
    // style, and a side without one is no border.
    QTest::newRow("a cell's border words are not the paragraph's")
        << "borders" << QByteArray("\\brdrb\\clbrdrb\\brdrs\\brdrw10") << QByteArray("\\pard")
        << format([](QTextBlockFormat &) {});
    // \pgbrdrt does the same for the page's border, so the four sides that \box opened stay empty.
    QTest::newRow("a page's border words are not the paragraph's")
        << "borders" << QByteArray("\\box\\pgbrdrt\\brdrs\\brdrw10") << QByteArray("\\pard")
        << format([](QTextBlockFormat &) {});
    // The shading value holds the fill, the pattern's colour and the amount, in that order; an
    // invalid QColor stands for automatic.
    QTest::newRow("fill") << "shading" << QByteArray("\\cbpat1") << QByteArray("\\pard\\cbpat1")
                          << format([red](QTextBlockFormat &f) {
                                 f.setProperty(rtf::ParagraphShadingProperty,
                                               QVariant::fromValue(rtf::ParagraphShading{red, QColor(), 0}));
                                 f.setBackground(red);
                             });
    // The amount is in hundredths of a percent: 2500 is a quarter. Automatic colours mix as black
    // on white, 255 * 0.75 = 191.
    QTest::newRow("a quarter of black") << "shading" << QByteArray("\\shading2500") << QByteArray("\\pard\\shading2500")
                                        << format([](QTextBlockFormat &f) {
                                               f.setProperty(rtf::ParagraphShadingProperty,
                                                             QVariant::fromValue(rtf::ParagraphShading{{}, {}, 2500}));
                                               f.setBackground(QColor(191, 191, 191));
                                           });
    // Half of each colour gives 127.5, rounded to 128, in red and in blue. The writer puts \cbpat
    // before \cfpat, whatever order was read.
    QTest::newRow("half blue over red")
        << "shading" << QByteArray("\\cfpat2\\cbpat1\\shading5000") << QByteArray("\\pard\\cbpat1\\cfpat2\\shading5000")
        << format([red, blue](QTextBlockFormat &f) {
               f.setProperty(rtf::ParagraphShadingProperty, QVariant::fromValue(rtf::ParagraphShading{red, blue, 5000}));
               f.setBackground(QColor(128, 0, 128));
           });
    // The pattern is kept for writing only; with an amount of 0 the background shows the fill
    // alone.
    QTest::newRow("pattern kept")
        << "shading" << QByteArray("\\bgdkhoriz\\cfpat2\\cbpat1") << QByteArray("\\pard\\cbpat1\\cfpat2\\bgdkhoriz")
        << format([red, blue](QTextBlockFormat &f) {
               f.setProperty(rtf::ParagraphShadingProperty,
                             QVariant::fromValue(
                                 rtf::ParagraphShading{red, blue, 0, rtf::ShadingPattern::DarkHorizontal}));
               f.setBackground(red);
           });
    // The empty name matches no property, so this row does not count as the row of any. It checks
    // that the words keep their order when written together and do not disturb each other.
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

// Takes one row through four readings: the words on the paragraph itself, the same words in a
// style, a style with direct words after it, and the file the writer makes of the first. The first
// failing comparison ends the row.
void TestRtfProperties::readStyledAndWritten()
{
    QFETCH(QString, property);
    QFETCH(QByteArray, words);
    QFETCH(QByteArray, written);
    QFETCH(QTextBlockFormat, shown);
    // Noted before any comparison, so a failing row still counts as present and
    // everyPropertyHasItsRow does not report it a second time.
    m_tested.insert(property);

    const QByteArray direct = ParagraphHead + "\\pard" + words + " text\\par}";
    const QTextBlockFormat read = firstBlockFormat(direct);
    // Formats holding the same compare unequal when set in another order.
    QCOMPARE(read.properties(), shown.properties());

    // A style carries the same, and words after it still win.
    const QByteArray styled = ParagraphHead + "{\\stylesheet{\\s1" + words + " Quote;}}\\pard\\s1 text\\par}";
    QCOMPARE(firstBlockFormat(styled).properties(), shown.properties());
    // The words after \s1 put alignment, indents, spacing, direction and borders back to plain.
    // \box covers the four sides, and \brdrbtw has to be named separately. Tab stops, shading and
    // page breaks are not reset, so only single values are compared below and not the whole map.
    const QByteArray overridden = ParagraphHead + "{\\stylesheet{\\s1" + words
        + " Quote;}}\\pard\\s1\\ql\\li0\\ri0\\fi0\\sb0\\sa0\\sl0\\slmult0\\ltrpar\\box\\brdrnone\\brdrbtw\\brdrnone text\\par}";
    const QTextBlockFormat plain = firstBlockFormat(overridden);
    QCOMPARE(plain.alignment(), Qt::AlignLeft);
    // Borders add their room to the margins, so the sum reaches 0 only if the style's borders were
    // taken away as well.
    QCOMPARE(plain.leftMargin() + plain.rightMargin() + plain.textIndent() + plain.topMargin() + plain.bottomMargin(),
             0.0);
    QCOMPARE(plain.layoutDirection(), Qt::LeftToRight);

    QTextDocument document;
    QVERIFY(rtf::read(direct, document));
    const QByteArray saved = rtf::toRtf(document);
    // Compared as text first: words written in another form could read back the same and pass the
    // check after this one.
    QCOMPARE(paragraphWords(saved), written);
    QCOMPARE(firstBlockFormat(saved).properties(), shown.properties());
}

// Word keeps 64 stops a paragraph; more are not read.
void TestRtfProperties::tabStopsBounded()
{
    QByteArray words;
    // The stops come in rising order, 100, 200 and so on, so the position of the last one kept
    // tells which were dropped.
    for (int stop = 1; stop <= 100; ++stop)
        words += "\\tx" + QByteArray::number(stop * 100);
    const QTextBlockFormat format = firstBlockFormat(ParagraphHead + "\\pard" + words + " text\\par}");
    const QList<rtf::TabStop> stops = rtf::tabStopsOf(format);
    QCOMPARE(stops.size(), rtf::MaxTabStops);
    // The stops kept are the first ones read, so the last of them stands at MaxTabStops * 100.
    QCOMPARE(stops.last().position, rtf::MaxTabStops * 100);
    QCOMPARE(format.tabPositions().size(), rtf::MaxTabStops);
}

// A document keeps so many distinct sets of stops; a paragraph whose set
// would be one more keeps the stops it had before its words.
void TestRtfProperties::distinctSetsBounded()
{
    // Taken from the container's own limit, so the test follows when that limit changes.
    constexpr qsizetype kept = rtf::DistinctValues<rtf::TabStops>::MaxValues;
    // A variable called rtf does not get in the way of rtf::read below: a name before :: is looked
    // up among namespaces and types only.
    QByteArray rtf = ParagraphHead;
    // Each paragraph has one stop at its own number, so no two sets are alike and each would take
    // a new place. Two paragraphs go beyond the limit, to show that the refusal lasts.
    for (qsizetype paragraph = 1; paragraph <= kept + 2; ++paragraph)
        rtf += "\\pard\\tx" + QByteArray::number(paragraph) + " x\\par";
    QTextDocument document;
    QVERIFY(rtf::read(rtf + '}', document));
    const auto stopsOf = [&document](qsizetype block) {
        return rtf::tabStopsOf(document.findBlockByNumber(int(block)).blockFormat());
    };
    QCOMPARE(stopsOf(0).size(), 1);
    // Blocks count from 0, so block kept - 1 is paragraph number kept, the last whose set still
    // fits. value(0) gives a default stop for an empty list, so a missing set fails the comparison
    // instead of reading past the end.
    QCOMPARE(stopsOf(kept - 1).value(0).position, int(kept));
    // \pard has just cleared the stops, so what the paragraph had before its words is an empty
    // set.
    QVERIFY(stopsOf(kept).isEmpty());
    QVERIFY(stopsOf(kept + 1).isEmpty());
}

// A property added to the table is added here too, with its rows above.
void TestRtfProperties::everyPropertyHasItsRow()
{
    // The set is empty when this check is run by name alone; without the skip each property would
    // be reported as missing.
    if (m_tested.isEmpty())
        QSKIP("the rows are known once readStyledAndWritten has run");
    // Those the words set and a block format shows; a table's or a list's
    // paragraphs are tested with tables and lists.
    for (const rtf::ParaProperty &property : rtf::paragraphProperties()) {
        // Only the first word of a property is looked at. A property that has no setter there, or
        // no function to show it, asks for no row.
        if (property.words[0].set && property.show)
            QVERIFY2(m_tested.contains(QString::fromLatin1(property.name)),
                     qPrintable(QStringLiteral("no row of readStyledAndWritten for \"%1\"")
                                    .arg(QString::fromLatin1(property.name))));
    }
}

// A style naming some properties leaves the paragraph's others as they are.
void TestRtfProperties::styleSetsOnlyItsOwnProperties()
{
    // Two styles follow a direct indent. \s2 must leave the alignment that \s1 set, and neither
    // may touch \li720, although it stands before them.
    const QByteArray rtf = "{\\rtf1\\ansi{\\stylesheet{\\s1\\qc Centre;}{\\s2\\sb200 Gap;}}"
                           "\\pard\\li720\\s1\\s2 text\\par}";
    const QTextBlockFormat format = firstBlockFormat(rtf);
    QCOMPARE(format.alignment(), Qt::AlignHCenter);
    QCOMPARE(format.leftMargin(), 48.0);
    QCOMPARE(format.topMargin(), 200 / 15.0);
}

void TestRtfProperties::characterReadStyledAndWritten_data()
{
    // Spelled as in rtf::characterProperties(), which everyCharacterPropertyHasItsRow checks
    // against.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QByteArray>("words");   // before the text, after \\plain
    QTest::addColumn<QByteArray>("written"); // the run's words the writer gives back
    QTest::addColumn<QTextCharFormat>("shown");

    // Each expected format is the plain Arial run with the row's change on top, so a row also
    // checks that nothing else changed.
    const auto format = [](auto set) {
        QTextCharFormat f = plainArial();
        set(f);
        return f;
    };
    // For rows whose words cancel out or do not apply, leaving the plain run.
    const auto none = [](QTextCharFormat &) {};
    // The writer numbers the fonts it uses from 0.
    QTest::newRow("font") << "font" << QByteArray("\\f1") << QByteArray("\\f0\\fs24")
                          << format([](QTextCharFormat &f) {
                                 f.setFontFamilies(QStringList{QStringLiteral("Courier New")});
                                 // The \f1 entry names \fcharset0, so its character set is
                                 // recorded, unlike that of Arial, whose entry names none.
                                 f.setProperty(rtf::CharsetProperty, 0);
                             });
    // Without a word that chooses a script, \af1 gives the run its font just as \f1 does.
    QTest::newRow("associated font") << "font" << QByteArray("\\af1") << QByteArray("\\f0\\fs24")
                                     << format([](QTextCharFormat &f) {
                                            f.setFontFamilies(QStringList{QStringLiteral("Courier New")});
                                            f.setProperty(rtf::CharsetProperty, 0);
                                        });
    // After \rtlch the \af1 belongs to right-to-left text. \ltrch returns to the other script, and
    // the run keeps Arial.
    QTest::newRow("right-to-left script's font is not kept")
        << "font" << QByteArray("\\rtlch\\af1\\ltrch") << QByteArray("\\f0\\fs24") << format(none);
    // \dbch directs \f1 to East Asian text and \loch ends that, so the font shown and written is
    // still the first.
    QTest::newRow("East Asian font leaves the others' font")
        << "East Asian font" << QByteArray("\\dbch\\f1\\loch") << QByteArray("\\f0\\fs24") << format(none);
    // \fs counts half points: 36 is 18 pt.
    QTest::newRow("size") << "size" << QByteArray("\\fs36") << QByteArray("\\f0\\fs36")
                          << format([](QTextCharFormat &f) { f.setFontPointSize(18); });
    // Held at 3276 half points, which are 1638 pt, and written back as that limit.
    QTest::newRow("size beyond 1638 pt") << "size" << QByteArray("\\fs99999") << QByteArray("\\f0\\fs3276")
                                         << format([](QTextCharFormat &f) { f.setFontPointSize(1638); });
    // A size of 0 falls back to the default of 24 half points instead of giving text without
    // height.
    QTest::newRow("no size is 12 pt") << "size" << QByteArray("\\fs0") << QByteArray("\\f0\\fs24") << format(none);
    QTest::newRow("bold") << "bold" << QByteArray("\\b") << QByteArray("\\f0\\fs24\\b")
                          << format([](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
    QTest::newRow("bold off") << "bold" << QByteArray("\\b\\b0") << QByteArray("\\f0\\fs24") << format(none);
    // The associated form is read like \b and written back as \b.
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
    // Colour 2 is written as 1, because the new table holds only the blue this run uses.
    QTest::newRow("colour") << "colour" << QByteArray("\\cf2") << QByteArray("\\f0\\fs24\\cf1")
                            << format([](QTextCharFormat &f) { f.setForeground(QColor(0, 0, 255)); });
    QTest::newRow("background") << "background" << QByteArray("\\highlight1")
                                << QByteArray("\\f0\\fs24\\highlight1")
                                << format([](QTextCharFormat &f) { f.setBackground(QColor(255, 0, 0)); });
    // Index 0 is the automatic colour, so no foreground property is set and no \cf is written.
    QTest::newRow("automatic colour is none") << "colour" << QByteArray("\\cf0") << QByteArray("\\f0\\fs24")
                                              << format(none);
    QTest::newRow("superscript") << "superscript and subscript" << QByteArray("\\super")
                                 << QByteArray("\\f0\\fs24\\super")
                                 << format([](QTextCharFormat &f) {
                                        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
                                    });
    // Both words set one property, so the later replaces the earlier and only \sub is written.
    QTest::newRow("subscript after superscript")
        << "superscript and subscript" << QByteArray("\\super\\sub") << QByteArray("\\f0\\fs24\\sub")
        << format([](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    QTest::newRow("neither") << "superscript and subscript" << QByteArray("\\sub\\nosupersub")
                             << QByteArray("\\f0\\fs24") << format(none);
}

// The character counterpart of readStyledAndWritten: direct words, a character style, that style
// cleared by \plain, then a file written and read again.
void TestRtfProperties::characterReadStyledAndWritten()
{
    QFETCH(QString, property);
    QFETCH(QByteArray, words);
    QFETCH(QByteArray, written);
    QFETCH(QTextCharFormat, shown);
    m_testedCharacter.insert(property);

    // Needs a second font, with a character set, for the rows that use \f1 or \af1; the colours
    // are those of ParagraphHead.
    const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset0 Courier New;}}"
                            "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
    const QByteArray direct = head + "\\pard\\plain" + words + " text\\par}";
    QCOMPARE(firstRunFormat(direct).properties(), shown.properties());

    // A character style carries the same, and \\plain after it clears it.
    const QByteArray styled = head + "{\\stylesheet{\\*\\cs10" + words + " Emphasis;}}\\pard\\plain\\cs10 text\\par}";
    QCOMPARE(firstRunFormat(styled).properties(), shown.properties());
    // The same style with the two words swapped: \plain comes last here, so the run has to end up
    // as plain Arial whatever the row's words were.
    const QByteArray cleared = head + "{\\stylesheet{\\*\\cs10" + words + " Emphasis;}}\\pard\\cs10\\plain text\\par}";
    QCOMPARE(firstRunFormat(cleared).properties(), plainArial().properties());

    QTextDocument document;
    QVERIFY(rtf::read(direct, document));
    const QByteArray saved = rtf::toRtf(document);
    QCOMPARE(runWords(saved), written);
    // The writer names every font's character set.
    QTextCharFormat reread = shown;
    // Rows in Arial expect no character set from the first file but get 0 from the saved one; rows
    // in Courier New have it already and stay as they are.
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
        // Either function is enough to ask for a row, so a property that is written but not shown
        // needs one too.
        if (property.show || property.write)
            QVERIFY2(m_testedCharacter.contains(QString::fromLatin1(property.name)),
                     qPrintable(QStringLiteral("no row of characterReadStyledAndWritten for \"%1\"")
                                    .arg(QString::fromLatin1(property.name))));
    }
}

// Makes the main function, with the application object that fonts and text documents need. The
// class with Q_OBJECT is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestRtfProperties)
#include "tst_rtfproperties.moc"

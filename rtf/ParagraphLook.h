#pragma once

// What a paragraph's block format keeps of its tab stops, borders and
// shading beyond what QTextBlockFormat holds. Qt lays the text out at the
// tab stops (tabPositions()) and fills the background, but draws no tab
// leaders, bar tabs or borders: the editor and printing draw those from
// these properties, and the writer writes all of it back.

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QTextFormat>
#include <QTextOption>

#include <array>

class QTextBlockFormat;

namespace pelmora::rtf {

enum ParagraphLookProperty : int {
    TabStopsProperty = QTextFormat::UserProperty + 80,         // QList<TabStop>, as the file gave them
    ParagraphBordersProperty = QTextFormat::UserProperty + 81, // ParagraphBorders
    ParagraphShadingProperty = QTextFormat::UserProperty + 82, // ParagraphShading
};

// Word's own limit; a paragraph's stops past it are not read.
inline constexpr int MaxTabStops = 64;

// \tqc, \tqr, \tqdec before a \txN; \tbN is a bar tab: a vertical line,
// no stop the text goes to.
enum class TabKind : unsigned char { Left, Center, Right, Decimal, Bar };
// \tldot, \tlmdot, \tlhyph, \tlul, \tlth, \tleq: what fills a tab's room.
enum class TabLeader : unsigned char { None, Dots, MiddleDots, Hyphens, Underline, ThickLine, DoubleLine };

struct TabStop {
    int position = 0; // twips from the left edge of the text column
    TabKind kind = TabKind::Left;
    TabLeader leader = TabLeader::None;
    quint16 unused = 0; // so that a set of stops hashes as its bytes
    friend bool operator==(const TabStop &, const TabStop &) = default;
};

// The border words, in the order of their numbers (\brdrs... as a style
// word's variant): what a line looks like.
enum class BorderStyle : unsigned char {
    None, Single, Thick, Double, Dotted, Dashed, DashedSmall, DotDash, DotDotDash, Hairline, Triple, Wavy,
    DoubleWavy, Striped, Inset, Outset, Emboss, Engrave, Frame,
    ThinThickSmall, ThickThinSmall, ThinThickThinSmall, ThinThickMedium, ThickThinMedium, ThinThickThinMedium,
    ThinThickLarge, ThickThinLarge, ThinThickThinLarge,
};
inline constexpr int BorderStyleCount = int(BorderStyle::ThinThickThinLarge) + 1;

// A paragraph's sides (\brdrt, \brdrl, \brdrb, \brdrr), the line between
// paragraphs of one box (\brdrbtw) and the bar on the outer side (\brdrbar).
enum class BorderSide : unsigned char { Top, Left, Bottom, Right, Between, Bar };
inline constexpr int BorderSides = 6;

constexpr unsigned char sideBit(BorderSide side)
{
    return (unsigned char)(1u << unsigned(side));
}

// Twips a line of `style` \brdrwN `width` takes across, as Word adds them up:
// a double line is two lines and the gap between them.
int lineTwips(BorderStyle style, int width);

// One side's border as the block format keeps it.
struct ShownBorder {
    BorderStyle style = BorderStyle::None;
    bool shadow = false; // \brdrsh
    int width = 0;       // twips, \brdrwN
    int space = 0;       // twips between the line and the text, \brspN
    QColor color;        // invalid: the text's (auto)
    bool isDrawn() const { return style != BorderStyle::None; }
    // Twips between the text and the outer edge of the line.
    int room() const { return isDrawn() ? space + lineTwips(style, width) : 0; }
    friend bool operator==(const ShownBorder &, const ShownBorder &) = default;
};

struct ParagraphBorders {
    std::array<ShownBorder, BorderSides> sides;
    const ShownBorder &operator[](BorderSide side) const { return sides[size_t(side)]; }
    ShownBorder &operator[](BorderSide side) { return sides[size_t(side)]; }
    bool isEmpty() const { return *this == ParagraphBorders{}; }
    friend bool operator==(const ParagraphBorders &, const ParagraphBorders &) = default;
};

// \bghoriz ... \bgdkdcross: a pattern of lines in the pattern colour.
enum class ShadingPattern : unsigned char {
    Solid, Horizontal, Vertical, ForwardDiagonal, BackwardDiagonal, Cross, DiagonalCross, DarkHorizontal,
    DarkVertical, DarkForwardDiagonal, DarkBackwardDiagonal, DarkCross, DarkDiagonalCross,
};
inline constexpr int ShadingPatternCount = int(ShadingPattern::DarkDiagonalCross) + 1;
inline constexpr int MaxShading = 10000; // \shadingN: hundredths of a percent

// Shading as the file gave it (\cbpatN fill, \cfpatN pattern colour,
// \shadingN); the background shows the colours mixed.
struct ParagraphShading {
    QColor fill;    // invalid: none (the page)
    QColor pattern; // invalid: auto (black)
    int percent = 0;
    ShadingPattern style = ShadingPattern::Solid;
    friend bool operator==(const ParagraphShading &, const ParagraphShading &) = default;
};

// The colour Word shows: `percent` of the pattern colour over the fill;
// invalid when nothing is shaded.
QColor mixedShading(const ParagraphShading &shading);

// Tab stops in Qt's layout are measured from where a paragraph's first
// line starts (`origin`, pixels from the text column's left edge): the
// stops the text goes to, in order, are those past it that are no bar.
QList<TabStop> textTabStops(const QList<TabStop> &stops, qreal origin);
QTextOption::Tab layoutTab(const TabStop &stop, qreal origin);
// Which of `stops` Qt's layout was given, `laid` of them from whatever
// origin: the last that are no bar; none when there are fewer.
QList<TabStop> laidTabStops(const QList<TabStop> &stops, qsizetype laid);
// A stop Qt's layout was given elsewhere (pasted), as RTF says it.
TabStop tabStopOf(const QTextOption::Tab &tab, qreal origin);

// What a block format keeps: empty where it has none.
QList<TabStop> tabStopsOf(const QTextBlockFormat &format);
ParagraphBorders bordersOf(const QTextBlockFormat &format);

} // namespace pelmora::rtf

Q_DECLARE_METATYPE(pelmora::rtf::TabStop)
Q_DECLARE_METATYPE(pelmora::rtf::ParagraphBorders)
Q_DECLARE_METATYPE(pelmora::rtf::ParagraphShading)

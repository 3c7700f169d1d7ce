#include "rtf/ParagraphProperties.h"

#include "rtf/FormatProperties.h"

#include "rtf/ReaderLimits.h"

#include <QTextBlockFormat>

#include <cmath>
#include <cstdlib>

namespace pelmora::rtf {

namespace {

constexpr int indentTwips(int value)
{
    return qBound(-MaxIndentTwips, value, MaxIndentTwips);
}

// Pixels at 96 dpi to twips; 0 (nothing to write) for what no int holds.
int twipsFrom(qreal pixels)
{
    const long long twips = std::llround(pixels * TwipsPerPixel);
    return std::llabs(twips) < 0x7fffffffLL ? int(twips) : 0;
}

using Property = ParaProperty;
using Words = ParaWords;
using Shown = ShownParagraphTables;
using Written = WrittenParagraphTables;

// ---- tab stops: each \txN or \tbN adds a stop of the kind and leader the
// words before it gave.

constexpr const char *TabKindWords[] = {nullptr, "\\tqc", "\\tqr", "\\tqdec", nullptr};
constexpr const char *TabLeaderWords[] = {nullptr, "\\tldot", "\\tlmdot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq"};
static_assert(std::size(TabKindWords) == size_t(TabKind::Bar) + 1);
static_assert(std::size(TabLeaderWords) == size_t(TabLeader::DoubleLine) + 1);

void addTab(ParaProps &p, ParagraphSets &sets, int position, TabKind kind)
{
    const TabStop stop{indentTwips(position), kind, TabLeader(p.tabLeader)};
    p.tabs = sets.tabs.changed(p.tabs, quint32(stop.kind) | quint32(stop.leader) << 8, stop.position,
                               [&stop](TabStops &tabs) { tabs.insert(stop); });
    p.tabKind = 0;
    p.tabLeader = 0;
}

void showTabs(const ParaProps &p, const Shown &tables, QTextBlockFormat &f)
{
    if (p.tabs == 0)
        return;
    const TabStops &stops = tables.sets.tabs[p.tabs];
    const QList<TabStop> kept(stops.begin(), stops.end());
    f.setProperty(TabStopsProperty, QVariant::fromValue(kept));
    // Qt measures a paragraph's stops from where its first line starts.
    QList<QTextOption::Tab> laid;
    for (const TabStop &stop : textTabStops(kept, f.leftMargin() + f.textIndent()))
        laid.append(layoutTab(stop, f.leftMargin() + f.textIndent()));
    if (!laid.isEmpty())
        f.setTabPositions(laid);
}

void takeTabs(const QTextBlockFormat &f, Written &tables, ParaProps &p)
{
    TabStops stops;
    if (f.hasProperty(TabStopsProperty)) {
        for (const TabStop &stop : tabStopsOf(f))
            stops.insert({indentTwips(stop.position), stop.kind, stop.leader});
    } else {
        // Stops that came from elsewhere, at Qt's positions.
        for (const QTextOption::Tab &tab : f.tabPositions())
            stops.insert(tabStopOf(tab, f.leftMargin() + f.textIndent()));
    }
    p.tabs = tables.sets.tabs.numberOf(stops);
}

void writeTabs(const ParaProps &p, const ParagraphSets &sets, Words &w)
{
    for (const TabStop &stop : sets.tabs[p.tabs]) {
        if (const char *kind = TabKindWords[size_t(stop.kind)])
            w.add(kind);
        if (const char *leader = TabLeaderWords[size_t(stop.leader)])
            w.add(leader);
        w.add(stop.kind == TabKind::Bar ? "\\tb" : "\\tx", stop.position);
    }
}

// ---- borders: the style, width, colour and space words set the sides the
// border words before them named.

constexpr int MaxBorderTwips = 1440;

enum BorderField : quint32 { LineStyle, LineWidth, LineColor, LineSpace };

constexpr const char *SideWords[] = {"\\brdrt", "\\brdrl", "\\brdrb", "\\brdrr", "\\brdrbtw", "\\brdrbar"};
constexpr const char *BorderStyleWords[] = {
    "\\brdrnone", "\\brdrs", "\\brdrth", "\\brdrdb", "\\brdrdot", "\\brdrdash", "\\brdrdashsm", "\\brdrdashd",
    "\\brdrdashdd", "\\brdrhair", "\\brdrtriple", "\\brdrwavy", "\\brdrwavydb", "\\brdrdashdotstr", "\\brdrinset",
    "\\brdroutset", "\\brdremboss", "\\brdrengrave", "\\brdrframe", "\\brdrtnthsg", "\\brdrthtnsg", "\\brdrtnthtnsg",
    "\\brdrtnthmg", "\\brdrthtnmg", "\\brdrtnthtnmg", "\\brdrtnthlg", "\\brdrthtnlg", "\\brdrtnthtnlg",
};
static_assert(std::size(SideWords) == size_t(BorderSides));
static_assert(std::size(BorderStyleWords) == size_t(BorderStyleCount));

constexpr int colorIndex(int value)
{
    return value >= 0 && value < MaxTableEntries ? value : -1;
}

void setBorder(Border &border, BorderField field, int value)
{
    switch (field) {
    case LineStyle:
        if (value == ShadowedBorder)
            border.shadow = true;
        else if (value < BorderStyleCount)
            border.style = BorderStyle(value);
        break;
    case LineWidth: border.width = qint16(qBound(0, value, MaxBorderTwips)); break;
    case LineColor: border.color = colorIndex(value); break;
    case LineSpace: border.space = qint16(qBound(0, value, MaxBorderTwips)); break;
    }
}

void changeBorders(ParaProps &p, ParagraphSets &sets, BorderField field, int value)
{
    const unsigned sides = p.borderSides;
    if (sides == 0)
        return;
    p.borders = sets.borders.changed(p.borders, field | sides << 8, value, [=](BorderSet &set) {
        for (size_t side = 0; side < size_t(BorderSides); ++side) {
            if (sides & (1u << side))
                setBorder(set.sides[side], field, value);
        }
    });
}

// The twips the layout keeps around the text for the lines: on each side
// with a line, between it and the text and across it; below, also for the
// line between paragraphs of one box.
struct BorderRoom {
    int top = 0, left = 0, bottom = 0, right = 0;
};

BorderRoom roomOf(const ParagraphBorders &borders)
{
    return {borders[BorderSide::Top].room(), borders[BorderSide::Left].room(),
            qMax(borders[BorderSide::Bottom].room(), borders[BorderSide::Between].room()),
            borders[BorderSide::Right].room()};
}

void showBorders(const ParaProps &p, const Shown &tables, QTextBlockFormat &f)
{
    if (p.borders == 0)
        return;
    const BorderSet &set = tables.sets.borders[p.borders];
    ParagraphBorders shown;
    for (size_t side = 0; side < size_t(BorderSides); ++side) {
        const Border &border = set.sides[side];
        shown.sides[side] = {border.style, border.shadow, border.width, border.space, tables.tables.color(border.color)};
    }
    f.setProperty(ParagraphBordersProperty, QVariant::fromValue(shown));
    // As LibreOffice lays them out: the lines inside the indents, the text
    // inside the lines.
    const BorderRoom room = roomOf(shown);
    const auto widen = [&f](QTextFormat::Property margin, int twips) {
        if (twips > 0)
            f.setProperty(margin, f.doubleProperty(margin) + twips / TwipsPerPixel);
    };
    widen(QTextFormat::BlockTopMargin, room.top);
    widen(QTextFormat::BlockLeftMargin, room.left);
    widen(QTextFormat::BlockBottomMargin, room.bottom);
    widen(QTextFormat::BlockRightMargin, room.right);
}

void takeBorders(const QTextBlockFormat &f, Written &tables, ParaProps &p)
{
    const ParagraphBorders shown = bordersOf(f);
    BorderSet set;
    for (size_t side = 0; side < size_t(BorderSides); ++side) {
        const ShownBorder &border = shown.sides[side];
        const int color = border.color.isValid() ? tables.tables.colorIndex(border.color.rgb()) : -1;
        set.sides[side] = {color, qint16(qBound(0, border.width, MaxBorderTwips)),
                           qint16(qBound(0, border.space, MaxBorderTwips)), border.style, border.shadow, 0};
    }
    p.borders = tables.sets.borders.numberOf(set);
    const BorderRoom room = roomOf(shown);
    p.left -= room.left;
    p.right -= room.right;
    p.before = qMax(0, p.before - room.top);
    p.after = qMax(0, p.after - room.bottom);
}

void writeBorders(const ParaProps &p, const ParagraphSets &sets, Words &w)
{
    const BorderSet &set = sets.borders[p.borders];
    for (size_t side = 0; side < size_t(BorderSides); ++side) {
        const Border &border = set.sides[side];
        if (border == Border{})
            continue;
        w.add(SideWords[side]);
        w.add(BorderStyleWords[size_t(border.style)]);
        if (border.shadow)
            w.add("\\brdrsh");
        w.addNonZero("\\brdrw", border.width);
        w.addNonZero("\\brsp", border.space);
        if (border.color >= 0)
            w.add("\\brdrcf", border.color);
    }
}

// ---- shading

enum ShadingField : quint32 { FillColor, PatternColor, PatternShare, PatternStyle };

constexpr const char *PatternWords[] = {
    nullptr,       "\\bghoriz",   "\\bgvert",     "\\bgfdiag",     "\\bgbdiag",     "\\bgcross",     "\\bgdcross",
    "\\bgdkhoriz", "\\bgdkvert", "\\bgdkfdiag", "\\bgdkbdiag", "\\bgdkcross", "\\bgdkdcross",
};
static_assert(std::size(PatternWords) == size_t(ShadingPatternCount));

void changeShading(ParaProps &p, ParagraphSets &sets, ShadingField field, int value)
{
    p.shading = sets.shadings.changed(p.shading, field, value, [=](Shading &shading) {
        switch (field) {
        case FillColor: shading.fill = colorIndex(value); break;
        case PatternColor: shading.pattern = colorIndex(value); break;
        case PatternShare: shading.percent = quint16(qBound(0, value, MaxShading)); break;
        case PatternStyle:
            if (value < ShadingPatternCount)
                shading.style = ShadingPattern(value);
            break;
        }
    });
}

void showShading(const ParaProps &p, const Shown &tables, QTextBlockFormat &f)
{
    if (p.shading == 0)
        return;
    const Shading &shading = tables.sets.shadings[p.shading];
    const ParagraphShading shown{tables.tables.color(shading.fill), tables.tables.color(shading.pattern),
                                 shading.percent, shading.style};
    f.setProperty(ParagraphShadingProperty, QVariant::fromValue(shown));
    if (const QColor mixed = mixedShading(shown); mixed.isValid())
        f.setBackground(mixed);
}

void takeShading(const QTextBlockFormat &f, Written &tables, ParaProps &p)
{
    const auto index = [&tables](const QColor &color) {
        return color.isValid() ? tables.tables.colorIndex(color.rgb()) : -1;
    };
    Shading shading;
    if (f.hasProperty(ParagraphShadingProperty)) {
        const ParagraphShading shown = f.property(ParagraphShadingProperty).value<ParagraphShading>();
        shading = {index(shown.fill), index(shown.pattern), quint16(qBound(0, shown.percent, MaxShading)),
                   shown.style, 0};
    } else if (const QBrush background = f.background(); background.style() == Qt::SolidPattern) {
        shading.fill = index(background.color()); // from elsewhere: a paste
    }
    p.shading = tables.sets.shadings.numberOf(shading);
}

void writeShading(const ParaProps &p, const ParagraphSets &sets, Words &w)
{
    const Shading &shading = sets.shadings[p.shading];
    if (shading.fill >= 0)
        w.add("\\cbpat", shading.fill);
    if (shading.pattern >= 0)
        w.add("\\cfpat", shading.pattern);
    w.addNonZero("\\shading", shading.percent);
    if (const char *pattern = PatternWords[size_t(shading.style)])
        w.add(pattern);
}


constexpr Property Rows[] = {
    {"table",
     {{{Keyword::InTable, [](ParaProps &p, int, ParagraphSets &) { p.inTable = true; }}}},
     [](ParaProps &to, const ParaProps &from) { to.inTable = from.inTable; },
     nullptr,
     nullptr,
     [](const ParaProps &p, const ParagraphSets &, Words &w) {
         if (p.tableDepth() > 0)
             w.add("\\intbl");
         if (p.tableDepth() > 1)
             w.add("\\itap", p.tableDepth());
     }},
    {"direction",
     {{{Keyword::RightToLeftParagraph, [](ParaProps &p, int, ParagraphSets &) { p.rightToLeft = true; }},
       {Keyword::LeftToRightParagraph, [](ParaProps &p, int, ParagraphSets &) { p.rightToLeft = false; }}}},
     [](ParaProps &to, const ParaProps &from) { to.rightToLeft = from.rightToLeft; },
     // A paragraph is left to right unless it says otherwise. Said outright,
     // the layout need not look through each paragraph's text for its first
     // strong character, which it does for every paragraph after an edit.
     [](const ParaProps &p, const Shown &, QTextBlockFormat &f) {
         f.setLayoutDirection(p.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
     },
     [](const QTextBlockFormat &f, Written &, ParaProps &p) { p.rightToLeft = f.layoutDirection() == Qt::RightToLeft; },
     [](const ParaProps &p, const ParagraphSets &, Words &w) {
         if (p.rightToLeft)
             w.add("\\rtlpar");
     }},
    {"alignment",
     {{{Keyword::AlignLeft, [](ParaProps &p, int, ParagraphSets &) { p.alignment = Alignment::Left; }},
       {Keyword::AlignRight, [](ParaProps &p, int, ParagraphSets &) { p.alignment = Alignment::Right; }},
       {Keyword::AlignCenter, [](ParaProps &p, int, ParagraphSets &) { p.alignment = Alignment::Center; }},
       {Keyword::AlignJustify, [](ParaProps &p, int, ParagraphSets &) { p.alignment = Alignment::Justify; }}}},
     [](ParaProps &to, const ParaProps &from) { to.alignment = from.alignment; },
     [](const ParaProps &p, const Shown &, QTextBlockFormat &f) {
         switch (p.alignment) {
         case Alignment::Left: f.setAlignment(Qt::AlignLeft); break;
         case Alignment::Right: f.setAlignment(Qt::AlignRight); break;
         case Alignment::Center: f.setAlignment(Qt::AlignHCenter); break;
         case Alignment::Justify: f.setAlignment(Qt::AlignJustify); break;
         }
     },
     [](const QTextBlockFormat &f, Written &, ParaProps &p) {
         const Qt::Alignment alignment = f.alignment() & Qt::AlignHorizontal_Mask;
         if (alignment & Qt::AlignHCenter)
             p.alignment = Alignment::Center;
         else if (alignment & Qt::AlignJustify)
             p.alignment = Alignment::Justify;
         else if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
             p.alignment = Alignment::Right;
         else
             p.alignment = Alignment::Left;
     },
     [](const ParaProps &p, const ParagraphSets &, Words &w) {
         switch (p.alignment) {
         case Alignment::Left: break;
         case Alignment::Right: w.add("\\qr"); break;
         case Alignment::Center: w.add("\\qc"); break;
         case Alignment::Justify: w.add("\\qj"); break;
         }
     }},
    // The reader sets it from the list table (\ls, \ilvl) or the old
    // numbering (\pn); the writer from the lists it finds.
    {"list",
     {},
     nullptr,
     nullptr,
     nullptr,
     [](const ParaProps &p, const ParagraphSets &, Words &w) {
         if (p.list > 0) {
             w.add("\\ls", p.list);
             w.add("\\ilvl", p.listLevel);
         }
     }},
    {"left indent",
     {{{Keyword::LeftIndent, [](ParaProps &p, int v, ParagraphSets &) { p.left = indentTwips(v); }}}},
     [](ParaProps &to, const ParaProps &from) { to.left = from.left; },
     [](const ParaProps &p, const Shown &, QTextBlockFormat &f) {
         if (p.left)
             f.setLeftMargin(p.left / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, Written &, ParaProps &p) { p.left = twipsFrom(f.leftMargin()); },
     [](const ParaProps &p, const ParagraphSets &, Words &w) { w.addNonZero("\\li", p.left); }},
    {"right indent",
     {{{Keyword::RightIndent, [](ParaProps &p, int v, ParagraphSets &) { p.right = indentTwips(v); }}}},
     [](ParaProps &to, const ParaProps &from) { to.right = from.right; },
     [](const ParaProps &p, const Shown &, QTextBlockFormat &f) {
         if (p.right)
             f.setRightMargin(p.right / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, Written &, ParaProps &p) { p.right = twipsFrom(f.rightMargin()); },
     [](const ParaProps &p, const ParagraphSets &, Words &w) { w.addNonZero("\\ri", p.right); }},
    {"first-line indent",
     {{{Keyword::FirstLineIndent, [](ParaProps &p, int v, ParagraphSets &) { p.firstLine = indentTwips(v); }}}},
     [](ParaProps &to, const ParaProps &from) { to.firstLine = from.firstLine; },
     [](const ParaProps &p, const Shown &, QTextBlockFormat &f) {
         if (p.firstLine)
             f.setTextIndent(p.firstLine / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, Written &, ParaProps &p) { p.firstLine = twipsFrom(f.textIndent()); },
     [](const ParaProps &p, const ParagraphSets &, Words &w) { w.addNonZero("\\fi", p.firstLine); }},
    {"space before",
     {{{Keyword::SpaceBefore, [](ParaProps &p, int v, ParagraphSets &) { p.before = qMax(0, indentTwips(v)); }}}},
     [](ParaProps &to, const ParaProps &from) { to.before = from.before; },
     [](const ParaProps &p, const Shown &, QTextBlockFormat &f) {
         if (p.before)
             f.setTopMargin(p.before / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, Written &, ParaProps &p) { p.before = twipsFrom(f.topMargin()); },
     [](const ParaProps &p, const ParagraphSets &, Words &w) { w.addNonZero("\\sb", p.before); }},
    {"space after",
     {{{Keyword::SpaceAfter, [](ParaProps &p, int v, ParagraphSets &) { p.after = qMax(0, indentTwips(v)); }}}},
     [](ParaProps &to, const ParaProps &from) { to.after = from.after; },
     [](const ParaProps &p, const Shown &, QTextBlockFormat &f) {
         if (p.after)
             f.setBottomMargin(p.after / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, Written &, ParaProps &p) { p.after = twipsFrom(f.bottomMargin()); },
     [](const ParaProps &p, const ParagraphSets &, Words &w) { w.addNonZero("\\sa", p.after); }},
    // \slN: 0 single; with \slmult1 N/240 lines, else at least N twips,
    // or exactly -N twips when negative.
    {"line spacing",
     {{{Keyword::LineSpacing, [](ParaProps &p, int v, ParagraphSets &) { p.lineSpacing = indentTwips(v); }},
       {Keyword::LineMultiple, [](ParaProps &p, int v, ParagraphSets &) { p.lineMultiple = v != 0; }}}},
     [](ParaProps &to, const ParaProps &from) {
         to.lineSpacing = from.lineSpacing;
         to.lineMultiple = from.lineMultiple;
     },
     [](const ParaProps &p, const Shown &, QTextBlockFormat &f) {
         if (p.lineSpacing > 0 && p.lineMultiple)
             f.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
         else if (p.lineSpacing > 0)
             f.setLineHeight(p.lineSpacing / TwipsPerPixel, QTextBlockFormat::MinimumHeight);
         else if (p.lineSpacing < 0)
             f.setLineHeight(-p.lineSpacing / TwipsPerPixel, QTextBlockFormat::FixedHeight);
     },
     [](const QTextBlockFormat &f, Written &, ParaProps &p) {
         p.lineSpacing = 0;
         p.lineMultiple = false;
         if (!f.hasProperty(QTextFormat::LineHeight))
             return;
         const qreal height = f.lineHeight();
         long long sl = 0;
         switch (f.lineHeightType()) {
         case QTextBlockFormat::ProportionalHeight: sl = std::llround(height * 240.0 / 100.0); break;
         case QTextBlockFormat::MinimumHeight: sl = std::llround(height * TwipsPerPixel); break;
         case QTextBlockFormat::FixedHeight: sl = -std::llround(height * TwipsPerPixel); break;
         default: return;
         }
         if (sl == 0 || std::llabs(sl) >= 0x7fffffffLL)
             return;
         p.lineSpacing = int(sl);
         p.lineMultiple = f.lineHeightType() == QTextBlockFormat::ProportionalHeight;
     },
     [](const ParaProps &p, const ParagraphSets &, Words &w) {
         if (p.lineSpacing != 0) {
             w.add("\\sl", p.lineSpacing);
             w.add("\\slmult", p.lineMultiple ? 1 : 0);
         }
     }},
    // Written as \page before the paragraph, which other readers take
    // where they do not know \pagebb.
    {"page break before",
     {{{Keyword::PageBreakBefore, [](ParaProps &p, int, ParagraphSets &) { p.pageBreakBefore = true; }}}},
     [](ParaProps &to, const ParaProps &from) { to.pageBreakBefore = from.pageBreakBefore; },
     [](const ParaProps &p, const Shown &, QTextBlockFormat &f) {
         if (p.pageBreakBefore)
             f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
     },
     [](const QTextBlockFormat &f, Written &, ParaProps &p) {
         p.pageBreakBefore = f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
     },
     nullptr},
    // The words before a border's style, width, colour and space words
    // say whose border they set: the paragraph's sides (the word's variant),
    // or none of its own (a cell's, a row's, a page's).
    {"border sides",
     {{{Keyword::OtherBorder, [](ParaProps &p, int sides, ParagraphSets &) { p.borderSides = (unsigned char)sides; }},
       {Keyword::CellBorder, [](ParaProps &p, int, ParagraphSets &) { p.borderSides = 0; }},
       {Keyword::ElsewhereBorder, [](ParaProps &p, int, ParagraphSets &) { p.borderSides = 0; }}}},
     nullptr,
     nullptr,
     nullptr,
     nullptr},
    // Shown before the tab stops: they are measured from the indent the
    // lines' room widens.
    {"borders",
     {{{Keyword::BorderStyle, [](ParaProps &p, int v, ParagraphSets &s) { changeBorders(p, s, LineStyle, v); }},
       {Keyword::NoBorderStyle, [](ParaProps &p, int v, ParagraphSets &s) { changeBorders(p, s, LineStyle, v); }},
       {Keyword::CompoundBorderStyle,
        [](ParaProps &p, int v, ParagraphSets &s) { changeBorders(p, s, LineStyle, v); }},
       {Keyword::BorderWidth, [](ParaProps &p, int v, ParagraphSets &s) { changeBorders(p, s, LineWidth, v); }},
       {Keyword::BorderColor, [](ParaProps &p, int v, ParagraphSets &s) { changeBorders(p, s, LineColor, v); }},
       {Keyword::BorderSpace, [](ParaProps &p, int v, ParagraphSets &s) { changeBorders(p, s, LineSpace, v); }}}},
     [](ParaProps &to, const ParaProps &from) { to.borders = from.borders; },
     showBorders,
     takeBorders,
     writeBorders},
    {"shading",
     {{{Keyword::ShadingFill, [](ParaProps &p, int v, ParagraphSets &s) { changeShading(p, s, FillColor, v); }},
       {Keyword::ShadingColor, [](ParaProps &p, int v, ParagraphSets &s) { changeShading(p, s, PatternColor, v); }},
       {Keyword::ShadingPercent, [](ParaProps &p, int v, ParagraphSets &s) { changeShading(p, s, PatternShare, v); }},
       {Keyword::ShadingStyle, [](ParaProps &p, int v, ParagraphSets &s) { changeShading(p, s, PatternStyle, v); }}}},
     [](ParaProps &to, const ParaProps &from) { to.shading = from.shading; },
     showShading,
     takeShading,
     writeShading},
    {"tab stops",
     {{{Keyword::TabPosition, [](ParaProps &p, int v, ParagraphSets &s) { addTab(p, s, v, TabKind(p.tabKind)); }},
       {Keyword::BarTabPosition, [](ParaProps &p, int v, ParagraphSets &s) { addTab(p, s, v, TabKind::Bar); }},
       {Keyword::TabAlignment,
        [](ParaProps &p, int v, ParagraphSets &) { p.tabKind = (unsigned char)qBound(0, v, int(TabKind::Decimal)); }},
       {Keyword::TabFill,
        [](ParaProps &p, int v, ParagraphSets &) {
            p.tabLeader = (unsigned char)qBound(0, v, int(TabLeader::DoubleLine));
        }}}},
     [](ParaProps &to, const ParaProps &from) { to.tabs = from.tabs; },
     showTabs,
     takeTabs,
     writeTabs},
};

// A style's fields are one bit a row.
static_assert(std::size(Rows) <= 32);

constexpr std::array<ParaWordSetter, 256> WordSetters = [] {
    std::array<ParaWordSetter, 256> setters{};
    for (size_t row = 0; row < std::size(Rows); ++row) {
        for (const ParaProperty::Setter &word : Rows[row].words) {
            if (word.set)
                setters[size_t(word.keyword)] = {quint32(1) << row, word.set};
        }
    }
    return setters;
}();
static_assert(sizeof(Keyword) == 1, "the word table is indexed by every value a Keyword can take");

} // namespace

std::span<const ParaProperty> paragraphProperties()
{
    return Rows;
}

ParaWordSetter paragraphWord(Keyword keyword)
{
    return WordSetters[size_t(keyword)];
}

void copyParagraphFields(quint32 fields, ParaProps &to, const ParaProps &from)
{
    for (size_t row = 0; fields != 0 && row < std::size(Rows); ++row, fields >>= 1) {
        if ((fields & 1u) && Rows[row].copy)
            Rows[row].copy(to, from);
    }
}

QTextBlockFormat blockFormatOf(const ParaProps &para, const ShownParagraphTables &tables)
{
    QTextBlockFormat format;
    for (const ParaProperty &property : Rows) {
        if (property.show)
            property.show(para, tables, format);
    }
    return format;
}

ParaProps paragraphPropertiesOf(const QTextBlockFormat &format, WrittenParagraphTables &tables)
{
    ParaProps para;
    for (const ParaProperty &property : Rows) {
        if (property.take)
            property.take(format, tables, para);
    }
    return para;
}

} // namespace pelmora::rtf

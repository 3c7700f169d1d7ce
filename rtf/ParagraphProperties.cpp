/*
 * Moves a paragraph's tab stops, borders and shading between RTF words, the numbered sets
 * ParaProps refers to, and Qt block formats. The change and add functions replace the paragraph's
 * set number with that of an altered set. The show functions store the full values as custom
 * format properties beside the approximation Qt lays out, and the take functions read those
 * properties back. The write functions turn a set into words again. blockFormatOf() and
 * paragraphPropertiesOf() run the rows in table order, which matters: borders and tab stops build
 * on margins that earlier rows have set.
 */
#include "rtf/ParagraphProperties.h"

#include "rtf/FormatProperties.h"
#include "rtf/ReaderLimits.h"

namespace pelmora::rtf {

namespace paragraph_rows {

namespace {

// ---- tab stops: each \txN or \tbN adds a stop of the kind and leader the
// words before it gave.

constexpr const char *TabKindWords[] = {nullptr, "\\tqc", "\\tqr", "\\tqdec", nullptr};
// Both tables are indexed by the enum's value, so their order must follow the enum's. A null entry
// writes no word: the first of each is the default, and a bar stop is told apart by \tb instead of
// \tx.
constexpr const char *TabLeaderWords[] = {nullptr, "\\tldot", "\\tlmdot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq"};
static_assert(std::size(TabKindWords) == size_t(TabKind::Bar) + 1);
static_assert(std::size(TabLeaderWords) == size_t(TabLeader::DoubleLine) + 1);

// ---- borders: the style, width, colour and space words set the sides the
// border words before them named.

constexpr int MaxBorderTwips = 1440;

constexpr const char *SideWords[] = {"\\brdrt", "\\brdrl", "\\brdrb", "\\brdrr", "\\brdrbtw", "\\brdrbar"};
constexpr const char *BorderStyleWords[] = {
    "\\brdrnone", "\\brdrs", "\\brdrth", "\\brdrdb", "\\brdrdot", "\\brdrdash", "\\brdrdashsm", "\\brdrdashd",
    "\\brdrdashdd", "\\brdrhair", "\\brdrtriple", "\\brdrwavy", "\\brdrwavydb", "\\brdrdashdotstr", "\\brdrinset",
    "\\brdroutset", "\\brdremboss", "\\brdrengrave", "\\brdrframe", "\\brdrtnthsg", "\\brdrthtnsg", "\\brdrtnthtnsg",
    "\\brdrtnthmg", "\\brdrthtnmg", "\\brdrtnthtnmg", "\\brdrtnthlg", "\\brdrthtnlg", "\\brdrtnthtnlg",
};
static_assert(std::size(SideWords) == size_t(BorderSides));
// Catches a style added without its word, but not words in the wrong order.
static_assert(std::size(BorderStyleWords) == size_t(BorderStyleCount));

// Gives -1, meaning no colour, for a number outside the table's limit; the write functions leave
// such a colour out.
constexpr int colorIndex(int value)
{
    return value >= 0 && value < MaxTableEntries ? value : -1;
}

// Changes one field of one side and leaves the rest, so the words of a border may come in any
// order.
void setBorder(Border &border, BorderField field, int value)
{
    switch (field) {
    case LineStyle:
        // The shadow is a flag beside the style, so it does not replace a style set before it.
        // Style numbers from BorderStyleCount up leave the border as it was.
        if (value == ShadowedBorder)
            border.shadow = true;
        else if (value < BorderStyleCount)
            border.style = BorderStyle(value);
        break;
    // A width of 2000 becomes 1440 and a negative one 0, which also keeps the value within a
    // qint16.
    case LineWidth: border.width = qint16(qBound(0, value, MaxBorderTwips)); break;
    case LineColor: border.color = colorIndex(value); break;
    case LineSpace: border.space = qint16(qBound(0, value, MaxBorderTwips)); break;
    }
}

// The twips the layout keeps around the text for the lines: on each side
// with a line, between it and the text and across it; below, also for the
// line between paragraphs of one box.
struct BorderRoom {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// The bottom takes the larger of two lines' room, not their sum: 20 for the bottom line and 35 for
// the one between give 35. The bar's line adds no room.
BorderRoom roomOf(const ParagraphBorders &borders)
{
    return {borders[BorderSide::Top].room(), borders[BorderSide::Left].room(),
            qMax(borders[BorderSide::Bottom].room(), borders[BorderSide::Between].room()),
            borders[BorderSide::Right].room()};
}

// ---- shading

constexpr const char *PatternWords[] = {
    nullptr,       "\\bghoriz",   "\\bgvert",     "\\bgfdiag",     "\\bgbdiag",     "\\bgcross",     "\\bgdcross",
    "\\bgdkhoriz", "\\bgdkvert", "\\bgdkfdiag", "\\bgdkbdiag", "\\bgdkcross", "\\bgdkdcross",
};
static_assert(std::size(PatternWords) == size_t(ShadingPatternCount));

} // namespace

// ---- the rows' functions

void addTab(ParaProps &p, ParagraphSets &sets, int position, TabKind kind)
{
    const TabStop stop{indentTwips(position), kind, TabLeader(p.tabLeader)};
    // The second and third arguments describe the change that the lambda carries out, so the two
    // must agree. Kind 2 with leader 1 gives 2 | 1 << 8 = 258.
    p.tabs = sets.tabs.changed(p.tabs, quint32(stop.kind) | quint32(stop.leader) << 8, stop.position,
                               [&stop](TabStops &tabs) { tabs.insert(stop); });
    // Kind and leader hold for one stop only; without the reset the next \tx would inherit them.
    p.tabKind = 0;
    p.tabLeader = 0;
}

void showTabs(const ParaProps &p, const Shown &tables, QTextBlockFormat &f)
{
    if (p.tabs == 0)
        return;
    const TabStops &stops = tables.sets.tabs[p.tabs];
    const QList<TabStop> kept(stops.begin(), stops.end());
    // Keeps the stops as the file gave them, because the positions handed to Qt below are shifted
    // and takeTabs() could not rely on them alone.
    f.setProperty(TabStopsProperty, QVariant::fromValue(kept));
    // Qt measures a paragraph's stops from where its first line starts.
    QList<QTextOption::Tab> laid;
    // Needs the left margin and text indent in their final state. With a margin of 48 pixels and
    // an indent of -24, the first line starts at 24.
    for (const TabStop &stop : textTabStops(kept, f.leftMargin() + f.textIndent()))
        laid.append(layoutTab(stop, f.leftMargin() + f.textIndent()));
    if (!laid.isEmpty())
        f.setTabPositions(laid);
}

void takeTabs(const QTextBlockFormat &f, Written &tables, ParaProps &p)
{
    TabStops stops;
    // The kept stops win over Qt's positions, which are only the layout's version of them.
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
    // Kind and leader go before the position, since addTab() uses up what came before it: \tqr,
    // \tldot, then \tx with the number.
    for (const TabStop &stop : sets.tabs[p.tabs]) {
        if (const char *kind = TabKindWords[size_t(stop.kind)])
            w.add(kind);
        if (const char *leader = TabLeaderWords[size_t(stop.leader)])
            w.add(leader);
        w.add(stop.kind == TabKind::Bar ? "\\tb" : "\\tx", stop.position);
    }
}

void changeBorders(ParaProps &p, ParagraphSets &sets, BorderField field, int value)
{
    // Bit n stands for side n. No bits means the last border word named something other than this
    // paragraph, so its style, width, colour and space words are ignored here.
    const unsigned sides = p.borderSides;
    if (sides == 0)
        return;
    // The key joins the field and the sides: a width (1) for \brdrt and \brdrb (1 + 4 = 5) gives 1
    // | 5 << 8 = 1281.
    p.borders = sets.borders.changed(p.borders, field | sides << 8, value, [=](BorderSet &set) {
        for (size_t side = 0; side < size_t(BorderSides); ++side) {
            if (sides & (1u << side))
                setBorder(set.sides[side], field, value);
        }
    });
}

void showBorders(const ParaProps &p, const Shown &tables, QTextBlockFormat &f)
{
    if (p.borders == 0)
        return;
    const BorderSet &set = tables.sets.borders[p.borders];
    ParagraphBorders shown;
    for (size_t side = 0; side < size_t(BorderSides); ++side) {
        // Colour numbers are resolved here, so the format holds real colours and does not depend
        // on the file's colour table.
        const Border &border = set.sides[side];
        shown.sides[side] = {border.style, border.shadow, border.width, border.space, tables.tables.color(border.color)};
    }
    f.setProperty(ParagraphBordersProperty, QVariant::fromValue(shown));
    // As LibreOffice lays them out: the lines inside the indents, the text
    // inside the lines.
    const BorderRoom room = roomOf(shown);
    // Adds to the margin already in the format, so the indent and spacing rows must run first or
    // they would overwrite the room. At 15 twips a pixel, 30 twips add 2 pixels.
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
    // Undoes the widening of showBorders(): a left margin read as 750 twips with 30 of room gives
    // back an indent of 720. The indent and spacing rows must have filled these fields already.
    // Indents may go below zero, spacing may not.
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
        // A side equal to the default border gets no words at all, not even its side word.
        if (border == Border{})
            continue;
        // The side word must come first, because changeBorders() applies the words after it to the
        // sides last named.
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

void changeShading(ParaProps &p, ParagraphSets &sets, ShadingField field, int value)
{
    // Colours out of range become -1 and the share is held within 0 to MaxShading, while an
    // unknown pattern number keeps the pattern already set.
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
    // The background below is a single mixed colour, from which fill, pattern and share could not
    // be recovered, so all of them are kept here.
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
    // The kept shading comes first; taking the background instead would turn a pattern into a
    // plain fill of the mixed colour.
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
    // Colour 0 is a valid number, so the test is against -1's side of zero, while a share of 0 is
    // simply not written.
    if (shading.fill >= 0)
        w.add("\\cbpat", shading.fill);
    if (shading.pattern >= 0)
        w.add("\\cfpat", shading.pattern);
    w.addNonZero("\\shading", shading.percent);
    if (const char *pattern = PatternWords[size_t(shading.style)])
        w.add(pattern);
}

} // namespace paragraph_rows

using paragraph_rows::Rows;

// A row's position in this span is also its bit in a style's fields, so moving a row changes its
// bit along with the order of the words.
std::span<const ParaProperty> paragraphProperties()
{
    return Rows;
}

QTextBlockFormat blockFormatOf(const ParaProps &para, const ShownParagraphTables &tables)
{
    QTextBlockFormat format;
    // Each row sees what the rows before it put in the format. Rows without a show function, such
    // as the list, leave no trace in it.
    for (const ParaProperty &property : Rows) {
        if (property.show)
            property.show(para, tables, format);
    }
    return format;
}

ParaProps paragraphPropertiesOf(const QTextBlockFormat &format, WrittenParagraphTables &tables)
{
    ParaProps para;
    // Rows without a take function leave their fields at the defaults of ParaProps. Borders must
    // follow the indents and spacing, which they correct.
    for (const ParaProperty &property : Rows) {
        if (property.take)
            property.take(format, tables, para);
    }
    return para;
}

} // namespace pelmora::rtf

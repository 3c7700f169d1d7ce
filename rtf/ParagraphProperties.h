#pragma once

// Every paragraph property in one row: the words that set it, how a style
// copies it, how the reader shows it in a block format, and how the writer
// takes it back from one and writes it. A new property is a member of
// ParaProps and a row here.

#include "rtf/CharacterProperties.h"
#include "rtf/ControlWords.h"
#include "rtf/ParagraphSets.h"
#include "rtf/Properties.h"

#include "rtf/FormatProperties.h"

#include <QTextBlockFormat>

#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>

namespace pelmora::rtf {

// What a paragraph word sets: its row's bit among a style's fields and the
// setter, which takes the word's number and the sets the paragraph's tab
// stops and borders are numbers of.
struct ParaWordSetter {
    quint32 field = 0;
    void (*set)(ParaProps &para, int value, ParagraphSets &sets) = nullptr;
};

// What the numbers of a paragraph's properties name as the reader shows
// them: its sets, and the file's colours.
struct ShownParagraphTables {
    const ParagraphSets &sets;
    const ShownTables &tables;
};

// ... and as the writer takes them from block formats: its own sets, and
// the colour table it writes.
struct WrittenParagraphTables {
    ParagraphSets &sets;
    WrittenTables &tables;
};

// Where a row's write() puts its words, each with its number or without
// one: straight to the writer (a paragraph's tab stops and borders are
// many words).
class ParaWords {
public:
    struct Word {
        const char *name;
        int value;
        bool hasValue;
    };
    template <typename WriteWord>
    explicit ParaWords(WriteWord &writeWord)
        : m_target(&writeWord),
          m_write([](void *target, const Word &word) { (*static_cast<WriteWord *>(target))(word); })
    {
    }

    void add(const char *name) { m_write(m_target, {name, 0, false}); }
    void add(const char *name, int value) { m_write(m_target, {name, value, true}); }
    void addNonZero(const char *name, int value)
    {
        if (value != 0)
            add(name, value);
    }

private:
    void *m_target;
    void (*m_write)(void *target, const Word &word);
};

struct ParaProperty {
    // A word and what it sets: its number, or 0 when it has none (a flag's
    // variant).
    struct Setter {
        Keyword keyword = Keyword::Unknown;
        void (*set)(ParaProps &para, int value, ParagraphSets &sets) = nullptr;
    };
    const char *name;
    // The words that set it; null setters end the list. None: the reader
    // sets it where it reads the construct (the list or table it is in),
    // and a style does not carry it.
    std::array<Setter, 6> words;
    // Copies what the words set, for a style naming it; null for words that
    // only say what later words are for.
    void (*copy)(ParaProps &to, const ParaProps &from);
    // Into a block format; null where the document's structure shows it.
    void (*show)(const ParaProps &para, const ShownParagraphTables &tables, QTextBlockFormat &format);
    // Out of a block format, for the writer; null where the writer takes it
    // from the document's structure or the text.
    void (*take)(const QTextBlockFormat &format, WrittenParagraphTables &tables, ParaProps &para);
    // Its words after \pard; null where the writer writes it elsewhere.
    void (*write)(const ParaProps &para, const ParagraphSets &sets, ParaWords &words);
};

namespace paragraph_rows {


constexpr int indentTwips(int value)
{
    return qBound(-MaxIndentTwips, value, MaxIndentTwips);
}

// Pixels at 96 dpi to twips; 0 (nothing to write) for what no int holds.
inline int twipsFrom(qreal pixels)
{
    const long long twips = std::llround(pixels * TwipsPerPixel);
    return std::llabs(twips) < 0x7fffffffLL ? int(twips) : 0;
}

using Words = ParaWords;
using Shown = ShownParagraphTables;
using Written = WrittenParagraphTables;

// Tab stops, borders and shading (ParagraphProperties.cpp): each \txN or
// \tbN adds a stop of the kind and leader the words before it gave; the
// style, width, colour and space words of a border set the sides the
// border words before them named.
void addTab(ParaProps &p, ParagraphSets &sets, int position, TabKind kind);
void showTabs(const ParaProps &p, const Shown &tables, QTextBlockFormat &f);
void takeTabs(const QTextBlockFormat &f, Written &tables, ParaProps &p);
void writeTabs(const ParaProps &p, const ParagraphSets &sets, Words &w);
enum BorderField : quint32 { LineStyle, LineWidth, LineColor, LineSpace };
void changeBorders(ParaProps &p, ParagraphSets &sets, BorderField field, int value);
void showBorders(const ParaProps &p, const Shown &tables, QTextBlockFormat &f);
void takeBorders(const QTextBlockFormat &f, Written &tables, ParaProps &p);
void writeBorders(const ParaProps &p, const ParagraphSets &sets, Words &w);
enum ShadingField : quint32 { FillColor, PatternColor, PatternShare, PatternStyle };
void changeShading(ParaProps &p, ParagraphSets &sets, ShadingField field, int value);
void showShading(const ParaProps &p, const Shown &tables, QTextBlockFormat &f);
void takeShading(const QTextBlockFormat &f, Written &tables, ParaProps &p);
void writeShading(const ParaProps &p, const ParagraphSets &sets, Words &w);

inline constexpr ParaProperty Rows[] = {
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

inline constexpr std::array<ParaWordSetter, 256> WordSetters = [] {
    std::array<ParaWordSetter, 256> setters{};
    for (size_t row = 0; row < std::size(Rows); ++row) {
        for (const ParaProperty::Setter &word : Rows[row].words) {
            if (word.keyword != Keyword::Unknown)
                setters[size_t(word.keyword)] = {quint32(1) << row, word.set};
        }
    }
    return setters;
}();
static_assert(sizeof(Keyword) == 1, "the word table is indexed by every value a Keyword can take");

} // namespace paragraph_rows

// The rows, in the order the writer writes their words and the reader sets
// their block-format properties.
std::span<const ParaProperty> paragraphProperties();

// What a paragraph word sets: its row's bit among a style's fields and the
// setter, which takes the word's number (0 when it has none). Null set for
// a word of no row.
inline ParaWordSetter paragraphWord(Keyword keyword)
{
    return paragraph_rows::WordSetters[size_t(keyword)];
}

// The fields of `fields` (row bits) from `from` into `to`, each row's copy
// called by name, so that it is inlined.
template <size_t... Index>
void copyParagraphFields(quint32 fields, ParaProps &to, const ParaProps &from, std::index_sequence<Index...>)
{
    ((fields & (quint32(1) << Index) && paragraph_rows::Rows[Index].copy ? paragraph_rows::Rows[Index].copy(to, from)
                                                                          : void()),
     ...);
}
inline void copyParagraphFields(quint32 fields, ParaProps &to, const ParaProps &from)
{
    if (fields != 0)
        copyParagraphFields(fields, to, from, std::make_index_sequence<std::size(paragraph_rows::Rows)>());
}

// The block format of a paragraph's properties.
QTextBlockFormat blockFormatOf(const ParaProps &para, const ShownParagraphTables &tables);

// What a block format says of the properties the writer takes from it.
ParaProps paragraphPropertiesOf(const QTextBlockFormat &format, WrittenParagraphTables &tables);

// The words of a paragraph's properties, in the rows' order.
// Each row's write is called by name, so that it is inlined: this runs
// once a paragraph.
template <size_t Index>
void writeParagraphRow(const ParaProps &para, const ParagraphSets &sets, ParaWords &words)
{
    constexpr auto write = paragraph_rows::Rows[Index].write;
    if (write != nullptr) // known when compiling; see putChangedCharacterWord()
        write(para, sets, words);
}
template <size_t... Index>
void forEachParagraphWord(const ParaProps &para, const ParagraphSets &sets, ParaWords &words,
                          std::index_sequence<Index...>)
{
    (writeParagraphRow<Index>(para, sets, words), ...);
}
template <typename WriteWord>
void forEachParagraphWord(const ParaProps &para, const ParagraphSets &sets, WriteWord &&writeWord)
{
    ParaWords words(writeWord);
    forEachParagraphWord(para, sets, words, std::make_index_sequence<std::size(paragraph_rows::Rows)>());
}

} // namespace pelmora::rtf

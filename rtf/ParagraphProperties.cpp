#include "rtf/ParagraphProperties.h"

#include "rtf/FormatProperties.h"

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

constexpr Property Rows[] = {
    {"table",
     {{{Keyword::InTable, [](ParaProps &p, int) { p.inTable = true; }}}},
     [](ParaProps &to, const ParaProps &from) { to.inTable = from.inTable; },
     nullptr,
     nullptr,
     [](const ParaProps &p, Words &w) {
         if (p.tableDepth() > 0)
             w.add("\\intbl");
         if (p.tableDepth() > 1)
             w.add("\\itap", p.tableDepth());
     }},
    {"direction",
     {{{Keyword::RightToLeftParagraph, [](ParaProps &p, int) { p.rightToLeft = true; }},
       {Keyword::LeftToRightParagraph, [](ParaProps &p, int) { p.rightToLeft = false; }}}},
     [](ParaProps &to, const ParaProps &from) { to.rightToLeft = from.rightToLeft; },
     // A paragraph is left to right unless it says otherwise. Said outright,
     // the layout need not look through each paragraph's text for its first
     // strong character, which it does for every paragraph after an edit.
     [](const ParaProps &p, QTextBlockFormat &f) {
         f.setLayoutDirection(p.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
     },
     [](const QTextBlockFormat &f, ParaProps &p) { p.rightToLeft = f.layoutDirection() == Qt::RightToLeft; },
     [](const ParaProps &p, Words &w) {
         if (p.rightToLeft)
             w.add("\\rtlpar");
     }},
    {"alignment",
     {{{Keyword::AlignLeft, [](ParaProps &p, int) { p.alignment = Alignment::Left; }},
       {Keyword::AlignRight, [](ParaProps &p, int) { p.alignment = Alignment::Right; }},
       {Keyword::AlignCenter, [](ParaProps &p, int) { p.alignment = Alignment::Center; }},
       {Keyword::AlignJustify, [](ParaProps &p, int) { p.alignment = Alignment::Justify; }}}},
     [](ParaProps &to, const ParaProps &from) { to.alignment = from.alignment; },
     [](const ParaProps &p, QTextBlockFormat &f) {
         switch (p.alignment) {
         case Alignment::Left: f.setAlignment(Qt::AlignLeft); break;
         case Alignment::Right: f.setAlignment(Qt::AlignRight); break;
         case Alignment::Center: f.setAlignment(Qt::AlignHCenter); break;
         case Alignment::Justify: f.setAlignment(Qt::AlignJustify); break;
         }
     },
     [](const QTextBlockFormat &f, ParaProps &p) {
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
     [](const ParaProps &p, Words &w) {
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
     [](const ParaProps &p, Words &w) {
         if (p.list > 0) {
             w.add("\\ls", p.list);
             w.add("\\ilvl", p.listLevel);
         }
     }},
    {"left indent",
     {{{Keyword::LeftIndent, [](ParaProps &p, int v) { p.left = indentTwips(v); }}}},
     [](ParaProps &to, const ParaProps &from) { to.left = from.left; },
     [](const ParaProps &p, QTextBlockFormat &f) {
         if (p.left)
             f.setLeftMargin(p.left / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, ParaProps &p) { p.left = twipsFrom(f.leftMargin()); },
     [](const ParaProps &p, Words &w) { w.addNonZero("\\li", p.left); }},
    {"right indent",
     {{{Keyword::RightIndent, [](ParaProps &p, int v) { p.right = indentTwips(v); }}}},
     [](ParaProps &to, const ParaProps &from) { to.right = from.right; },
     [](const ParaProps &p, QTextBlockFormat &f) {
         if (p.right)
             f.setRightMargin(p.right / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, ParaProps &p) { p.right = twipsFrom(f.rightMargin()); },
     [](const ParaProps &p, Words &w) { w.addNonZero("\\ri", p.right); }},
    {"first-line indent",
     {{{Keyword::FirstLineIndent, [](ParaProps &p, int v) { p.firstLine = indentTwips(v); }}}},
     [](ParaProps &to, const ParaProps &from) { to.firstLine = from.firstLine; },
     [](const ParaProps &p, QTextBlockFormat &f) {
         if (p.firstLine)
             f.setTextIndent(p.firstLine / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, ParaProps &p) { p.firstLine = twipsFrom(f.textIndent()); },
     [](const ParaProps &p, Words &w) { w.addNonZero("\\fi", p.firstLine); }},
    {"space before",
     {{{Keyword::SpaceBefore, [](ParaProps &p, int v) { p.before = qMax(0, indentTwips(v)); }}}},
     [](ParaProps &to, const ParaProps &from) { to.before = from.before; },
     [](const ParaProps &p, QTextBlockFormat &f) {
         if (p.before)
             f.setTopMargin(p.before / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, ParaProps &p) { p.before = twipsFrom(f.topMargin()); },
     [](const ParaProps &p, Words &w) { w.addNonZero("\\sb", p.before); }},
    {"space after",
     {{{Keyword::SpaceAfter, [](ParaProps &p, int v) { p.after = qMax(0, indentTwips(v)); }}}},
     [](ParaProps &to, const ParaProps &from) { to.after = from.after; },
     [](const ParaProps &p, QTextBlockFormat &f) {
         if (p.after)
             f.setBottomMargin(p.after / TwipsPerPixel);
     },
     [](const QTextBlockFormat &f, ParaProps &p) { p.after = twipsFrom(f.bottomMargin()); },
     [](const ParaProps &p, Words &w) { w.addNonZero("\\sa", p.after); }},
    // \slN: 0 single; with \slmult1 N/240 lines, else at least N twips,
    // or exactly -N twips when negative.
    {"line spacing",
     {{{Keyword::LineSpacing, [](ParaProps &p, int v) { p.lineSpacing = indentTwips(v); }},
       {Keyword::LineMultiple, [](ParaProps &p, int v) { p.lineMultiple = v != 0; }}}},
     [](ParaProps &to, const ParaProps &from) {
         to.lineSpacing = from.lineSpacing;
         to.lineMultiple = from.lineMultiple;
     },
     [](const ParaProps &p, QTextBlockFormat &f) {
         if (p.lineSpacing > 0 && p.lineMultiple)
             f.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
         else if (p.lineSpacing > 0)
             f.setLineHeight(p.lineSpacing / TwipsPerPixel, QTextBlockFormat::MinimumHeight);
         else if (p.lineSpacing < 0)
             f.setLineHeight(-p.lineSpacing / TwipsPerPixel, QTextBlockFormat::FixedHeight);
     },
     [](const QTextBlockFormat &f, ParaProps &p) {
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
     [](const ParaProps &p, Words &w) {
         if (p.lineSpacing != 0) {
             w.add("\\sl", p.lineSpacing);
             w.add("\\slmult", p.lineMultiple ? 1 : 0);
         }
     }},
    // Written as \page before the paragraph, which other readers take
    // where they do not know \pagebb.
    {"page break before",
     {{{Keyword::PageBreakBefore, [](ParaProps &p, int) { p.pageBreakBefore = true; }}}},
     [](ParaProps &to, const ParaProps &from) { to.pageBreakBefore = from.pageBreakBefore; },
     [](const ParaProps &p, QTextBlockFormat &f) {
         if (p.pageBreakBefore)
             f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
     },
     [](const QTextBlockFormat &f, ParaProps &p) {
         p.pageBreakBefore = f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
     },
     nullptr},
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

QTextBlockFormat blockFormatOf(const ParaProps &para)
{
    QTextBlockFormat format;
    for (const ParaProperty &property : Rows) {
        if (property.show)
            property.show(para, format);
    }
    return format;
}

ParaProps paragraphPropertiesOf(const QTextBlockFormat &format)
{
    ParaProps para;
    for (const ParaProperty &property : Rows) {
        if (property.take)
            property.take(format, para);
    }
    return para;
}

} // namespace pelmora::rtf

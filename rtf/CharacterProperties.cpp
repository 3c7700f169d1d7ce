#include "rtf/CharacterProperties.h"

#include "rtf/FormatProperties.h"

#include <QFont>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace pelmora::rtf {

namespace {

using Property = CharProperty;

constexpr quint32 row(int index)
{
    return quint32(1) << index;
}
// The rows' indexes, for the words that set a row other than their own.
enum Row : int { FontRow, EastAsianFontRow };

// An associated word (\af, \afs, \ab, \ai) after \rtlch is for
// right-to-left scripts, whose properties are not kept; elsewhere it is as
// the plain word.
constexpr bool forComplexScripts(FontSlot slot)
{
    return slot == FontSlot::Complex;
}

bool hasBrush(const QTextCharFormat &format, QTextFormat::Property property)
{
    return format.hasProperty(property) && format.brushProperty(property).style() != Qt::NoBrush;
}

// The setter of a row of one flag, which its word turns on or off.
template <CharProps::Flag Flag, int Index>
constexpr quint32 setFlag(CharProps &c, FontSlot, int, bool on)
{
    c.set(Flag, on);
    return row(Index);
}

constexpr quint32 setFont(CharProps &c, FontSlot slot, int value)
{
    if (slot == FontSlot::EastAsian) {
        c.eastAsianFont = value;
        c.set(CharProps::HasEastAsianFont, true);
        return row(EastAsianFontRow);
    }
    c.font = value;
    c.set(CharProps::HasFont, true);
    return row(FontRow);
}

constexpr quint32 setSize(CharProps &c, int value, int index)
{
    c.halfPoints = value > 0 ? qMin(value, MaxHalfPoints) : DefaultHalfPoints;
    return row(index);
}

constexpr quint32 VerticalFlags = CharProps::Superscript | CharProps::Subscript;

constexpr Property Rows[] = {
    {"font",
     {{{Keyword::Font, [](CharProps &c, FontSlot slot, int value, bool) { return setFont(c, slot, value); }},
       {Keyword::AssocFont,
        [](CharProps &c, FontSlot slot, int value, bool) {
            return forComplexScripts(slot) ? 0u : setFont(c, slot, value);
        }}}},
     [](CharProps &to, const CharProps &from) {
         to.font = from.font;
         to.set(CharProps::HasFont, from.has(CharProps::HasFont));
     },
     [](const CharProps &c, const ShownTables &tables, QTextCharFormat &f) {
         if (c.has(CharProps::HasFont))
             tables.showFont(c.font, f);
     },
     [](const QTextCharFormat &f, WrittenTables &tables, CharProps &c) { c.font = tables.fontIndex(f); },
     [](const CharProps &run, const CharProps &before, CharWord &w) {
         w = {"\\f", run.font, true};
         return run.font != before.font;
     }},
    // For ideographs, kana, hangul and fullwidth forms (\dbch\afN); the
    // writer writes it where such text is.
    {"East Asian font",
     {},
     [](CharProps &to, const CharProps &from) {
         to.eastAsianFont = from.eastAsianFont;
         to.set(CharProps::HasEastAsianFont, from.has(CharProps::HasEastAsianFont));
     },
     nullptr,
     nullptr,
     nullptr},
    {"size",
     {{{Keyword::FontSize, [](CharProps &c, FontSlot, int value, bool) { return setSize(c, value, 2); }},
       {Keyword::AssocFontSize,
        [](CharProps &c, FontSlot slot, int value, bool) {
            return forComplexScripts(slot) ? 0u : setSize(c, value, 2);
        }}}},
     [](CharProps &to, const CharProps &from) { to.halfPoints = from.halfPoints; },
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) { f.setFontPointSize(c.halfPoints / 2.0); },
     [](const QTextCharFormat &f, WrittenTables &tables, CharProps &c) {
         // 1638 points is the most \fs carries in Word-compatible files.
         c.halfPoints = int(std::clamp(std::llround(pointSizeOf(f, tables.defaultFont()) * 2), 1LL,
                                       (long long)MaxHalfPoints));
     },
     [](const CharProps &run, const CharProps &before, CharWord &w) {
         w = {"\\fs", run.halfPoints, true};
         return run.halfPoints != before.halfPoints;
     }},
    {"bold",
     {{{Keyword::Bold, setFlag<CharProps::Bold, 3>},
       {Keyword::AssocBold,
        [](CharProps &c, FontSlot slot, int, bool on) {
            if (forComplexScripts(slot))
                return 0u;
            c.set(CharProps::Bold, on);
            return row(3);
        }}}},
     [](CharProps &to, const CharProps &from) { to.set(CharProps::Bold, from.has(CharProps::Bold)); },
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) {
         if (c.has(CharProps::Bold))
             f.setFontWeight(QFont::Bold);
     },
     [](const QTextCharFormat &f, WrittenTables &, CharProps &c) {
         c.set(CharProps::Bold, f.fontWeight() > QFont::Normal);
     },
     [](const CharProps &run, const CharProps &before, CharWord &w) {
         w = {run.has(CharProps::Bold) ? "\\b" : "\\b0"};
         return run.has(CharProps::Bold) != before.has(CharProps::Bold);
     }},
    {"italic",
     {{{Keyword::Italic, setFlag<CharProps::Italic, 4>},
       {Keyword::AssocItalic,
        [](CharProps &c, FontSlot slot, int, bool on) {
            if (forComplexScripts(slot))
                return 0u;
            c.set(CharProps::Italic, on);
            return row(4);
        }}}},
     [](CharProps &to, const CharProps &from) { to.set(CharProps::Italic, from.has(CharProps::Italic)); },
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) {
         if (c.has(CharProps::Italic))
             f.setFontItalic(true);
     },
     [](const QTextCharFormat &f, WrittenTables &, CharProps &c) { c.set(CharProps::Italic, f.fontItalic()); },
     [](const CharProps &run, const CharProps &before, CharWord &w) {
         w = {run.has(CharProps::Italic) ? "\\i" : "\\i0"};
         return run.has(CharProps::Italic) != before.has(CharProps::Italic);
     }},
    {"underline",
     {{{Keyword::Underline, setFlag<CharProps::Underline, 5>},
       {Keyword::UnderlineNone,
        [](CharProps &c, FontSlot, int, bool) {
            c.set(CharProps::Underline, false);
            return row(5);
        }}}},
     [](CharProps &to, const CharProps &from) { to.set(CharProps::Underline, from.has(CharProps::Underline)); },
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) {
         if (c.has(CharProps::Underline))
             f.setFontUnderline(true);
     },
     [](const QTextCharFormat &f, WrittenTables &, CharProps &c) {
         c.set(CharProps::Underline, f.fontUnderline());
     },
     [](const CharProps &run, const CharProps &before, CharWord &w) {
         w = {run.has(CharProps::Underline) ? "\\ul" : "\\ulnone"};
         return run.has(CharProps::Underline) != before.has(CharProps::Underline);
     }},
    {"strike-through",
     {{{Keyword::Strike, setFlag<CharProps::Strike, 6>}}},
     [](CharProps &to, const CharProps &from) { to.set(CharProps::Strike, from.has(CharProps::Strike)); },
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) {
         if (c.has(CharProps::Strike))
             f.setFontStrikeOut(true);
     },
     [](const QTextCharFormat &f, WrittenTables &, CharProps &c) {
         c.set(CharProps::Strike, f.fontStrikeOut());
     },
     [](const CharProps &run, const CharProps &before, CharWord &w) {
         w = {run.has(CharProps::Strike) ? "\\strike" : "\\strike0"};
         return run.has(CharProps::Strike) != before.has(CharProps::Strike);
     }},
    // The reader leaves hidden text out.
    {"hidden",
     {{{Keyword::Hidden, setFlag<CharProps::Hidden, 7>}}},
     [](CharProps &to, const CharProps &from) { to.set(CharProps::Hidden, from.has(CharProps::Hidden)); },
     nullptr,
     nullptr,
     nullptr},
    {"colour",
     {{{Keyword::Foreground,
        [](CharProps &c, FontSlot, int value, bool) {
            c.foreground = value;
            return row(8);
        }}}},
     [](CharProps &to, const CharProps &from) { to.foreground = from.foreground; },
     [](const CharProps &c, const ShownTables &tables, QTextCharFormat &f) {
         if (const QColor color = tables.color(c.foreground); color.isValid())
             f.setForeground(color);
     },
     [](const QTextCharFormat &f, WrittenTables &tables, CharProps &c) {
         c.foreground = hasBrush(f, QTextFormat::ForegroundBrush) ? tables.colorIndex(f.foreground().color().rgb()) : 0;
     },
     [](const CharProps &run, const CharProps &before, CharWord &w) {
         w = {"\\cf", run.foreground, true};
         return run.foreground != before.foreground;
     }},
    {"background",
     {{{Keyword::Background,
        [](CharProps &c, FontSlot, int value, bool) {
            c.background = value;
            return row(9);
        }}}},
     [](CharProps &to, const CharProps &from) { to.background = from.background; },
     [](const CharProps &c, const ShownTables &tables, QTextCharFormat &f) {
         if (const QColor color = tables.color(c.background); color.isValid())
             f.setBackground(color);
     },
     [](const QTextCharFormat &f, WrittenTables &tables, CharProps &c) {
         c.background = hasBrush(f, QTextFormat::BackgroundBrush) ? tables.colorIndex(f.background().color().rgb()) : 0;
     },
     [](const CharProps &run, const CharProps &before, CharWord &w) {
         w = {"\\highlight", run.background, true};
         return run.background != before.background;
     }},
    {"superscript and subscript",
     {{{Keyword::Superscript,
        [](CharProps &c, FontSlot, int, bool) {
            c.set(CharProps::Subscript, false);
            c.set(CharProps::Superscript, true);
            return row(10);
        }},
       {Keyword::Subscript,
        [](CharProps &c, FontSlot, int, bool) {
            c.set(CharProps::Superscript, false);
            c.set(CharProps::Subscript, true);
            return row(10);
        }},
       {Keyword::NoSuperSub,
        [](CharProps &c, FontSlot, int, bool) {
            c.set(CharProps::Superscript, false);
            c.set(CharProps::Subscript, false);
            return row(10);
        }}}},
     [](CharProps &to, const CharProps &from) { to.flags = (to.flags & ~VerticalFlags) | (from.flags & VerticalFlags); },
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) {
         if (c.has(CharProps::Superscript))
             f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
         else if (c.has(CharProps::Subscript))
             f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
     },
     [](const QTextCharFormat &f, WrittenTables &, CharProps &c) {
         c.set(CharProps::Superscript, f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
         c.set(CharProps::Subscript, f.verticalAlignment() == QTextCharFormat::AlignSubScript);
     },
     [](const CharProps &run, const CharProps &before, CharWord &w) {
         w = {run.has(CharProps::Superscript) ? "\\super"
                  : run.has(CharProps::Subscript) ? "\\sub"
                                                  : "\\nosupersub"};
         return (run.flags & VerticalFlags) != (before.flags & VerticalFlags);
     }},
};

static_assert(std::size(Rows) <= 32, "a style's fields are one bit a row");

// Each word's row sets its own bit, unless it says otherwise (\f).
consteval bool rowsSetTheirOwnBits()
{
    CharProps chars;
    for (size_t index = 0; index < std::size(Rows); ++index) {
        for (const CharProperty::Setter &word : Rows[index].words) {
            if (word.set && word.keyword != Keyword::Font && word.keyword != Keyword::AssocFont
                && word.set(chars, FontSlot::Western, 1, true) != row(int(index)))
                return false;
        }
    }
    return true;
}
static_assert(rowsSetTheirOwnBits());

constexpr std::array<CharWordSetter, 256> WordSetters = [] {
    std::array<CharWordSetter, 256> setters{};
    for (const CharProperty &property : Rows) {
        for (const CharProperty::Setter &word : property.words) {
            if (word.set)
                setters[size_t(word.keyword)] = word.set;
        }
    }
    return setters;
}();

} // namespace

std::span<const CharProperty> characterProperties()
{
    return Rows;
}

CharWordSetter characterWord(Keyword keyword)
{
    return WordSetters[size_t(keyword)];
}

void copyCharacterFields(quint32 rows, CharProps &to, const CharProps &from)
{
    for (size_t index = 0; rows != 0 && index < std::size(Rows); ++index, rows >>= 1) {
        if (rows & 1u)
            Rows[index].copy(to, from);
    }
}

QTextCharFormat charFormatOf(const CharProps &chars, const ShownTables &tables)
{
    // Only what differs from a plain format: a document hashes and compares
    // every property of each format it is given, and the getters answer
    // the same for a property left out (normal weight, no italic).
    QTextCharFormat format;
    for (const CharProperty &property : Rows) {
        if (property.show)
            property.show(chars, tables, format);
    }
    return format;
}

CharProps writtenPropertiesOf(const QTextCharFormat &format, WrittenTables &tables)
{
    CharProps chars = unwrittenProperties();
    for (const CharProperty &property : Rows) {
        if (property.take)
            property.take(format, tables, chars);
    }
    return chars;
}

} // namespace pelmora::rtf

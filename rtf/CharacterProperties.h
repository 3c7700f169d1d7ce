#pragma once

// Every character property in one row: the words that set it, how a style
// copies it, how the reader shows it in a character format, and how the
// writer takes it back from one and writes it when it changes. A new
// property is a member or flag of CharProps and a row here.

#include "rtf/ControlWords.h"
#include "rtf/Properties.h"

#include "rtf/FormatProperties.h"
#include "rtf/WordBytes.h"

#include <QColor>
#include <QFont>
#include <QRgb>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

namespace pelmora::rtf {

// The font and colour tables the reader shows indexes of.
class ShownTables {
public:
    // Sets the face and what else the format keeps of font `index`;
    // nothing for a font the table lacks.
    virtual void showFont(int index, QTextCharFormat &format) const = 0;
    // Invalid for none.
    virtual QColor color(int index) const = 0;

protected:
    ~ShownTables() = default;
};

// The font and colour tables the writer builds as it meets them: a
// written run's font and colours are indexes of them (colour 0: none).
class WrittenTables {
public:
    virtual const QFont &defaultFont() const = 0;
    virtual int fontIndex(const QTextCharFormat &format) = 0;
    virtual int colorIndex(QRgb rgb) = 0;

protected:
    ~WrittenTables() = default;
};

// What a character word sets in the slot the class words chose: the rows
// it set (bits of their indexes), 0 when it is not for that slot.
using CharWordSetter = quint32 (*)(CharProps &chars, FontSlot slot, int value, bool on);

struct CharProperty {
    // A word and what it sets in the slot the class words chose; the rows
    // it set (bits of their indexes: \f sets the East Asian font in its
    // slot), 0 when it is not for that slot.
    struct Setter {
        Keyword keyword = Keyword::Unknown;
        CharWordSetter set = nullptr;
    };
    const char *name;
    std::array<Setter, 3> words; // null setters end the list
    // What a style copies: the flags of CharProps it holds, and the rest.
    quint32 flags;
    void (*copy)(CharProps &to, const CharProps &from);
    // Into a character format; null where the reader uses it otherwise
    // (hidden text becomes a mark of its own).
    void (*show)(const CharProps &chars, const ShownTables &tables, QTextCharFormat &format);
    // Out of one, for the writer; null where it writes it otherwise.
    void (*take)(const QTextCharFormat &format, WrittenTables &tables, CharProps &chars);
    // Puts its word at `p` where it changed from `before` (24 bytes at
    // most), and returns where the bytes end; a row of flags alone is asked
    // only when its flags changed. Null where the writer writes it otherwise
    // (the East Asian font, by the text).
    char *(*write)(const CharProps &run, const CharProps &before, char *p);
};

namespace character_rows {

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

inline bool hasBrush(const QTextCharFormat &format, QTextFormat::Property property)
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

inline constexpr CharProperty Rows[] = {
    {"font",
     {{{Keyword::Font, [](CharProps &c, FontSlot slot, int value, bool) { return setFont(c, slot, value); }},
       {Keyword::AssocFont,
        [](CharProps &c, FontSlot slot, int value, bool) {
            return forComplexScripts(slot) ? 0u : setFont(c, slot, value);
        }}}},
     CharProps::HasFont,
     [](CharProps &to, const CharProps &from) { to.font = from.font; },
     [](const CharProps &c, const ShownTables &tables, QTextCharFormat &f) {
         if (c.has(CharProps::HasFont))
             tables.showFont(c.font, f);
     },
     [](const QTextCharFormat &f, WrittenTables &tables, CharProps &c) { c.font = tables.fontIndex(f); },
     [](const CharProps &run, const CharProps &before, char *p) {
         return run.font == before.font ? p : putNumber(putLiteral(p, "\\f"), run.font);
     }},
    // For ideographs, kana, hangul and fullwidth forms (\dbch\afN); the
    // writer writes it where such text is.
    {"East Asian font",
     {},
     CharProps::HasEastAsianFont,
     [](CharProps &to, const CharProps &from) { to.eastAsianFont = from.eastAsianFont; },
     nullptr,
     nullptr,
     nullptr},
    {"size",
     {{{Keyword::FontSize, [](CharProps &c, FontSlot, int value, bool) { return setSize(c, value, 2); }},
       {Keyword::AssocFontSize,
        [](CharProps &c, FontSlot slot, int value, bool) {
            return forComplexScripts(slot) ? 0u : setSize(c, value, 2);
        }}}},
     0,
     [](CharProps &to, const CharProps &from) { to.halfPoints = from.halfPoints; },
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) { f.setFontPointSize(c.halfPoints / 2.0); },
     [](const QTextCharFormat &f, WrittenTables &tables, CharProps &c) {
         // 1638 points is the most \fs carries in Word-compatible files.
         c.halfPoints = int(std::clamp(std::llround(pointSizeOf(f, tables.defaultFont()) * 2), 1LL,
                                       (long long)MaxHalfPoints));
     },
     [](const CharProps &run, const CharProps &before, char *p) {
         return run.halfPoints == before.halfPoints ? p : putNumber(putLiteral(p, "\\fs"), run.halfPoints);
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
     CharProps::Bold,
     nullptr,
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) {
         if (c.has(CharProps::Bold))
             f.setFontWeight(QFont::Bold);
     },
     [](const QTextCharFormat &f, WrittenTables &, CharProps &c) {
         c.set(CharProps::Bold, f.fontWeight() > QFont::Normal);
     },
     [](const CharProps &run, const CharProps &, char *p) {
         return run.has(CharProps::Bold) ? putLiteral(p, "\\b") : putLiteral(p, "\\b0");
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
     CharProps::Italic,
     nullptr,
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) {
         if (c.has(CharProps::Italic))
             f.setFontItalic(true);
     },
     [](const QTextCharFormat &f, WrittenTables &, CharProps &c) { c.set(CharProps::Italic, f.fontItalic()); },
     [](const CharProps &run, const CharProps &, char *p) {
         return run.has(CharProps::Italic) ? putLiteral(p, "\\i") : putLiteral(p, "\\i0");
     }},
    {"underline",
     {{{Keyword::Underline, setFlag<CharProps::Underline, 5>},
       {Keyword::UnderlineNone,
        [](CharProps &c, FontSlot, int, bool) {
            c.set(CharProps::Underline, false);
            return row(5);
        }}}},
     CharProps::Underline,
     nullptr,
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) {
         if (c.has(CharProps::Underline))
             f.setFontUnderline(true);
     },
     [](const QTextCharFormat &f, WrittenTables &, CharProps &c) {
         c.set(CharProps::Underline, f.fontUnderline());
     },
     [](const CharProps &run, const CharProps &, char *p) {
         return run.has(CharProps::Underline) ? putLiteral(p, "\\ul") : putLiteral(p, "\\ulnone");
     }},
    {"strike-through",
     {{{Keyword::Strike, setFlag<CharProps::Strike, 6>}}},
     CharProps::Strike,
     nullptr,
     [](const CharProps &c, const ShownTables &, QTextCharFormat &f) {
         if (c.has(CharProps::Strike))
             f.setFontStrikeOut(true);
     },
     [](const QTextCharFormat &f, WrittenTables &, CharProps &c) {
         c.set(CharProps::Strike, f.fontStrikeOut());
     },
     [](const CharProps &run, const CharProps &, char *p) {
         return run.has(CharProps::Strike) ? putLiteral(p, "\\strike") : putLiteral(p, "\\strike0");
     }},
    // Hidden text is a mark that carries it (HiddenTextProperty), written
    // back by the writer.
    {"hidden",
     {{{Keyword::Hidden, setFlag<CharProps::Hidden, 7>}}},
     CharProps::Hidden,
     nullptr,
     nullptr,
     nullptr,
     nullptr},
    {"colour",
     {{{Keyword::Foreground,
        [](CharProps &c, FontSlot, int value, bool) {
            c.foreground = value;
            return row(8);
        }}}},
     0,
     [](CharProps &to, const CharProps &from) { to.foreground = from.foreground; },
     [](const CharProps &c, const ShownTables &tables, QTextCharFormat &f) {
         if (const QColor color = tables.color(c.foreground); color.isValid())
             f.setForeground(color);
     },
     [](const QTextCharFormat &f, WrittenTables &tables, CharProps &c) {
         c.foreground = hasBrush(f, QTextFormat::ForegroundBrush) ? tables.colorIndex(f.foreground().color().rgb()) : 0;
     },
     [](const CharProps &run, const CharProps &before, char *p) {
         return run.foreground == before.foreground ? p : putNumber(putLiteral(p, "\\cf"), run.foreground);
     }},
    {"background",
     {{{Keyword::Background,
        [](CharProps &c, FontSlot, int value, bool) {
            c.background = value;
            return row(9);
        }}}},
     0,
     [](CharProps &to, const CharProps &from) { to.background = from.background; },
     [](const CharProps &c, const ShownTables &tables, QTextCharFormat &f) {
         if (const QColor color = tables.color(c.background); color.isValid())
             f.setBackground(color);
     },
     [](const QTextCharFormat &f, WrittenTables &tables, CharProps &c) {
         c.background = hasBrush(f, QTextFormat::BackgroundBrush) ? tables.colorIndex(f.background().color().rgb()) : 0;
     },
     [](const CharProps &run, const CharProps &before, char *p) {
         return run.background == before.background ? p : putNumber(putLiteral(p, "\\highlight"), run.background);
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
     VerticalFlags,
     nullptr,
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
     [](const CharProps &run, const CharProps &, char *p) {
         return run.has(CharProps::Superscript) ? putLiteral(p, "\\super")
             : run.has(CharProps::Subscript)    ? putLiteral(p, "\\sub")
                                                : putLiteral(p, "\\nosupersub");
     }},
};

static_assert(std::size(Rows) <= 32, "a style's fields are one bit a row");

// Each word's row sets its own bit, unless it says otherwise (\f).
consteval bool rowsSetTheirOwnBits()
{
    CharProps chars;
    for (size_t index = 0; index < std::size(Rows); ++index) {
        for (const CharProperty::Setter &word : Rows[index].words) {
            if (word.keyword != Keyword::Unknown && word.keyword != Keyword::Font && word.keyword != Keyword::AssocFont
                && word.set(chars, FontSlot::Western, 1, true) != row(int(index)))
                return false;
        }
    }
    return true;
}
static_assert(rowsSetTheirOwnBits());

inline constexpr std::array<CharWordSetter, 256> WordSetters = [] {
    std::array<CharWordSetter, 256> setters{};
    for (const CharProperty &property : Rows) {
        for (const CharProperty::Setter &word : property.words) {
            if (word.keyword != Keyword::Unknown)
                setters[size_t(word.keyword)] = word.set;
        }
    }
    return setters;
}();

// The flags of each set of rows, found at once.
inline constexpr auto FlagsOfRows = [] {
    std::array<quint32, size_t(1) << std::size(Rows)> flags{};
    for (size_t rows = 0; rows < flags.size(); ++rows) {
        for (size_t index = 0; index < std::size(Rows); ++index) {
            if (rows & (size_t(1) << index))
                flags[rows] |= Rows[index].flags;
        }
    }
    return flags;
}();
static_assert(std::size(Rows) <= 12, "the flags of every set of rows are a table");

} // namespace character_rows

// The rows, in the order the reader sets their format properties and the
// writer writes their words.
std::span<const CharProperty> characterProperties();

// The rows set in `rows` (bits of their indexes) from `from` into `to`.
// Each row's copy is called by name, so that it is inlined: a style is
// applied wherever a file names it.
template <size_t... Index>
void copyCharacterFields(quint32 rows, CharProps &to, const CharProps &from, std::index_sequence<Index...>)
{
    const quint32 flags = character_rows::FlagsOfRows[rows];
    to.flags = (to.flags & ~flags) | (from.flags & flags);
    ((rows & (quint32(1) << Index) && character_rows::Rows[Index].copy ? character_rows::Rows[Index].copy(to, from)
                                                                        : void()),
     ...);
}
inline void copyCharacterFields(quint32 rows, CharProps &to, const CharProps &from)
{
    if (rows != 0)
        copyCharacterFields(rows, to, from, std::make_index_sequence<std::size(character_rows::Rows)>());
}

inline CharWordSetter characterWord(Keyword keyword)
{
    return character_rows::WordSetters[size_t(keyword)];
}

// The words for the rows that changed from `before` to `run`, put at `p`
// (room for 24 bytes a row), and where they end. Run once a run.
template <size_t Index>
char *putChangedCharacterWord(const CharProps &run, const CharProps &before, quint32 changedFlags, char *p)
{
    constexpr CharProperty row = character_rows::Rows[Index];
    // Plain ifs: the rows are known when compiling, so these go, but a
    // function's address is no constant to every compiler (GCC's
    // sanitizers).
    if (row.write != nullptr) {
        // A row of flags alone (nothing else to copy) changed with them.
        if (row.copy == nullptr) {
            if (!(changedFlags & row.flags))
                return p;
        }
        p = row.write(run, before, p);
    }
    return p;
}
template <size_t... Index>
char *putChangedCharacterWords(const CharProps &run, const CharProps &before, char *p, std::index_sequence<Index...>)
{
    // Once for all: the bytes written may alias anything.
    const quint32 changedFlags = run.flags ^ before.flags;
    ((p = putChangedCharacterWord<Index>(run, before, changedFlags, p)), ...);
    return p;
}
inline char *putChangedCharacterWords(const CharProps &run, const CharProps &before, char *p)
{
    return putChangedCharacterWords(run, before, p, std::make_index_sequence<std::size(character_rows::Rows)>());
}
inline constexpr int CharacterWordsRoom = int(std::size(character_rows::Rows)) * 24;

QTextCharFormat charFormatOf(const CharProps &chars, const ShownTables &tables);

// What the writer writes for a format: fonts and colours as indexes of
// `tables`.
CharProps writtenPropertiesOf(const QTextCharFormat &format, WrittenTables &tables);

// The state before a document's first run: every word is written for it.
inline CharProps unwrittenProperties()
{
    CharProps none;
    none.font = -1;
    none.halfPoints = -1;
    none.foreground = 0;
    none.background = 0;
    return none;
}

} // namespace pelmora::rtf

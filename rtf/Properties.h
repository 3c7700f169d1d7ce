#pragma once

// The character and paragraph properties the reader keeps for each group,
// and how formatting words set them.

#include "rtf/ControlWords.h"
#include "rtf/Tokenizer.h"

#include <QHashFunctions>

#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelmora::rtf {

inline constexpr int DefaultHalfPoints = 24; // RTF's 12 pt when no \fs is given
inline constexpr int MaxHalfPoints = 3276;   // 1638 pt, the most \fs carries in Word files
inline constexpr int MaxIndentTwips = 31680; // 22 inches, Word's own limit

// Compared for every run of text, so kept small and free of padding.
struct CharProps {
    enum Flag : quint32 {
        HasFont = 0x1, Bold = 0x2, Italic = 0x4, Underline = 0x8, Strike = 0x10, Hidden = 0x20,
        Superscript = 0x40, Subscript = 0x80, HasEastAsianFont = 0x100,
    };
    int font = 0;
    int eastAsianFont = 0; // for ideographs, kana, hangul and fullwidth forms (\dbch\afN)
    int halfPoints = DefaultHalfPoints;
    int foreground = -1; // colour table index
    int background = -1;
    quint32 flags = 0;

    constexpr bool has(Flag flag) const { return flags & flag; }
    constexpr void set(Flag flag, bool on) { flags = on ? (flags | flag) : (flags & ~quint32(flag)); }
    unsigned quickHash() const
    {
        return unsigned(font) * 31u + unsigned(eastAsianFont) * 11u + unsigned(halfPoints) * 7u
            + unsigned(foreground) * 5u + unsigned(background) * 3u + flags;
    }
    // True when East Asian text shows in another font than the rest.
    bool splitsEastAsian() const
    {
        return has(HasEastAsianFont) && (!has(HasFont) || eastAsianFont != font);
    }
    // The properties East Asian text shows with: its own font in place of
    // the other text's.
    CharProps eastAsian() const
    {
        CharProps shown = *this;
        if (has(HasEastAsianFont)) {
            shown.font = eastAsianFont;
            shown.set(HasFont, true);
        }
        return shown.western();
    }
    // The properties other text shows with, without the East Asian font (so
    // equal formats share one entry in a cache).
    CharProps western() const
    {
        CharProps shown = *this;
        shown.eastAsianFont = 0;
        shown.set(HasEastAsianFont, false);
        return shown;
    }
    friend bool operator==(const CharProps &a, const CharProps &b)
    {
        // Asked for every piece of text: one test, no early exits.
        return ((a.font ^ b.font) | (a.eastAsianFont ^ b.eastAsianFont) | (a.halfPoints ^ b.halfPoints)
                | (a.foreground ^ b.foreground) | (a.background ^ b.background) | int(a.flags ^ b.flags))
            == 0;
    }
};
// Hashed as its bytes.
static_assert(std::has_unique_object_representations_v<CharProps>);

inline size_t qHash(const CharProps &p, size_t seed = 0)
{
    return qHashBits(&p, sizeof p, seed);
}

// Which characters the font words that follow are for: \loch, \hich and
// \ltrch name the Western ones, \dbch the East Asian ones, \rtlch those of
// right-to-left scripts. Sizes, bold and italic are one for Western and East
// Asian text (as Word and LibreOffice keep them); right-to-left scripts
// have their own, which are not kept.
enum class FontSlot : unsigned char { Western, EastAsian, Complex };

// Ideographs, kana, hangul, CJK symbols and fullwidth forms: the text the
// East Asian font is for.
constexpr bool isEastAsian(char32_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xA960 && c <= 0xA97F)
        || (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x1F200 && c <= 0x1F2FF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// How many of `size` units from `units` on lie below U+1100, where no East
// Asian character is: eight at a time where SSE2 is there. Runs of text are
// mostly searched for them in vain.
inline qsizetype belowEastAsian(const char16_t *units, qsizetype size)
{
    const char16_t *const end = units + size;
    const char16_t *p = units;
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    const __m128i highest = _mm_set1_epi16(0x10FF);
    for (; end - p >= 8; p += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Zero where a unit is 0x10FF or less.
        const __m128i above = _mm_subs_epu16(chunk, highest);
        if (const int below = _mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())); below != 0xFFFF)
            return (p - units) + __builtin_ctz(unsigned(~below) & 0xFFFFu) / 2;
    }
#endif
    while (p < end && *p < 0x1100)
        ++p;
    return p - units;
}

enum class Alignment : unsigned char { Left, Right, Center, Justify };

struct ParaProps {
    Alignment alignment = Alignment::Left;
    bool inTable = false;
    int left = 0; // twips
    int right = 0;
    int firstLine = 0;
    int before = 0;
    int after = 0;
    // \slN: 0 single; with \slmult1 N/240 lines, else at least N twips,
    // or exactly -N twips when negative.
    int lineSpacing = 0;
    bool lineMultiple = false;
    bool pageBreakBefore = false; // \pagebb
    bool rightToLeft = false; // \rtlpar (\ltrpar: false)
    // \itapN: the tables the paragraph is in, N deep (\intbl alone is 1).
    unsigned char depth = 0;

    int tableDepth() const { return depth > 0 ? depth : inTable ? 1 : 0; }
    // The list the paragraph is an item of: \lsN (0: none) at level
    // \ilvlN, else the old numbering its \pn group gave (the reader's
    // index of it, plus one; 0: none).
    int list = 0;
    int listLevel = 0;
    int numbering = 0;
    // Its tab stops, borders and shading: sets of the document's
    // (ParagraphSets) by number, 0 for none.
    quint16 tabs = 0;
    quint16 borders = 0;
    quint16 shading = 0;
    // What the words before a \txN said of its stop (TabKind, TabLeader),
    // and the sides the border words that follow \brdrt, \box... are for
    // (BorderSide bits; 0 after a cell's or a page's border word).
    unsigned char tabKind = 0;
    unsigned char tabLeader = 0;
    unsigned char borderSides = 0;

    friend bool operator==(const ParaProps &, const ParaProps &) = default;
};

struct ParagraphSets;

// What a character word sets (its rows of the character property table,
// rtf/CharacterProperties.h): the rows' bits, 0 for a word not for the
// slot chosen.
using CharWordSetter = quint32 (*)(CharProps &chars, FontSlot slot, int value, bool on);
CharWordSetter characterWord(Keyword keyword);

// What a paragraph word sets (its row of the paragraph property table,
// rtf/ParagraphProperties.h): its row's bit among a style's fields and the
// setter, which takes the word's number (0 when it has none) and the sets
// the paragraph's tab stops and borders are numbers of. Null set for a
// word of no row.
struct ParaWordSetter {
    quint32 field = 0;
    void (*set)(ParaProps &para, int value, ParagraphSets &sets) = nullptr;
};
ParaWordSetter paragraphWord(Keyword keyword);

// Applies a formatting word to `target`, which takes \plain and \pard
// (plain(), paragraphDefault()) and field by field what the others set
// (setChar(), setPara(), with the word's setter and `sets`); it keeps the
// slot the class words choose (slot(), setSlot(), Western again after
// \plain). A flag's number is its variant. False for a word that formats
// nothing.
template <typename Target>
bool applyFormatting(const ControlWord &word, const Token &token, Target &target, ParagraphSets &sets)
{
    const int value = word.kind == WordKind::Flag ? word.variant : token.hasParameter ? token.parameter : 0;
    const bool on = word.kind != WordKind::Toggle || !token.hasParameter || token.parameter != 0;
    switch (word.keyword) {
    case Keyword::Plain: target.plain(); break;
    case Keyword::Loch:
    case Keyword::Hich:
    case Keyword::Ltrch: target.setSlot(FontSlot::Western); break;
    case Keyword::Dbch: target.setSlot(FontSlot::EastAsian); break;
    case Keyword::Rtlch: target.setSlot(FontSlot::Complex); break;
    case Keyword::ParagraphDefault: target.paragraphDefault(); break;
    default:
        if (const CharWordSetter setter = characterWord(word.keyword)) {
            target.setChar(setter, value, on);
            break;
        }
        if (const ParaWordSetter setter = paragraphWord(word.keyword); setter.set) {
            target.setPara(setter, value, sets);
            break;
        }
        return false;
    }
    return true;
}

// The target for the properties of a group: words set them directly.
struct GroupFormatting {
    CharProps &chars;
    ParaProps &para;
    FontSlot &fontSlot;
    const CharProps &plainChars; // what \plain resets to

    void plain()
    {
        chars = plainChars;
        fontSlot = FontSlot::Western;
    }
    FontSlot slot() const { return fontSlot; }
    void setSlot(FontSlot s) { fontSlot = s; }
    void paragraphDefault() { para = ParaProps{}; }
    void setChar(CharWordSetter setter, int value, bool on) { setter(chars, fontSlot, value, on); }
    void setPara(const ParaWordSetter &setter, int value, ParagraphSets &sets) { setter.set(para, value, sets); }
};

} // namespace pelmora::rtf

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

} // namespace pelmora::rtf

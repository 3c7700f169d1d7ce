#pragma once

// The character and paragraph properties the reader keeps for each group,
// and how formatting words set them.

#include "rtf/ControlWords.h"
#include "rtf/Tokenizer.h"

#include <QHashFunctions>

#include <type_traits>

namespace pelmora::rtf {

inline constexpr int DefaultHalfPoints = 24; // RTF's 12 pt when no \fs is given
inline constexpr int MaxHalfPoints = 3276;   // 1638 pt, the most \fs carries in Word files
inline constexpr int MaxIndentTwips = 31680; // 22 inches, Word's own limit

// Compared for every run of text, so kept small and free of padding.
struct CharProps {
    enum Flag : quint32 {
        HasFont = 0x1, Bold = 0x2, Italic = 0x4, Underline = 0x8, Strike = 0x10, Hidden = 0x20,
        Superscript = 0x40, Subscript = 0x80,
    };
    int font = 0;
    int halfPoints = DefaultHalfPoints;
    int foreground = -1; // colour table index
    int background = -1;
    quint32 flags = 0;

    bool has(Flag flag) const { return flags & flag; }
    void set(Flag flag, bool on) { flags = on ? (flags | flag) : (flags & ~quint32(flag)); }
    unsigned quickHash() const
    {
        return unsigned(font) * 31u + unsigned(halfPoints) * 7u + unsigned(foreground) * 5u
            + unsigned(background) * 3u + flags;
    }
    friend bool operator==(const CharProps &a, const CharProps &b)
    {
        // Asked for every piece of text: one test, no early exits.
        return ((a.font ^ b.font) | (a.halfPoints ^ b.halfPoints) | (a.foreground ^ b.foreground)
                | (a.background ^ b.background) | int(a.flags ^ b.flags))
            == 0;
    }
};
// Hashed as its bytes.
static_assert(std::has_unique_object_representations_v<CharProps>);

inline size_t qHash(const CharProps &p, size_t seed = 0)
{
    return qHashBits(&p, sizeof p, seed);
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
    // The list the paragraph is an item of: \lsN (0: none) at level
    // \ilvlN, else the old numbering its \pn group gave (the reader's
    // index of it, plus one; 0: none).
    int list = 0;
    int listLevel = 0;
    int numbering = 0;

    friend bool operator==(const ParaProps &, const ParaProps &) = default;
};

// The fields a formatting word sets, for a style that sets some and leaves
// the others as it finds them. Character flags count by their own bits.
enum CharField : quint8 { FontField = 0x1, SizeField = 0x2, ForegroundField = 0x4, BackgroundField = 0x8 };
enum ParaField : quint8 {
    AlignmentField = 0x1, InTableField = 0x2, LeftField = 0x4, RightField = 0x8, FirstLineField = 0x10,
    BeforeField = 0x20, AfterField = 0x40, LineSpacingField = 0x80,
};

// Applies a formatting word to `target`, which takes \plain and \pard
// (plain(), paragraphDefault()) and field by field what the others set
// (setFlag(), setChar(), setPara()). False for a word that formats nothing.
template <typename Target>
bool applyFormatting(const ControlWord &word, const Token &token, Target &target)
{
    const int value = token.hasParameter ? token.parameter : 0;
    const bool on = word.kind != WordKind::Toggle || !token.hasParameter || token.parameter != 0;
    const int twips = qBound(-MaxIndentTwips, value, MaxIndentTwips);
    switch (word.keyword) {
    case Keyword::Plain: target.plain(); break;
    case Keyword::Bold: target.setFlag(CharProps::Bold, on); break;
    case Keyword::Italic: target.setFlag(CharProps::Italic, on); break;
    case Keyword::Underline: target.setFlag(CharProps::Underline, on); break;
    case Keyword::UnderlineNone: target.setFlag(CharProps::Underline, false); break;
    case Keyword::Strike: target.setFlag(CharProps::Strike, on); break;
    case Keyword::Hidden: target.setFlag(CharProps::Hidden, on); break;
    case Keyword::FontSize:
        target.setChar(SizeField, &CharProps::halfPoints, value > 0 ? qMin(value, MaxHalfPoints) : DefaultHalfPoints);
        break;
    case Keyword::Font:
        target.setChar(FontField, &CharProps::font, value);
        target.setFlag(CharProps::HasFont, true);
        break;
    case Keyword::Foreground: target.setChar(ForegroundField, &CharProps::foreground, value); break;
    case Keyword::Background: target.setChar(BackgroundField, &CharProps::background, value); break;
    case Keyword::Superscript:
        target.setFlag(CharProps::Subscript, false);
        target.setFlag(CharProps::Superscript, true);
        break;
    case Keyword::Subscript:
        target.setFlag(CharProps::Superscript, false);
        target.setFlag(CharProps::Subscript, true);
        break;
    case Keyword::NoSuperSub:
        target.setFlag(CharProps::Superscript, false);
        target.setFlag(CharProps::Subscript, false);
        break;
    case Keyword::ParagraphDefault: target.paragraphDefault(); break;
    case Keyword::AlignLeft: target.setPara(AlignmentField, &ParaProps::alignment, Alignment::Left); break;
    case Keyword::AlignRight: target.setPara(AlignmentField, &ParaProps::alignment, Alignment::Right); break;
    case Keyword::AlignCenter: target.setPara(AlignmentField, &ParaProps::alignment, Alignment::Center); break;
    case Keyword::AlignJustify: target.setPara(AlignmentField, &ParaProps::alignment, Alignment::Justify); break;
    case Keyword::LeftIndent: target.setPara(LeftField, &ParaProps::left, twips); break;
    case Keyword::RightIndent: target.setPara(RightField, &ParaProps::right, twips); break;
    case Keyword::FirstLineIndent: target.setPara(FirstLineField, &ParaProps::firstLine, twips); break;
    case Keyword::SpaceBefore: target.setPara(BeforeField, &ParaProps::before, qMax(0, twips)); break;
    case Keyword::SpaceAfter: target.setPara(AfterField, &ParaProps::after, qMax(0, twips)); break;
    case Keyword::LineSpacing: target.setPara(LineSpacingField, &ParaProps::lineSpacing, twips); break;
    case Keyword::LineMultiple: target.setPara(LineSpacingField, &ParaProps::lineMultiple, value != 0); break;
    case Keyword::InTable: target.setPara(InTableField, &ParaProps::inTable, true); break;
    default: return false;
    }
    return true;
}

// The target for the properties of a group: words set them directly.
struct GroupFormatting {
    CharProps &chars;
    ParaProps &para;
    const CharProps &plainChars; // what \plain resets to

    void plain() { chars = plainChars; }
    void paragraphDefault() { para = ParaProps{}; }
    void setFlag(CharProps::Flag flag, bool on) { chars.set(flag, on); }
    void setChar(CharField, int CharProps::*field, int value) { chars.*field = value; }
    template <typename T>
    void setPara(ParaField, T ParaProps::*field, T value) { para.*field = value; }
};

} // namespace pelmora::rtf

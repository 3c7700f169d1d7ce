#pragma once

#include <QByteArrayView>

#include <array>

namespace pelmora::rtf {

// The control words the reader acts on. Anything else is ignored (or, after
// \*, skipped with its group).
enum class Keyword : unsigned char {
    Unknown,
    // document
    Rtf, Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, UnicodeSkip, Unicode, Upr, Ud,
    // tables at the head of the file
    FontTable, ColorTable, StyleSheet, Font, FontCharset, FontPitch, FontCodePage, Red, Green, Blue,
    Style, CharStyle, SectionStyle, TableStyle, BasedOn,
    // character formatting
    Plain, Bold, Italic, Underline, UnderlineNone, Strike, FontSize, Foreground, Background,
    Highlight, Hidden, Superscript, Subscript, NoSuperSub,
    // paragraph formatting
    ParagraphDefault, AlignLeft, AlignRight, AlignCenter, AlignJustify, LeftIndent, RightIndent,
    FirstLineIndent, SpaceBefore, SpaceAfter, InTable,
    // breaks and special characters
    Par, Line, Tab, Page, Section, Cell, Row, EmDash, EnDash, Bullet, LeftQuote, RightQuote,
    LeftDoubleQuote, RightDoubleQuote, EmSpace, EnSpace, QuarterEmSpace, ZeroWidthJoiner,
    ZeroWidthNonJoiner, LeftToRightMark, RightToLeftMark,
    // destinations whose text we keep or handle
    Field, FieldInstruction, FieldResult, ListText, Picture, Object,
    // destinations skipped with everything inside
    SkippedDestination,
};

// Binary search in a table sorted once at start-up.
Keyword lookupKeyword(QByteArrayView name);

// A file repeats a few dozen words endlessly; remembering the latest
// answer for each slot of a small hash saves most of the searches. Words
// come with the tokenizer's packed key (0 when too long to pack).
class KeywordCache {
public:
    Keyword lookup(quint64 key, QByteArrayView name)
    {
        if (key == 0)
            return lookupKeyword(name);
        Slot &slot = m_slots[(key * 0x9E3779B97F4A7C15ull) >> (64 - SlotBits)];
        if (slot.key != key) {
            slot.key = key;
            slot.keyword = lookupKeyword(name);
        }
        return slot.keyword;
    }

private:
    static constexpr int SlotBits = 8;
    struct Slot {
        quint64 key = 0;
        Keyword keyword = Keyword::Unknown;
    };
    std::array<Slot, 1u << SlotBits> m_slots{};
};

} // namespace pelmora::rtf

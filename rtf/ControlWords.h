#pragma once

#include <QByteArrayView>

#include <array>
#include <string>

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
// answers for each slot of a small hash saves most of the searches.
class KeywordCache {
public:
    Keyword lookup(QByteArrayView name)
    {
        const qsizetype length = name.size();
        if (length == 0 || length > MaxLength)
            return lookupKeyword(name);
        const char *text = name.data();
        const unsigned hash = unsigned(length) * 131u + unsigned(text[0]) * 31u
            + unsigned(text[length > 1 ? 1 : 0]) * 7u + unsigned(text[length - 1]);
        Slot &slot = m_slots[hash % m_slots.size()];
        if (slot.length == length) {
            qsizetype i = 0;
            while (i < length && slot.name[i] == text[i])
                ++i;
            if (i == length)
                return slot.keyword;
        }
        slot.length = static_cast<unsigned char>(length);
        std::char_traits<char>::copy(slot.name, text, size_t(length));
        slot.keyword = lookupKeyword(name);
        return slot.keyword;
    }

private:
    static constexpr qsizetype MaxLength = 32;
    struct Slot {
        unsigned char length = 0;
        Keyword keyword = Keyword::Unknown;
        char name[MaxLength];
    };
    std::array<Slot, 256> m_slots{};
};

} // namespace pelmora::rtf

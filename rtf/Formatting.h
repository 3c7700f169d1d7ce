#pragma once

// How a formatting word applies to a group's properties or a style's,
// through the property tables.

#include "rtf/CharacterProperties.h"
#include "rtf/ControlWords.h"
#include "rtf/ParagraphProperties.h"
#include "rtf/Properties.h"
#include "rtf/Tokenizer.h"

#include <array>

namespace pelmora::rtf {

// The words applyFormatting() takes, by keyword: only they change a
// group's properties.
inline constexpr auto FormattingWords = [] {
    std::array<bool, 256> words{};
    for (const Keyword keyword : {Keyword::Plain, Keyword::Loch, Keyword::Hich, Keyword::Dbch, Keyword::Ltrch,
                                  Keyword::Rtlch, Keyword::ParagraphDefault})
        words[size_t(keyword)] = true;
    for (const CharProperty &property : character_rows::Rows) {
        for (const CharProperty::Setter &word : property.words)
            words[size_t(word.keyword)] = words[size_t(word.keyword)] || word.keyword != Keyword::Unknown;
    }
    for (const ParaProperty &property : paragraph_rows::Rows) {
        for (const ParaProperty::Setter &word : property.words)
            words[size_t(word.keyword)] = words[size_t(word.keyword)] || word.keyword != Keyword::Unknown;
    }
    return words;
}();
inline bool isFormattingWord(Keyword keyword)
{
    return FormattingWords[size_t(keyword)];
}

// Applies a formatting word to `target`, which takes \plain and \pard
// (plain(), paragraphDefault()) and field by field what the others set
// (setChar(), setPara(), with the word's setter and `sets`, which the
// paragraph's tab stops and borders are numbers of); it keeps the slot the
// class words choose (slot(), setSlot(), Western again after \plain). A
// flag's number is its variant. False for a word that formats nothing.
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

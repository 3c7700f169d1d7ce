#pragma once

#include "rtf/ControlWords.h"
#include "rtf/Formatting.h"
#include "rtf/Properties.h"
#include "rtf/Tokenizer.h"

#include <QByteArrayView>
#include <QHash>

#include <vector>

namespace pelmora::rtf {

// What naming a style does to a group's properties: start over from
// \plain or \pard where the style says so, then set the fields the style
// sets and leave the others. Formatting words build it (it is a target of
// applyFormatting()); following \sbasedon stacks one on another.
class StyleFormat {
public:
    void plain();
    void paragraphDefault();
    void setChar(CharWordSetter setter, int value, bool on) { m_charRows |= setter(m_chars, m_slot, value, on); }
    // The class words choose only for the entry's own words that follow
    // them; naming the style does not change the text's slot.
    FontSlot slot() const { return m_slot; }
    void setSlot(FontSlot slot) { m_slot = slot; }
    void setPara(const ParaWordSetter &setter, int value, ParagraphSets &sets)
    {
        setter.set(m_para, value, sets);
        m_paraFields |= setter.field;
    }

    // This style's words followed by `later`'s.
    void then(const StyleFormat &later);

    void applyTo(CharProps &chars, ParaProps &para, const CharProps &plainChars) const
    {
        if (m_plain)
            chars = plainChars;
        setFieldsOf(chars);
        if (m_paragraphDefault)
            para = ParaProps{};
        setFieldsOf(para);
    }

private:
    void setFieldsOf(CharProps &chars) const { copyCharacterFields(m_charRows, chars, m_chars); }
    void setFieldsOf(ParaProps &para) const { copyParagraphFields(m_paraFields, para, m_para); }

    CharProps m_chars; // the values of the fields set
    ParaProps m_para;
    quint32 m_charRows = 0;   // the rows of the character property table set
    quint32 m_paraFields = 0; // the rows of the paragraph property table set
    bool m_plain = false;
    bool m_paragraphDefault = false;
    FontSlot m_slot = FontSlot::Western;
};

// The style sheet at the head of a file. Each style is resolved along its
// \sbasedon chain once, when the sheet ends, so naming it costs the same
// whatever the chain.
class StyleSheet {
public:
    // What the sheet's destination holds: {\sN\sbasedonM words name;} per
    // entry (\*\csN, \dsN, \tsN for the other kinds). The tab stops and
    // borders it names are numbers of `sets`, the document's.
    void word(const ControlWord &word, const Token &token, ParagraphSets &sets);
    void text(QByteArrayView bytes); // ';' ends the entry
    void finishEntry();              // also at the end of the entry's group
    void end();                      // the sheet's group ended

    // The style `number` of `kind` (Keyword::Style or CharStyle), or null.
    const StyleFormat *find(Keyword kind, int number) const
    {
        const auto it = m_styles.constFind(key(kind, number));
        return it == m_styles.constEnd() ? nullptr : &it->resolved;
    }

private:
    struct Style {
        int basedOn = -1;
        StyleFormat own;      // its own words
        StyleFormat resolved; // with those of the styles it is based on
        quint32 visit = 0;    // the resolution that last met it, to see cycles
        bool pending = false; // defined since the sheet's last end
    };

    // Paragraph, character, section and table styles number separately.
    static constexpr qint64 key(Keyword kind, int number) { return (qint64(kind) << 32) | quint32(number); }
    void resolve(qint64 styleKey);

    QHash<qint64, Style> m_styles;
    std::vector<qint64> m_pending;
    quint32 m_visits = 0;
    bool m_open = false;
    qint64 m_key = key(Keyword::Style, 0);
    Style m_entry;
};

} // namespace pelmora::rtf

#pragma once

#include "rtf/ControlWords.h"
#include "rtf/Properties.h"
#include "rtf/Tokenizer.h"

#include <QByteArrayView>
#include <QHash>

#include <vector>

namespace pelmora::rtf {

// The style sheet at the head of a file: each style's formatting words are
// kept and replayed where a paragraph or a run names the style.
class StyleSheet {
public:
    // What the sheet's destination holds: {\sN\sbasedonM words name;} per
    // entry (\*\csN, \dsN, \tsN for the other kinds).
    void word(const ControlWord &word, const Token &token);
    void text(QByteArrayView bytes); // ';' ends the entry
    void finishEntry();              // also at the end of the entry's group

    // Applies the style `number` of `kind` (Keyword::Style or CharStyle)
    // to a group's properties.
    void apply(Keyword kind, int number, GroupFormatting &target) const;

private:
    struct Op {
        ControlWord word;
        Token token;
    };
    struct Style {
        int basedOn = -1;
        std::vector<Op> ops;
    };

    // Paragraph, character, section and table styles number separately.
    static constexpr qint64 key(Keyword kind, int number) { return (qint64(kind) << 32) | quint32(number); }

    QHash<qint64, Style> m_styles;
    bool m_open = false;
    qint64 m_key = key(Keyword::Style, 0);
    Style m_entry;
};

} // namespace pelmora::rtf

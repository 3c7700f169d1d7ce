#pragma once

#include <QByteArrayView>

namespace pelmora::rtf {

struct Token {
    enum class Kind : unsigned char {
        End,
        GroupStart,
        GroupEnd,
        ControlWord,   // name in `data`, optional parameter
        ControlSymbol, // `symbol`: the character after the backslash
        Text,          // literal bytes in `data` (escaped \\ \{ \} arrive as one-byte text)
        HexByte,       // \'hh, value in `byte`
        Binary,        // the bytes of \binN in `data`
    };
    Kind kind = Kind::End;
    bool hasParameter = false;
    unsigned char byte = 0;
    char symbol = 0;
    int parameter = 0;
    QByteArrayView data;
};

// Splits RTF into tokens. Never allocates; every limit is enforced here so
// the reader can trust what it gets: a control word longer than
// MaxWordLength letters comes back with an empty name (unknown to any
// table), a parameter is clamped to int, \bin never reaches past the data.
class Tokenizer {
public:
    static constexpr int MaxWordLength = 32;
    static constexpr int MaxParameterDigits = 10;

    explicit Tokenizer(QByteArrayView data)
        : m_begin(data.data()), m_pos(data.data()), m_end(data.data() + data.size()) {}

    Token next();
    qsizetype offset() const { return m_pos - m_begin; }
    bool atEnd() const { return m_pos >= m_end; }

private:
    Token controlSequence();

    const char *m_begin;
    const char *m_pos;
    const char *m_end;
};

} // namespace pelmora::rtf

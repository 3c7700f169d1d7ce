#include "rtf/Tokenizer.h"

#include <array>
#include <climits>

namespace pelmora::rtf {

namespace {

// Bytes that end a run of literal text. CR, LF and NUL carry no text in RTF.
constexpr std::array<bool, 256> makeTextStops()
{
    std::array<bool, 256> stops{};
    for (unsigned char c : {'{', '}', '\\', '\r', '\n', '\0'})
        stops[c] = true;
    return stops;
}
constexpr std::array<bool, 256> TextStops = makeTextStops();

constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Token tokenOf(Token::Kind kind)
{
    Token token;
    token.kind = kind;
    return token;
}

} // namespace

Token Tokenizer::next()
{
    while (m_pos < m_end) {
        switch (*m_pos) {
        case '{':
            ++m_pos;
            return tokenOf(Token::Kind::GroupStart);
        case '}':
            ++m_pos;
            return tokenOf(Token::Kind::GroupEnd);
        case '\\':
            if (Token token = controlSequence(); token.kind != Token::Kind::End)
                return token;
            continue;
        case '\r':
        case '\n':
        case '\0':
            ++m_pos;
            continue;
        default: {
            const char *start = m_pos;
            while (m_pos < m_end && !TextStops[static_cast<unsigned char>(*m_pos)])
                ++m_pos;
            Token token = tokenOf(Token::Kind::Text);
            token.data = QByteArrayView(start, m_pos - start);
            return token;
        }
        }
    }
    return tokenOf(Token::Kind::End);
}

// Reads what follows a backslash. Returns an End token for sequences that
// carry nothing (a lone \' or a backslash at the end), so next() goes on.
Token Tokenizer::controlSequence()
{
    ++m_pos; // the backslash
    if (m_pos >= m_end)
        return tokenOf(Token::Kind::End);
    const char c = *m_pos;

    if (isLetter(c)) {
        const char *start = m_pos;
        while (m_pos < m_end && isLetter(*m_pos))
            ++m_pos;
        Token token = tokenOf(Token::Kind::ControlWord);
        if (m_pos - start <= MaxWordLength)
            token.data = QByteArrayView(start, m_pos - start);

        const bool negative = m_pos + 1 < m_end && *m_pos == '-' && isDigit(m_pos[1]);
        if (negative)
            ++m_pos;
        if (m_pos < m_end && isDigit(*m_pos)) {
            long long value = 0;
            int digits = 0;
            while (m_pos < m_end && isDigit(*m_pos)) {
                if (digits < MaxParameterDigits)
                    value = value * 10 + (*m_pos - '0');
                ++digits;
                ++m_pos;
            }
            if (negative)
                value = -value;
            if (digits > MaxParameterDigits)
                value = negative ? LLONG_MIN : LLONG_MAX;
            token.hasParameter = true;
            token.parameter = int(qBound<long long>(INT_MIN, value, (long long)INT_MAX));
        }
        if (m_pos < m_end && *m_pos == ' ')
            ++m_pos;

        if (token.data == "bin") {
            // Raw bytes follow; a missing, negative or oversized count is
            // cut to what the data holds.
            const qsizetype left = m_end - m_pos;
            const qsizetype length = token.hasParameter ? qBound<qsizetype>(0, qsizetype(token.parameter), left) : 0;
            Token binary = tokenOf(Token::Kind::Binary);
            binary.data = QByteArrayView(m_pos, length);
            m_pos += length;
            return binary;
        }
        return token;
    }

    if (c == '\'') {
        ++m_pos;
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_end && hexValue(*m_pos) >= 0) {
            value = value * 16 + hexValue(*m_pos);
            ++digits;
            ++m_pos;
        }
        if (digits == 0)
            return tokenOf(Token::Kind::End);
        Token token = tokenOf(Token::Kind::HexByte);
        token.byte = static_cast<unsigned char>(value);
        return token;
    }

    ++m_pos;
    if (c == '\\' || c == '{' || c == '}') {
        Token token = tokenOf(Token::Kind::Text);
        token.data = QByteArrayView(m_pos - 1, 1);
        return token;
    }
    Token token = tokenOf(Token::Kind::ControlSymbol);
    token.symbol = (c == '\r') ? '\n' : c;
    return token;
}

} // namespace pelmora::rtf

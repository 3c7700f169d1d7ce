#pragma once

#include <QByteArrayView>

#include <array>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelmora::rtf {

namespace tokenizer_detail {

// Bytes that end a run of literal text. CR, LF and NUL carry no text.
constexpr std::array<bool, 256> makeTextStops()
{
    std::array<bool, 256> stops{};
    for (const char c : {'{', '}', '\\', '\r', '\n', '\0'})
        stops[static_cast<unsigned char>(c)] = true;
    return stops;
}
inline constexpr std::array<bool, 256> TextStops = makeTextStops();

// The first byte from `p` on that ends a run of text, or `end`. Text runs
// are the bulk of a file: sixteen bytes are tested at a time where the
// compiler has SSE2 (every x86-64 target), the rest byte by byte.
inline const char *findTextStop(const char *p, const char *end)
{
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, close)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, cr))),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, nul)));
        if (const int mask = _mm_movemask_epi8(stops))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && !TextStops[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

constexpr std::array<bool, 256> makeLetters()
{
    std::array<bool, 256> letters{};
    for (int c = 'a'; c <= 'z'; ++c)
        letters[size_t(c)] = letters[size_t(c - 'a' + 'A')] = true;
    return letters;
}
inline constexpr std::array<bool, 256> Letters = makeLetters();

constexpr bool isLetter(char c) { return Letters[static_cast<unsigned char>(c)]; }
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

} // namespace tokenizer_detail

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
    // A control word of at most PackedLetters letters packed into 64 bits:
    // equal keys are equal words. 0 for longer words.
    quint64 key = 0;
    QByteArrayView data;
};

// Splits RTF into tokens. Never allocates; every limit is enforced here so
// the reader can trust what it gets: a control word longer than
// MaxWordLength letters comes back with an empty name (unknown to any
// table), a parameter is clamped to int, \bin never reaches past the data.
// In the header so the reader's loop can inline it.
class Tokenizer {
public:
    static constexpr int MaxWordLength = 32;
    static constexpr int MaxParameterDigits = 10;
    static constexpr int PackedLetters = 10;

    // Starts at byte `start`; offsets count from the start of `data`.
    explicit Tokenizer(QByteArrayView data, qsizetype start = 0)
        : m_begin(data.data()), m_pos(data.data() + start), m_end(data.data() + data.size()) {}

    inline Token next();
    qsizetype offset() const { return m_pos - m_begin; }

private:
    static Token tokenOf(Token::Kind kind)
    {
        Token token;
        token.kind = kind;
        return token;
    }

    inline bool controlSequence(const char *&p, Token &token) const;
    static inline bool scanLetters(const char *&p, const char *end, quint64 &key);

    const char *m_begin;
    const char *m_pos;
    const char *m_end;
};

Token Tokenizer::next()
{
    using namespace tokenizer_detail;
    // Works on locals: stores through `this` would be redone per byte.
    // Every path returns `token`, so it is built in place.
    const char *p = m_pos;
    const char *const end = m_end;
    Token token;
    while (p < end) {
        switch (*p) {
        case '{':
            m_pos = p + 1;
            token.kind = Token::Kind::GroupStart;
            return token;
        case '}':
            m_pos = p + 1;
            token.kind = Token::Kind::GroupEnd;
            return token;
        case '\\':
            if (controlSequence(p, token)) {
                m_pos = p;
                return token;
            }
            continue;
        case '\r':
        case '\n':
        case '\0':
            ++p;
            continue;
        default: {
            const char *start = p;
            p = findTextStop(p + 1, end); // *p is text: the switch saw to that
            m_pos = p;
            token.kind = Token::Kind::Text;
            token.data = QByteArrayView(start, p - start);
            return token;
        }
        }
    }
    m_pos = p;
    return token; // Kind::End
}

// The letters of a control word from `p` on, sixteen bytes at a time where
// SSE2 is there and that many bytes are left: moves `p` past them and makes
// the key of a word of at most eight letters (most words) their bytes.
// False when it cannot (the caller goes byte by byte).
bool Tokenizer::scanLetters(const char *&p, const char *end, quint64 &key)
{
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    if (end - p < 16)
        return false;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Letters with the case bit set are 'a'..'z'; bytes from 0x80 on
    // compare as negative and are no letters.
    const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                          _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    const unsigned notLetters = ~unsigned(_mm_movemask_epi8(letters)) & 0xFFFFu;
    if (notLetters == 0)
        return false; // sixteen letters or more
    const int length = __builtin_ctz(notLetters);
    if (length > 8)
        return false;
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    // Letters are never 0: the zero bytes past the word keep lengths apart.
    key = length == 8 ? word : word & ((quint64(1) << (8 * length)) - 1);
    p += length;
    return true;
#else
    Q_UNUSED(p);
    Q_UNUSED(end);
    Q_UNUSED(key);
    return false;
#endif
}

// Reads what follows a backslash. False for sequences that carry nothing
// (a lone \' or a backslash at the end), so next() goes on.
bool Tokenizer::controlSequence(const char *&p, Token &token) const
{
    using namespace tokenizer_detail;
    const char *const end = m_end;
    ++p; // the backslash
    if (p >= end)
        return false;
    const char c = *p;

    if (isLetter(c)) {
        const char *start = p;
        quint64 key = 0;
        if (!scanLetters(p, end, key)) {
            while (p < end && isLetter(*p)) {
                key = (key << 6) | static_cast<unsigned char>(*p - 'A' + 1); // 1..58
                ++p;
            }
            key |= quint64(1) << 63; // apart from the keys scanLetters() makes
        }
        token.kind = Token::Kind::ControlWord;
        if (p - start <= MaxWordLength)
            token.data = QByteArrayView(start, p - start);
        if (p - start <= PackedLetters)
            token.key = key;

        const bool negative = p + 1 < end && *p == '-' && isDigit(p[1]);
        if (negative)
            ++p;
        if (p < end && isDigit(*p)) {
            long long value = 0;
            int digits = 0;
            while (p < end && isDigit(*p)) {
                if (digits < MaxParameterDigits)
                    value = value * 10 + (*p - '0');
                ++digits;
                ++p;
            }
            if (negative)
                value = -value;
            if (digits > MaxParameterDigits)
                value = negative ? LLONG_MIN : LLONG_MAX;
            token.hasParameter = true;
            token.parameter = int(qBound<long long>(INT_MIN, value, (long long)INT_MAX));
        }
        if (p < end && *p == ' ')
            ++p;

        if (token.data.size() == 3 && start[0] == 'b' && start[1] == 'i' && start[2] == 'n') {
            // Raw bytes follow; a missing, negative or oversized count is
            // cut to what the data holds.
            const qsizetype left = end - p;
            const qsizetype length = token.hasParameter ? qBound<qsizetype>(0, qsizetype(token.parameter), left) : 0;
            token = tokenOf(Token::Kind::Binary);
            token.data = QByteArrayView(p, length);
            p += length;
        }
        return true;
    }

    if (c == '\'') {
        ++p;
        int value = 0;
        int digits = 0;
        while (digits < 2 && p < end && hexValue(*p) >= 0) {
            value = value * 16 + hexValue(*p);
            ++digits;
            ++p;
        }
        if (digits == 0)
            return false;
        token.kind = Token::Kind::HexByte;
        token.byte = static_cast<unsigned char>(value);
        return true;
    }

    ++p;
    if (c == '\\' || c == '{' || c == '}') {
        token.kind = Token::Kind::Text;
        token.data = QByteArrayView(p - 1, 1);
        return true;
    }
    token.kind = Token::Kind::ControlSymbol;
    token.symbol = (c == '\r') ? '\n' : c;
    return true;
}

} // namespace pelmora::rtf

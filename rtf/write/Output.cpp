#include "rtf/write/Output.h"

#include <QChar>
#include <QIODevice>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelmora::rtf::writer {

namespace {

// Bytes 0x80..0x9F of Windows-1252; 0 where the byte is undefined (those
// bytes map to the C1 control of the same value, as Windows decodes them).
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 byte of a UTF-16 unit, or 0 when it has none.
unsigned char windows1252Byte(char16_t unit)
{
    if (unit >= 0xA0 && unit <= 0xFF)
        return static_cast<unsigned char>(unit);
    if (unit >= 0x80 && unit <= 0x9F)
        return Windows1252High[unit - 0x80] == 0 ? static_cast<unsigned char>(unit) : 0;
    for (int i = 0; i < 32; ++i) {
        if (Windows1252High[i] == unit && unit != 0)
            return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

// Control characters and DEL go as \uN: in a double-byte code page their
// bytes may not read back as themselves.
constexpr bool isPlain(char16_t unit)
{
    return unit >= 0x20 && unit < 0x7F && unit != '\\' && unit != '{' && unit != '}';
}

// Writes the plain unit at units[i] and the plain units after it, and
// leaves i at the last one written. Most text is plain ASCII: it is copied
// in one tight loop, eight units at a time where SSE2 is there.
Q_ALWAYS_INLINE char *copyPlain(const char16_t *units, qsizetype &i, qsizetype size, qsizetype readable, char *p)
{
    *p++ = char(units[i]);
#if defined(__SSE2__)
    while (i + 1 < size && readable - (i + 1) >= 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 1));
        // Units from 0x8000 on compare as negative: not plain.
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(chunk, _mm_set1_epi16(0x1F)),
                                                _mm_cmplt_epi16(chunk, _mm_set1_epi16(0x7F)));
        const __m128i escaped = _mm_or_si128(
            _mm_cmpeq_epi16(chunk, _mm_set1_epi16('\\')),
            _mm_or_si128(_mm_cmpeq_epi16(chunk, _mm_set1_epi16('{')), _mm_cmpeq_epi16(chunk, _mm_set1_epi16('}'))));
        unsigned plain = unsigned(_mm_movemask_epi8(_mm_andnot_si128(escaped, printable)));
        // Units after the run's are not written.
        if (const qsizetype left = size - (i + 1); left < 8)
            plain &= (1u << (2 * left)) - 1;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(chunk, chunk));
        if (plain != 0xFFFF) {
            // The units before the first that is not plain are copied
            // already; the rest is written over.
            const int count = int(qCountTrailingZeroBits(~plain)) / 2;
            p += count;
            i += count;
            break;
        }
        p += 8;
        i += 8;
    }
#endif
    while (i + 1 < size && isPlain(units[i + 1]))
        *p++ = char(units[++i]);
    return p;
}

// A unit that is not plain: an escaped delimiter, a word for a tab or a
// line break, else \uN with the Windows-1252 byte (or '?') as fallback.
Q_ALWAYS_INLINE char *escape(char16_t unit, char *p, bool &needDelimiter)
{
    if (unit == '\\' || unit == '{' || unit == '}') {
        *p++ = '\\';
        *p++ = char(unit);
        needDelimiter = false;
    } else if (unit == '\t') {
        p = Output::put(p, "\\tab");
        needDelimiter = true;
    } else if (unit == QChar::LineSeparator) {
        p = Output::put(p, "\\line");
        needDelimiter = true;
    } else {
        // \uN takes a signed 16-bit number: from 0x8000 up negative.
        p = Output::appendNumber(Output::put(p, "\\u"), unit >= 0x8000 ? int(unit) - 0x10000 : int(unit));
        const unsigned char fallback = QChar::isSurrogate(unit) ? 0 : windows1252Byte(unit);
        if (fallback) {
            *p++ = '\\';
            *p++ = '\'';
            *p++ = Output::HexDigits[fallback >> 4];
            *p++ = Output::HexDigits[fallback & 0xf];
        } else {
            *p++ = '?';
        }
        needDelimiter = false;
    }
    return p;
}

} // namespace

Output::Output(QIODevice *device, qsizetype expected)
    : m_device(device), m_buffer(device ? ChunkSize : std::max<qsizetype>(expected, 4096), Qt::Uninitialized),
      m_begin(m_buffer.data()), m_capacity(m_buffer.size())
{
}

bool Output::flush()
{
    if (m_device && m_used > 0) {
        if (m_ok && m_device->write(m_begin, m_used) != m_used)
            m_ok = false;
        m_used = 0;
    }
    return m_ok;
}

void Output::makeRoom(qsizetype size)
{
    if (m_device)
        flush();
    if (m_used + size > m_buffer.size()) {
        m_buffer.resize(std::max(m_buffer.size() * 2, m_used + size));
        m_begin = m_buffer.data();
        m_capacity = m_buffer.size();
    }
}

void Output::hexLines(const QByteArray &data)
{
    static constexpr qsizetype LineBytes = 64;
    for (qsizetype done = 0; done < data.size(); done += LineBytes) {
        const qsizetype count = std::min(LineBytes, data.size() - done);
        char *p = room(2 + 2 * count);
        *p++ = '\r';
        *p++ = '\n';
        for (qsizetype i = 0; i < count; ++i) {
            const auto byte = static_cast<unsigned char>(data[done + i]);
            *p++ = HexDigits[byte >> 4];
            *p++ = HexDigits[byte & 0xf];
        }
        advance(p);
    }
}

void Output::symbolText(const char16_t *units, qsizetype size)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        // The reader reads the byte 0xB7 as the bullet U+2022.
        const bool byte = (unit >= 0x80 && unit <= 0xFF && unit != 0xB7) || unit == 0x2022;
        if (!byte)
            continue;
        text(units + start, i - start);
        hexByte(unit == 0x2022 ? 0xB7 : static_cast<unsigned char>(unit));
        start = i + 1;
    }
    text(units + start, size - start);
}

// The hot loop: writes straight into room reserved for the worst case
// (ten bytes, "\u8364\'80", per UTF-16 unit).
void Output::textChunk(const char16_t *units, qsizetype size, qsizetype readable)
{
    static constexpr qsizetype MaxBytesPerUnit = 12;
    char *p = room(size * MaxBytesPerUnit + 1);
    bool needDelimiter = m_needDelimiter;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (isPlain(unit)) {
            if (needDelimiter) {
                *p++ = ' ';
                needDelimiter = false;
            }
            p = copyPlain(units, i, size, readable, p);
        } else {
            p = escape(unit, p, needDelimiter);
        }
    }
    m_needDelimiter = needDelimiter;
    advance(p);
}

} // namespace pelmora::rtf::writer

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class QStringDecoder;

namespace pelmora::rtf {

inline constexpr int DefaultCodePage = 1252;
// Not a Windows code page: the bytes of fonts with \fcharset2 (Symbol,
// Wingdings), read as Latin-1 but with the bullet where lists put it.
inline constexpr int SymbolCodePage = 42;

// The code page of \ansi, \mac, \pc and \pca.
inline constexpr int MacCodePage = 10000;
inline constexpr int PcCodePage = 437;
inline constexpr int PcaCodePage = 850;

// Converters for the code pages met in one file. Single-byte pages become a
// 256-entry table built once; double-byte pages (932, 936, 949, 950, ...)
// keep an ICU decoder. An unknown page falls back to Windows-1252. Every
// single-byte table reads the bytes 0x20 to 0x7F as themselves.
class CodePages {
public:
    CodePages();
    ~CodePages();

    // Null for a multi-byte page.
    const std::array<char16_t, 256> *singleByteTable(int codePage);
    // Decodes a complete multi-byte sequence (the decoder is reset after).
    void decodeMultiByte(int codePage, QByteArrayView bytes, QString &out);

private:
    struct Page;
    Page &page(int codePage);
    Page &lookup(int codePage);

    QHash<int, std::shared_ptr<Page>> m_pages;
    int m_lastCodePage = -1; // most runs share one page: skip the hash
    Page *m_lastPage = nullptr;
};

// Text of one run as it is read: bytes in a code page, \u units and special
// characters, in order. Bytes of a multi-byte page wait until something
// else arrives so a lead byte and its trail (\'hh or a literal character)
// decode together; lone surrogates become U+FFFD.
class RunText {
public:
    explicit RunText(CodePages &pages) : m_pages(pages) {}

    // Bytes of a single-byte page with nothing waiting, as most text is,
    // are decoded here; the rest out of line.
    void appendBytes(QByteArrayView bytes, int codePage)
    {
        if (codePage == m_tableCodePage && m_table && m_pending.isEmpty() && !m_highSurrogate)
            appendSingleBytes(bytes);
        else
            appendOtherBytes(bytes, codePage);
    }
    void appendUnit(char16_t unit);
    void appendCodePoint(char32_t codePoint);
    bool isEmpty() const { return m_length == 0 && m_pending.isEmpty() && !m_highSurrogate; }
    // False when the text may hold a unit from U+1100 on, where the East
    // Asian characters begin; true when every unit is below (most runs).
    bool belowEastAsian() const { return !m_mayReachEastAsian; }
    // The finished text, in this object's buffer: valid until clear().
    QStringView finish()
    {
        if (!m_pending.isEmpty() || m_highSurrogate)
            finishPending();
        return QStringView(m_buffer.data(), m_length);
    }
    void clear()
    {
        // the buffer keeps its capacity for the next run
        m_length = 0;
        if (!m_pending.isEmpty())
            m_pending.resize(0);
        m_highSurrogate = 0;
        m_mayReachEastAsian = false;
    }

private:
    inline void appendSingleBytes(QByteArrayView bytes);
    void appendOtherBytes(QByteArrayView bytes, int codePage);
    void finishPending();
    char16_t *grow(qsizetype count)
    {
        if (m_length + count > qsizetype(m_buffer.size()))
            reserveMore(count);
        char16_t *out = m_buffer.data() + m_length;
        m_length += count;
        return out;
    }
    void reserveMore(qsizetype count);
    void decodePending();
    void appendDecoded(char16_t unit);
    void dropHighSurrogate();

    CodePages &m_pages;
    int m_tableCodePage = -1; // the page of m_table, looked up once per change
    const std::array<char16_t, 256> *m_table = nullptr;
    std::vector<char16_t> m_buffer; // grows, never shrinks: one allocation for most files
    qsizetype m_length = 0;
    QByteArray m_pending;
    int m_pendingCodePage = 0;
    char16_t m_highSurrogate = 0;
    bool m_mayReachEastAsian = false; // a unit from U+1100 on may be in the text
};

// Through the table of m_table, which every byte from 0x20 to 0x7F passes
// unchanged: eight of those at a time are widened as they are, where SSE2
// is there.
void RunText::appendSingleBytes(QByteArrayView bytes)
{
    const std::array<char16_t, 256> &table = *m_table;
    char16_t *out = grow(bytes.size());
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
#if defined(__SSE2__)
    for (; end - p >= 8; p += 8, out += 8) {
        const __m128i chunk = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
        // Signed: bytes from 0x80 on are negative, so below 0x20 too.
        if ((_mm_movemask_epi8(_mm_cmpgt_epi8(chunk, _mm_set1_epi8(0x1F))) & 0xFF) != 0xFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, _mm_setzero_si128()));
    }
#endif
    unsigned char bytesOr = 0;
    for (; p < end; ++p) {
        bytesOr |= static_cast<unsigned char>(*p);
        *out++ = table[static_cast<unsigned char>(*p)];
    }
    // The tables read bytes below 0x80 as themselves.
    if (bytesOr & 0x80)
        m_mayReachEastAsian = true;
}

} // namespace pelmora::rtf

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <vector>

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
// keep an ICU decoder. An unknown page falls back to Windows-1252.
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

    void appendBytes(QByteArrayView bytes, int codePage);
    void appendUnit(char16_t unit);
    void appendCodePoint(char32_t codePoint);
    bool isEmpty() const { return m_length == 0 && m_pending.isEmpty() && !m_highSurrogate; }
    // The finished text, in this object's buffer: valid until clear().
    QStringView finish();
    void clear();

private:
    void decodePending();
    void appendDecoded(char16_t unit);
    void dropHighSurrogate();
    char16_t *grow(qsizetype count);

    CodePages &m_pages;
    int m_tableCodePage = -1; // the page of m_table, looked up once per change
    const std::array<char16_t, 256> *m_table = nullptr;
    std::vector<char16_t> m_buffer; // grows, never shrinks: one allocation for most files
    qsizetype m_length = 0;
    QByteArray m_pending;
    int m_pendingCodePage = 0;
    char16_t m_highSurrogate = 0;
};

} // namespace pelmora::rtf

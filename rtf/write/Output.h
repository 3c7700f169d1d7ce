#pragma once

#include "rtf/FormatProperties.h"
#include "rtf/WordBytes.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

class QIODevice;

namespace pelmora::rtf::writer {

// long is 32 bits on Windows: rounded in 64 bits, the range checked where
// written.
inline long long twipsOf(qreal pixels) { return std::llround(pixels * TwipsPerPixel); }

// The bytes written so far, filled through a raw pointer: room is made
// before each write, by handing full chunks to the device or, with none, by
// growing. It knows whether the last thing written was a control word, so
// that text after one is delimited with a space, and escapes text.
class Output {
public:
    Output(QIODevice *device, qsizetype expected);

    // A pointer with room for `size` bytes; advance(end) keeps what was put.
    char *room(qsizetype size)
    {
        if (m_used + size > m_capacity)
            makeRoom(size);
        return m_begin + m_used;
    }
    void advance(char *end) { m_used = end - m_begin; }

    // Bytes as they are; whether a delimiter is due stays as it was.
    void append(const char *bytes, qsizetype size)
    {
        char *p = room(size);
        std::memcpy(p, bytes, size_t(size));
        advance(p + size);
    }
    void append(const char *text) { append(text, qsizetype(std::strlen(text))); }
    void append(char byte) { append(&byte, 1); }

    // Whether text written next needs a space before it to end a word.
    bool needsDelimiter() const { return m_needDelimiter; }
    void setNeedsDelimiter(bool needs) { m_needDelimiter = needs; }

    void word(const char *controlWord, bool needsDelimiter = true)
    {
        append(controlWord);
        m_needDelimiter = needsDelimiter;
    }

    void word(const char *controlWord, int parameter)
    {
        const size_t length = std::strlen(controlWord);
        char *p = room(qsizetype(length) + 12);
        std::memcpy(p, controlWord, length); // NOLINT(bugprone-not-null-terminated-result): bytes of the output, no C string
        advance(appendNumber(p + length, parameter));
        m_needDelimiter = true;
    }

    // A word with a length in twips; nothing for 0 or what does not fit.
    void twipsWord(const char *controlWord, long long twips)
    {
        if (twips != 0 && std::llabs(twips) < 0x7fffffffLL)
            word(controlWord, int(twips));
    }
    void twipsWord(const char *controlWord, qreal pixels) { twipsWord(controlWord, twipsOf(pixels)); }

    // \uN takes a signed 16-bit number: units from 0x8000 up are negative.
    void unicodeWord(char16_t unit)
    {
        word("\\u", unit >= 0x8000 ? int(unit) - 0x10000 : int(unit));
        m_needDelimiter = false; // the fallback follows without a space
    }

    void hexByte(unsigned char byte)
    {
        const char hex[4] = {'\\', '\'', HexDigits[byte >> 4], HexDigits[byte & 0xf]};
        append(hex, 4);
        m_needDelimiter = false;
    }

    // Binary data as hex digits, 64 bytes a line.
    void hexLines(const QByteArray &data);

    // Text with RTF's escapes, in chunks of room reserved for the worst
    // case. `readable` units from `units` on may be read, at least `size`:
    // a run's text is in the document's, and reading on past its end lets
    // the last units of a run go eight at a time too.
    void text(const char16_t *units, qsizetype size, qsizetype readable = 0)
    {
        static constexpr qsizetype ChunkUnits = 4096;
        readable = std::max(readable, size);
        for (qsizetype done = 0; done < size; done += ChunkUnits)
            textChunk(units + done, std::min(ChunkUnits, size - done), readable - done);
    }

    // Text in a font of the symbol character set (Symbol, Wingdings): the
    // units a reader takes from the font's bytes go back as those bytes, as
    // other readers map the font's codes; the rest as text() has it.
    void symbolText(const char16_t *units, qsizetype size);

    // False once the device refused bytes.
    bool flush();

    QByteArray take()
    {
        m_buffer.truncate(m_used);
        return std::move(m_buffer);
    }

    static char *appendNumber(char *p, int number) { return putNumber(p, number); }

    // A literal's bytes at p, its length known when compiling.
    template <size_t Size>
    static char *put(char *p, const char (&text)[Size])
    {
        std::memcpy(p, text, Size - 1);
        return p + Size - 1;
    }

    static constexpr char HexDigits[] = "0123456789abcdef";

private:
    // Out of the way of room(), which is called for every run.
    Q_NEVER_INLINE void makeRoom(qsizetype size);
    void textChunk(const char16_t *units, qsizetype size, qsizetype readable);

    static constexpr qsizetype ChunkSize = 256 * 1024;

    QIODevice *m_device;
    QByteArray m_buffer;
    char *m_begin;
    qsizetype m_capacity; // m_buffer's size
    qsizetype m_used = 0;
    bool m_ok = true;
    bool m_needDelimiter = false;
};

} // namespace pelmora::rtf::writer

#pragma once

#include <QStringView>

#include <span>

namespace pelmora::rtf {

// A Windows character set, as a font names it with \fcharsetN. The reader
// reads a font's bytes in its code page, the writer writes font names in
// its encoding, and the font dialog lists the sets that have a label.
struct Charset {
    int number;           // \fcharsetN
    int codePage;         // of the font's bytes; 0: the document's
    const char *encoding; // Qt's name for writing font names; null: \u with Windows-1252 fallbacks
    QStringView label;    // in the font dialog; empty: not listed
};

// Symbol fonts' set (Symbol, Wingdings): its bytes are the font's codes.
inline constexpr int SymbolCharset = 2;

// Every set the codec knows, by number.
std::span<const Charset> charsets();

// The set numbered `number`, or null.
const Charset *findCharset(int number);

// The code page of a character set; 0 when the set means "the document's
// code page" (DEFAULT_CHARSET) or is unknown.
int codePageForCharset(int number);

} // namespace pelmora::rtf

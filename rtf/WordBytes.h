#pragma once

#include <QtGlobal>

#include <cstring>

namespace pelmora::rtf {

// A control word's number at p, and where it ends. The digits are counted
// first and written from the last back, in place: a copy of a few bytes
// would cost more than they do.
inline char *putNumber(char *p, int number)
{
    unsigned value = number < 0 ? 0u - unsigned(number) : unsigned(number);
    if (number < 0)
        *p++ = '-';
    int digits = 1;
    for (quint64 limit = 10; value >= limit; limit *= 10)
        ++digits;
    char *d = p + digits;
    do {
        *--d = char('0' + value % 10);
        value /= 10;
    } while (value);
    return p + digits;
}

// A literal's bytes at p, its length known when compiling.
template <size_t Size>
char *putLiteral(char *p, const char (&text)[Size])
{
    std::memcpy(p, text, Size - 1);
    return p + Size - 1;
}

} // namespace pelmora::rtf

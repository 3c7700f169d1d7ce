#include "rtf/Charsets.h"

#include "rtf/CodePages.h"

#include <algorithm>
#include <iterator>

namespace pelmora::rtf {

namespace {

// Sorted by number, which is also the order the font dialog lists them in.
constexpr Charset Table[] = {
    {0, 1252, nullptr, u"Ocidental"},
    {1, 0, nullptr, u"Padrão"},
    {2, SymbolCodePage, nullptr, u"Símbolo"},
    {77, 10000, "macintosh", {}},
    {78, 10001, nullptr, {}},
    {79, 10003, nullptr, {}},
    {80, 10008, nullptr, {}},
    {81, 10002, nullptr, {}},
    {83, 10005, nullptr, {}},
    {84, 10004, nullptr, {}},
    {85, 10006, nullptr, {}},
    {86, 10081, nullptr, {}},
    {88, 10029, nullptr, {}},
    {89, 10007, nullptr, {}},
    {128, 932, "windows-932", u"Japonês"},
    {129, 949, "windows-949", u"Coreano"},
    {130, 1361, nullptr, {}},
    {134, 936, "GBK", u"Chinês Simplificado"},
    {136, 950, "Big5", u"Chinês Tradicional"},
    {161, 1253, "windows-1253", u"Grego"},
    {162, 1254, "windows-1254", u"Turco"},
    {163, 1258, "windows-1258", {}},
    {177, 1255, "windows-1255", u"Hebraico"},
    {178, 1256, "windows-1256", u"Árabe"},
    {186, 1257, "windows-1257", u"Báltico"},
    {204, 1251, "windows-1251", u"Cirílico"},
    {222, 874, "windows-874", u"Tailandês"},
    {238, 1250, "windows-1250", u"Europeu Central"},
    {254, 437, nullptr, {}},
    {255, 850, nullptr, {}},
};

static_assert(std::is_sorted(std::begin(Table), std::end(Table),
                             [](const Charset &a, const Charset &b) { return a.number < b.number; }));

} // namespace

std::span<const Charset> charsets()
{
    return Table;
}

const Charset *findCharset(int number)
{
    const auto it = std::lower_bound(std::begin(Table), std::end(Table), number,
                                     [](const Charset &charset, int n) { return charset.number < n; });
    return it != std::end(Table) && it->number == number ? &*it : nullptr;
}

int codePageForCharset(int number)
{
    const Charset *charset = findCharset(number);
    return charset ? charset->codePage : 0;
}

} // namespace pelmora::rtf

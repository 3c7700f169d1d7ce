#include "rtf/KeptTables.h"

#include "rtf/Tokenizer.h"

#include <string_view>

namespace pelmora::rtf {

namespace {

bool isFontWord(std::string_view name) { return name == "f" || name == "af"; }

bool isColorWord(std::string_view name)
{
    static constexpr std::string_view Words[] = {"cf",     "cb",     "highlight", "chcbpat", "chcfpat",
                                                 "cbpat",  "cfpat",  "clcbpat",   "clcfpat", "trcbpat",
                                                 "trcfpat", "brdrcf", "ulc"};
    for (std::string_view word : Words) {
        if (name == word)
            return true;
    }
    return false;
}

// Calls `found` with each word naming a font or a colour, its kind and
// where its number starts.
template <typename Found>
void forEachTableWord(QByteArrayView rtf, Found found)
{
    Tokenizer tokens(rtf);
    for (Token token = tokens.next(); token.kind != Token::Kind::End; token = tokens.next()) {
        if (token.kind != Token::Kind::ControlWord || !token.hasParameter || token.data.isEmpty())
            continue;
        const std::string_view name(token.data.data(), size_t(token.data.size()));
        const bool font = isFontWord(name);
        if (font || isColorWord(name))
            found(font ? TableKind::Font : TableKind::Color, token, token.data.data() + token.data.size() - rtf.data());
    }
}

} // namespace

QByteArray renumberTables(QByteArrayView rtf, const std::function<int(TableKind, int)> &renumber)
{
    QByteArray out;
    out.reserve(rtf.size() + 16);
    qsizetype copied = 0;
    forEachTableWord(rtf, [&](TableKind kind, const Token &token, qsizetype start) {
        // The number as written: an optional minus and the digits after the name.
        qsizetype end = start;
        if (end < rtf.size() && rtf[end] == '-')
            ++end;
        while (end < rtf.size() && tokenizer_detail::isDigit(rtf[end]))
            ++end;
        const int number = renumber(kind, token.parameter);
        if (number == token.parameter)
            return;
        out.append(rtf.sliced(copied, start - copied));
        out.append(QByteArray::number(number));
        copied = end;
    });
    out.append(rtf.sliced(copied));
    return out;
}

void forEachTableNumber(QByteArrayView rtf, const std::function<void(TableKind, int)> &found)
{
    forEachTableWord(rtf, [&](TableKind kind, const Token &token, qsizetype) { found(kind, token.parameter); });
}

} // namespace pelmora::rtf

#include "rtf/CodePages.h"

#include <QStringDecoder>

namespace pelmora::rtf {

namespace {

constexpr int MaxCachedPages = 32;

bool isMultiByte(int codePage)
{
    switch (codePage) {
    case 932: case 936: case 949: case 950: case 1361:
    case 10001: case 10002: case 10003: case 10008:
    case 20932: case 20936: case 20949: case 51932: case 51936: case 51949: case 51950:
    case 54936: case 65000: case 65001:
        return true;
    default:
        return false;
    }
}

// ICU names to try for a code page, best first.
QList<QByteArray> converterNames(int codePage)
{
    switch (codePage) {
    case 932: case 10001: case 20932: case 51932:
        return {"windows-31j", "Shift_JIS"};
    case 936: case 10008: case 20936: case 51936:
        return {"GBK", "GB18030"};
    case 54936: return {"GB18030"};
    case 949: case 10003: case 20949: case 51949: case 1361:
        return {"windows-949", "EUC-KR"};
    case 950: case 10002: case 51950:
        return {"windows-950", "Big5"};
    case 10000: return {"macintosh"};
    case 10004: return {"x-mac-arabic"};
    case 10005: return {"x-mac-hebrew"};
    case 10006: return {"x-mac-greek"};
    case 10007: return {"x-mac-cyrillic"};
    case 10029: return {"x-mac-centraleurroman"};
    case 10079: return {"x-mac-icelandic", "macintosh"};
    case 10081: return {"x-mac-turkish"};
    case 20127: return {"US-ASCII"};
    case 20866: return {"KOI8-R"};
    case 21866: return {"KOI8-U"};
    case 65000: return {"UTF-7"};
    case 65001: return {"UTF-8"};
    default:
        break;
    }
    if (codePage >= 28591 && codePage <= 28606)
        return {"ISO-8859-" + QByteArray::number(codePage - 28590)};
    const QByteArray number = QByteArray::number(codePage);
    return {"windows-" + number, "cp" + number, "IBM" + number};
}

std::unique_ptr<QStringDecoder> openDecoder(int codePage)
{
    for (const QByteArray &name : converterNames(codePage)) {
        auto decoder = std::make_unique<QStringDecoder>(name.constData(), QStringConverter::Flag::Stateless);
        if (decoder->isValid())
            return decoder;
    }
    return nullptr;
}

} // namespace

struct CodePages::Page {
    std::array<char16_t, 256> table{};
    std::unique_ptr<QStringDecoder> decoder; // multi-byte pages only
};

CodePages::CodePages() = default;
CodePages::~CodePages() = default;

CodePages::Page &CodePages::page(int codePage)
{
    if (codePage == m_lastCodePage)
        return *m_lastPage;
    Page &found = lookup(codePage);
    m_lastCodePage = codePage;
    m_lastPage = &found;
    return found;
}

CodePages::Page &CodePages::lookup(int codePage)
{
    if (auto it = m_pages.constFind(codePage); it != m_pages.constEnd())
        return **it;
    if (m_pages.size() >= MaxCachedPages && codePage != DefaultCodePage)
        return lookup(DefaultCodePage);

    auto entry = std::make_shared<Page>();
    for (std::size_t b = 0; b < 0x80; ++b)
        entry->table[b] = char16_t(b);
    // Line ends would split the document's paragraphs: they read as spaces.
    // Other control characters are kept, as the editor holds them.
    entry->table[u'\n'] = u' ';
    entry->table[u'\r'] = u' ';
    if (codePage == SymbolCodePage) {
        for (std::size_t b = 0x80; b < 0x100; ++b)
            entry->table[b] = char16_t(b);
        entry->table[0xB7] = u'\u2022';
    } else {
        std::unique_ptr<QStringDecoder> decoder = openDecoder(codePage);
        if (!decoder && codePage != DefaultCodePage) {
            lookup(DefaultCodePage);
            const std::shared_ptr<Page> standard = m_pages.value(DefaultCodePage);
            m_pages.insert(codePage, standard);
            return *standard;
        }
        if (!decoder) {
            for (std::size_t b = 0x80; b < 0x100; ++b)
                entry->table[b] = char16_t(b);
        } else if (isMultiByte(codePage)) {
            entry->decoder = std::move(decoder);
        } else {
            for (std::size_t b = 0x80; b < 0x100; ++b) {
                const char byte = char(b);
                const QString one = decoder->decode(QByteArrayView(&byte, 1));
                entry->table[b] = one.size() == 1 ? one.at(0).unicode() : u'\uFFFD';
                decoder->resetState();
            }
        }
    }
    m_pages.insert(codePage, entry);
    return *entry;
}

const std::array<char16_t, 256> *CodePages::singleByteTable(int codePage)
{
    Page &p = page(codePage);
    return p.decoder ? nullptr : &p.table;
}

void CodePages::decodeMultiByte(int codePage, QByteArrayView bytes, QString &out)
{
    Page &p = page(codePage);
    if (!p.decoder) {
        for (char b : bytes)
            out.append(QChar(p.table[static_cast<unsigned char>(b)]));
        return;
    }
    out.append(p.decoder->decode(bytes));
    p.decoder->resetState();
}

void RunText::appendOtherBytes(QByteArrayView bytes, int codePage)
{
    if (codePage != m_tableCodePage) {
        m_table = m_pages.singleByteTable(codePage);
        m_tableCodePage = codePage;
    }
    if (m_table) {
        if (!m_pending.isEmpty())
            decodePending();
        dropHighSurrogate();
        appendSingleBytes(bytes);
        return;
    }
    if (!m_pending.isEmpty() && m_pendingCodePage != codePage)
        decodePending();
    m_pendingCodePage = codePage;
    m_pending.append(bytes);
}

void RunText::appendUnit(char16_t unit)
{
    if (!m_pending.isEmpty())
        decodePending();
    appendDecoded(unit);
}

void RunText::appendCodePoint(char32_t codePoint)
{
    if (codePoint > 0x10FFFF) {
        appendUnit(u'\uFFFD');
    } else if (codePoint >= 0x10000) {
        appendUnit(QChar::highSurrogate(codePoint));
        appendUnit(QChar::lowSurrogate(codePoint));
    } else {
        appendUnit(char16_t(codePoint));
    }
}

void RunText::appendDecoded(char16_t unit)
{
    // Characters the document reserves for its own structure never enter
    // a run: line ends become spaces, paragraph breaks line breaks, frame
    // marks U+FFFD. A U+FFFC stays: without a picture's format it is text.
    if (unit >= 0x1100)
        m_mayReachEastAsian = true;
    if (unit == u'\n' || unit == u'\r')
        unit = u' ';
    else if (unit == 0x2029)
        unit = 0x2028;
    else if (unit == 0xFDD0 || unit == 0xFDD1)
        unit = 0xFFFD;
    if (m_highSurrogate) {
        const char16_t high = m_highSurrogate;
        m_highSurrogate = 0;
        if (QChar::isLowSurrogate(unit)) {
            char16_t *out = grow(2);
            out[0] = high;
            out[1] = unit;
            return;
        }
        *grow(1) = u'\uFFFD';
    }
    if (QChar::isHighSurrogate(unit))
        m_highSurrogate = unit;
    else if (QChar::isLowSurrogate(unit))
        *grow(1) = u'\uFFFD';
    else
        *grow(1) = unit;
}

void RunText::dropHighSurrogate()
{
    if (m_highSurrogate) {
        m_highSurrogate = 0;
        *grow(1) = u'\uFFFD';
    }
}

void RunText::decodePending()
{
    dropHighSurrogate();
    QString decoded;
    m_pages.decodeMultiByte(m_pendingCodePage, m_pending, decoded);
    m_pending.resize(0);
    for (QChar c : std::as_const(decoded))
        appendDecoded(c.unicode());
}

void RunText::finishPending()
{
    if (!m_pending.isEmpty())
        decodePending();
    dropHighSurrogate();
}

void RunText::reserveMore(qsizetype count)
{
    m_buffer.resize(size_t(qMax<qsizetype>(m_length + count, qsizetype(m_buffer.size()) * 2)));
}

} // namespace pelmora::rtf

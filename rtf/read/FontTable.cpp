#include "rtf/read/FontTable.h"

#include "rtf/Charsets.h"
#include "rtf/ReaderLimits.h"

namespace pelmora::rtf {

void FontTable::word(Keyword keyword, int value)
{
    switch (keyword) {
    case Keyword::Font:
        finishEntry();
        m_open = true;
        m_number = value;
        m_entry = Font{};
        break;
    case Keyword::FontCharset:
        m_entry.charset = value;
        if (!m_entry.codePage)
            m_entry.codePage = codePageForCharset(value);
        break;
    case Keyword::FontCodePage:
        if (value > 0)
            m_entry.codePage = value;
        break;
    case Keyword::FontPitch:
        m_entry.pitch = qBound(0, value, 2);
        break;
    default:
        break;
    }
}

void FontTable::text(QByteArrayView bytes, int documentCodePage)
{
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf(';');
        appendName(end < 0 ? bytes : bytes.first(end), documentCodePage);
        if (end < 0)
            break;
        finishEntry();
        bytes = bytes.sliced(end + 1);
    }
}

void FontTable::escapedByte(char byte, int documentCodePage)
{
    appendName(QByteArrayView(&byte, 1), documentCodePage);
}

void FontTable::codePoint(char32_t codePoint)
{
    if (m_open)
        m_name.appendCodePoint(codePoint);
}

void FontTable::appendName(QByteArrayView bytes, int documentCodePage)
{
    if (m_open && !bytes.isEmpty())
        m_name.appendBytes(bytes, m_entry.codePage ? m_entry.codePage : documentCodePage);
}

void FontTable::finishEntry()
{
    if (!m_open)
        return;
    m_open = false;
    m_entry.name = m_name.finish().trimmed().toString();
    m_name.clear();
    if (m_fonts.size() < MaxTableEntries || m_fonts.contains(m_number))
        m_fonts.insert(m_number, m_entry);
    m_cachedCodePage = -1;
    m_eastAsianValid = false; // inserting may move the entries
    ++m_revision;
}

} // namespace pelmora::rtf

#include "rtf/read/ColorTable.h"

#include "rtf/ReaderLimits.h"

namespace pelmora::rtf {

void ColorTable::begin()
{
    m_given = false;
    m_red = m_green = m_blue = 0;
}

void ColorTable::word(Keyword keyword, int value)
{
    value = qBound(0, value, 255);
    switch (keyword) {
    case Keyword::Red: m_red = value; break;
    case Keyword::Green: m_green = value; break;
    case Keyword::Blue: m_blue = value; break;
    default: return;
    }
    m_given = true;
}

void ColorTable::text(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c != ';')
            continue;
        if (qsizetype(m_colors.size()) < MaxTableEntries) {
            m_colors.push_back(m_given ? QColor(m_red, m_green, m_blue) : QColor());
            ++m_revision;
        }
        begin();
    }
}

} // namespace pelmora::rtf

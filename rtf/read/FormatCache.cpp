#include "rtf/read/FormatCache.h"

#include "rtf/FormatProperties.h"
#include "rtf/ParagraphProperties.h"

#include <QFont>

namespace pelmora::rtf {

const QTextCharFormat &CharFormatCache::lookup(const CharProps &chars)
{
    if (!isCurrent()) {
        clear();
        m_fontRevision = m_fonts.revision();
        m_colorRevision = m_colors.revision();
    }
    Recent &recent = m_recent[recentSlot(chars)];
    if (recent.format && recent.props == chars)
        return *recent.format;
    const auto remember = [&recent, &chars](const QTextCharFormat &format) -> const QTextCharFormat & {
        recent = {chars, &format};
        return format;
    };
    if (const auto it = m_formats.constFind(chars); it != m_formats.constEnd())
        return remember(*it);
    if (m_formats.size() >= MaxFormats)
        clear();
    // Inserting may move the other entries: forget the recent ones.
    const auto inserted = m_formats.insert(chars, make(chars));
    m_recent = {};
    return remember(*inserted);
}

void CharFormatCache::showFont(int index, QTextCharFormat &format) const
{
    const FontTable::Font *font = m_fonts.find(index);
    if (font && !font->name.isEmpty()) {
        format.setFontFamilies(QStringList{font->name});
        if (font->charset >= 0)
            format.setProperty(CharsetProperty, font->charset);
        format.setProperty(PitchProperty, font->pitch);
    }
}

void CharFormatCache::clear()
{
    m_formats.clear();
    m_recent = {};
}

const QTextBlockFormat &BlockFormatCache::format(const ParaProps &para, bool pageBreakBefore)
{
    if (m_colorRevision != m_colors.revision()) {
        m_colorRevision = m_colors.revision();
        m_entries = {};
    }
    const auto matches = [&](const Entry &entry) {
        return entry.valid && entry.para == para && entry.pageBreakBefore == pageBreakBefore;
    };
    if (matches(m_entries[m_latest]))
        return m_entries[m_latest].format;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (matches(m_entries[i])) {
            m_latest = i;
            return m_entries[i].format;
        }
    }
    m_latest = m_next;
    m_next = (m_next + 1) % m_entries.size();
    m_entries[m_latest] = {make(para, pageBreakBefore), para, pageBreakBefore, true};
    return m_entries[m_latest].format;
}

QTextBlockFormat BlockFormatCache::make(const ParaProps &para, bool pageBreakBefore) const
{
    ParaProps shown = para;
    shown.pageBreakBefore = shown.pageBreakBefore || pageBreakBefore;
    return blockFormatOf(shown, {m_sets, *this});
}

} // namespace pelmora::rtf

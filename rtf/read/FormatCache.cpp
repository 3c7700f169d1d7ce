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

QTextCharFormat CharFormatCache::make(const CharProps &chars) const
{
    // Only what differs from a plain format: a document hashes and compares
    // every property of each format it is given, and the getters answer
    // the same for a property left out (normal weight, no italic).
    QTextCharFormat format;
    if (chars.has(CharProps::HasFont)) {
        const FontTable::Font *font = m_fonts.find(chars.font);
        if (font && !font->name.isEmpty()) {
            format.setFontFamilies(QStringList{font->name});
            if (font->charset >= 0)
                format.setProperty(CharsetProperty, font->charset);
            format.setProperty(PitchProperty, font->pitch);
        }
    }
    format.setFontPointSize(chars.halfPoints / 2.0);
    if (chars.has(CharProps::Bold))
        format.setFontWeight(QFont::Bold);
    if (chars.has(CharProps::Italic))
        format.setFontItalic(true);
    if (chars.has(CharProps::Underline))
        format.setFontUnderline(true);
    if (chars.has(CharProps::Strike))
        format.setFontStrikeOut(true);
    if (const QColor foreground = m_colors.color(chars.foreground); foreground.isValid())
        format.setForeground(foreground);
    if (const QColor background = m_colors.color(chars.background); background.isValid())
        format.setBackground(background);
    if (chars.has(CharProps::Superscript))
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (chars.has(CharProps::Subscript))
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return format;
}

void CharFormatCache::clear()
{
    m_formats.clear();
    m_recent = {};
}

const QTextBlockFormat &BlockFormatCache::format(const ParaProps &para, bool pageBreakBefore)
{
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

QTextBlockFormat BlockFormatCache::make(const ParaProps &para, bool pageBreakBefore)
{
    ParaProps shown = para;
    shown.pageBreakBefore = shown.pageBreakBefore || pageBreakBefore;
    return blockFormatOf(shown);
}

} // namespace pelmora::rtf

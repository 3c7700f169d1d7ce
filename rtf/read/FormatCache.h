#pragma once

#include "rtf/read/ColorTable.h"
#include "rtf/read/FontTable.h"
#include "rtf/CharacterProperties.h"
#include "rtf/ParagraphSets.h"
#include "rtf/Properties.h"

#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <array>

namespace pelmora::rtf {

// The character format of each set of properties, made once: documents
// use a few over and over. Follows the font and colour tables, which a
// file may still change after its text has begun.
class CharFormatCache : private ShownTables {
public:
    CharFormatCache(const FontTable &fonts, const ColorTable &colors) : m_fonts(fonts), m_colors(colors) {}

    const QTextCharFormat &format(const CharProps &chars)
    {
        const Recent &recent = m_recent[recentSlot(chars)];
        if (recent.format && recent.props == chars && isCurrent())
            return *recent.format;
        return lookup(chars);
    }

private:
    static constexpr int MaxFormats = 4096;

    // The sum quickHash() makes is mixed so that formats apart by one
    // flag (plain and struck through) seldom share a slot.
    static size_t recentSlot(const CharProps &chars)
    {
        return (chars.quickHash() * 0x9E3779B1u) >> (32 - RecentBits);
    }
    bool isCurrent() const;
    const QTextCharFormat &lookup(const CharProps &chars);
    QTextCharFormat make(const CharProps &chars) const { return charFormatOf(chars, *this); }
    void showFont(int index, QTextCharFormat &format) const override;
    QColor color(int index) const override { return m_colors.color(index); }
    void clear();

    const FontTable &m_fonts;
    const ColorTable &m_colors;
    quint32 m_fontRevision = 0;
    quint32 m_colorRevision = 0;
    QHash<CharProps, QTextCharFormat> m_formats;
    // A small direct-mapped table of recent formats saves most of the
    // hashing.
    struct Recent {
        CharProps props;
        const QTextCharFormat *format = nullptr; // into m_formats
    };
    static constexpr int RecentBits = 6;
    std::array<Recent, 1u << RecentBits> m_recent{};
};

inline bool CharFormatCache::isCurrent() const
{
    return m_fontRevision == m_fonts.revision() && m_colorRevision == m_colors.revision();
}

// The format of the paragraph being read: paragraphs mostly repeat one of
// a few (body text, headings, centred lines), the latest of which are kept.
// Follows the colour table, as the character formats do.
class BlockFormatCache : private ShownTables {
public:
    BlockFormatCache(const ParagraphSets &sets, const ColorTable &colors) : m_sets(sets), m_colors(colors) {}

    const QTextBlockFormat &format(const ParaProps &para, bool pageBreakBefore);

private:
    QTextBlockFormat make(const ParaProps &para, bool pageBreakBefore) const;
    void showFont(int, QTextCharFormat &) const override {}
    QColor color(int index) const override { return m_colors.color(index); }

    const ParagraphSets &m_sets;
    const ColorTable &m_colors;
    quint32 m_colorRevision = 0;

    struct Entry {
        QTextBlockFormat format;
        ParaProps para;
        bool pageBreakBefore = false;
        bool valid = false;
    };
    std::array<Entry, 8> m_entries;
    size_t m_latest = 0; // the entry found or made last
    size_t m_next = 0;   // the entry made next: the oldest
};

} // namespace pelmora::rtf

// The list and override tables as they are read: each \list's levels, and
// for each \ls the levels its override makes of them.

#include "rtf/ListTable.h"

#include "rtf/CodePages.h"
#include "rtf/ReaderLimits.h"
#include "rtf/read/FontTable.h"

#include <algorithm>

namespace pelmora::rtf {

namespace {

// Twips a level's indents are kept within (about 35 inches).
constexpr int MaxLevelIndent = 50'000;

} // namespace

QString decodeRawBytes(const QString &text, bool symbol, CodePages &pages, int codePage)
{
    const std::array<char16_t, 256> *table = symbol ? nullptr : pages.singleByteTable(codePage);
    QString decoded = text;
    for (QChar &c : decoded) {
        const char16_t unit = c.unicode();
        if (unit < 0xE080 || unit > 0xE0FF)
            continue;
        const auto byte = static_cast<unsigned char>(unit - 0xE000);
        c = symbol ? QChar(char16_t(0xF000 + byte)) : table ? QChar((*table)[byte]) : QChar(char16_t(byte));
    }
    return decoded;
}

void ListTable::beginList()
{
    m_list = List{};
    for (int level = 0; level < ListLevels; ++level)
        m_list.levels[size_t(level)] = ListLevel::standard(level);
}

void ListTable::beginLevel(bool inOverride)
{
    m_inOverride = inOverride;
    const int level = inOverride ? std::max(m_override.level, 0) : std::min(m_list.definedLevels, ListLevels - 1);
    m_level = ListLevel::standard(level);
    // What the file's level leaves out: no indents, and numbers from 0,
    // as LibreOffice reads a level without \levelstartat.
    m_level.start = 0;
    m_level.firstLine = 0;
    m_level.left = 0;
    m_levelFont = -1;
    m_text.clear();
}

void ListTable::finishLevelText()
{
    // The length comes first; a file that gives a wrong one keeps all but
    // the closing ';'. Units below 0x20 other than the levels' numbers
    // stand for nothing.
    if (m_text.isEmpty())
        return;
    const qsizetype length = m_text.at(0).unicode();
    QString text = m_text.mid(1);
    if (length < text.size())
        text.truncate(length);
    else if (text.endsWith(u';'))
        text.chop(1);
    text.removeIf([](QChar c) { return c.unicode() >= ListLevels && c.unicode() < 0x20; });
    m_level.text = text;
}

void ListTable::finishLevel(const FontTable &fonts, CodePages &pages, int documentCodePage)
{
    const FontTable::Font *font = m_levelFont >= 0 ? fonts.find(m_levelFont) : nullptr;
    if (font) {
        m_level.font = font->name;
        m_level.fontCharset = std::max(font->charset, 0);
    }
    const bool symbol = isSymbolFont(m_level.font, m_level.fontCharset);
    m_level.text = decodeRawBytes(m_level.text, symbol, pages, font && font->codePage ? font->codePage : documentCodePage);
    if (m_inOverride) {
        if (m_override.level >= 0 && m_override.level < ListLevels)
            m_override.formats[size_t(m_override.level)] = m_level;
        return;
    }
    if (m_list.definedLevels < ListLevels)
        m_list.levels[size_t(m_list.definedLevels++)] = m_level;
}

void ListTable::finishList()
{
    if (m_listById.size() >= MaxLists || m_listById.contains(m_list.id))
        return;
    m_listById.insert(m_list.id, qsizetype(m_lists.size()));
    m_lists.push_back(m_list);
}

void ListTable::beginOverrideLevel()
{
    // A level's \lfolevel ends before the next begins: what it said is
    // kept as it is read.
    if (m_override.level >= 0 && m_override.level < ListLevels && m_override.overridesStart)
        m_override.starts[size_t(m_override.level)] = m_override.start;
    ++m_override.level;
    m_override.overridesStart = false;
    m_override.start = 1;
}

void ListTable::finishOverride()
{
    beginOverrideLevel(); // keeps what the last \lfolevel said
    // Only the first entry for a number counts.
    if (!m_override.hasId || !m_override.hasLs || m_byLs.size() >= MaxLists || m_byLs.contains(m_override.ls))
        return;
    const auto list = m_listById.constFind(m_override.id);
    if (list == m_listById.constEnd() || m_lists[size_t(*list)].definedLevels == 0)
        return;
    Entry entry{m_lists[size_t(*list)].levels, {}};
    // Levels the file does not define have no items: a paragraph naming
    // one keeps its list text.
    const int defined = m_lists[size_t(*list)].definedLevels;
    for (int level = 0; level < ListLevels; ++level) {
        ListLevel &shown = entry.levels[size_t(level)];
        if (const auto &format = m_override.formats[size_t(level)])
            shown = *format;
        else if (level >= defined) {
            shown.numbering = -1;
            continue;
        }
        if (const auto &start = m_override.starts[size_t(level)])
            shown.start = *start;
    }
    entry.value = levelsToVariant(entry.levels);
    m_byLs.insert(m_override.ls, int(m_overrides.size()));
    m_overrides.push_back(std::move(entry));
}

void ListTable::word(Keyword keyword, int value)
{
    const int indent = std::clamp(value, -MaxLevelIndent, MaxLevelIndent);
    switch (keyword) {
    case Keyword::LevelNumbering: m_level.numbering = std::clamp(value, 0, 255); break;
    case Keyword::LevelStartAt:
        // In an \lfolevel it is the override's start, once
        // \listoverridestartat says so.
        m_level.start = std::clamp(value, 0, 32767);
        m_override.start = m_level.start;
        break;
    case Keyword::LevelAlignment: m_level.alignment = std::clamp(value, 0, 2); break;
    case Keyword::LevelFollow: m_level.follow = std::clamp(value, 0, 2); break;
    case Keyword::LevelLegal: m_level.legal = value != 0; break;
    case Keyword::LevelNoRestart: m_level.noRestart = value != 0; break;
    case Keyword::Font: m_levelFont = value; break;
    case Keyword::FirstLineIndent: m_level.firstLine = indent; break;
    case Keyword::LeftIndent: m_level.left = std::max(indent, 0); break;
    case Keyword::ListOverrideStartAt: m_override.overridesStart = true; break;
    case Keyword::ListId:
        // In a \list it names the list, in a \listoverride the list it uses.
        m_list.id = value;
        m_override.id = value;
        m_override.hasId = true;
        break;
    case Keyword::ListNumber:
        m_override.ls = value;
        m_override.hasLs = true;
        break;
    default: break;
    }
}

const ListLevels9 *ListTable::find(int ls, int &index) const
{
    const auto entry = m_byLs.constFind(ls);
    if (entry == m_byLs.constEnd())
        return nullptr;
    index = *entry;
    return &m_overrides[size_t(*entry)].levels;
}

const QVariant &ListTable::levelsValue(int index) const
{
    return m_overrides[size_t(index)].value;
}

} // namespace pelmora::rtf

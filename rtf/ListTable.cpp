#include "rtf/ListTable.h"

#include "rtf/ReaderLimits.h"

#include <QTextBlock>
#include <QTextList>

namespace pelmora::rtf {

QTextListFormat::Style bulletStyle(char16_t bullet)
{
    switch (bullet) {
    case u'o':
    case u'\u25E6': // white bullet
    case u'\u25CB': // white circle
        return QTextListFormat::ListCircle;
    case u'\u00A7': // Wingdings' square, read as its code page byte
    case u'\uF0A7': // the same in Unicode's private area
    case u'\u25AA': // small black square
    case u'\u25A0': // black square
        return QTextListFormat::ListSquare;
    default:
        return QTextListFormat::ListDisc;
    }
}

QString itemLabel(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return {};
    switch (list->format().style()) {
    case QTextListFormat::ListDisc: return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle: return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare: return QStringLiteral("\u25AA");
    default: return list->itemText(block);
    }
}

void ListTable::beginList()
{
    m_list = List{};
}

void ListTable::beginLevel()
{
    m_level = ListLevelFormat{};
    m_levelNumbering = 0;
    m_bullet = 0;
}

void ListTable::finishLevelText()
{
    // The length comes first; a file that gives a wrong one keeps all but
    // the closing ';'.
    if (m_text.isEmpty())
        return;
    const qsizetype length = m_text.at(0).unicode();
    QString text = m_text.mid(1);
    if (length < text.size())
        text.truncate(length);
    else if (text.endsWith(u';'))
        text.chop(1);
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() < ListLevels) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    m_bullet = text.isEmpty() ? 0 : text.at(0).unicode();
    if (first >= 0) {
        m_level.prefix = text.left(first);
        m_level.suffix = text.mid(last + 1);
    } else {
        m_level.prefix.clear();
        m_level.suffix.clear();
    }
}

void ListTable::finishLevel()
{
    switch (m_levelNumbering) {
    case 1: m_level.style = QTextListFormat::ListUpperRoman; break;
    case 2: m_level.style = QTextListFormat::ListLowerRoman; break;
    case 3: m_level.style = QTextListFormat::ListUpperAlpha; break;
    case 4: m_level.style = QTextListFormat::ListLowerAlpha; break;
    case 23: m_level.style = bulletStyle(m_bullet); break;
    case 255: m_level.style = QTextListFormat::ListStyleUndefined; break;
    // Decimal, and the numberings a QTextList cannot show (ordinals,
    // numbers in words, those of other scripts) read as decimal.
    default: m_level.style = QTextListFormat::ListDecimal; break;
    }
    if (m_list.definedLevels < ListLevels)
        m_list.levels[m_list.definedLevels++] = m_level;
}

void ListTable::finishList()
{
    if (m_listById.size() >= MaxLists || m_listById.contains(m_list.id))
        return;
    m_listById.insert(m_list.id, qsizetype(m_lists.size()));
    m_lists.push_back(m_list);
}

void ListTable::finishOverride()
{
    // Only the first entry for a number counts.
    if (!m_override.hasId || !m_override.hasLs || m_byLs.size() >= MaxLists || m_byLs.contains(m_override.ls))
        return;
    m_byLs.insert(m_override.ls, {int(m_byLs.size()), m_override.id});
}

void ListTable::word(Keyword keyword, int value)
{
    switch (keyword) {
    case Keyword::LevelNumbering: m_levelNumbering = value; break;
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

const ListLevelFormat *ListTable::find(int ls, int level, int &index) const
{
    const auto entry = m_byLs.constFind(ls);
    if (entry == m_byLs.constEnd() || level < 0 || level >= ListLevels)
        return nullptr;
    const auto list = m_listById.constFind(entry->second);
    if (list == m_listById.constEnd())
        return nullptr;
    const List &found = m_lists[size_t(*list)];
    if (level >= found.definedLevels)
        return nullptr;
    index = entry->first;
    return &found.levels[level];
}

} // namespace pelmora::rtf

// Lists: each QTextList at a level of a \list in the list table, the
// paragraphs naming it with \ls and \ilvl, and the item's number as text
// for readers without lists.

#include "rtf/write/Writer.h"

#include <QTextList>

#include <algorithm>

namespace pelmora::rtf::writer {

namespace {

bool sameNumbering(const QTextListFormat &a, const QTextListFormat &b)
{
    return a.style() == b.style() && a.numberPrefix() == b.numberPrefix() && a.numberSuffix() == b.numberSuffix();
}

// RTF's \levelnfc for a list style.
int numberingOf(const QTextListFormat &format)
{
    switch (format.style()) {
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare: return 23;
    case QTextListFormat::ListUpperRoman: return 1;
    case QTextListFormat::ListLowerRoman: return 2;
    case QTextListFormat::ListUpperAlpha: return 3;
    case QTextListFormat::ListLowerAlpha: return 4;
    case QTextListFormat::ListStyleUndefined: return format.hasProperty(QTextFormat::ListStyle) ? 255 : 0;
    default: return 0;
    }
}

// The text's own characters below 0x20 would read as numbers.
QString printable(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20)
            kept.append(c);
    }
    return kept.left(32);
}

} // namespace

// Puts each QTextList at a level of a \list. A list that starts right after
// an item of another joins that one's \list, so nested lists read back as
// they were: below the item's level when its level is free, or where that
// level starts anew after an item above it. A list that starts above the
// item's level would restart the levels below it, so it is a \list of its
// own.
void Writer::assignList(Paragraph &paragraph, int &previousList)
{
    const QTextList *list = paragraph.block.textList();
    if (!list) {
        previousList = -1;
        return;
    }
    auto known = m_listOf.constFind(list);
    if (known == m_listOf.constEnd()) {
        const QTextListFormat format = list->format();
        const int level = std::clamp(format.indent() - 1, 0, ListLevels - 1);
        int index = previousList;
        if (index >= 0) {
            const ListOut &out = m_lists[size_t(index)];
            const bool below = !out.used[level] && level > m_paragraphs.back().level;
            const bool anew = out.used[level] && out.restarted[level] && sameNumbering(out.levels[level], format);
            if (!below && !anew)
                index = -1;
        }
        if (index < 0) {
            index = int(m_lists.size());
            m_lists.emplace_back();
        }
        ListOut &out = m_lists[size_t(index)];
        out.levels[level] = format;
        out.used[level] = true;
        known = m_listOf.insert(list, {index, level});
    }
    paragraph.list = known->first;
    paragraph.level = known->second;
    ListOut &out = m_lists[size_t(paragraph.list)];
    out.restarted[paragraph.level] = false;
    for (int deeper = paragraph.level + 1; deeper < ListLevels; ++deeper)
        out.restarted[deeper] = true;
    previousList = paragraph.list;
}

// One \list for each, with all nine levels; those no QTextList uses number
// in decimal. \lsN names the Nth.
void Writer::writeListTables()
{
    if (m_lists.empty())
        return;
    m_out.append("{\\*\\listtable");
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const ListOut &list = m_lists[i];
        m_out.append("\r\n{\\list\\listtemplateid");
        m_out.append(QByteArray::number(qulonglong(i + 1)).constData());
        for (int level = 0; level < ListLevels; ++level)
            writeListLevel(list.used[level] ? list.levels[level] : QTextListFormat(), level);
        m_out.word("\\listid", int(i + 1));
        m_out.append('}');
    }
    m_out.append("}\r\n{\\*\\listoverridetable");
    for (size_t i = 0; i < m_lists.size(); ++i) {
        m_out.word("{\\listoverride\\listid", int(i + 1));
        m_out.word("\\listoverridecount0\\ls", int(i + 1));
        m_out.append('}');
    }
    m_out.append("}\r\n");
    m_out.setNeedsDelimiter(false);
}

void Writer::writeListLevel(const QTextListFormat &format, int level)
{
    const int numbering = numberingOf(format);
    m_out.append("{\\listlevel");
    m_out.word("\\levelnfc", numbering);
    m_out.word("\\levelnfcn", numbering);
    m_out.word("\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1");
    m_out.append("{\\leveltext");
    m_out.setNeedsDelimiter(true);
    if (numbering == 23) {
        const char16_t bullet = format.style() == QTextListFormat::ListCircle ? u'\u25E6'
            : format.style() == QTextListFormat::ListSquare                  ? u'\u25AA'
                                                                             : u'\u2022';
        m_out.hexByte(1);
        m_out.unicodeWord(bullet);
        m_out.append("?;}{\\levelnumbers;}");
    } else if (numbering == 255) {
        m_out.hexByte(0);
        m_out.append(";}{\\levelnumbers;}");
    } else {
        const QString prefix = printable(format.hasProperty(QTextFormat::ListNumberPrefix) ? format.numberPrefix() : QString());
        const QString suffix = printable(format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral("."));
        m_out.hexByte(static_cast<unsigned char>(prefix.size() + 1 + suffix.size()));
        writeLevelText(prefix);
        m_out.hexByte(static_cast<unsigned char>(level));
        writeLevelText(suffix);
        m_out.append(";}{\\levelnumbers");
        m_out.hexByte(static_cast<unsigned char>(prefix.size() + 1));
        m_out.append(";}");
    }
    m_out.setNeedsDelimiter(false);
    m_out.word("\\fi-360\\li", (level + 1) * ListIndentTwips);
    m_out.word("\\lin", (level + 1) * ListIndentTwips);
    m_out.append('}');
    m_out.setNeedsDelimiter(false);
}

// Text in \leveltext, where ';' would end it for readers that look for it.
void Writer::writeLevelText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u';')
            m_out.hexByte(';');
        else
            m_out.text(&unit, 1);
    }
}

// The item's number as text, for readers without lists; readers with them
// number from the list table.
void Writer::writeListText(const QTextBlock &block)
{
    const QString label = itemLabel(block) + u'\t';
    m_out.append("{\\listtext");
    m_out.setNeedsDelimiter(true);
    m_out.text(reinterpret_cast<const char16_t *>(label.constData()), label.size());
    m_out.append('}');
    m_out.setNeedsDelimiter(false);
}

} // namespace pelmora::rtf::writer

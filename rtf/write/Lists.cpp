// Lists: each QTextList at a level of a \list in the list table, the
// paragraphs naming it with \ls and \ilvl, and the item's marker as text
// for readers without lists.

#include "rtf/write/Writer.h"

#include <QTextList>

#include <algorithm>

namespace pelmora::rtf::writer {

namespace {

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

// A level as a list the editor made numbers it: Qt's style, with the text
// around the number.
ListLevel levelOfQtList(const QTextListFormat &format, int level)
{
    ListLevel shown = ListLevel::standard(level);
    const QString prefix = printable(format.hasProperty(QTextFormat::ListNumberPrefix) ? format.numberPrefix() : QString());
    const QString suffix = printable(format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral("."));
    shown.text = prefix + QChar(char16_t(level)) + suffix;
    switch (format.style()) {
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare:
        shown.numbering = NumberingBullets;
        shown.text = format.style() == QTextListFormat::ListCircle ? QStringLiteral("\u25E6")
            : format.style() == QTextListFormat::ListSquare        ? QStringLiteral("\u25AA")
                                                                   : QStringLiteral("\u2022");
        break;
    case QTextListFormat::ListUpperRoman: shown.numbering = NumberingUpperRomanNumerals; break;
    case QTextListFormat::ListLowerRoman: shown.numbering = NumberingLowerRomanNumerals; break;
    case QTextListFormat::ListUpperAlpha: shown.numbering = NumberingUpperLetters; break;
    case QTextListFormat::ListLowerAlpha: shown.numbering = NumberingLowerLetters; break;
    case QTextListFormat::ListStyleUndefined:
        if (format.hasProperty(QTextFormat::ListStyle)) {
            shown.numbering = NumberingNone;
            shown.text.clear();
        }
        break;
    default: break;
    }
    return shown;
}

} // namespace

// Puts each QTextList at a level of a \list: the levels of one list the
// file had stay one \list. Of the lists made here, one that starts right
// after an item of another joins that one's \list, so nested lists read
// back as they were: below the item's level when its level is free, or
// where that level starts anew after an item above it. A list that starts
// above the item's level would restart the levels below it, so it is a
// \list of its own.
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
        const std::optional<ListLevels9> levels = levelsOf(format);
        const qint64 group = format.property(ListGroupProperty).toLongLong();
        const int index = levels && group != 0 ? listOfGroup(group, *levels)
                                               : listNextTo(previousList, levelOfQtList(format, level), level);
        m_lists[size_t(index)].used[level] = true;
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

// The \list of the file's list `group`, made on its first item with the
// fonts its levels name.
int Writer::listOfGroup(qint64 group, const ListLevels9 &levels)
{
    if (const auto found = m_listOfGroup.constFind(group); found != m_listOfGroup.constEnd())
        return *found;
    const int index = int(m_lists.size());
    ListOut &out = m_lists.emplace_back();
    out.levels = levels;
    for (int level = 0; level < ListLevels; ++level) {
        const ListLevel &own = out.levels[size_t(level)];
        out.fonts[size_t(level)] =
            own.font.isEmpty() ? -1 : fontIndex(FontEntry{own.font, own.fontCharset, 0});
    }
    m_listOfGroup.insert(group, index);
    return index;
}

// The \list for a list made here whose first item is at `depth`, numbered
// as `level`.
int Writer::listNextTo(int previousList, const ListLevel &level, int depth)
{
    int index = previousList;
    if (index >= 0) {
        const ListOut &out = m_lists[size_t(index)];
        const bool below = !out.used[depth] && depth > m_paragraphs.back().level;
        const bool anew = out.used[depth] && out.restarted[depth] && out.levels[size_t(depth)] == level;
        if (!below && !anew)
            index = -1;
    }
    if (index < 0) {
        index = int(m_lists.size());
        ListOut &out = m_lists.emplace_back();
        for (int other = 0; other < ListLevels; ++other)
            out.levels[size_t(other)] = ListLevel::standard(other);
        out.fonts.fill(-1);
    }
    m_lists[size_t(index)].levels[size_t(depth)] = level;
    return index;
}

// One \list for each, with the levels the file had (all nine for a list
// made here); \lsN names the Nth.
void Writer::writeListTables()
{
    if (m_lists.empty())
        return;
    m_out.append("{\\*\\listtable");
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const ListOut &list = m_lists[i];
        m_out.append("\r\n{\\list\\listtemplateid");
        m_out.append(QByteArray::number(qulonglong(i + 1)).constData());
        // A level is the \listlevel in its place: one the file had not
        // before one it had is Word's.
        int last = ListLevels - 1;
        while (last > 0 && list.levels[size_t(last)].numbering < 0)
            --last;
        for (int level = 0; level <= last; ++level) {
            const ListLevel &own = list.levels[size_t(level)];
            writeListLevel(own.numbering >= 0 ? own : ListLevel::standard(level), list.fonts[size_t(level)]);
        }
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

// A level: its numbering, start, alignment and what follows the marker;
// its text with the length first and the levels' numbers as their
// indexes, and where those stand (\levelnumbers); its font and indents.
void Writer::writeListLevel(const ListLevel &level, int font)
{
    constexpr qsizetype MaxText = 255;
    const QString text = level.text.left(MaxText);
    m_out.append("{\\listlevel");
    m_out.word("\\levelnfc", level.numbering);
    m_out.word("\\levelnfcn", level.numbering);
    m_out.word("\\leveljc", level.alignment);
    m_out.word("\\leveljcn", level.alignment);
    m_out.word("\\levelfollow", level.follow);
    m_out.word("\\levelstartat", level.start);
    if (level.legal)
        m_out.word("\\levellegal");
    if (level.noRestart)
        m_out.word("\\levelnorestart");
    m_out.append("{\\leveltext");
    m_out.setNeedsDelimiter(true);
    m_out.hexByte(static_cast<unsigned char>(text.size()));
    writeLevelText(text);
    m_out.append(";}{\\levelnumbers");
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() < ListLevels)
            m_out.hexByte(static_cast<unsigned char>(i + 1));
    }
    m_out.append(";}");
    m_out.setNeedsDelimiter(false);
    if (font >= 0)
        m_out.word("\\f", font);
    m_out.word("\\fi", level.firstLine);
    m_out.word("\\li", level.left);
    m_out.word("\\lin", level.left);
    m_out.append('}');
    m_out.setNeedsDelimiter(false);
}

// Text in \leveltext: the levels' numbers as their bytes, and ';' escaped,
// which would end it for readers that look for it.
void Writer::writeLevelText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < ListLevels || unit == u';')
            m_out.hexByte(static_cast<unsigned char>(unit));
        else if (unit >= 0x20)
            m_out.text(&unit, 1);
    }
}

// The item's marker as text, for readers without lists; readers with them
// number from the list table. It is in the paragraph's font: the run
// format before it is the paragraph's first.
void Writer::writeListText(const QTextBlock &block)
{
    const QString label = m_numbers.markerOf(block).text + u'\t';
    m_out.append("{\\listtext");
    m_out.setNeedsDelimiter(true);
    m_out.text(reinterpret_cast<const char16_t *>(label.constData()), label.size());
    m_out.append('}');
    m_out.setNeedsDelimiter(false);
}

} // namespace pelmora::rtf::writer

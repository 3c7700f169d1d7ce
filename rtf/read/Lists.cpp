// Lists: a paragraph's \\ls or \\pn made an item of the sink's lists, and the
// list text a list's number replaces.

#include "rtf/read/Reader.h"

#include "rtf/ContentSink.h"

#include <algorithm>
#include <optional>

namespace pelmora::rtf::reader {

// ---- lists

const QTextBlockFormat &Reader::blockFormat()
{
    const ParaProps &para = current().para;
    const std::optional<ListItem> item = listItemOf(para);
    if (!item || item->own().numbering == NumberingNone)
        return m_blockFormats.format(para, m_paragraphPageBreak);
    // The list indents its items, by more than \li may say: the margin
    // makes up the difference, below 0 if need be. The editor draws the
    // marker where the first line starts in the file (\fi), in place of
    // Qt's.
    ParaProps shown = para;
    shown.left = para.left - (item->level + 1) * ListIndentTwips;
    shown.firstLine = 0;
    m_itemFormat = m_blockFormats.format(shown, m_paragraphPageBreak);
    m_itemFormat.setProperty(ListFirstLineProperty, para.firstLine);
    m_itemFormat.setProperty(QTextFormat::ListStyle, int(QTextListFormat::ListStyleUndefined));
    return m_itemFormat;
}

// The list level a paragraph is an item of, and the slot that names the
// list: none when its \ls (or, without one, its \pn) names none the file
// defines, or the list is full. A level without numbers (\levelnfc255)
// makes no item, but its list text is not the paragraph's either.
std::optional<Reader::ListItem> Reader::listItemOf(const ParaProps &para) const
{
    if ((para.list == 0 && para.numbering == 0) || m_listItems >= MaxListItems)
        return std::nullopt;
    const auto unlessFull = [this](ListItem item) -> std::optional<ListItem> {
        if (item.own().numbering < 0)
            return std::nullopt;
        const auto object = m_listKeys.constFind(item.slot);
        if (object != m_listKeys.constEnd() && object->items >= MaxItemsInList)
            return std::nullopt;
        return item;
    };
    int index = 0;
    if (para.list != 0) {
        if (const ListLevels9 *levels = m_lists.find(para.list, index))
            return unlessFull({levels, &m_lists.levelsValue(index), para.listLevel, index * ListLevels + para.listLevel});
    }
    if (para.numbering > 0 && size_t(para.numbering) <= m_numberings.size()) {
        const Numbering &numbering = m_numberings[size_t(para.numbering - 1)];
        return unlessFull({&numbering.levels, &numbering.levelsValue, numbering.level, -para.numbering});
    }
    return std::nullopt;
}

void Reader::numberingWord(Keyword keyword, int value)
{
    NumberingGroup &n = m_numbering;
    switch (keyword) {
    case Keyword::NumberingBullet:
        n.kind = NumberingGroup::Bullet;
        n.level = 0;
        break;
    case Keyword::NumberingBody:
        n.kind = NumberingGroup::Number;
        n.level = 0;
        break;
    case Keyword::NumberingContinue: n.kind = NumberingGroup::None; break;
    case Keyword::NumberingLevel:
        n.kind = NumberingGroup::Number;
        n.level = qBound(0, value - 1, ListLevels - 1);
        break;
    case Keyword::NumberingDecimal: n.numbering = NumberingArabic; break;
    case Keyword::NumberingUpperRoman: n.numbering = NumberingUpperRomanNumerals; break;
    case Keyword::NumberingLowerRoman: n.numbering = NumberingLowerRomanNumerals; break;
    case Keyword::NumberingUpperLetter: n.numbering = NumberingUpperLetters; break;
    case Keyword::NumberingLowerLetter: n.numbering = NumberingLowerLetters; break;
    case Keyword::NumberingStart: n.start = qBound(0, value, 32767); break;
    case Keyword::NumberingFont: n.font = value; break;
    default: break;
    }
}

void Reader::numberingText(char32_t codePoint)
{
    m_numbering.append(current().destination == Destination::NumberingTextBefore ? m_numbering.before
                                                                              : m_numbering.after,
                       codePoint);
}

void Reader::numberingByte(unsigned char byte)
{
    m_numbering.appendByte(current().destination == Destination::NumberingTextBefore ? m_numbering.before
                                                                                  : m_numbering.after,
                           byte);
}

// The \pn group has closed: the paragraph it stands in is an item of its
// numbering, a list of one level. Equal numberings are one list.
void Reader::finishNumbering()
{
    ParaProps &para = state().para;
    para.numbering = 0;
    const NumberingGroup &n = m_numbering;
    if (n.kind == NumberingGroup::None)
        return;
    ListLevel level = ListLevel::standard(n.level);
    const FontTable::Font *font = n.font >= 0 ? m_fonts.find(n.font) : nullptr;
    if (font) {
        level.font = font->name;
        level.fontCharset = qMax(font->charset, 0);
    }
    const bool symbol = isSymbolFont(level.font, level.fontCharset);
    const int codePage = font && font->codePage ? font->codePage : m_documentCodePage;
    const QString before = decodeRawBytes(n.before, symbol, m_pages, codePage);
    const QString after = decodeRawBytes(n.after, symbol, m_pages, codePage);
    if (n.kind == NumberingGroup::Bullet) {
        // The text before a bullet's "number" is the bullet.
        level.numbering = NumberingBullets;
        level.text = before.isEmpty() ? QStringLiteral("\u2022") : before;
    } else {
        level.numbering = n.numbering;
        level.text = before + QChar(char16_t(n.level)) + after;
    }
    level.start = n.start;
    const QString key = QString::number(n.level) + u'/' + QString::number(level.numbering) + u'/'
        + QString::number(level.start) + u'/' + level.font + u'/' + QString::number(before.size()) + u'/'
        + level.text;
    auto it = m_numberingIndex.constFind(key);
    if (it == m_numberingIndex.constEnd()) {
        if (m_numberings.size() >= size_t(MaxLists))
            return;
        ListLevels9 levels;
        for (int other = 0; other < ListLevels; ++other)
            levels[size_t(other)] = ListLevel::standard(other);
        levels[size_t(n.level)] = level;
        m_numberings.push_back(Numbering{levels, levelsToVariant(levels), n.level});
        it = m_numberingIndex.insert(key, int(m_numberings.size()));
    }
    para.numbering = *it;
}

// List text waits until the paragraph's text begins (or it ends); past the
// bound it is kept as text at once.
void Reader::holdListText(QStringView text, const QTextCharFormat &format)
{
    if (m_listTextUnits + text.size() > MaxListTextUnits) {
        for (const HeldRun &run : std::as_const(m_listText))
            m_sink.insertText(run.text, run.format);
        m_listText.clear();
        m_listTextUnits = 0;
        m_sink.insertText(text, format);
        return;
    }
    m_listTextUnits += text.size();
    m_listText.push_back(HeldRun{text.toString(), format});
}

// The held list text goes into the paragraph only when no list of the file
// numbers it, else the number would show twice.
void Reader::settleListText()
{
    if (m_listText.empty())
        return;
    const ParaProps &para = current().para;
    if (!listItemOf(para)) {
        for (const HeldRun &run : std::as_const(m_listText))
            m_sink.insertText(run.text, run.format);
    }
    m_listText.clear();
    m_listTextUnits = 0;
}

// Tells the sink which list the paragraph just ended is an item of. Items
// of one \ls list at one level are one list wherever they stand, but an
// item restarts the levels below its own; an old \pn numbering restarts
// after any paragraph outside it.
void Reader::setParagraphList()
{
    const ParaProps &para = current().para;
    const std::optional<ListItem> item = listItemOf(para);
    if (!item || item->own().numbering == NumberingNone) {
        if (m_numberingOpen) {
            for (auto it = m_listKeys.begin(); it != m_listKeys.end();)
                it = it.key() < 0 ? m_listKeys.erase(it) : std::next(it);
            m_numberingOpen = false;
        }
        return;
    }
    const int level = item->level;
    const int slot = item->slot;
    auto found = m_listKeys.find(slot);
    if (found == m_listKeys.end())
        found = m_listKeys.insert(slot, ListObject{m_nextListKey++, 0});
    ++found->items;
    ++m_listItems;
    const int key = found->key;
    const int firstSlot = slot < 0 ? slot : slot - level;
    if (slot < 0) {
        m_numberingOpen = true;
    } else {
        // A level that does not start anew counts on from its lists so far.
        for (int deeper = level + 1; deeper < ListLevels; ++deeper) {
            const auto open = m_listKeys.constFind(firstSlot + deeper);
            if (open == m_listKeys.constEnd())
                continue;
            if ((*item->levels)[size_t(deeper)].noRestart)
                m_itemsBefore[firstSlot + deeper] += open->items;
            m_listKeys.erase(open);
        }
    }
    auto group = m_listGroups.constFind(firstSlot);
    if (group == m_listGroups.constEnd())
        group = m_listGroups.insert(firstSlot, newListGroup());
    QTextListFormat format = listFormat(*item->levels, *item->levelsValue, level, *group);
    if (const int before = m_itemsBefore.value(slot); before > 0)
        format.setProperty(ListItemsBeforeProperty, before);
    m_sink.setList(key, format);
}

// \list, \listlevel, \leveltext, \listoverride with its \lfolevel, and \pn
// with its text groups.
void Reader::openListDestination(Keyword keyword)
{
    State &s = state();
    // Each holds the next, in this order only; an \lfolevel may hold a
    // level of its own.
    static constexpr std::pair<Keyword, std::pair<Destination, Destination>> Nesting[] = {
        {Keyword::List, {Destination::ListTable, Destination::List}},
        {Keyword::ListLevel, {Destination::List, Destination::ListLevel}},
        {Keyword::ListLevel, {Destination::ListOverrideLevel, Destination::ListLevel}},
        {Keyword::LevelText, {Destination::ListLevel, Destination::LevelText}},
        {Keyword::ListOverride, {Destination::ListOverrideTable, Destination::ListOverride}},
        {Keyword::ListOverrideLevel, {Destination::ListOverride, Destination::ListOverrideLevel}},
        {Keyword::Numbering, {Destination::Body, Destination::Numbering}},
        {Keyword::NumberingTextBefore, {Destination::Numbering, Destination::NumberingTextBefore}},
        {Keyword::NumberingTextAfter, {Destination::Numbering, Destination::NumberingTextAfter}},
    };
    const Destination outer = s.destination;
    const auto *nesting = std::find_if(std::begin(Nesting), std::end(Nesting), [keyword, outer](const auto &entry) {
        return entry.first == keyword && entry.second.first == outer;
    });
    if (nesting == std::end(Nesting)) {
        s.destination = Destination::Skipped;
        return;
    }
    s.destination = nesting->second.second;
    switch (keyword) {
    case Keyword::List: m_lists.beginList(); break;
    case Keyword::ListLevel: m_lists.beginLevel(outer == Destination::ListOverrideLevel); break;
    case Keyword::LevelText: m_lists.beginLevelText(); break;
    case Keyword::ListOverride: m_lists.beginOverride(); break;
    case Keyword::ListOverrideLevel: m_lists.beginOverrideLevel(); break;
    case Keyword::Numbering: m_numbering = NumberingGroup{}; break;
    case Keyword::NumberingTextBefore: m_numbering.before.clear(); break;
    case Keyword::NumberingTextAfter: m_numbering.after.clear(); break;
    default: break;
    }
}

} // namespace pelmora::rtf::reader

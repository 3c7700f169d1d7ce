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
    const ParaProps &para = state().para;
    if (const std::optional<ListItem> item = listItemOf(para);
        item && item->format.style != QTextListFormat::ListStyleUndefined) {
        // The list indents its items and draws the number in the room the
        // hanging first line keeps for it in the file.
        ParaProps shown = para;
        shown.left = qMax(0, para.left - (item->level + 1) * ListIndentTwips);
        shown.firstLine = 0;
        return m_blockFormats.format(shown, m_paragraphPageBreak);
    }
    return m_blockFormats.format(para, m_paragraphPageBreak);
}

// The list level a paragraph is an item of, and the slot that names the
// list: none when its \ls (or, without one, its \pn) names none the file
// defines, or the list is full.
std::optional<Reader::ListItem> Reader::listItemOf(const ParaProps &para) const
{
    if ((para.list == 0 && para.numbering == 0) || m_listItems >= MaxListItems)
        return std::nullopt;
    const auto unlessFull = [this](ListItem item) -> std::optional<ListItem> {
        const auto object = m_listKeys.constFind(item.slot);
        if (object != m_listKeys.constEnd() && object->items >= MaxItemsInList)
            return std::nullopt;
        return item;
    };
    int index = 0;
    if (para.list != 0) {
        if (const ListLevelFormat *found = m_lists.find(para.list, para.listLevel, index))
            return unlessFull({*found, para.listLevel, index * ListLevels + para.listLevel});
    }
    if (para.numbering > 0 && size_t(para.numbering) <= m_numberings.size()) {
        const auto &[format, level] = m_numberings[size_t(para.numbering - 1)];
        return unlessFull({format, level, -para.numbering});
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
    case Keyword::NumberingDecimal: n.numberStyle = QTextListFormat::ListDecimal; break;
    case Keyword::NumberingUpperRoman: n.numberStyle = QTextListFormat::ListUpperRoman; break;
    case Keyword::NumberingLowerRoman: n.numberStyle = QTextListFormat::ListLowerRoman; break;
    case Keyword::NumberingUpperLetter: n.numberStyle = QTextListFormat::ListUpperAlpha; break;
    case Keyword::NumberingLowerLetter: n.numberStyle = QTextListFormat::ListLowerAlpha; break;
    default: break;
    }
}

void Reader::numberingText(char32_t codePoint)
{
    m_numbering.append(state().destination == Destination::NumberingTextBefore ? m_numbering.before
                                                                              : m_numbering.after,
                       codePoint);
}

// The \pn group has closed: the paragraph it stands in is an item of its
// numbering. Equal numberings are one list.
void Reader::finishNumbering()
{
    ParaProps &para = state().para;
    para.numbering = 0;
    const NumberingGroup &n = m_numbering;
    if (n.kind == NumberingGroup::None)
        return;
    ListLevelFormat format;
    if (n.kind == NumberingGroup::Bullet) {
        // The text before a bullet's "number" is the bullet.
        format.style = bulletStyle(n.before.isEmpty() ? u'\0' : n.before.at(0).unicode());
        format.suffix.clear();
    } else {
        format.style = n.numberStyle;
        format.prefix = n.before;
        format.suffix = n.after;
    }
    const QString key = QString::number(int(format.style)) + u'/' + QString::number(n.level) + u'/'
        + format.prefix + u'/' + QString::number(format.prefix.size()) + u'/' + format.suffix;
    auto it = m_numberingIndex.constFind(key);
    if (it == m_numberingIndex.constEnd()) {
        if (m_numberings.size() >= size_t(MaxLists))
            return;
        m_numberings.emplace_back(format, n.level);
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
    const ParaProps &para = state().para;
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
    const ParaProps &para = state().para;
    const std::optional<ListItem> item = listItemOf(para);
    if (!item || item->format.style == QTextListFormat::ListStyleUndefined) {
        if (m_numberingOpen) {
            for (auto it = m_listKeys.begin(); it != m_listKeys.end();)
                it = it.key() < 0 ? m_listKeys.erase(it) : std::next(it);
            m_numberingOpen = false;
        }
        return;
    }
    const auto &[list, level, slot] = *item;
    auto found = m_listKeys.find(slot);
    if (found == m_listKeys.end())
        found = m_listKeys.insert(slot, ListObject{m_nextListKey++, 0});
    ++found->items;
    ++m_listItems;
    const int key = found->key;
    if (slot < 0) {
        m_numberingOpen = true;
    } else {
        for (int deeper = level + 1; deeper < ListLevels; ++deeper)
            m_listKeys.remove(slot - level + deeper);
    }
    QTextListFormat format;
    format.setStyle(list.style);
    format.setIndent(level + 1);
    if (list.style != QTextListFormat::ListDisc && list.style != QTextListFormat::ListCircle
        && list.style != QTextListFormat::ListSquare) {
        format.setNumberPrefix(list.prefix);
        format.setNumberSuffix(list.suffix);
    }
    m_sink.setList(key, format);
}

// \list, \listlevel, \leveltext, \listoverride and \pn with its text
// groups.
void Reader::openListDestination(Keyword keyword)
{
    State &s = state();
    // Each holds the next, in this order only.
    static constexpr std::pair<Keyword, std::pair<Destination, Destination>> Nesting[] = {
        {Keyword::List, {Destination::ListTable, Destination::List}},
        {Keyword::ListLevel, {Destination::List, Destination::ListLevel}},
        {Keyword::LevelText, {Destination::ListLevel, Destination::LevelText}},
        {Keyword::ListOverride, {Destination::ListOverrideTable, Destination::ListOverride}},
        {Keyword::Numbering, {Destination::Body, Destination::Numbering}},
        {Keyword::NumberingTextBefore, {Destination::Numbering, Destination::NumberingTextBefore}},
        {Keyword::NumberingTextAfter, {Destination::Numbering, Destination::NumberingTextAfter}},
    };
    const auto *nesting = std::find_if(std::begin(Nesting), std::end(Nesting),
                                       [keyword](const auto &entry) { return entry.first == keyword; });
    if (s.destination != nesting->second.first) {
        s.destination = Destination::Skipped;
        return;
    }
    s.destination = nesting->second.second;
    switch (keyword) {
    case Keyword::List: m_lists.beginList(); break;
    case Keyword::ListLevel: m_lists.beginLevel(); break;
    case Keyword::LevelText: m_lists.beginLevelText(); break;
    case Keyword::ListOverride: m_lists.beginOverride(); break;
    case Keyword::Numbering: m_numbering = NumberingGroup{}; break;
    case Keyword::NumberingTextBefore: m_numbering.before.clear(); break;
    case Keyword::NumberingTextAfter: m_numbering.after.clear(); break;
    default: break;
    }
}

} // namespace pelmora::rtf::reader

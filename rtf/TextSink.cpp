// The text a read document shows, made without the document. Paragraphs
// outside tables go out as they end; a table is kept as cells of
// paragraphs until it ends, since Qt's table calls (cells entered again,
// rows added in steps, merges that move a cell's text into another) shape
// what its paragraphs hold. Each step here does to the text what the same
// call does to a QTextDocument.

#include "rtf/TextSink.h"

#include "rtf/FormatProperties.h"
#include "rtf/ListTable.h"

#include <QTextTableFormat>

#include <algorithm>
#include <array>
#include <optional>

namespace pelmora::rtf {

struct TextSink::Item {
    Block block;
    std::unique_ptr<Table> table; // set: the item is a table, not a paragraph
};

namespace {

struct Cell {
    Cell() { items.emplace_back(); }
    std::vector<TextSink::Item> items; // always starts and ends with a paragraph
    bool covered = false; // merged into another: no longer in the table
    bool merged = false;  // spans cells
};

bool isEmpty(const Cell &cell)
{
    return cell.items.size() == 1 && cell.items.front().block.text.isEmpty();
}

// Where QTextCursor::insertText() ends a paragraph.
bool isBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == QChar::ParagraphSeparator || unit == 0xFDD0 || unit == 0xFDD1;
}

} // namespace

struct TextSink::Table {
    int rows = 1;
    int columns = 1;
    int used = 1; // rows entered; the others are spare
    std::vector<Cell> cells = std::vector<Cell>(1);
    Cell &at(int row, int column) { return cells[size_t(row) * size_t(columns) + size_t(column)]; }
};

struct TextSink::OpenTable {
    Table *table;
    int row = 0;
    int column = 0;
    size_t item = 0; // the table's place in the cell it is nested in
};

struct TextSink::List {
    int key;
    int members = 0; // paragraphs in it, written or not; none: Qt drops the list
    int written = 0;
    size_t first = 0; // its first item in m_written
    std::optional<ListLevels9> levels;
    QTextListFormat format;
    qint64 group = 0;
    int level = 0;
    std::array<int, ListLevels> above; // numbers of the levels above, -1: not known yet
};

TextSink::TextSink(QByteArray &out) : m_out(out), m_encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless) {}

TextSink::~TextSink() = default;

void TextSink::finish()
{
    while (!m_open.empty())
        endTable();
    write(m_top);
    m_top = Block{};
}

std::vector<TextSink::Item> &TextSink::items()
{
    const OpenTable &open = m_open.back();
    return open.table->at(open.row, open.column).items;
}

TextSink::Block &TextSink::block()
{
    return m_open.empty() ? m_top : items()[m_item].block;
}

// Qt's new paragraph after the cursor takes the rest of the one it is in;
// the first keeps its list.
void TextSink::splitBlock(int list)
{
    if (m_open.empty()) {
        write(m_top);
        m_top = Block{};
        setBlockList(m_top, list);
        m_offset = 0;
        return;
    }
    std::vector<Item> &cellItems = items();
    Block &current = cellItems[m_item].block;
    Item next;
    next.block.text = current.text.mid(m_offset);
    current.text.truncate(m_offset);
    cellItems.insert(cellItems.begin() + qsizetype(m_item) + 1, std::move(next));
    ++m_item;
    m_offset = 0;
    setBlockList(cellItems[m_item].block, list);
}

void TextSink::insertUnits(QStringView text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBreak(text[i].unicode()))
            continue;
        if (i > start) {
            Block &current = block();
            if (m_offset == current.text.size())
                current.text.append(text.sliced(start, i - start));
            else
                current.text.insert(m_offset, text.sliced(start, i - start));
            m_offset += i - start;
        }
        if (i == text.size())
            break;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        // The paragraph made here is in the list the cursor's is in.
        splitBlock(block().list);
        start = i + 1;
    }
}

void TextSink::insertText(QStringView text, const QTextCharFormat &)
{
    insertUnits(text);
}

void TextSink::insertBlock(const QTextBlockFormat &, const QTextCharFormat &)
{
    splitBlock(-1);
}

void TextSink::insertPicture(const Picture &, const QTextCharFormat &)
{
    const QChar object = QChar::ObjectReplacementCharacter;
    insertUnits(QStringView(&object, 1));
}

void TextSink::beginTable(const QTextTableFormat &)
{
    auto table = std::make_unique<Table>();
    Table *made = table.get();
    if (m_open.empty()) {
        // The paragraph before the table ends; the one after it is empty.
        write(m_top);
        m_top = Block{};
        m_root = std::move(table);
        m_open.push_back({made});
    } else {
        std::vector<Item> &cellItems = items();
        Item after;
        after.block.text = cellItems[m_item].block.text.mid(m_offset);
        cellItems[m_item].block.text.truncate(m_offset);
        Item nested;
        nested.table = std::move(table);
        const auto at = cellItems.begin() + qsizetype(m_item) + 1;
        cellItems.insert(cellItems.insert(at, std::move(nested)) + 1, std::move(after));
        m_open.push_back({made, 0, 0, m_item + 1});
    }
    m_item = 0;
    m_offset = 0;
}

void TextSink::appendRows(Table &table, int rows)
{
    table.cells.resize(size_t(table.rows + rows) * size_t(table.columns));
    table.rows += rows;
}

void TextSink::appendColumns(Table &table, int columns)
{
    std::vector<Cell> cells(size_t(table.rows) * size_t(table.columns + columns));
    for (int row = 0; row < table.rows; ++row) {
        for (int column = 0; column < table.columns; ++column)
            cells[size_t(row) * size_t(table.columns + columns) + size_t(column)] = std::move(table.at(row, column));
    }
    table.cells = std::move(cells);
    table.columns += columns;
}

void TextSink::enterCell(int row, int column)
{
    OpenTable &open = m_open.back();
    Table &table = *open.table;
    // As the document's sink adds them: in steps of up to a thousand cells.
    if (row >= table.rows) {
        const int step = std::clamp(table.rows, 1, std::max(1, 1024 / table.columns));
        appendRows(table, std::max(row + 1 - table.rows, step));
    }
    if (column >= table.columns)
        appendColumns(table, column + 1 - table.columns);
    table.used = std::max(table.used, row + 1);
    open.row = row;
    open.column = column;
    m_item = 0;
    m_offset = 0;
}

void TextSink::setTableFormat(const QTextTableFormat &format)
{
    Table &table = *m_open.back().table;
    const int columns = int(format.columnWidthConstraints().size());
    if (columns > table.columns)
        appendColumns(table, columns - table.columns);
}

void TextSink::mergeCells(int row, int column, int rows, int columns)
{
    Table &table = *m_open.back().table;
    if (row < 0 || column < 0 || rows < 1 || columns < 1 || row + rows > table.used || column + columns > table.columns
        || (rows == 1 && columns == 1))
        return;
    for (int r = row; r < row + rows; ++r) {
        for (int c = column; c < column + columns; ++c) {
            if (table.at(r, c).covered || table.at(r, c).merged)
                return;
        }
    }
    moveCellContent(table, row, column, rows, columns);
    table.at(row, column).merged = true;
}

// What QTextTable::mergeCells() does to the text: each covered cell's
// paragraphs go to the end of the first cell, the first joining its last
// paragraph after a space, or, at the start of another row (and when the
// merge is one column wide), a paragraph of its own. Taking away a cell's
// mark joins its first paragraph to the paragraph before it, which, when
// empty, takes the cell's list.
void TextSink::moveCellContent(Table &table, int row, int column, int rows, int columns)
{
    Cell &first = table.at(row, column);
    bool rowHasText = true;
    bool needsParagraph = columns == 1;
    for (int r = row; r < row + rows; ++r) {
        for (int c = r == row ? column + 1 : column; c < column + columns; ++c) {
            Cell &cell = table.at(r, c);
            int before = r * table.columns + c - 1;
            while (table.cells[size_t(before)].covered)
                --before;
            Block &previous = table.cells[size_t(before)].items.back().block;
            Block &cellFirst = cell.items.front().block;
            if (previous.text.isEmpty())
                setBlockList(previous, cellFirst.list);
            setBlockList(cellFirst, -1);
            cell.covered = true;
            if (isEmpty(cell))
                continue;
            if (needsParagraph) {
                needsParagraph = false;
                Item made;
                made.block.list = -1;
                first.items.push_back(std::move(made));
                setBlockList(first.items.back().block, first.items[first.items.size() - 2].block.list);
            } else if (rowHasText) {
                first.items.back().block.text += u' ';
            }
            first.items.back().block.text += cellFirst.text;
            for (size_t i = 1; i < cell.items.size(); ++i)
                first.items.push_back(std::move(cell.items[i]));
            cell.items.clear();
            cell.items.emplace_back();
            rowHasText = true;
        }
        if (rowHasText) {
            needsParagraph = true;
            rowHasText = false;
        }
    }
}

void TextSink::endTable()
{
    const OpenTable open = m_open.back();
    m_open.pop_back();
    Table &table = *open.table;
    table.cells.resize(size_t(table.used) * size_t(table.columns));
    table.rows = table.used;
    if (m_open.empty()) {
        for (Cell &cell : table.cells) {
            if (!cell.covered)
                writeItems(cell.items);
        }
        m_root.reset();
    } else {
        m_item = open.item + 1;
    }
    m_offset = 0;
}

void TextSink::setBlockList(Block &target, int list)
{
    if (target.list == list)
        return;
    if (target.list >= 0) {
        List &old = m_lists[size_t(target.list)];
        // Qt drops a list left with no paragraph: its key makes a new one.
        if (--old.members == 0 && m_listOfKey[size_t(old.key)] == target.list)
            m_listOfKey[size_t(old.key)] = -1;
    }
    target.list = list;
    if (list >= 0)
        ++m_lists[size_t(list)].members;
}

void TextSink::setList(int key, const QTextListFormat &format)
{
    if (key < 0)
        return;
    if (size_t(key) >= m_listOfKey.size())
        m_listOfKey.resize(size_t(key) + 1, -1);
    if (m_listOfKey[size_t(key)] < 0) {
        List &list = m_lists.emplace_back();
        list.key = key;
        list.format = format;
        list.levels = levelsOf(format);
        list.group = format.property(ListGroupProperty).toLongLong();
        list.level = std::clamp(format.indent() - 1, 0, ListLevels - 1);
        list.above.fill(-1);
        m_listOfKey[size_t(key)] = int(m_lists.size()) - 1;
    }
    setBlockList(block(), m_listOfKey[size_t(key)]);
}

void TextSink::writeItems(const std::vector<Item> &cellItems)
{
    for (const Item &item : cellItems) {
        if (!item.table) {
            write(item.block);
            continue;
        }
        for (const Cell &cell : item.table->cells) {
            if (!cell.covered)
                writeItems(cell.items);
        }
    }
}

// A line separator is a line of its own; pictures and invisible marks
// are no text.
void TextSink::write(const Block &block)
{
    if (block.list >= 0) {
        List &list = m_lists[size_t(block.list)];
        if (list.written == 0)
            list.first = m_written.size();
        const int index = list.written++;
        m_written.push_back({block.list, index});
        if (const QString label = labelOf(block.list, index); !label.isEmpty())
            m_out.append(label.toUtf8()).append('\t');
    } else if (!m_written.empty() && m_written.back().list < 0) {
        ++m_written.back().index;
    } else {
        m_written.push_back({-1, 1});
    }
    const auto special = [](QChar c) {
        return c == QChar::LineSeparator || c == QChar::ObjectReplacementCharacter || c == QChar(InvisibleMark);
    };
    QStringView text = block.text;
    if (std::any_of(text.begin(), text.end(), special)) {
        m_line.resize(0);
        for (const QChar c : text) {
            if (c == QChar::LineSeparator)
                m_line.append(u'\n');
            else if (!special(c))
                m_line.append(c);
        }
        text = m_line;
    }
    // Encoded in place at the end of the output, as toUtf8() would.
    const qsizetype start = m_out.size();
    m_out.resize(start + m_encoder.requiredSpace(text.size()));
    char *end = m_encoder.appendToBuffer(m_out.data() + start, text);
    m_out.truncate(end - m_out.constData());
    m_out.append('\n');
}

QString TextSink::labelOf(int listIndex, int index)
{
    List &list = m_lists[size_t(listIndex)];
    if (!list.levels) {
        // A list the file did not make: Qt's bullet or number.
        switch (list.format.style()) {
        case QTextListFormat::ListDisc: return QStringLiteral("\u2022");
        case QTextListFormat::ListCircle: return QStringLiteral("\u25E6");
        case QTextListFormat::ListSquare: return QStringLiteral("\u25AA");
        case QTextListFormat::ListDecimal:
            return list.format.numberPrefix() + QString::number(index + 1) + list.format.numberSuffix();
        default: return list.format.numberPrefix() + list.format.numberSuffix();
        }
    }
    return markerText(*list.levels, list.level, firstNumber(list.format, (*list.levels)[size_t(list.level)]) + index, [&](int level) {
        int &known = m_lists[size_t(listIndex)].above[size_t(level)];
        if (known < 0)
            known = numberAbove(m_lists[size_t(listIndex)], level);
        return known;
    });
}

// Back from the list's first item to the item at `level` of its group, as
// the editor finds it: an item higher up first means the level has no item
// since; a deeper list is passed from its own first item.
int TextSink::numberAbove(const List &own, int level)
{
    int number = (*own.levels)[size_t(level)].start;
    qsizetype entry = qsizetype(own.first) - 1;
    int steps = 0;
    while (entry >= 0 && steps < ListLookBack) {
        const Written &written = m_written[size_t(entry)];
        if (written.list < 0) {
            const int take = std::min(written.index, ListLookBack - steps);
            steps += take;
            if (take < written.index)
                break;
            --entry;
            continue;
        }
        const List &list = m_lists[size_t(written.list)];
        if (list.group != own.group) {
            ++steps;
            --entry;
            continue;
        }
        if (list.level <= level) {
            if (list.level == level)
                number = firstNumber(list.format, (*own.levels)[size_t(level)]) + written.index;
            break;
        }
        ++steps;
        entry = qsizetype(list.first) - 1;
    }
    return number;
}

} // namespace pelmora::rtf

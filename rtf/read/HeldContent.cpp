// Content held back while a table is read, and given to the sink once the
// outermost table ends.

#include "rtf/read/HeldContent.h"

#include "rtf/FormatProperties.h"
#include "rtf/ReaderLimits.h"
#include "rtf/TableProperties.h"

#include <QTextTableCellFormat>

#include <algorithm>
#include <cmath>

namespace pelmora::rtf::reader {

namespace {

// Qt's merge costs as much as the table has cells: the merges of a table
// touch no more cells than MaxTableMerges merges of the largest one.
constexpr long long MaxTableMergeCost = (long long)MaxTableMerges * MaxTableCells;

} // namespace

void TableLooks::addCell(const QTextTableCellFormat &format, bool isSet, int above)
{
    if (!isSet) {
        cells.push_back(-1);
    } else if (above >= 0 && formats[size_t(above)] == format) {
        cells.push_back(above);
    } else {
        if (formats.empty() || !(formats.back() == format))
            formats.push_back(format);
        cells.push_back(int(formats.size()) - 1);
    }
}

void TableLooks::addRow(const RowLook *look)
{
    if (!look) {
        rows.push_back(-1);
        return;
    }
    if (rowLooks.empty() || !(rowLooks.back() == *look))
        rowLooks.push_back(*look);
    rows.push_back(int(rowLooks.size()) - 1);
}

void HeldContent::hold(Held::Kind kind, int a, int b, int c)
{
    m_held.push_back(Held{kind, a, b, c});
}

// Runs share a few formats, mostly one after another.
int HeldContent::charFormatIndex(const QTextCharFormat &format)
{
    if (m_charFormats.empty() || !(m_charFormats.back() == format))
        m_charFormats.push_back(format);
    return int(m_charFormats.size()) - 1;
}

int HeldContent::blockFormatIndex(const QTextBlockFormat &format)
{
    if (m_blockFormats.empty() || !(m_blockFormats.back() == format))
        m_blockFormats.push_back(format);
    return int(m_blockFormats.size()) - 1;
}

void HeldContent::insertText(QStringView text, const QTextCharFormat &format)
{
    if (!holding()) {
        m_target.insertText(text, format);
        return;
    }
    hold(Held::Text, int(m_text.size()), int(text.size()), charFormatIndex(format));
    m_text.append(text);
    m_target.readingAhead();
}

void HeldContent::insertBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat)
{
    if (!holding()) {
        m_target.insertBlock(format, charFormat);
        return;
    }
    hold(Held::Block, blockFormatIndex(format), 0, charFormatIndex(charFormat));
    m_target.readingAhead();
}

void HeldContent::setBlockFormat(const QTextBlockFormat &format)
{
    if (!holding())
        m_target.setBlockFormat(format);
    else
        hold(Held::BlockFormat, blockFormatIndex(format));
}

void HeldContent::insertPicture(const Picture &picture, const QTextCharFormat &format)
{
    if (!holding()) {
        m_target.insertPicture(picture, format);
        return;
    }
    m_pictures.push_back(picture);
    hold(Held::Picture, int(m_pictures.size()) - 1, 0, charFormatIndex(format));
}

void HeldContent::setList(int key, const QTextListFormat &format)
{
    if (!holding()) {
        m_target.setList(key, format);
        return;
    }
    m_listFormats.push_back(format);
    hold(Held::List, key, int(m_listFormats.size()) - 1);
}

int HeldContent::beginHeldTable()
{
    const int table = int(m_tables.size());
    m_tables.emplace_back();
    m_open.push_back(table);
    hold(Held::BeginTable, table);
    return table;
}

void HeldContent::enterHeldCell(int table, int row, int cell)
{
    hold(Held::Cell, table, row, cell);
}

void HeldContent::endHeldTable(int table, const QTextTableFormat &format, bool widths)
{
    Table &held = m_tables[size_t(table)];
    held.parts = layTable(held.rows, MaxTableColumns, MaxTableCells, MaxTableMergeCost);
    for (const TableGrid &grid : held.parts) {
        QTextTableFormat &partFormat = held.formats.emplace_back(format);
        if (!widths)
            continue;
        QList<QTextLength> lengths;
        for (int column = 0; column < grid.columns; ++column) {
            const size_t right = size_t(column) + 1;
            lengths << (right < grid.edges.size()
                            ? QTextLength(QTextLength::FixedLength,
                                          (grid.edges[right] - grid.edges[right - 1]) / TwipsPerPixel)
                            : QTextLength());
        }
        partFormat.setColumnWidthConstraints(lengths);
        if (!grid.edges.empty())
            partFormat.setProperty(TableEdgesProperty, QVariant::fromValue(QList<int>(grid.edges.begin(), grid.edges.end())));
        setRowLooks(partFormat, held, grid);
    }
    hold(Held::EndTable, table);
    m_open.pop_back();
    if (!holding()) {
        give();
        clear();
    }
}

// Everything held, to the sink: the tables in their parts, each cell in the
// column its edges give it.
void HeldContent::give()
{
    std::vector<Giving> giving;
    for (const Held &held : m_held) {
        switch (held.kind) {
        case Held::Text:
            m_target.insertText(QStringView(m_text).sliced(held.a, held.b), m_charFormats[size_t(held.c)]);
            break;
        case Held::Block:
            m_target.insertBlock(m_blockFormats[size_t(held.a)], m_charFormats[size_t(held.c)]);
            break;
        case Held::BlockFormat: m_target.setBlockFormat(m_blockFormats[size_t(held.a)]); break;
        case Held::Picture:
            m_target.insertPicture(m_pictures[size_t(held.a)], m_charFormats[size_t(held.c)]);
            break;
        case Held::List: m_target.setList(held.a, m_listFormats[size_t(held.b)]); break;
        case Held::BeginTable:
            giving.emplace_back().table = held.a;
            beginPart(giving.back());
            break;
        case Held::Cell: giveCell(giving, held); break;
        case Held::EndTable:
            endPart(giving.back());
            giving.pop_back();
            break;
        }
    }
}

void HeldContent::giveCell(std::vector<Giving> &giving, const Held &held)
{
    Giving &open = giving.back();
    const Table &table = m_tables[size_t(open.table)];
    // A table too large for one goes on in the next.
    while (size_t(open.part) + 1 < table.parts.size() && held.b >= table.parts[size_t(open.part) + 1].firstRow) {
        endPart(open);
        ++open.part;
        beginPart(open);
    }
    const TableGrid &grid = table.parts[size_t(open.part)];
    const int column = grid.columnOf(held.b - grid.firstRow, held.c);
    if (column < 0) { // no column left for it: its text goes on in the cell before
        m_target.insertBlock(QTextBlockFormat(), QTextCharFormat());
    } else {
        m_target.enterCell(held.b - grid.firstRow, column);
        giveCellFormat(open, held.b - grid.firstRow, column);
    }
}

void HeldContent::beginPart(Giving &open)
{
    const Table &table = m_tables[size_t(open.table)];
    m_target.beginTable(table.formats[size_t(open.part)]);
    m_target.setTableFormat(table.formats[size_t(open.part)]);
    cellFormatsOf(table, table.parts[size_t(open.part)], open);
}

void HeldContent::giveCellFormat(Giving &open, int row, int column)
{
    const size_t cell = size_t(row) * size_t(m_tables[size_t(open.table)].parts[size_t(open.part)].columns) + size_t(column);
    if (!open.anyGiven || cell >= open.done.size() || open.done[cell])
        return;
    open.done[cell] = true;
    m_target.setCellFormat(row, column, open.given[cell] ? open.formats[cell] : QTextTableCellFormat());
}

// A part's table keeps its rows' own words, and is aligned or indented
// as its first row is. A table reaching left of the text (Word's cells
// start a gap left of it) stays at its edge: Qt draws nothing left of the
// document's margin, and its left border would be lost.
void HeldContent::setRowLooks(QTextTableFormat &format, const Table &table, const TableGrid &grid)
{
    QList<int> rows;
    bool any = false;
    for (int row = grid.firstRow; row < grid.firstRow + grid.rows; ++row) {
        const int look = table.looks.rows[size_t(row)];
        any = any || look >= 0;
        appendRowLook(rows, look >= 0 ? table.looks.rowLooks[size_t(look)] : RowLook{});
    }
    if (any)
        format.setProperty(TableRowsProperty, QVariant::fromValue(rows));
    const int first = table.looks.rows[size_t(grid.firstRow)];
    const RowLook::Alignment alignment = first >= 0 ? table.looks.rowLooks[size_t(first)].alignment : RowLook::NoAlignment;
    if (alignment == RowLook::Centre)
        format.setAlignment(Qt::AlignHCenter);
    else if (alignment == RowLook::Right)
        format.setAlignment(Qt::AlignRight);
    else if (!grid.edges.empty() && grid.edges.front() > 0)
        format.setLeftMargin(grid.edges.front() / TwipsPerPixel);
}

// Each of a part's cells that is a cell of the file's row looks as its
// definition says, on the sides it gives no line of its own as its row's
// borders say: the table's outer ones at its edges, the lines inside
// between its rows and cells.
void HeldContent::cellFormatsOf(const Table &table, const TableGrid &grid, Giving &open) const
{
    const size_t width = size_t(grid.columns);
    open.formats.assign(size_t(grid.rows) * width, QTextTableCellFormat());
    open.given.assign(open.formats.size(), false);
    open.done.assign(open.formats.size(), false);
    const size_t lastRow = table.rows.rows.size() - 1;
    for (int row = 0; row < grid.rows; ++row) {
        const size_t fileRow = size_t(grid.firstRow + row);
        const TableRows::Row &cells = table.rows.rows[fileRow];
        const int rowLook = table.looks.rows[fileRow];
        for (int cell = 0; cell < cells.edges; ++cell) {
            const int column = grid.columnOf(row, cell);
            const int look = table.looks.cells[size_t(cells.firstEdge + cell)];
            if (column < 0 || (look < 0 && rowLook < 0))
                continue;
            QTextTableCellFormat &format = open.formats[size_t(row) * width + size_t(column)];
            if (look >= 0)
                format = table.looks.formats[size_t(look)];
            open.given[size_t(row) * width + size_t(column)] = true;
            if (rowLook < 0)
                continue;
            const RowLook &words = table.looks.rowLooks[size_t(rowLook)];
            for (const CellSide side : CellSides) {
                if (hasKeptCellBorder(format, side) && keptCellBorder(format, side).isSet())
                    continue;
                const bool outer = side == CellSide::Top  ? fileRow == 0
                    : side == CellSide::Bottom            ? fileRow == lastRow
                    : side == CellSide::Left              ? cell == 0
                                                          : cell + 1 == cells.edges;
                if (const BorderLine &line = words.borderOf(side, outer); line.draws())
                    setCellBorder(format, side, line);
            }
        }
    }
    markCells(grid, open);
    open.anyGiven = std::find(open.given.begin(), open.given.end(), true) != open.given.end();
}

// The cells' marks (their own right edges, fillers), and the sides of
// merged cells.
void HeldContent::markCells(const TableGrid &grid, Giving &open)
{
    const size_t width = size_t(grid.columns);
    for (const TableGrid::Mark &mark : grid.marks) {
        QTextTableCellFormat &format = open.formats[size_t(mark.row) * width + size_t(mark.column)];
        if (mark.rights.isEmpty())
            format.setProperty(FillerCellProperty, true);
        else
            format.setProperty(CellRightsProperty, QVariant::fromValue(mark.rights));
        open.given[size_t(mark.row) * width + size_t(mark.column)] = true;
    }
    // A merged cell takes the right side of the last cell across and the
    // bottom side of the last one down (cells of the file, which may span
    // columns of their own), as Word and LibreOffice draw it.
    for (const TableGrid::Area &area : grid.merges) {
        const size_t first = size_t(area.row) * width + size_t(area.column);
        size_t right = first + size_t(area.columns) - 1;
        while (right > first && !open.given[right])
            --right;
        size_t bottom = first + size_t(area.rows - 1) * width;
        while (bottom > first && !open.given[bottom])
            bottom -= width;
        if (right != first)
            copyCellSide(open.formats[right], open.formats[first], CellSide::Right);
        if (bottom != first)
            copyCellSide(open.formats[bottom], open.formats[first], CellSide::Bottom);
        // The cells it covers go, whatever their formats.
        for (int row = area.row; row < area.row + area.rows; ++row) {
            for (int column = area.column; column < area.column + area.columns; ++column)
                open.done[size_t(row) * width + size_t(column)] = true;
        }
        open.done[first] = false;
    }
}

// The cells not entered get their formats, before the merges: a merge drops
// the cells it covers with their formats, and keeps its first cell's.
void HeldContent::endPart(Giving &open)
{
    const TableGrid &grid = m_tables[size_t(open.table)].parts[size_t(open.part)];
    for (int row = 0; row < grid.rows && open.anyGiven; ++row) {
        for (int column = 0; column < grid.columns; ++column)
            giveCellFormat(open, row, column);
    }
    for (const TableGrid::Area &area : grid.merges)
        m_target.mergeCells(area.row, area.column, area.rows, area.columns);
    m_target.endTable();
}

void HeldContent::clear()
{
    m_held.clear();
    m_text.clear();
    m_charFormats.clear();
    m_blockFormats.clear();
    m_listFormats.clear();
    m_pictures.clear();
    m_tables.clear();
}

} // namespace pelmora::rtf::reader

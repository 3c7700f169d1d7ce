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
            giving.push_back({held.a, 0});
            beginPart(m_tables[size_t(held.a)], 0);
            break;
        case Held::Cell: giveCell(giving, held); break;
        case Held::EndTable:
            endPart(m_tables[size_t(held.a)], giving.back().part);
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
        endPart(table, open.part);
        beginPart(table, ++open.part);
    }
    const TableGrid &grid = table.parts[size_t(open.part)];
    const int column = grid.columnOf(held.b - grid.firstRow, held.c);
    if (column < 0) // no column left for it: its text goes on in the cell before
        m_target.insertBlock(QTextBlockFormat(), QTextCharFormat());
    else
        m_target.enterCell(held.b - grid.firstRow, column);
}

void HeldContent::beginPart(const Table &table, int part)
{
    m_target.beginTable(table.formats[size_t(part)]);
    m_target.setTableFormat(table.formats[size_t(part)]);
}

// The part's marks go before its merges: a merge drops the cells it covers
// with their formats, and keeps its first cell's.
void HeldContent::endPart(const Table &table, int part)
{
    const TableGrid &grid = table.parts[size_t(part)];
    for (const TableGrid::Mark &mark : grid.marks) {
        QTextTableCellFormat format;
        if (mark.rights.isEmpty())
            format.setProperty(FillerCellProperty, true);
        else
            format.setProperty(CellRightsProperty, QVariant::fromValue(mark.rights));
        m_target.setCellFormat(mark.row, mark.column, format);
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

// Tables: rows of cells with their right edges, \intbl paragraphs, and
// nested tables with their definitions after their cells, as Word writes
// them. A table read from a file gives each row back the definition it
// had: its left edge, its cells' own edges, no cell where the row had none.

#include "rtf/write/Writer.h"

#include "rtf/ReaderLimits.h"
#include "rtf/TableProperties.h"

#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace pelmora::rtf::writer {

namespace {

enum MergeWord : unsigned char { MergeFirst = 0x1, MergeNext = 0x2, MergeFirstDown = 0x4, MergeNextDown = 0x8 };

QList<int> intList(const QTextFormat &format, int property)
{
    const QVariant value = format.property(property);
    return value.canConvert<QList<int>>() ? value.value<QList<int>>() : QList<int>();
}

} // namespace

void Writer::beginTable(const QTextTable &table, int depth, int width)
{
    m_walks.push_back(Walk{{}, {}, depth, width, false, &table, m_layouts.size()});
    m_layouts.push_back(layoutOf(table, width));
}

void Writer::collectTableRow(size_t layout, int row, int depth)
{
    if (depth == 1)
        m_steps.push_back(Step{Step::RowStart, layout, row, depth});
    collectRow(layout, row, depth);
    m_steps.push_back(Step{Step::RowEnd, layout, row, depth});
}

// A row's cells, each with its definition: a cell that spans columns is
// one cell of its own edges in a file's table, a cell for each column
// (\clmgf, \clmrg) in one made in the editor; a place a merged cell covers
// from above is a \clvmrg cell. Each cell a merged one covers has an empty
// paragraph of its own. (Nested tables add layouts: the row's is found by
// its index.)
void Writer::collectRow(size_t layout, int row, int depth)
{
    const QTextTable &table = *m_layouts[layout].table;
    m_layouts[layout].rowCells.push_back(m_layouts[layout].cells.size());
    m_layouts[layout].rowLefts.push_back(0);
    m_layouts[layout].rows.push_back(rowWordsOf(m_layouts[layout], row));
    m_layouts[layout].rowLookId = sameRowLook(m_layouts[layout], row) ? m_layouts[layout].rowLookId : row;
    std::vector<PlacedCell> placed; // their looks are known once the row's last cell is
    bool first = true;
    for (int column = 0; column < table.columns();) {
        const QTextTableCell cell = table.cellAt(row, column);
        const bool starts = cell.row() == row && cell.column() == column;
        const int end = std::clamp(cell.column() + cell.columnSpan(), column + 1, table.columns());
        if (!starts && (cell.row() == row || cell.column() != column)) {
            ++column; // written with the cell it is part of
            continue;
        }
        const TableLayout &current = m_layouts[layout];
        if (starts && current.fromFile && cell.format().boolProperty(FillerCellProperty)
            && cell.firstPosition() == cell.lastPosition()) {
            column = end;
            continue;
        }
        const int left = column ? current.rights[size_t(column) - 1] : current.left;
        const int cellWidth = current.rights[size_t(end) - 1] - left - 2 * std::max(current.gap, 0);
        if (first)
            m_layouts[layout].rowLefts.back() = left;
        const QList<int> rights = cellRights(current, cell);
        const unsigned char down = cell.rowSpan() > 1 ? (starts ? MergeFirstDown : MergeNextDown) : 0;
        placed.push_back({cell, m_layouts[layout].cells.size(), size_t(rights.size()),
                          CellPlace{row == 0, cell.row() + cell.rowSpan() >= table.rows(), first, false}});
        first = false;
        for (qsizetype piece = 0; piece < rights.size(); ++piece) {
            const unsigned char across = rights.size() == 1 ? 0 : piece == 0 ? MergeFirst : MergeNext;
            m_layouts[layout].cells.push_back(CellDefinition{{}, static_cast<unsigned char>(down | across), rights[piece]});
            if (!starts || piece > 0) {
                collectCoveredCell(cell, row, depth);
                continue;
            }
            const size_t paragraphs = m_paragraphs.size();
            collectFrame(cell.begin(), cell.end(), depth, cellWidth);
            if (m_paragraphs.size() == paragraphs)
                collectCoveredCell(cell, row, depth);
            // Qt ends every cell with a paragraph of its own depth.
            m_paragraphs.back().endsCell = true;
        }
        column = end;
    }
    if (!placed.empty())
        placed.back().place.right = true;
    setLooks(m_layouts[layout], row, placed);
}

// The look's words of each cell of a row; most cells look like one before.
void Writer::setLooks(TableLayout &layout, int row, const std::vector<PlacedCell> &placed)
{
    for (const PlacedCell &cell : placed) {
        const CellPlace &place = cell.place;
        const quint64 key = quint64(layout.rowLookId) << 36 | quint64(std::max(cell.cell.tableCellFormatIndex(), 0)) << 4
            | (place.top ? 1 : 0) | (place.bottom ? 2 : 0) | (place.left ? 4 : 0) | (place.right ? 8 : 0);
        auto words = layout.lookWords.find(key);
        if (words == layout.lookWords.end())
            words = layout.lookWords.insert(key, cellLookWords(layout, cell.cell, row, place));
        for (size_t i = cell.firstDefinition; i < cell.firstDefinition + cell.definitions; ++i)
            layout.cells[i].look = *words;
    }
}

// Whether a row of a file's table has the same words as the row before.
bool Writer::sameRowLook(const TableLayout &layout, int row) const
{
    if (row == 0 || !layout.rowsFromFile)
        return row > 0;
    const int *words = layout.rowLooks.constData();
    return std::equal(words + qsizetype(row - 1) * RowLookInts, words + qsizetype(row) * RowLookInts,
                      words + qsizetype(row) * RowLookInts);
}

// The empty paragraph of a cell a merged one covers, in the merged cell's
// first paragraph's format and its text's font and size.
void Writer::collectCoveredCell(const QTextTableCell &cell, int row, int depth)
{
    const QTextBlock block = m_document.findBlock(cell.firstPosition());
    int format = block.charFormatIndex();
    QTextCharFormat charFormat = block.charFormat();
    if (const auto it = block.begin(); !it.atEnd() && it.fragment().isValid()) {
        format = it.fragment().charFormatIndex();
        charFormat = it.fragment().charFormat();
    }
    if (!isResolved(format))
        resolve(format, charFormat);
    m_steps.push_back(Step{Step::Text, m_paragraphs.size(), row, depth});
    Paragraph &paragraph = m_paragraphs.emplace_back(Paragraph{block, m_runs.size(), m_runs.size(), depth, true});
    paragraph.markFormat = std::max(format, 0);
    m_previousList = -1;
}

// The right edge of each cell a table cell is written as: the file's own
// where it kept them and they reach the cell's end (past it when a merge
// was left unmade, the fillers after it standing for the rest), else the
// edge of its last column, or of each of its columns in a table made in
// the editor.
QList<int> Writer::cellRights(const TableLayout &layout, const QTextTableCell &cell) const
{
    const int start = cell.column();
    const int end = std::clamp(start + cell.columnSpan(), start + 1, int(layout.rights.size()));
    if (!layout.fromFile)
        return QList<int>(layout.rights.begin() + start, layout.rights.begin() + end);
    QList<int> own = intList(cell.format(), CellRightsProperty);
    const bool endsAtAnEdge = end <= layout.edgeColumns;
    if (!own.isEmpty() && own.size() <= MaxTableColumns
        && (!endsAtAnEdge || own.back() >= layout.rights[size_t(end) - 1]))
        return own;
    return {layout.rights[size_t(end) - 1]};
}

// The columns' right edges: a file's own, while the widths are still the
// ones its edges gave; else from the widths, the columns without one
// sharing what the others leave of `width`.
Writer::TableLayout Writer::layoutOf(const QTextTable &table, int width) const
{
    const QTextTableFormat format = table.format();
    const QList<QTextLength> constraints = format.columnWidthConstraints();
    const int columns = table.columns();
    std::vector<long long> widths(size_t(columns), 0);
    long long given = 0;
    int unknown = 0;
    for (int column = 0; column < columns; ++column) {
        const QTextLength length = constraints.value(column);
        if (length.type() == QTextLength::FixedLength)
            widths[size_t(column)] = std::llround(length.rawValue() * TwipsPerPixel);
        else if (length.type() == QTextLength::PercentageLength)
            widths[size_t(column)] = std::llround(length.rawValue() * width / 100);
        widths[size_t(column)] = std::clamp(widths[size_t(column)], 0LL, 31680LL);
        given += widths[size_t(column)];
        unknown += widths[size_t(column)] == 0 ? 1 : 0;
    }
    TableLayout layout;
    layout.table = &table;
    const QList<int> edges = intList(format, TableEdgesProperty);
    layout.fromFile = edges.size() >= 2 && edges.size() - 1 <= columns;
    for (qsizetype column = 0; layout.fromFile && column + 1 < edges.size(); ++column)
        layout.fromFile = constraints.value(column).type() == QTextLength::FixedLength
            && widths[size_t(column)] == std::clamp<long long>(edges[column + 1] - edges[column], 0, 31680);
    if (layout.fromFile) {
        layout.left = edges.front();
        layout.edgeColumns = int(edges.size()) - 1;
    }
    // The columns without a width share what the others leave.
    const long long share = unknown ? std::max<long long>((width - given) / unknown, 360) : 0;
    long long right = layout.left;
    for (size_t column = 0; column < widths.size(); ++column) {
        if (layout.fromFile && column + 1 < size_t(edges.size()))
            right = edges[qsizetype(column) + 1];
        else
            right = std::min(right + (widths[column] ? widths[column] : share), 0x7fffffffLL);
        layout.rights.push_back(int(right));
    }
    if (format.hasProperty(QTextFormat::TableCellPadding))
        layout.gap = int(std::clamp(std::llround(format.cellPadding() * TwipsPerPixel), 0LL, 31680LL));
    if (format.border() > 0)
        layout.border = int(std::clamp(std::llround(format.border() * TwipsPerPixel), 1LL, 75LL));
    layout.rowLooks = intList(format, TableRowsProperty);
    layout.rowsFromFile = layout.rowLooks.size() == qsizetype(table.rows()) * RowLookInts;
    return layout;
}

// \trowd, the row's own words around its left edge, and the cells' looks,
// merges and right edges.
void Writer::writeRowDefinition(const Step &step)
{
    const TableLayout &layout = m_layouts[step.index];
    const RowWords &row = layout.rows[size_t(step.row)];
    m_out.word("\\trowd");
    if (row.gap >= 0)
        m_out.word("\\trgaph", row.gap);
    if (const int left = layout.rowLefts[size_t(step.row)]; left != 0)
        m_out.word("\\trleft", left);
    m_out.append(row.words.constData(), row.words.size());
    const size_t first = layout.rowCells[size_t(step.row)];
    const size_t end = size_t(step.row) + 1 < layout.rowCells.size() ? layout.rowCells[size_t(step.row) + 1]
                                                                      : layout.cells.size();
    for (size_t i = first; i < end; ++i) {
        const CellDefinition &cell = layout.cells[i];
        m_out.append(cell.look.constData(), cell.look.size());
        if (cell.merge & MergeFirstDown)
            m_out.word("\\clvmgf");
        else if (cell.merge & MergeNextDown)
            m_out.word("\\clvmrg");
        if (cell.merge & MergeFirst)
            m_out.word("\\clmgf");
        else if (cell.merge & MergeNext)
            m_out.word("\\clmrg");
        m_out.word("\\cellx", cell.right);
    }
    m_out.append("\r\n");
    m_out.setNeedsDelimiter(false);
}

// A row at the top ends with \row, its definition written before its cells;
// a nested row gives its definition at its end, as Word does.
void Writer::writeRowEnd(const Step &step)
{
    if (step.depth == 1) {
        m_out.word("\\row\r\n", false);
        return;
    }
    m_out.append("{\\*\\nesttableprops");
    writeRowDefinition(step);
    m_out.append("\\nestrow}{\\nonesttables\\par}\r\n");
    m_out.setNeedsDelimiter(false);
}

} // namespace pelmora::rtf::writer

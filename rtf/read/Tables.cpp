// Tables: the rows of the text made the sink's tables, nested as the
// paragraphs' depth says.

#include "rtf/read/Reader.h"

#include "rtf/ContentSink.h"

namespace pelmora::rtf::reader {

// The words of a row's definition and of the paragraph's depth.
void Reader::tableWord(const ControlWord &word, const Token &token)
{
    const int value = token.hasParameter ? token.parameter : 0;
    switch (word.keyword) {
    case Keyword::RowDefaults:
        rowDefinition() = RowDefinition{};
        m_tableBorder = false;
        break;
    case Keyword::CellRight:
        if (RowDefinition &definition = rowDefinition(); definition.rights.size() < size_t(MaxTableColumns)) {
            definition.rights.push_back(qBound(-MaxIndentTwips, value, MaxIndentTwips));
            definition.merges.push_back(std::exchange(definition.merge, 0));
        }
        m_tableBorder = false;
        break;
    case Keyword::MergeFirst: rowDefinition().merge |= RowDefinition::First; break;
    case Keyword::MergeNext: rowDefinition().merge |= RowDefinition::Next; break;
    case Keyword::MergeFirstDown: rowDefinition().merge |= RowDefinition::FirstDown; break;
    case Keyword::MergeNextDown: rowDefinition().merge |= RowDefinition::NextDown; break;
    case Keyword::RowGap: rowDefinition().gap = qBound(0, value, MaxIndentTwips); break;
    case Keyword::RowLeft: rowDefinition().left = qBound(-MaxIndentTwips, value, MaxIndentTwips); break;
    case Keyword::TableDepth: state().para.depth = (unsigned char)qBound(0, value, MaxTableDepth); break;
    case Keyword::CellBorder: m_tableBorder = true; break;
    case Keyword::OtherBorder: m_tableBorder = false; break;
    case Keyword::BorderStyle:
        if (m_tableBorder)
            rowDefinition().bordered = true;
        break;
    default: break;
    }
}

// ---- tables

// Puts the paragraph about to get text where its depth says: tables
// deeper than it end, the cell after a \cell or \row is entered, and
// tables it is nested in and that are not open yet start.
void Reader::placeParagraph()
{
    const size_t depth = size_t(state().para.tableDepth());
    flushRun();
    while (m_tables.size() > depth)
        closeTable();
    if (!m_tables.empty() && !m_tables.back().inCell) {
        if (qint64(m_tables.back().row + 1) * m_tables.back().columns > MaxTableCells) {
            closeTable();
            openTable();
        } else {
            enterCell();
        }
    }
    while (m_tables.size() < depth)
        openTable();
}

// A paragraph the sink made (the first of a cell, the one after a table)
// is the current one, with nothing in it yet.
void Reader::freshParagraph()
{
    m_breakPending = false;
    m_paragraphHasContent = false;
    m_paragraphPageBreak = std::exchange(m_pageBreakPending, false);
}

void Reader::openTable()
{
    // Rows give the widths and borders as they end.
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    m_sink.beginTable(format);
    OpenTable &table = m_tables.emplace_back();
    table.format = format;
    table.inCell = true;
    freshParagraph();
}

void Reader::enterCell()
{
    OpenTable &table = m_tables.back();
    m_sink.enterCell(table.row, table.column);
    table.inCell = true;
    freshParagraph();
}

void Reader::closeTable()
{
    OpenTable &table = m_tables.back();
    for (size_t column = 0; column < table.mergedDownFrom.size(); ++column)
        mergeDown(table, column, table.row - 1);
    m_sink.endTable();
    m_tables.pop_back();
    freshParagraph();
}

// \cell and \nestcell end the paragraph and the cell of the table the
// paragraph is in; the text after them goes into the next cell. Outside
// any table one only ends the paragraph.
void Reader::endCell()
{
    if (state().para.tableDepth() == 0) {
        if (m_paragraphHasContent)
            endParagraph();
        return;
    }
    endParagraph(); // an empty one too: it is the cell's last paragraph
    OpenTable &table = m_tables.back();
    // Past the last column the cells join the last one, paragraph after
    // paragraph.
    if (table.column + 1 >= MaxTableColumns)
        return;
    ++table.column;
    table.inCell = false;
    m_breakPending = false;
}

// \row (depth 1) and \nestrow end the row of the table at that depth and
// any table still open inside it; a cell left without its \cell counts.
void Reader::endRow(size_t depth)
{
    if (m_tables.size() < depth) {
        // No such table: outside tables a \row only ends the paragraph.
        if (m_tables.empty() && m_paragraphHasContent)
            endParagraph();
        return;
    }
    flushRun();
    while (m_tables.size() > depth)
        closeTable();
    OpenTable &table = m_tables.back();
    if (table.inCell && m_paragraphHasContent)
        m_sink.setBlockFormat(blockFormat());
    const int cells = table.column + (table.inCell ? 1 : 0);
    if (cells == 0)
        return; // a row without cells adds nothing
    applyRowDefinition(table, m_rowDefinitions[depth - 1], cells);
    ++table.row;
    table.column = 0;
    table.inCell = false;
    m_breakPending = false;
    m_paragraphHasContent = false;
}

// A column takes its width from the first row that gives one; a table with
// a border drawn in any row has a border.
void Reader::applyRowDefinition(OpenTable &table, const RowDefinition &definition, int cells)
{
    QTextTableFormat &format = table.format;
    QList<QTextLength> widths = format.columnWidthConstraints();
    bool changed = false;
    const qsizetype columns = qMax(qsizetype(cells), qsizetype(definition.rights.size()));
    table.columns = int(qMax(qsizetype(table.columns), columns));
    if (widths.size() < columns) {
        widths.resize(columns);
        changed = true;
    }
    int left = definition.left;
    for (size_t i = 0; i < definition.rights.size(); ++i) {
        const int right = definition.rights[i];
        QTextLength &width = widths[qsizetype(i)];
        if (width.type() == QTextLength::VariableLength && right > left) {
            width = QTextLength(QTextLength::FixedLength, (right - left) / TwipsPerPixel);
            changed = true;
        }
        left = right;
    }
    if (changed)
        format.setColumnWidthConstraints(widths);
    if (definition.bordered && format.border() == 0) {
        format.setBorder(1);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderBrush(Qt::black);
        changed = true;
    }
    if (definition.gap >= 0 && !format.hasProperty(QTextFormat::TableCellPadding)) {
        format.setCellPadding(definition.gap / TwipsPerPixel);
        changed = true;
    }
    if (changed)
        m_sink.setTableFormat(format);
    mergeRow(table, definition);
}

// \clmgf and the \clmrg after it merge cells across, at once; \clvmgf and
// the \clvmrg below it merge them down once the last of them is read.
void Reader::mergeRow(OpenTable &table, const RowDefinition &definition)
{
    const std::vector<unsigned char> &merges = definition.merges;
    for (size_t first = 0; first < merges.size(); ++first) {
        if (!(merges[first] & RowDefinition::First))
            continue;
        size_t end = first + 1;
        while (end < merges.size() && (merges[end] & RowDefinition::Next))
            ++end;
        mergeCells(table, table.row, int(first), 1, int(end - first));
    }
    if (table.mergedDownFrom.size() < merges.size())
        table.mergedDownFrom.resize(merges.size(), -1);
    for (size_t column = 0; column < table.mergedDownFrom.size(); ++column) {
        const unsigned char merge = column < merges.size() ? merges[column] : 0;
        if ((merge & RowDefinition::NextDown) && table.mergedDownFrom[column] >= 0)
            continue;
        mergeDown(table, column, table.row - 1);
        table.mergedDownFrom[column] = (merge & RowDefinition::FirstDown) ? table.row : -1;
    }
}

void Reader::mergeDown(OpenTable &table, size_t column, int lastRow)
{
    const int first = std::exchange(table.mergedDownFrom[column], -1);
    if (first >= 0 && lastRow > first)
        mergeCells(table, first, int(column), lastRow - first + 1, 1);
}

void Reader::mergeCells(OpenTable &table, int row, int column, int rows, int columns)
{
    if (table.merges >= MaxTableMerges)
        return;
    ++table.merges;
    m_sink.mergeCells(row, column, rows, columns);
}

} // namespace pelmora::rtf::reader

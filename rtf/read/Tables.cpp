// Tables: the rows of the text made the sink's tables, nested as the
// paragraphs' depth says. Their cells are held back (HeldContent) until the
// table ends and the edges of all its rows lay its columns out.

#include "rtf/read/Reader.h"

#include "rtf/ContentSink.h"

#include <algorithm>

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
    case Keyword::MergeFirst: rowDefinition().merge |= MergeFirst; break;
    case Keyword::MergeNext: rowDefinition().merge |= MergeNext; break;
    case Keyword::MergeFirstDown: rowDefinition().merge |= MergeFirstDown; break;
    case Keyword::MergeNextDown: rowDefinition().merge |= MergeNextDown; break;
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
    const size_t depth = size_t(current().para.tableDepth());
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
    OpenTable &table = m_tables.emplace_back();
    table.held = m_held.beginHeldTable();
    table.format = format;
    table.inCell = true;
    m_held.enterHeldCell(table.held, 0, 0);
    freshParagraph();
}

void Reader::enterCell()
{
    OpenTable &table = m_tables.back();
    m_held.enterHeldCell(table.held, table.row, table.column);
    table.inCell = true;
    freshParagraph();
}

// A row the table ends in without its \row has no definition of its own.
void Reader::closeTable()
{
    OpenTable &table = m_tables.back();
    if (const int cells = table.column + (table.inCell ? 1 : 0); cells > 0)
        addRow(table, RowDefinition{}, cells);
    m_held.endHeldTable(table.held, table.format, table.rowEnded);
    m_tables.pop_back();
    freshParagraph();
}

// A section break ends the tables its paragraph is not in, even with no
// paragraph between them: Word and LibreOffice keep the tables on either
// side apart.
void Reader::endSection()
{
    const size_t depth = size_t(current().para.tableDepth());
    if (m_tables.size() <= depth)
        return;
    flushRun();
    while (m_tables.size() > depth)
        closeTable();
}

// \cell and \nestcell end the paragraph and the cell of the table the
// paragraph is in; the text after them goes into the next cell. Outside
// any table one only ends the paragraph.
void Reader::endCell()
{
    if (current().para.tableDepth() == 0) {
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
    addRow(table, m_rowDefinitions[depth - 1], cells);
    table.rowEnded = true;
    ++table.row;
    table.column = 0;
    table.inCell = false;
    m_breakPending = false;
    m_paragraphHasContent = false;
}

// The row's definition joins the table's, which lays its columns out from
// all of them as it ends. A table with a border drawn in any row has a
// border; the first row that gives the space between cells gives it.
void Reader::addRow(OpenTable &table, const RowDefinition &definition, int cells)
{
    TableRows &rows = m_held.rowsOf(table.held);
    rows.rows.push_back({definition.left, int(rows.rights.size()), int(definition.rights.size()), cells});
    rows.rights.insert(rows.rights.end(), definition.rights.begin(), definition.rights.end());
    rows.merges.insert(rows.merges.end(), definition.merges.begin(), definition.merges.end());
    table.columns = std::max({table.columns, cells, int(definition.rights.size())});
    QTextTableFormat &format = table.format;
    if (definition.bordered && format.border() == 0) {
        format.setBorder(1);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderBrush(Qt::black);
    }
    if (definition.gap >= 0 && !format.hasProperty(QTextFormat::TableCellPadding))
        format.setCellPadding(definition.gap / TwipsPerPixel);
}

} // namespace pelmora::rtf::reader

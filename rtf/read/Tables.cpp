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
        m_borderTarget = {};
        break;
    case Keyword::CellRight:
        if (RowDefinition &definition = rowDefinition(); definition.rights.size() < size_t(MaxTableColumns)) {
            definition.rights.push_back(qBound(-MaxIndentTwips, value, MaxIndentTwips));
            definition.merges.push_back(std::exchange(definition.merge, 0));
            definition.cells.push_back(std::exchange(definition.cell, CellWords{}));
        } else {
            definition.cell = CellWords{};
        }
        m_borderTarget = {};
        break;
    case Keyword::MergeFirst: rowDefinition().merge |= MergeFirst; break;
    case Keyword::MergeNext: rowDefinition().merge |= MergeNext; break;
    case Keyword::MergeFirstDown: rowDefinition().merge |= MergeFirstDown; break;
    case Keyword::MergeNextDown: rowDefinition().merge |= MergeNextDown; break;
    case Keyword::RowGap: rowDefinition().look.gap = qBound(0, value, MaxCellPaddingTwips); break;
    case Keyword::RowLeft: rowDefinition().left = qBound(-MaxIndentTwips, value, MaxIndentTwips); break;
    case Keyword::TableDepth: state().para.depth = (unsigned char)qBound(0, value, MaxTableDepth); break;
    case Keyword::CellBorder:
    case Keyword::OtherBorder:
    case Keyword::BorderStyle:
    case Keyword::NoBorderStyle:
    case Keyword::CompoundBorderStyle:
    case Keyword::BorderWidth:
    case Keyword::BorderColor: borderWord(word, token); break;
    default: cellLookWord(word, token); break;
    }
}

namespace {

CellSide sideNamed(char letter)
{
    switch (letter) {
    case 't': return CellSide::Top;
    case 'b': return CellSide::Bottom;
    case 'l': return CellSide::Left;
    default: return CellSide::Right;
    }
}

// Word writes a cell's top padding as \clpadl and its left as \clpadt.
CellSide paddingSideNamed(char letter)
{
    return letter == 'l' ? CellSide::Top : letter == 't' ? CellSide::Left : sideNamed(letter);
}

RowLook::BorderSide rowSideNamed(char letter)
{
    switch (letter) {
    case 't': return RowLook::TopBorder;
    case 'b': return RowLook::BottomBorder;
    case 'l': return RowLook::LeftBorder;
    case 'r': return RowLook::RightBorder;
    case 'h': return RowLook::InsideHorizontal;
    default: return RowLook::InsideVertical;
    }
}

void setShadingColor(CellShading::ColorState &state, QRgb &rgb, const QColor &color)
{
    state = color.isValid() ? CellShading::Given : CellShading::Auto;
    rgb = color.isValid() ? color.rgb() : 0;
}

} // namespace

// A cell's border word (\clbrdrt) or a row's (\trbrdrh) makes the style,
// width and colour words after it its side's; another border word (a
// paragraph's) makes them none of a table's.
void Reader::borderWord(const ControlWord &word, const Token &token)
{
    const QByteArrayView name = token.data;
    const char last = name.isEmpty() ? '\0' : name.back();
    if (word.keyword == Keyword::CellBorder) {
        if (name.startsWith("cl")) {
            const CellSide side = sideNamed(last);
            m_borderTarget = {BorderTarget::Cell, (unsigned char)side};
            CellWords &cell = rowDefinition().cell;
            cell.sideGiven[size_t(side)] = true;
            cell.sides[size_t(side)] = BorderLine{};
        } else {
            const RowLook::BorderSide side = rowSideNamed(last);
            m_borderTarget = {BorderTarget::Row, (unsigned char)side};
            rowDefinition().look.borders[side] = BorderLine{};
        }
        return;
    }
    if (word.keyword == Keyword::OtherBorder) {
        m_borderTarget = {};
        return;
    }
    BorderLine *line = borderTargetLine();
    if (!line)
        return;
    const int value = token.hasParameter ? token.parameter : 0;
    if (word.keyword == Keyword::BorderWidth) {
        line->width = qBound(0, value, MaxBorderTwips);
    } else if (word.keyword == Keyword::BorderColor) {
        line->color = m_colors.color(value);
    } else if (name == "brdrsh") {
        // A shadow on the line the words give, or on a single one.
        line->shadowed = true;
        if (!line->isSet())
            line->word = BorderWord::Single;
    } else {
        line->word = borderWordNamed(name);
    }
}

BorderLine *Reader::borderTargetLine()
{
    RowDefinition &definition = rowDefinition();
    switch (m_borderTarget.kind) {
    case BorderTarget::Cell: return &definition.cell.sides[m_borderTarget.side];
    case BorderTarget::Row: return &definition.look.borders[m_borderTarget.side];
    case BorderTarget::Nothing: break;
    }
    return nullptr;
}

// A cell's shading, vertical alignment and padding, and a row's padding,
// height and alignment: the word's last letter says which side or way.
void Reader::cellLookWord(const ControlWord &word, const Token &token)
{
    const int value = token.hasParameter ? token.parameter : 0;
    const QByteArrayView name = token.data;
    const char last = name.isEmpty() ? '\0' : name.back();
    RowDefinition &definition = rowDefinition();
    CellWords &cell = definition.cell;
    switch (word.keyword) {
    case Keyword::CellShadingFill:
        setShadingColor(cell.shading.fillState, cell.shading.fill, m_colors.color(value));
        break;
    case Keyword::CellShadingColor:
        setShadingColor(cell.shading.patternState, cell.shading.pattern, m_colors.color(value));
        break;
    case Keyword::CellShadingShare: cell.shading.share = qBound(0, value, 10000); break;
    case Keyword::CellPattern:
        for (size_t i = 0; i < CellPatternWords.size(); ++i) {
            if (name == CellPatternWords[i])
                cell.shading.patternWord = (unsigned char)(i + 1);
        }
        break;
    case Keyword::CellVerticalAlignment:
        cell.vertical = last == 'c' ? QTextCharFormat::AlignMiddle
            : last == 'b'           ? QTextCharFormat::AlignBottom
                                    : QTextCharFormat::AlignTop;
        break;
    case Keyword::CellPadding:
        cell.padding[size_t(paddingSideNamed(last))] = qBound(0, value, MaxCellPaddingTwips);
        break;
    // A unit of 0 leaves the padding to the gap; Word's other units are twips.
    case Keyword::CellPaddingUnit: cell.paddingIgnored[size_t(paddingSideNamed(last))] = value == 0; break;
    case Keyword::RowPadding: definition.look.padding[size_t(sideNamed(last))] = qBound(0, value, MaxCellPaddingTwips); break;
    case Keyword::RowPaddingUnit: definition.paddingIgnored[size_t(sideNamed(last))] = value == 0; break;
    case Keyword::RowHeight: definition.look.height = qBound(-MaxRowHeightTwips, value, MaxRowHeightTwips); break;
    case Keyword::RowAlignment:
        definition.look.alignment = last == 'c' ? RowLook::Centre : last == 'r' ? RowLook::Right : RowLook::Left;
        break;
    default: break;
    }
}

// A cell's own look: the sides it gives a line (the others are its row's,
// which the table's grid places), its background, vertical alignment and
// padding (each side's own, else the row's).
QTextTableCellFormat Reader::cellFormatOf(const RowLook &row, const CellWords &cell) const
{
    QTextTableCellFormat format;
    for (const CellSide side : CellSides) {
        const size_t index = size_t(side);
        if (!cell.sideGiven[index])
            continue;
        keepCellBorder(format, side, cell.sides[index]);
        if (cell.sides[index].isSet())
            setCellBorder(format, side, cell.sides[index]);
    }
    if (cell.shading.isSet()) {
        keepCellShading(format, cell.shading);
        if (const QColor color = cell.shading.color(); color.isValid())
            format.setBackground(color);
    }
    if (cell.vertical != QTextCharFormat::AlignNormal)
        format.setVerticalAlignment(cell.vertical);
    for (const CellSide side : CellSides) {
        const size_t index = size_t(side);
        const bool own = cell.padding[index] >= 0 && !cell.paddingIgnored[index];
        const int twips = own ? cell.padding[index] : row.paddingOf(side);
        if (own || twips != 0)
            format.setProperty(QTextFormat::TableCellTopPadding + int(index), twips / TwipsPerPixel);
    }
    return format;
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
    // Each cell draws its own sides, on the lines between the cells.
    format.setBorderCollapse(true);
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
// all of them as it ends, and its look joins the table's looks.
void Reader::addRow(OpenTable &table, const RowDefinition &definition, int cells)
{
    TableRows &rows = m_held.rowsOf(table.held);
    const size_t above = rows.rows.empty() ? 0 : size_t(rows.rows.back().firstEdge);
    const size_t aboveCells = rows.rows.empty() ? 0 : size_t(rows.rows.back().edges);
    rows.rows.push_back({definition.left, int(rows.rights.size()), int(definition.rights.size()), cells});
    rows.rights.insert(rows.rights.end(), definition.rights.begin(), definition.rights.end());
    rows.merges.insert(rows.merges.end(), definition.merges.begin(), definition.merges.end());
    table.columns = std::max({table.columns, cells, int(definition.rights.size())});

    TableLooks &looks = m_held.looksOf(table.held);
    RowLook look = definition.look;
    for (size_t side = 0; side < look.padding.size(); ++side) {
        if (definition.paddingIgnored[side])
            look.padding[side] = -1;
    }
    looks.addRow(definition.rights.empty() ? nullptr : &look);
    const bool likeAbove = look == table.lastLook;
    for (size_t cell = 0; cell < definition.rights.size(); ++cell) {
        if (likeAbove && cell < aboveCells && cell < table.lastCells.size()
            && definition.cells[cell] == table.lastCells[cell]) {
            looks.cells.push_back(looks.cells[above + cell]);
            continue;
        }
        const QTextTableCellFormat format = cellFormatOf(look, definition.cells[cell]);
        looks.addCell(format, format != QTextTableCellFormat(), cell < aboveCells ? looks.cells[above + cell] : -1);
    }
    table.lastLook = look;
    table.lastCells = definition.cells;
}

} // namespace pelmora::rtf::reader

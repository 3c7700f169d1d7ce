// The tables of LongDocumentLayout: a row at a time, placed and drawn as
// Qt's layout places and draws them (TableGeometry).

#include "richedit/LongDocumentLayout.h"

#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <cmath>

namespace pelmora {

bool LongDocumentLayout::canPlace(const QTextDocument &document)
{
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (frame->firstPosition() > frame->lastPosition())
            continue; // Qt's HTML reader gives some pictures an empty frame in the text's flow
        auto *const table = qobject_cast<QTextTable *>(frame);
        if (!table || !TableGeometry::suits(*table))
            return false;
        // Qt's layout moves a line that starts the paragraph after a table
        // up beside the table.
        const QTextBlock after = document.findBlock(table->lastPosition() + 1);
        if (after.isValid() && after.length() > 1 && after.text().at(0) == QChar::LineSeparator)
            return false;
    }
    return true;
}

QTextTable *LongDocumentLayout::tableAt(int position) const
{
    return qobject_cast<QTextTable *>(document()->frameAt(position));
}

const TableGeometry &LongDocumentLayout::geometryOf(QTextTable *table) const
{
    std::unique_ptr<TableGeometry> &geometry = m_tables[table];
    if (!geometry)
        geometry = std::make_unique<TableGeometry>(*table);
    return *geometry;
}

QTextTable *LongDocumentLayout::tableBefore(const QTextBlock &block) const
{
    if (block.position() == 0 || tableAt(block.position()))
        return nullptr;
    QTextTable *const table = tableAt(block.position() - 1);
    return table && table->lastPosition() == block.position() - 1 ? table : nullptr;
}

bool LongDocumentLayout::isEmptyBeforeTable(const QTextBlock &block) const
{
    const QTextBlockFormat format = block.blockFormat();
    if (block.length() != 1 || format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)
        || format.hasProperty(QTextFormat::BackgroundBrush) || tableAt(block.position()))
        return false;
    const QTextBlock next = block.next();
    QTextTable *const table = next.isValid() ? tableAt(next.position()) : nullptr;
    return table && table->firstPosition() == block.position() + 1;
}

// The paragraphs of cells, marked as such; without the heights they had,
// each row's height is an estimate held by its first paragraph.
void LongDocumentLayout::estimateRows(std::vector<Extent> &fresh, QTextBlock block, bool kept) const
{
    QTextTable *table = nullptr;
    QTextTableCell cell;
    size_t rowFirst = 0;
    double rowHeight = 0;
    double cellHeight = 0;
    // Of each column, as the first row has them: the padding above and
    // below, and the characters of a line.
    std::vector<double> paddings, charactersPerLine;
    const auto endRow = [&] {
        if (table && !kept)
            fresh[rowFirst].height = std::max(rowHeight, cellHeight);
        rowHeight = cellHeight = 0;
    };
    for (size_t k = 0; k < fresh.size() && block.isValid(); ++k, block = block.next()) {
        const int position = block.position();
        if (!cell.isValid() || position > cell.lastPosition() || position < cell.firstPosition()) {
            QTextTable *const now = tableAt(position);
            const QTextTableCell next = now ? now->cellAt(position) : QTextTableCell();
            // (Rows a cell merged down joins are one item.)
            const auto joined = [&](const QTextTableCell &one) {
                return kept ? one.row() : geometryOf(now).rowsWith(one.row()).first;
            };
            if (now != table || !next.isValid() || joined(next) != joined(cell)) {
                endRow();
                rowFirst = k;
            } else {
                rowHeight = std::max(rowHeight, cellHeight);
                cellHeight = 0;
            }
            if (now && now != table && !kept) {
                const TableGeometry &geometry = geometryOf(now);
                paddings.assign(size_t(now->columns()), 0);
                charactersPerLine.assign(size_t(now->columns()), 1);
                for (int column = 0; column < now->columns(); ++column) {
                    const QMarginsF padding = geometry.padding(0, column);
                    paddings[size_t(column)] = padding.top() + padding.bottom();
                    const double share = m_geometry.width > 0 ? geometry.columnWidth(column) / m_geometry.width : 1;
                    charactersPerLine[size_t(column)] = std::max(1.0, m_estimatedCharsPerLine * share);
                }
            }
            table = now;
            cell = next;
        }
        Extent &extent = fresh[k];
        extent.inTable = table != nullptr;
        if (!table || kept)
            continue;
        const size_t column = size_t(cell.column());
        const double characters = std::max(0, extent.length - 1);
        if (cellHeight == 0)
            cellHeight = paddings[column];
        cellHeight += std::max(1.0, std::ceil(characters / charactersPerLine[column])) * m_estimatedLineHeight;
        extent.height = 0;
    }
    endRow();
}

int LongDocumentLayout::rowItem(QTextTable *table, int row) const
{
    const int first = geometryOf(table).rowsWith(row).first;
    return document()->findBlock(table->cellAt(first, 0).firstPosition()).blockNumber();
}

// The heights of the rows laid out with `row` (shaped).
std::vector<qreal> LongDocumentLayout::rowHeights(QTextTable *table, int row)
{
    const TableGeometry &geometry = geometryOf(table);
    const auto [first, last] = geometry.rowsWith(row);
    if (first != last) {
        if (!geometry.keptRowHeights(first))
            shapeRow(table, first);
        if (const std::vector<qreal> *kept = geometry.keptRowHeights(first))
            return *kept;
    }
    qreal height = m_extents[size_t(rowItem(table, first))].height;
    if (first == 0)
        height -= geometry.firstRowTop();
    if (last == table->rows() - 1)
        height -= geometry.bottomInset();
    return std::vector<qreal>(size_t(last - first + 1), first == last ? height : 0);
}

QPointF LongDocumentLayout::tableOrigin(QTextTable *table) const
{
    return QPointF(m_geometry.left, m_geometry.top + top(rowItem(table, 0)));
}

namespace {

bool startsAt(QTextTable *table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    return cell.row() == row && cell.column() == column;
}

} // namespace

// Lays out the paragraphs of each cell that starts in the rows, from
// paragraph `first` on, in its columns: each cell's text height (a row of
// columns after another), each paragraph's top in its cell and its height
// in the tree before.
void LongDocumentLayout::layCells(QTextTable *table, int firstRow, int lastRow, int first, std::vector<qreal> &heights,
                                  std::vector<qreal> &tops, std::vector<double> &before)
{
    const TableGeometry &geometry = geometryOf(table);
    const int columns = table->columns();
    heights.assign(size_t((lastRow - firstRow + 1) * columns), 0);
    QTextBlock block = document()->findBlockByNumber(first);
    int index = first;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int column = 0; column < columns; ++column) {
            if (!startsAt(table, r, column))
                continue;
            const QTextTableCell cell = table->cellAt(r, column);
            const QMarginsF padding = geometry.padding(r, column);
            const int span = cell.columnSpan();
            const qreal width = geometry.cellWidth(column, span) - padding.left() - padding.right();
            qreal y = 0;
            for (bool firstInCell = true; block.isValid() && block.position() <= cell.lastPosition();
                 block = block.next(), ++index, firstInCell = false) {
                Extent &extent = m_extents[size_t(index)];
                extent.inTable = true;
                before.push_back(extent.height);
                layLines(block, extent, width, !firstInCell);
                const auto [left, right] = marginsOf(block, block.blockFormat(), block.textDirection());
                // Qt's layout widens the columns for a word that does not fit.
                const qreal least = block.layout()->minimumWidth() + left + right;
                if (least > width
                    || (span > 1 && geometry.widens(column, span, least + padding.left() + padding.right())))
                    fallBack();
                tops.push_back(y + extent.gap);
                y += extent.height;
            }
            heights[size_t((r - firstRow) * columns + column)] = y;
        }
    }
}

// Lays out each cell of the row (and of the rows a cell merged down joins
// to it) in its columns, gives the rows their heights and each paragraph
// its place: Qt's layout's, to the 1/64 pixel.
bool LongDocumentLayout::shapeRow(QTextTable *table, int row)
{
    const TableGeometry &geometry = geometryOf(table);
    const auto [firstRow, lastRow] = geometry.rowsWith(row);
    const int first = rowItem(table, firstRow);
    const int columns = table->columns();
    std::vector<qreal> heights; // of each cell's text
    std::vector<qreal> tops;    // of each paragraph of the rows, in its cell
    std::vector<double> before; // each one's height in the tree
    layCells(table, firstRow, lastRow, first, heights, tops, before);
    const std::vector<qreal> rows = geometry.rowHeights(firstRow, lastRow, heights);
    std::vector<qreal> rowTops(rows.size() + 1, 0); // from the first row's top
    for (size_t i = 0; i < rows.size(); ++i)
        rowTops[i + 1] = rowTops[i] + rows[i];
    const qreal above = firstRow == 0 ? geometry.firstRowTop() : 0;
    const qreal item = above + rowTops.back() + (lastRow == table->rows() - 1 ? geometry.bottomInset() : 0);
    if (firstRow != lastRow)
        geometry.keepRowHeights(firstRow, rows);

    QTextBlock block = document()->findBlockByNumber(first);
    int index = first;
    size_t placed = 0;
    bool changed = false;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int column = 0; column < columns; ++column) {
            if (!startsAt(table, r, column))
                continue;
            const QTextTableCell cell = table->cellAt(r, column);
            const QMarginsF padding = geometry.padding(r, column);
            const size_t top = size_t(r - firstRow);
            const size_t bottom = std::min(rows.size(), top + size_t(cell.rowSpan()));
            const qreal offset = geometry.verticalOffset(r, column, rowTops[bottom] - rowTops[top],
                                                         heights[top * size_t(columns) + size_t(column)]);
            for (; block.isValid() && block.position() <= cell.lastPosition();
                 block = block.next(), ++index, ++placed) {
                Extent &extent = m_extents[size_t(index)];
                const double newHeight = index == first ? item : 0;
                if (newHeight != before[placed]) {
                    m_heights.add(index, newHeight - before[placed]);
                    changed = true;
                    if (index < m_anchor && !m_changing)
                        emit anchorMoved(newHeight - before[placed]);
                }
                extent.height = newHeight;
                extent.x = float(geometry.columnLeft(column) + padding.left());
                extent.gap = float(above + rowTops[top] + padding.top() + offset + tops[placed]
                                   - (index == first ? 0 : item));
                extent.exact = true;
            }
        }
    }
    block = document()->findBlockByNumber(first);
    for (int i = first; i < index; ++i, block = block.next())
        block.layout()->setPosition(origin(i));
    if (changed)
        scheduleSizeReport();
    return true;
}

QRectF LongDocumentLayout::tableBoundingRect(QTextTable *table) const
{
    ensureBuilt();
    if (m_extents.empty() || document()->pageSize().isNull())
        return QRectF();
    auto *self = const_cast<LongDocumentLayout *>(this);
    const int first = rowItem(table, 0);
    self->shape(document()->findBlockByNumber(first), first);
    const int after = document()->findBlock(table->lastPosition()).blockNumber() + 1;
    // As Qt's layout has it: from where the first cell's text starts.
    return QRectF(origin(first), QSizeF(geometryOf(table).width(), top(after) - top(first)));
}

void LongDocumentLayout::drawRow(QPainter *painter, const PaintContext &context, QTextTable *table, int row)
{
    const TableGeometry &geometry = geometryOf(table);
    const auto [firstRow, lastRow] = geometry.rowsWith(row);
    const std::vector<qreal> heights = rowHeights(table, firstRow);
    const QPointF exact = tableOrigin(table);
    // As Qt's layout does, on whole pixels.
    const QPointF at = exact.toPoint();
    const int first = rowItem(table, firstRow);
    std::vector<qreal> rowTops(heights.size() + 1); // from the table's top
    rowTops[0] = firstRow == 0 ? geometry.firstRowTop() : top(first) - (exact.y() - m_geometry.top);
    for (size_t i = 0; i < heights.size(); ++i)
        rowTops[i + 1] = rowTops[i] + heights[i];
    // Qt's layout draws the cells that start from the row the clip starts
    // in (or from the first row a cell there starts in) to the row below
    // the one it ends in.
    int from = firstRow;
    int to = lastRow;
    if (context.clip.isValid()) {
        int clipRow = firstRow;
        while (clipRow < lastRow && rowTops[size_t(clipRow + 1 - firstRow)] < context.clip.top() - at.y())
            ++clipRow;
        from = clipRow;
        for (int column = 0; column < table->columns(); ++column)
            from = std::min(from, table->cellAt(clipRow, column).row());
        int below = firstRow;
        while (below < lastRow && rowTops[size_t(below - firstRow)] <= context.clip.bottom() - at.y())
            ++below;
        to = std::min(lastRow, below);
    }

    // Cells selected as cells are selected whole; other selections stay
    // as they are, and no selection takes the whole width.
    std::vector<std::array<int, 4>> selectedCells;
    for (const Selection &selection : context.selections) {
        std::array<int, 4> cells = {-1, -1, -1, -1};
        if (selection.cursor.currentTable() == table)
            selection.cursor.selectedTableCells(&cells[0], &cells[2], &cells[1], &cells[3]);
        selectedCells.push_back(cells);
    }
    QTextBlock block = document()->findBlockByNumber(first);
    int index = first;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(r, column);
            if (cell.row() != r || cell.column() != column)
                continue;
            const size_t rowTop = size_t(r - firstRow);
            const size_t rowBottom = std::min(heights.size(), rowTop + size_t(cell.rowSpan()));
            const QRectF rect = QRectF(geometry.columnLeft(column), rowTops[rowTop],
                                       geometry.cellWidth(column, cell.columnSpan()),
                                       rowTops[rowBottom] - rowTops[rowTop])
                                    .translated(at);
            const QRectF reach = rect.adjusted(-geometry.leftEdge(r, column) / 2, -geometry.topEdge(r, column) / 2,
                                               geometry.rightEdge(r, column) / 2, geometry.bottomEdge(r, column) / 2);
            if (r < from || r > to || (context.clip.isValid() && !reach.intersects(context.clip))) {
                while (block.isValid() && block.position() <= cell.lastPosition()) {
                    block = block.next();
                    ++index;
                }
                continue;
            }
            drawCell(painter, context, table, cell, rect, selectedCells, block, index);
        }
    }
}

// A cell's shading, borders and text; `block` and `index` move past its
// paragraphs.
void LongDocumentLayout::drawCell(QPainter *painter, const PaintContext &context, QTextTable *table,
                                  const QTextTableCell &cell, const QRectF &rect,
                                  const std::vector<std::array<int, 4>> &selectedCells, QTextBlock &block, int &index)
{
    const TableGeometry &geometry = geometryOf(table);
    const QPointF exact = tableOrigin(table);
    const QPointF at = exact.toPoint();
    const int row = cell.row();
    const int column = cell.column();
    PaintContext own = context;
    for (qsizetype i = 0; i < own.selections.size(); ++i) {
        const std::array<int, 4> &cells = selectedCells[size_t(i)];
        Selection &selection = own.selections[i];
        if (cells[0] != -1) {
            if (row >= cells[0] && row < cells[0] + cells[2] && column >= cells[1] && column < cells[1] + cells[3]) {
                selection.cursor.setPosition(cell.firstPosition());
                selection.cursor.setPosition(std::max(cell.lastPosition(), cell.firstPosition() + 1),
                                             QTextCursor::KeepAnchor);
            } else {
                selection.cursor.clearSelection();
            }
        }
        selection.format.clearProperty(QTextFormat::FullWidthSelection);
    }
    const QBrush background = cell.format().background();
    if (background.style() != Qt::NoBrush) {
        painter->save();
        painter->setBrushOrigin(rect.topLeft());
        painter->fillRect(rect, background);
        painter->restore();
    }
    geometry.drawBorders(painter, row, column, rect);
    for (; block.isValid() && block.position() <= cell.lastPosition(); block = block.next(), ++index) {
        const QPointF lines = origin(index);
        const QRectF box = block.layout()->boundingRect().translated(lines + at - exact);
        if (context.clip.isValid() && (box.bottom() < context.clip.y() || box.top() > context.clip.bottom()))
            continue;
        drawBlock(painter, own, block, lines, at - exact);
    }
}

// As Qt's layout answers: the row and column at the point, then the cell's
// paragraph there; beside the table, its start or the paragraph after it.
int LongDocumentLayout::hitTestRow(const QPointF &point, Qt::HitTestAccuracy accuracy, QTextTable *table,
                                   int row) const
{
    auto *self = const_cast<LongDocumentLayout *>(this);
    const TableGeometry &geometry = geometryOf(table);
    const QPointF local = point - tableOrigin(table);
    const int lastPosition = std::max(0, document()->characterCount() - 1);
    const auto outside = [&](int position) { return accuracy == Qt::ExactHit ? -1 : std::clamp(position, 0, lastPosition); };
    if (local.x() < 0)
        return outside(table->firstPosition() - 1);
    if (local.x() > geometry.width())
        return outside(table->lastPosition() + 1);
    // A point on a row's top edge is in the row above, as Qt's search has it.
    const auto [firstRow, lastRow] = geometry.rowsWith(row);
    const qreal rowTop =
        firstRow == 0 ? geometry.firstRowTop() : top(rowItem(table, firstRow)) - top(rowItem(table, 0));
    if (firstRow > 0 && local.y() <= rowTop) {
        row = firstRow - 1;
        const int above = rowItem(table, row);
        self->shape(document()->findBlockByNumber(above), above);
    } else {
        const std::vector<qreal> heights = self->rowHeights(table, firstRow);
        row = firstRow;
        for (qreal below = rowTop + heights[0]; row < lastRow && below < local.y(); below += heights[size_t(row - firstRow)])
            ++row;
    }
    int column = 0;
    while (column + 1 < table->columns() && geometry.columnLeft(column + 1) < local.x())
        ++column;
    const QTextTableCell cell = table->cellAt(row, column);

    // The cell's paragraphs, as Qt's layout asks them in turn.
    int position = cell.firstPosition();
    bool after = false;
    for (QTextBlock block = document()->findBlock(cell.firstPosition());
         block.isValid() && block.position() <= cell.lastPosition(); block = block.next()) {
        const QTextLayout *const lines = block.layout();
        const QRectF box = lines->boundingRect().translated(lines->position());
        if (point.y() < box.top()) {
            if (block.position() < position) {
                position = block.position();
                after = false;
            }
            continue;
        }
        if (point.y() > box.bottom()) {
            if (block.position() + block.length() > position) {
                position = block.position() + block.length();
                after = true;
            }
            continue;
        }
        const QPointF inside = point - lines->position();
        int offset = 0;
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const QRectF natural = line.naturalTextRect();
            if (natural.top() > inside.y()) {
                offset = std::min(offset, line.textStart());
            } else if (natural.bottom() <= inside.y()) {
                offset = std::max(offset, line.textStart() + line.textLength());
            } else {
                if (accuracy == Qt::ExactHit && !(natural.left() <= inside.x() && natural.right() >= inside.x()))
                    return -1;
                offset = line.xToCursor(inside.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter
                                                                             : QTextLine::CursorBetweenCharacters);
                return std::clamp(block.position() + offset, 0, lastPosition);
            }
        }
        return accuracy == Qt::ExactHit ? -1 : std::clamp(block.position() + offset, 0, lastPosition);
    }
    if (after)
        position = std::min(position, cell.lastPosition());
    return outside(position);
}

// A point on an item's top edge: as under Qt's layout, the paragraph above
// holds it if its bottom line reaches it (an empty one hidden on a table's
// edge aside), the table above if the point is over the table. Returns
// that table, if any.
QTextTable *LongDocumentLayout::settleOnEdge(const QPointF &point, int &index, QTextBlock &block) const
{
    if (index == 0 || point.y() - m_geometry.top > top(index))
        return nullptr;
    const QTextBlock above = block.previous();
    const bool inTable = m_extents[size_t(index)].inTable;
    if (m_extents[size_t(index) - 1].inTable) {
        if (inTable)
            return nullptr; // between rows: the table's own question
        QTextTable *const table = tableAt(above.position());
        const qreal x = point.x() - m_geometry.left;
        return table && x >= 0 && x <= geometryOf(table).width() ? table : nullptr;
    }
    const_cast<LongDocumentLayout *>(this)->shape(above, index - 1);
    if ((!inTable || !isEmptyBeforeTable(above)) && point.y() <= blockBoundingRect(above).bottom()) {
        block = above;
        --index;
    }
    return nullptr;
}

// Asks for what a change to `count` paragraphs from `first` on shows
// again: from the top of the row a changed cell is in, down to the end if
// heights moved what is below.
void LongDocumentLayout::repaintChange(const QTextBlock &first, int index, int count, bool moved)
{
    double changedTop = m_geometry.top + top(index);
    double changedBottom = m_geometry.top + top(index + count + 1);
    if (m_extents[size_t(index)].inTable) {
        if (QTextTable *const table = tableAt(first.position())) {
            const int item = rowItem(table, table->cellAt(first.position()).row());
            changedTop = m_geometry.top + top(item);
            changedBottom = std::max(changedBottom, changedTop + m_extents[size_t(item)].height);
        }
    }
    emit update(QRectF(0, changedTop, INT_MAX, moved ? INT_MAX : changedBottom - changedTop));
}

} // namespace pelmora

#include "richedit/TableGeometry.h"

#include <QPainter>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pelmora {

namespace {

// Sides in the order of Qt's cell properties.
enum Side { Top, Bottom, Left, Right };

// Qt's layout's 1/64 pixel steps: a value taken in loses what is finer, a
// length rounded to whole pixels rounds halves up.
int fixed(qreal value)
{
    return int(value * 64);
}
int roundedToPixel(int value)
{
    return (value + 32) & -64;
}

} // namespace

bool TableGeometry::suits(QTextTable &table)
{
    const QTextTableFormat format = table.format();
    if (!format.borderCollapse() || format.border() != 0 || format.cellSpacing() != 0 || format.headerRowCount() > 0
        || !table.childFrames().isEmpty())
        return false;
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment != 0 && alignment != Qt::AlignLeft)
        return false;
    const QList<QTextLength> widths = format.columnWidthConstraints();
    if (widths.size() != table.columns()
        || !std::all_of(widths.begin(), widths.end(),
                        [](const QTextLength &width) { return width.type() == QTextLength::FixedLength; }))
        return false;
    // Cells share their formats: each is looked at once.
    std::unordered_set<int> seen;
    for (int row = 0; row < table.rows(); ++row)
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (!seen.insert(cell.tableCellFormatIndex()).second)
                continue;
            const QTextTableCellFormat look = cell.format().toTableCellFormat();
            if (look.tableCellRowSpan() != 1 || look.tableCellColumnSpan() != 1)
                return false;
            for (int side = Top; side <= Right; ++side) {
                const int style = QTextFormat::TableCellTopBorderStyle + side;
                if (look.hasProperty(style) && look.intProperty(style) != QTextFrameFormat::BorderStyle_Solid
                    && look.intProperty(style) != QTextFrameFormat::BorderStyle_None)
                    return false;
                const QBrush brush = look.brushProperty(QTextFormat::TableCellTopBorderBrush + side);
                if (brush.style() != Qt::NoBrush && brush.style() != Qt::SolidPattern)
                    return false;
            }
        }
    return true;
}

TableGeometry::TableGeometry(QTextTable &table) : m_table(table)
{
    const QTextTableFormat format = table.format();
    const int columns = table.columns();
    const int rows = table.rows();
    m_cellPadding = fixed(format.cellPadding());
    // The outer borders' widest halves, in whole pixels, as Qt's layout
    // takes them (a cell's own sides only).
    qreal outer[4] = {0, 0, 0, 0};
    for (int column = 0; column < columns; ++column) {
        outer[Top] = std::max(outer[Top], ownEdge(0, column, Top));
        outer[Bottom] = std::max(outer[Bottom], ownEdge(rows - 1, column, Bottom));
    }
    // Down the sides, each cell format once.
    std::unordered_set<int> seenLeft, seenRight;
    for (int row = 0; row < rows; ++row) {
        if (seenLeft.insert(table.cellAt(row, 0).tableCellFormatIndex()).second)
            outer[Left] = std::max(outer[Left], ownEdge(row, 0, Left));
        if (seenRight.insert(table.cellAt(row, columns - 1).tableCellFormatIndex()).second)
            outer[Right] = std::max(outer[Right], ownEdge(row, columns - 1, Right));
    }
    const auto half = [](qreal width) { return roundedToPixel(fixed(width / 2)); };
    const int margin = roundedToPixel(fixed(format.leftMargin())) + roundedToPixel(fixed(format.padding()));
    const int left = margin + half(outer[Left]);
    m_firstRowTop = roundedToPixel(fixed(format.topMargin())) + roundedToPixel(fixed(format.padding())) + half(outer[Top]);
    // (Qt's layout counts the padding twice below and on the right.)
    m_bottomInset = 2 * roundedToPixel(fixed(format.padding())) + half(outer[Bottom]) + roundedToPixel(fixed(format.bottomMargin()));

    // Fixed widths, rounded to whole pixels with each rounding's error
    // carried to the next column.
    const QList<QTextLength> constraints = format.columnWidthConstraints();
    m_columnWidths.resize(size_t(columns));
    m_columnLefts.resize(size_t(columns));
    int error = 0;
    for (int column = 0; column < columns; ++column) {
        const int width = std::max(fixed(constraints[column].rawValue()), 64);
        m_columnWidths[size_t(column)] = roundedToPixel(width - error);
        error = m_columnWidths[size_t(column)] - width;
        m_columnLefts[size_t(column)] =
            column == 0 ? left : m_columnLefts[size_t(column) - 1] + m_columnWidths[size_t(column) - 1];
    }
    m_width = m_columnLefts.back() + m_columnWidths.back() + 2 * roundedToPixel(fixed(format.padding())) + half(outer[Right])
              + roundedToPixel(fixed(format.rightMargin()));
}

qreal TableGeometry::ownEdge(int row, int column, int side) const
{
    if (row < 0 || column < 0 || row >= m_table.rows() || column >= m_table.columns())
        return 0;
    const QTextFormat format = m_table.cellAt(row, column).format();
    if (!format.hasProperty(QTextFormat::TableCellTopBorderStyle + side))
        return 0;
    const int width = QTextFormat::TableCellTopBorder + side;
    // A style with no width is 3 pixels wide, as browsers have it.
    return format.hasProperty(width) ? format.doubleProperty(width) : 3;
}

qreal TableGeometry::topEdge(int row, int column) const
{
    return std::max(ownEdge(row, column, Top), ownEdge(row - 1, column, Bottom));
}

qreal TableGeometry::bottomEdge(int row, int column) const
{
    return std::max(ownEdge(row, column, Bottom), ownEdge(row + 1, column, Top));
}

qreal TableGeometry::leftEdge(int row, int column) const
{
    return std::max(ownEdge(row, column, Left), ownEdge(row, column - 1, Right));
}

qreal TableGeometry::rightEdge(int row, int column) const
{
    return std::max(ownEdge(row, column, Right), ownEdge(row, column + 1, Left));
}

int TableGeometry::paddingOf(const QTextTableCell &cell, int side) const
{
    const QTextFormat format = cell.format();
    const int property = QTextFormat::TableCellTopPadding + side;
    const int own = format.hasProperty(property) ? fixed(format.doubleProperty(property)) : m_cellPadding;
    const int row = cell.row();
    const int column = cell.column();
    const qreal edge = side == Top      ? topEdge(row, column)
                       : side == Bottom ? bottomEdge(row, column)
                       : side == Left   ? leftEdge(row, column)
                                        : rightEdge(row, column);
    return own + fixed(edge / 2);
}

QMarginsF TableGeometry::padding(int row, int column) const
{
    const QTextTableCell cell = m_table.cellAt(row, column);
    return QMarginsF(paddingOf(cell, Left) / 64.0, paddingOf(cell, Top) / 64.0, paddingOf(cell, Right) / 64.0,
                     paddingOf(cell, Bottom) / 64.0);
}

qreal TableGeometry::rowHeight(int row, const std::vector<qreal> &textHeights) const
{
    int height = 0;
    for (int column = 0; column < columns() && size_t(column) < textHeights.size(); ++column) {
        const QTextTableCell cell = m_table.cellAt(row, column);
        const int text = fixed(textHeights[size_t(column)]);
        height = std::max(height, roundedToPixel(text + paddingOf(cell, Bottom) + paddingOf(cell, Top)));
    }
    return height / 64.0;
}

qreal TableGeometry::verticalOffset(int row, int column, qreal rowHeight, qreal textHeight) const
{
    const QTextTableCell cell = m_table.cellAt(row, column);
    const int room = fixed(rowHeight) - (fixed(textHeight) + paddingOf(cell, Top) + paddingOf(cell, Bottom));
    switch (cell.format().verticalAlignment()) {
    case QTextCharFormat::AlignMiddle: {
        const int half = room / 2; // Qt halves its fixed-point room, dropping the odd 1/64
        return half / 64.0;
    }
    case QTextCharFormat::AlignBottom:
        return room / 64.0;
    default:
        return 0;
    }
}

// ---- borders ---------------------------------------------------------------

// A side's line as Qt's layout weighs it against the lines it meets: the
// wider wins, then one the cell's format gives, then the bottom and right
// over the top and left.
struct TableGeometry::Edge {
    qreal width = 0;
    int row = -1;
    int column = -1;
    int side = Top;
    int weight = 0; // 0: no cell, 1: no line given, 2: given

    bool operator<(const Edge &other) const
    {
        if (width != other.width)
            return width < other.width;
        if (weight != other.weight)
            return weight < other.weight;
        return (side == Top && other.side == Bottom) || (side == Left && other.side == Right);
    }
};

namespace {

int opposite(int side)
{
    return side == Top ? Bottom : side == Bottom ? Top : side == Left ? Right : Left;
}
bool vertical(int side)
{
    return side == Left || side == Right;
}
bool sameAxis(int a, int b)
{
    return a == b || a == opposite(b);
}
void step(int side, int &row, int &column)
{
    row += side == Top ? -1 : side == Bottom ? 1 : 0;
    column += side == Left ? -1 : side == Right ? 1 : 0;
}

} // namespace

TableGeometry::Edge TableGeometry::ownEdgeData(int row, int column, int side) const
{
    if (row < 0 || column < 0 || row >= m_table.rows() || column >= m_table.columns())
        return Edge{};
    Edge edge{ownEdge(row, column, side), row, column, side, 1};
    if (m_table.cellAt(row, column).format().hasProperty(QTextFormat::TableCellTopBorderStyle + side))
        edge.weight = 2;
    return edge;
}

TableGeometry::Edge TableGeometry::axisEdge(int row, int column, int side) const
{
    int nextRow = row, nextColumn = column;
    step(side, nextRow, nextColumn);
    return std::max(ownEdgeData(row, column, side), ownEdgeData(nextRow, nextColumn, opposite(side)));
}

void TableGeometry::checkJoinedEdge(int row, int column, int competingSide, const Edge &edge, bool couldContinue,
                                    Edge &maxCompeting, Edge *maxOrthogonal) const
{
    const Edge competing = axisEdge(row, column, competingSide);
    if (edge < competing) {
        maxCompeting = competing;
    } else if (competing.width == edge.width) {
        if ((sameAxis(edge.side, competingSide) && couldContinue) || (!vertical(edge.side) && vertical(competingSide)))
            maxCompeting = competing;
    }
    if (maxOrthogonal && competing.width > maxOrthogonal->width)
        *maxOrthogonal = competing;
}

// How far an end of a cell's side moves so that it and the lines it meets
// at the corner do not overlap: back by half the crossing line if it wins
// the corner, out by as much if not.
qreal TableGeometry::anchorOffset(int row, int column, const Edge &edge, int orthogonalSide, bool couldContinue) const
{
    Edge maxCompeting;
    Edge maxOrthogonal;
    checkJoinedEdge(row, column, orthogonalSide, edge, false, maxCompeting, &maxOrthogonal);
    int nextRow = row, nextColumn = column;
    step(orthogonalSide, nextRow, nextColumn);
    if (nextRow >= 0 && nextColumn >= 0 && nextRow < m_table.rows() && nextColumn < m_table.columns())
        checkJoinedEdge(nextRow, nextColumn, edge.side, edge, couldContinue, maxCompeting, nullptr);
    nextRow = row, nextColumn = column;
    step(edge.side, nextRow, nextColumn);
    if (nextRow >= 0 && nextColumn >= 0 && nextRow < m_table.rows() && nextColumn < m_table.columns())
        checkJoinedEdge(nextRow, nextColumn, orthogonalSide, edge, false, maxCompeting, &maxOrthogonal);
    const qreal offset = maxOrthogonal.width / 2;
    return maxCompeting < edge ? -offset : offset;
}

void TableGeometry::drawBorder(QPainter *painter, int row, int column, const QRectF &cell, int side) const
{
    const Edge edge = axisEdge(row, column, side);
    if (edge.width == 0)
        return;
    const QTextFormat format = m_table.cellAt(edge.row, edge.column).format();
    if (format.intProperty(QTextFormat::TableCellTopBorderStyle + edge.side) != QTextFrameFormat::BorderStyle_Solid)
        return;
    QBrush brush = format.brushProperty(QTextFormat::TableCellTopBorderBrush + edge.side);
    if (brush.style() == Qt::NoBrush)
        brush = Qt::black;

    const qreal width = edge.width;
    const qreal half = width / 2;
    QPointF from, to;
    qreal across = 0, down = 0;
    switch (side) {
    case Top:
    case Bottom: {
        down = width;
        const qreal y = side == Top ? cell.top() - std::ceil(half) : cell.bottom() - width + std::floor(half);
        from = QPointF(cell.left() + std::floor(anchorOffset(row, column, edge, Left, false)), y);
        to = QPointF(cell.right() - std::ceil(anchorOffset(row, column, edge, Right, true)), y);
        break;
    }
    default: {
        across = width;
        const qreal x = side == Left ? cell.left() - std::ceil(half) : cell.right() - width + std::floor(half);
        from = QPointF(x, cell.top() + std::floor(anchorOffset(row, column, edge, Top, false)));
        to = QPointF(x, cell.bottom() - std::ceil(anchorOffset(row, column, edge, Bottom, true)));
        break;
    }
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRect(QRectF(from.x(), from.y(), to.x() + across - from.x(), to.y() + down - from.y()));
}

void TableGeometry::drawBorders(QPainter *painter, int row, int column, const QRectF &cell) const
{
    // On whole pixels, as Qt's layout clips them to its page.
    const QRectF rect = cell.toRect();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (const int side : {Top, Left, Right, Bottom})
        drawBorder(painter, row, column, rect, side);
    painter->restore();
}

} // namespace pelmora

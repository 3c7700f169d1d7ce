#include "richedit/TableGeometry.h"

#include <QPainter>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <unordered_map>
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

// The line styles drawn as Qt's layout draws them (not those it shades).
bool drawable(int style)
{
    switch (style) {
    case QTextFrameFormat::BorderStyle_None:
    case QTextFrameFormat::BorderStyle_Solid:
    case QTextFrameFormat::BorderStyle_Double:
    case QTextFrameFormat::BorderStyle_Dotted:
    case QTextFrameFormat::BorderStyle_Dashed:
    case QTextFrameFormat::BorderStyle_DotDash:
    case QTextFrameFormat::BorderStyle_DotDotDash:
        return true;
    default:
        return false;
    }
}

} // namespace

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

// A cell as the sides' rules ask it: where it starts, what it spans, its
// format (read once).
struct TableGeometry::Place {
    int row = -1;
    int column = -1;
    int rows = 1;
    int columns = 1;
    QTextCharFormat format;
    bool isValid() const { return row >= 0; }
};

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
            for (int side = Top; side <= Right; ++side) {
                const int style = QTextFormat::TableCellTopBorderStyle + side;
                if (look.hasProperty(style) && !drawable(look.intProperty(style)))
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
    m_columnConstraints.resize(size_t(columns));
    int error = 0;
    for (int column = 0; column < columns; ++column) {
        const int width = std::max(fixed(constraints[column].rawValue()), 64);
        m_columnConstraints[size_t(column)] = width;
        m_columnWidths[size_t(column)] = roundedToPixel(width - error);
        error = m_columnWidths[size_t(column)] - width;
        m_columnLefts[size_t(column)] =
            column == 0 ? left : m_columnLefts[size_t(column) - 1] + m_columnWidths[size_t(column) - 1];
    }
    m_width = m_columnLefts.back() + m_columnWidths.back() + 2 * roundedToPixel(fixed(format.padding())) + half(outer[Right])
              + roundedToPixel(fixed(format.rightMargin()));
    findJoinedRows();
}

// Rows joined by cells merged down, each cell format looked at once.
void TableGeometry::findJoinedRows()
{
    const int rows = m_table.rows();
    std::unordered_map<int, int> spanOf; // row span by cell format
    std::vector<int> reach; // of each row: the last row a cell starting there covers
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < m_table.columns(); ++column) {
            const QTextTableCell cell = m_table.cellAt(row, column);
            const auto [known, fresh] = spanOf.try_emplace(cell.tableCellFormatIndex(), 1);
            if (fresh)
                known->second = std::max(1, cell.rowSpan());
            // (Where the cell starts is asked only of cells merged down.)
            if (known->second > 1 && cell.row() == row && cell.column() == column) {
                if (reach.empty())
                    reach.assign(size_t(rows), 0);
                reach[size_t(row)] = std::max(reach[size_t(row)], std::min(rows - 1, row + known->second - 1));
            }
        }
    }
    if (reach.empty())
        return;
    m_firstJoined.resize(size_t(rows));
    m_lastJoined.resize(size_t(rows));
    for (int row = 0; row < rows;) {
        int last = row;
        for (int inside = row; inside <= last; ++inside)
            last = std::max(last, reach[size_t(inside)]);
        for (int inside = row; inside <= last; ++inside) {
            m_firstJoined[size_t(inside)] = row;
            m_lastJoined[size_t(inside)] = last;
        }
        row = last + 1;
    }
}

std::pair<int, int> TableGeometry::rowsWith(int row) const
{
    if (m_firstJoined.empty())
        return {row, row};
    return {m_firstJoined[size_t(row)], m_lastJoined[size_t(row)]};
}

// Qt's layout shares a merged cell's least width out over its columns,
// each share rounded up, and widens a column its share does not fit.
bool TableGeometry::widens(int column, int span, qreal width) const
{
    int left = fixed(width);
    for (int n = 0; n < span && left > 0; ++n) {
        const size_t at = size_t(column + n);
        const int share = (std::max(left / (span - n), 64) + 63) & -64;
        if (share > std::min(m_columnWidths[at], m_columnConstraints[at]))
            return true;
        left -= share;
    }
    return false;
}

qreal TableGeometry::ownEdge(int row, int column, int side) const
{
    return ownEdgeData(placeAt(row, column), side).width;
}

qreal TableGeometry::edge(int row, int column, int side) const
{
    return axisEdge(placeAt(row, column), side).width;
}

qreal TableGeometry::topEdge(int row, int column) const
{
    return edge(row, column, Top);
}

qreal TableGeometry::bottomEdge(int row, int column) const
{
    return edge(row, column, Bottom);
}

qreal TableGeometry::leftEdge(int row, int column) const
{
    return edge(row, column, Left);
}

qreal TableGeometry::rightEdge(int row, int column) const
{
    return edge(row, column, Right);
}

int TableGeometry::paddingOf(const Place &cell, int side) const
{
    const int property = QTextFormat::TableCellTopPadding + side;
    const int own = cell.format.hasProperty(property) ? fixed(cell.format.doubleProperty(property)) : m_cellPadding;
    return own + fixed(axisEdge(cell, side).width / 2);
}

QMarginsF TableGeometry::padding(int row, int column) const
{
    const Place cell = placeAt(row, column);
    return QMarginsF(paddingOf(cell, Left) / 64.0, paddingOf(cell, Top) / 64.0, paddingOf(cell, Right) / 64.0,
                     paddingOf(cell, Bottom) / 64.0);
}

// As Qt's layout has it: a cell merged down adds nothing to its rows but
// the last, which takes what the rows above left of the cell's height.
std::vector<qreal> TableGeometry::rowHeights(int first, int last, const std::vector<qreal> &textHeights) const
{
    const int columns = this->columns();
    std::vector<int> heights(size_t(last - first + 1), 0);
    std::vector<int> toDistribute(size_t(columns), 0);
    for (int row = first; row <= last; ++row) {
        int &height = heights[size_t(row - first)];
        for (int column = 0; column < columns; ++column) {
            const Place cell = placeAt(row, column);
            if (cell.column != column)
                continue;
            if (cell.row != row) {
                if (cell.row + cell.rows - 1 == row)
                    height = std::max(height, toDistribute[size_t(column)]);
                continue;
            }
            const size_t at = size_t((row - first) * columns + column);
            const int text = at < textHeights.size() ? fixed(textHeights[at]) : 0;
            const int own = roundedToPixel(text + paddingOf(cell, Bottom) + paddingOf(cell, Top));
            if (cell.rows > 1)
                toDistribute[size_t(column)] = own;
            else
                height = std::max(height, own);
        }
        for (int &left : toDistribute)
            left = std::max(left - height, 0);
    }
    std::vector<qreal> result;
    result.reserve(heights.size());
    for (const int height : heights)
        result.push_back(height / 64.0);
    return result;
}

qreal TableGeometry::verticalOffset(int row, int column, qreal rowHeight, qreal textHeight) const
{
    const Place cell = placeAt(row, column);
    const int room = fixed(rowHeight) - (fixed(textHeight) + paddingOf(cell, Top) + paddingOf(cell, Bottom));
    switch (cell.format.verticalAlignment()) {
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

} // namespace

// The cell at a place of the grid (where a merged one starts, if it is).
TableGeometry::Place TableGeometry::placeAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_table.rows() || column >= m_table.columns())
        return Place{};
    const QTextTableCell cell = m_table.cellAt(row, column);
    Place place{row, column, 1, 1, cell.format()};
    place.rows = std::max(1, place.format.intProperty(QTextFormat::TableCellRowSpan));
    place.columns = std::max(1, place.format.intProperty(QTextFormat::TableCellColumnSpan));
    if (place.rows > 1 || place.columns > 1) {
        place.row = cell.row();
        place.column = cell.column();
    }
    return place;
}

// The cell beyond a cell's side (a merged one is as long as it spans).
TableGeometry::Place TableGeometry::neighbour(const Place &cell, int side) const
{
    const int row = cell.row + (side == Top ? -1 : side == Bottom ? cell.rows : 0);
    const int column = cell.column + (side == Left ? -1 : side == Right ? cell.columns : 0);
    return placeAt(row, column);
}

namespace {

// Whether two cells' sides (the same side) lie on one line.
bool sharesAxis(const auto &cell, const auto &other, int side)
{
    switch (side) {
    case Top:
        return cell.row == other.row;
    case Bottom:
        return cell.row + cell.rows == other.row + other.rows;
    case Left:
        return cell.column == other.column;
    default:
        return cell.column + cell.columns == other.column + other.columns;
    }
}

} // namespace

TableGeometry::Edge TableGeometry::ownEdgeData(const Place &cell, int side) const
{
    if (!cell.isValid())
        return Edge{};
    if (!cell.format.hasProperty(QTextFormat::TableCellTopBorderStyle + side))
        return Edge{0, cell.row, cell.column, side, 1};
    const int width = QTextFormat::TableCellTopBorder + side;
    // A style with no width is 3 pixels wide, as browsers have it.
    return Edge{cell.format.hasProperty(width) ? cell.format.doubleProperty(width) : 3, cell.row, cell.column, side, 2};
}

// The wider of a side and its neighbour's; where the neighbour does not
// start on the same line, also the side of the cell beyond it that does.
TableGeometry::Edge TableGeometry::axisEdge(const Place &cell, int side) const
{
    Edge result = ownEdgeData(cell, side);
    const Place next = neighbour(cell, side);
    result = std::max(result, ownEdgeData(next, opposite(side)));
    if (next.isValid() && !sharesAxis(cell, next, vertical(side) ? Top : Left))
        result = std::max(result, ownEdgeData(neighbour(next, opposite(side)), side));
    return result;
}

void TableGeometry::checkJoinedEdge(const Place &cell, int competingSide, const Edge &edge, bool couldContinue,
                                    Edge &maxCompeting, Edge *maxOrthogonal) const
{
    const Edge competing = axisEdge(cell, competingSide);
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
qreal TableGeometry::anchorOffset(const Place &cell, const Edge &edge, int orthogonalSide,
                                  bool couldContinue) const
{
    Edge maxCompeting;
    Edge maxOrthogonal;
    checkJoinedEdge(cell, orthogonalSide, edge, false, maxCompeting, &maxOrthogonal);
    const Place across = neighbour(cell, orthogonalSide);
    if (across.isValid())
        checkJoinedEdge(across, edge.side, edge, couldContinue, maxCompeting, nullptr);
    const Place beyond = neighbour(cell, edge.side);
    if (beyond.isValid() && sharesAxis(cell, beyond, orthogonalSide))
        checkJoinedEdge(beyond, orthogonalSide, edge, false, maxCompeting, &maxOrthogonal);
    const qreal offset = maxOrthogonal.width / 2;
    return maxCompeting < edge ? -offset : offset;
}

void TableGeometry::drawBorder(QPainter *painter, const Place &cellAtPlace, const QRectF &cell, int side) const
{
    const Edge edge = axisEdge(cellAtPlace, side);
    if (edge.width == 0)
        return;
    const QTextFormat format = m_table.cellAt(edge.row, edge.column).format();
    const int style = format.intProperty(QTextFormat::TableCellTopBorderStyle + edge.side);
    if (style == QTextFrameFormat::BorderStyle_None)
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
        from = QPointF(cell.left() + std::floor(anchorOffset(cellAtPlace, edge, Left, false)), y);
        to = QPointF(cell.right() - std::ceil(anchorOffset(cellAtPlace, edge, Right, true)), y);
        break;
    }
    default: {
        across = width;
        const qreal x = side == Left ? cell.left() - std::ceil(half) : cell.right() - width + std::floor(half);
        from = QPointF(x, cell.top() + std::floor(anchorOffset(cellAtPlace, edge, Top, false)));
        to = QPointF(x, cell.bottom() - std::ceil(anchorOffset(cellAtPlace, edge, Bottom, true)));
        break;
    }
    }
    drawLine(painter, QRectF(from.x(), from.y(), to.x() + across - from.x(), to.y() + down - from.y()), side, style,
             brush);
}

// One side's line over `area`, in `style`, drawn as Qt's CSS painting
// draws it: a double line as two bands a third as wide, dots and dashes
// with a pen as wide as the line along its middle.
void TableGeometry::drawLine(QPainter *painter, const QRectF &area, int side, int style, const QBrush &brush)
{
    const bool across = !vertical(side);
    const qreal width = across ? area.height() : area.width();
    painter->save();
    if (style == QTextFrameFormat::BorderStyle_Double && width > 2) {
        const int third = qRound(width / 3);
        painter->setPen(Qt::NoPen);
        painter->setBrush(brush);
        const QRectF nearBand = across ? QRectF(area.left(), area.top(), area.width(), third)
                                       : QRectF(area.left(), area.top(), third, area.height());
        const QRectF farBand = across ? QRectF(area.left(), area.bottom() - third, area.width(), third)
                                      : QRectF(area.right() - third, area.top(), third, area.height());
        // (Qt's order: the right side draws its far band first.)
        painter->drawRect(side == Right ? farBand : nearBand);
        painter->drawRect(side == Right ? nearBand : farBand);
    } else if (style == QTextFrameFormat::BorderStyle_Solid || style == QTextFrameFormat::BorderStyle_Double) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(brush);
        painter->drawRect(area);
    } else {
        const Qt::PenStyle pen = style == QTextFrameFormat::BorderStyle_Dotted                   ? Qt::DotLine
                                 : style == QTextFrameFormat::BorderStyle_Dashed && width == 1 ? Qt::DotLine
                                 : style == QTextFrameFormat::BorderStyle_Dashed               ? Qt::DashLine
                                 : style == QTextFrameFormat::BorderStyle_DotDash              ? Qt::DashDotLine
                                                                                               : Qt::DashDotDotLine;
        painter->setPen(QPen(brush, width, pen, Qt::FlatCap));
        if (width == 1)
            painter->drawLine(QLineF(area.left(), area.top(), area.right() - 1, area.bottom() - 1));
        else if (across)
            painter->drawLine(QLineF(area.left() + width / 2, area.center().y(), area.right() - width / 2, area.center().y()));
        else
            painter->drawLine(QLineF(area.center().x(), area.top() + width / 2, area.center().x(), area.bottom() - width / 2));
    }
    painter->restore();
}

void TableGeometry::drawBorders(QPainter *painter, int row, int column, const QRectF &cell) const
{
    // On whole pixels, as Qt's layout clips them to its page.
    const QRectF rect = cell.toRect();
    const Place place = placeAt(row, column);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (const int side : {Top, Left, Right, Bottom})
        drawBorder(painter, place, rect, side);
    painter->restore();
}

} // namespace pelmora

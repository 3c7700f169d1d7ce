#pragma once

#include <QMarginsF>
#include <QRectF>
#include <unordered_map>
#include <utility>
#include <vector>

class QBrush;
class QPainter;
class QTextTable;
class QTextTableCell;

namespace pelmora {

// Where Qt's layout puts the columns, rows and text of a table whose
// borders collapse, for tables of the shape files give (fixed column
// widths, no table inside; cells may be merged across and down): worked
// out a row at a time, so that a layout can place one row without laying
// out the others (rows a cell merged down joins are placed together). Qt's
// layout keeps positions in 1/64 pixel and rounds them as it goes; so does
// this, step for step, so that every cell's text lands where Qt puts it.
class TableGeometry {
public:
    // Whether the table has that shape, its borders lines Qt's layout
    // draws plain, double, dotted or dashed.
    static bool suits(QTextTable &table);
    explicit TableGeometry(QTextTable &table);

    int columns() const { return int(m_columnLefts.size()); }
    // From the table's left edge, where a column's cells start (their
    // border's middle), and their width.
    qreal columnLeft(int column) const { return m_columnLefts[size_t(column)] / 64.0; }
    qreal columnWidth(int column) const { return m_columnWidths[size_t(column)] / 64.0; }
    // The width of `span` columns from `column` on.
    qreal cellWidth(int column, int span) const { return columnLeft(column + span - 1) + columnWidth(column + span - 1) - columnLeft(column); }
    // Whether Qt's layout widens the columns of a cell across `span`
    // columns whose text needs `width` (its padding included).
    bool widens(int column, int span, qreal width) const;
    // The first and last rows laid out with `row`: those a cell merged
    // down joins to it.
    std::pair<int, int> rowsWith(int row) const;
    // From the table's top, where the first row starts.
    qreal firstRowTop() const { return m_firstRowTop / 64.0; }
    // Below the last row: the widest bottom border's lower half.
    qreal bottomInset() const { return m_bottomInset / 64.0; }
    qreal width() const { return m_width / 64.0; }

    // Places are those of a cell's first row and column; a merged cell
    // counts as one, its sides as long as it spans.
    //
    // The room between a cell's edges and its text: its own padding and
    // half of the collapsed border on each side.
    QMarginsF padding(int row, int column) const;
    // A collapsed border's width on a cell's side: the wider of the cell's
    // own and its neighbours' (0 for none).
    qreal topEdge(int row, int column) const;
    qreal bottomEdge(int row, int column) const;
    qreal leftEdge(int row, int column) const;
    qreal rightEdge(int row, int column) const;

    // The heights of the rows from `first` to `last` (as rowsWith() gives
    // them), given the height of the text of each cell that starts there
    // (`textHeights`, a row of `columns()` after another): a cell merged
    // down grows the last row it covers if its rows are too short for it.
    std::vector<qreal> rowHeights(int first, int last, const std::vector<qreal> &textHeights) const;
    // What a layout found for rows joined by a cell merged down (keyed by
    // their first row), kept as long as this geometry is.
    void keepRowHeights(int first, std::vector<qreal> heights) const { m_joinedHeights[first] = std::move(heights); }
    const std::vector<qreal> *keptRowHeights(int first) const
    {
        const auto found = m_joinedHeights.find(first);
        return found == m_joinedHeights.end() ? nullptr : &found->second;
    }
    // How far down its rows a cell's text starts, for its vertical
    // alignment, given the height of the rows it covers.
    qreal verticalOffset(int row, int column, qreal rowHeight, qreal textHeight) const;

    // Draws a cell's borders around `cell` (its rectangle as drawn), each
    // side as Qt's layout draws it where borders collapse: the wider line
    // wins, and the corners go to the line that wins there.
    void drawBorders(QPainter *painter, int row, int column, const QRectF &cell) const;

private:
    struct Edge;
    struct Place;
    Place placeAt(int row, int column) const;
    Place neighbour(const Place &cell, int side) const;
    Edge ownEdgeData(const Place &cell, int side) const;
    Edge axisEdge(const Place &cell, int side) const;
    void checkJoinedEdge(const Place &cell, int competingSide, const Edge &edge, bool couldContinue,
                         Edge &maxCompeting, Edge *maxOrthogonal) const;
    qreal anchorOffset(const Place &cell, const Edge &edge, int orthogonalSide, bool couldContinue) const;
    void drawBorder(QPainter *painter, const Place &cell, const QRectF &rect, int side) const;
    int paddingOf(const Place &cell, int side) const; // 1/64 pixel
    static void drawLine(QPainter *painter, const QRectF &area, int side, int style, const QBrush &brush);
    qreal ownEdge(int row, int column, int side) const;
    qreal edge(int row, int column, int side) const;
    void findJoinedRows();

    QTextTable &m_table;
    std::vector<int> m_columnLefts;  // 1/64 pixel
    std::vector<int> m_columnWidths; // 1/64 pixel
    std::vector<int> m_columnConstraints; // 1/64 pixel, as the format gives them
    // Of each row, where a cell merged down joins rows: the first and the
    // last row joined to it (empty if none is).
    std::vector<int> m_firstJoined;
    std::vector<int> m_lastJoined;
    mutable std::unordered_map<int, std::vector<qreal>> m_joinedHeights;
    int m_cellPadding = 0;
    int m_firstRowTop = 0;
    int m_bottomInset = 0;
    int m_width = 0;
};

} // namespace pelmora

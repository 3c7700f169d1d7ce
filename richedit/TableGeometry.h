#pragma once

#include <QMarginsF>
#include <QRectF>
#include <vector>

class QPainter;
class QTextTable;
class QTextTableCell;

namespace pelmora {

// Where Qt's layout puts the columns, rows and text of a table whose
// borders collapse, for tables of the shape files give (fixed column
// widths, no merged cells, no table inside): worked out a row at a time,
// so that a layout can place one row without laying out the others. Qt's
// layout keeps positions in 1/64 pixel and rounds them as it goes; so does
// this, step for step, so that every cell's text lands where Qt puts it.
class TableGeometry {
public:
    // Whether the table has that shape, its borders plain lines.
    static bool suits(QTextTable &table);
    explicit TableGeometry(QTextTable &table);

    int columns() const { return int(m_columnLefts.size()); }
    // From the table's left edge, where a column's cells start (their
    // border's middle), and their width.
    qreal columnLeft(int column) const { return m_columnLefts[size_t(column)] / 64.0; }
    qreal columnWidth(int column) const { return m_columnWidths[size_t(column)] / 64.0; }
    // From the table's top, where the first row starts.
    qreal firstRowTop() const { return m_firstRowTop / 64.0; }
    // Below the last row: the widest bottom border's lower half.
    qreal bottomInset() const { return m_bottomInset / 64.0; }
    qreal width() const { return m_width / 64.0; }

    // The room between a cell's edges and its text: its own padding and
    // half of the collapsed border on each side.
    QMarginsF padding(int row, int column) const;
    // A collapsed border's width on a cell's side: the wider of the cell's
    // own and its neighbour's (0 for none).
    qreal topEdge(int row, int column) const;
    qreal bottomEdge(int row, int column) const;
    qreal leftEdge(int row, int column) const;
    qreal rightEdge(int row, int column) const;

    // A row's height, given the height of each cell's text.
    qreal rowHeight(int row, const std::vector<qreal> &textHeights) const;
    // How far down its row a cell's text starts, for its vertical alignment.
    qreal verticalOffset(int row, int column, qreal rowHeight, qreal textHeight) const;

    // Draws a cell's borders around `cell` (its rectangle as drawn), each
    // side as Qt's layout draws it where borders collapse: the wider line
    // wins, and the corners go to the line that wins there.
    void drawBorders(QPainter *painter, int row, int column, const QRectF &cell) const;

private:
    struct Edge;
    Edge ownEdgeData(int row, int column, int side) const;
    Edge axisEdge(int row, int column, int side) const;
    void checkJoinedEdge(int row, int column, int competingSide, const Edge &edge, bool couldContinue,
                         Edge &maxCompeting, Edge *maxOrthogonal) const;
    qreal anchorOffset(int row, int column, const Edge &edge, int orthogonalSide, bool couldContinue) const;
    void drawBorder(QPainter *painter, int row, int column, const QRectF &cell, int side) const;
    int paddingOf(const QTextTableCell &cell, int side) const; // 1/64 pixel
    qreal ownEdge(int row, int column, int side) const;

    QTextTable &m_table;
    std::vector<int> m_columnLefts;  // 1/64 pixel
    std::vector<int> m_columnWidths; // 1/64 pixel
    int m_cellPadding = 0;
    int m_firstRowTop = 0;
    int m_bottomInset = 0;
    int m_width = 0;
};

} // namespace pelmora

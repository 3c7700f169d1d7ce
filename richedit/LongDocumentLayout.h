#pragma once

#include "HeightTree.h"
#include "TableGeometry.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextOption>
#include <QTimer>
#include <array>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QTextTable;
class QTextTableCell;

namespace pelmora {

// The screen layout of a long document made of paragraphs and tables of
// the shape files give (TableGeometry). Qt's own layout moves every later
// paragraph after each edit, and lays out every cell of a table again for
// one key typed in it, so typing near the top of a long document costs
// time in proportion to all that follows. This one keeps each paragraph's height in a sum tree:
// a paragraph is shaped when it is shown or asked for, one not shaped yet
// counts with an estimate, and an edit shapes only what it changed. Lines
// are placed as Qt's layout places them (margins, indents, alignment, line
// heights, direction, tabs), so a document looks the same under both.
// A table row is one item of the tree (with the rows a cell merged down
// joins to it), its height held by its first paragraph: a row is laid out when it is shown or edited, and its cells
// are placed and drawn as Qt's layout does (TableLayout.cpp).
//
// A document that gains what this layout does not place (nested tables,
// embossed or engraved lines, a word wider than its column) goes back to
// Qt's layout.
class LongDocumentLayout final : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    explicit LongDocumentLayout(QTextDocument *document);
    ~LongDocumentLayout() override;

    // Whether `document` is long enough to need this layout (or holds
    // tables large enough), and made only of what it places.
    static bool suits(const QTextDocument &document);
    static bool canPlace(const QTextDocument &document);
    // From here on a document counts as long (characters): Qt's layout
    // lays out up to 200,000 characters in one background step, so a longer
    // document holds up the window (about 100 ms a step) after it opens and
    // after any change to most of it.
    static constexpr int LongDocumentCharacters = 200'000;
    // Qt's layout lays a table out whole, every cell twice, at once: from
    // here on (cells) a table holds up the window.
    static constexpr int LargeTableCells = 1'000;

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // Paragraphs shaped now; the rest count with an estimate.
    int shapedBlocks() const;

    // The view's hold on the document, so that what it shows stays in place
    // while estimated heights become real ones. The paragraph at `y` is the
    // anchor: when paragraphs above it change height (as they are shaped, or
    // as the estimates change), anchorMoved() tells by how much it moved.
    void setAnchor(qreal y);
    // Shapes every paragraph from the one above `top` to the one holding
    // `bottom`; whether any height changed.
    bool shapeBetween(qreal top, qreal bottom);
    // Reports the size as it is now, not from the event loop.
    void reportSizeNow() { reportSize(); }
    // A place in the text that outlasts wrapping anew: a character and a
    // distance below the top of its line.
    struct TextSpot {
        int position = -1;
        qreal below = 0;
    };
    TextSpot spotAt(qreal y);
    qreal yOf(const TextSpot &spot);

signals:
    void anchorMoved(qreal delta);

protected:
    void documentChanged(int from, int oldLength, int length) override;

private:
    struct Extent {
        double height = 0; // from the top of the gap above to the bottom
        float gap = 0;     // the collapsed margin above the first line
        int length = 0;    // characters, paragraph mark included
        float x = 0;       // in a table: where the lines start, from the left
        bool exact = false;
        bool inTable = false; // in a cell: the gap is from the top of the item
                              // (the row) this paragraph's height follows
    };
    struct Geometry {
        qreal left = 0;  // where lines start (root frame's margin, border, padding)
        qreal top = 0;
        qreal bottom = 0; // below the last paragraph
        qreal right = 0;  // margin, border and padding on the right
        qreal width = 0;  // room for lines; 0 or less: no wrapping
    };

    // Extents for `count` paragraphs from `block` on, their lines cleared,
    // with the heights of `kept` or, without it, estimates.
    std::vector<Extent> freshExtents(QTextBlock block, int count, const Extent *kept) const;
    void rebuild(bool keepHeights);
    void replaceRange(int first, int oldCount, int newCount);
    double estimate(int length) const; // of a paragraph not shaped yet
    bool shape(const QTextBlock &block, int index);
    std::pair<qreal, qreal> marginsOf(const QTextBlock &block, const QTextBlockFormat &format,
                                      Qt::LayoutDirection direction) const;
    QTextOption textOptionOf(const QTextBlockFormat &format, Qt::LayoutDirection direction) const;
    void layLines(const QTextBlock &block, Extent &extent, qreal room, bool afterParagraph);
    bool shapeParagraph(const QTextBlock &block, Extent &extent);
    double top(int index) const { return m_heights.sumBefore(index); } // of the gap above paragraph `index`
    QPointF origin(int index) const; // where paragraph `index`'s lines start
    void drawBlock(QPainter *painter, const PaintContext &context, const QTextBlock &block, const QPointF &at,
                   const QPointF &shift = QPointF());
    void drawListMarker(QPainter *painter, const PaintContext &context, const QTextBlock &block, const QPointF &at);
    void scheduleSizeReport();
    void reportSize();
    void updateGeometry();
    void rebuildHeights();
    void ensureBuilt() const;
    void fallBack();
    void repaintChange(const QTextBlock &first, int index, int count, bool moved);

    // ---- tables (TableLayout.cpp)
    QTextTable *tableAt(int position) const; // of a cell at `position`, else none
    const TableGeometry &geometryOf(QTextTable *table) const;
    void estimateRows(std::vector<Extent> &fresh, QTextBlock block, bool kept) const;
    bool shapeRow(QTextTable *table, int row);
    void layCells(QTextTable *table, int firstRow, int lastRow, int first, std::vector<qreal> &heights,
                  std::vector<qreal> &tops, std::vector<double> &before);
    int rowItem(QTextTable *table, int row) const; // the paragraph that holds the row's height
    std::vector<qreal> rowHeights(QTextTable *table, int row);
    QPointF tableOrigin(QTextTable *table) const;
    void drawRow(QPainter *painter, const PaintContext &context, QTextTable *table, int row);
    void drawCell(QPainter *painter, const PaintContext &context, QTextTable *table, const QTextTableCell &cell,
                  const QRectF &rect, const std::vector<std::array<int, 4>> &selectedCells, QTextBlock &block, int &index);
    int hitTestRow(const QPointF &point, Qt::HitTestAccuracy accuracy, QTextTable *table, int row) const;
    QRectF tableBoundingRect(QTextTable *table) const;
    bool isEmptyBeforeTable(const QTextBlock &block) const;
    QTextTable *tableBefore(const QTextBlock &block) const; // ending just before `block`
    QTextTable *settleOnEdge(const QPointF &point, int &index, QTextBlock &block) const;

    std::vector<Extent> m_extents;
    HeightTree m_heights; // of m_extents
    Geometry m_geometry;
    qreal m_widestLine = 0;
    QSizeF m_reportedSize;
    QTimer m_sizeReport;
    bool m_fallingBack = false;
    bool m_stale = false; // the extents are to be built when next asked for
    mutable std::unordered_map<const QTextTable *, std::unique_ptr<TableGeometry>> m_tables;
    int m_frameCount = 0; // the root frame's children, when last checked
    bool m_reshaping = false; // the change in hand may make or end a table
    int m_anchor = 0;         // paragraph index
    bool m_changing = false;  // an edit moves what follows it, as under Qt's layout
    // Measured on shaped paragraphs, for the estimates of the others.
    double m_shapedHeight = 0;
    double m_shapedLines = 0;
    double m_shapedCharacters = 0;
    bool m_refined = false; // the estimates follow what was measured
    double m_estimatedLineHeight = 0; // what the estimates in place assume
    double m_estimatedCharsPerLine = 0;
};

} // namespace pelmora

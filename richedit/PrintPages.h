#pragma once

#include <QList>
#include <QRectF>
#include <memory>

class QPaintDevice;
class QPainter;
class QTextBlock;
class QTextDocument;

namespace pelmora {

namespace rtf {
class ListNumbers;
}

// Printing lays the document out a few pages at a time: each piece is a
// copy of some of its paragraphs (whole tables), laid out by Qt's layout
// in the printer's metrics, as the whole document would be. A piece
// starts with the paragraph or table before the one it prints, so that
// the spacing, the borders joined across paragraphs and the numbers of
// Qt's lists come out as they do in the whole; the lines a piece holds
// stand where they would stand in the whole, relative to each other.

// Where a page starts: `offset` below the top of the paragraph or table
// whose first block is `anchor` (a block number of the document).
struct PageStart {
    int anchor = 0;
    qreal offset = 0;
};

// A page: its start and its height.
struct PrintedPage {
    PageStart start;
    qreal height = 0;
};

// A page's share of a piece's layout: from `top` to `bottom`.
struct PageBand {
    qreal top;
    qreal bottom;
};

class PrintPiece {
public:
    // A piece from the page start `anchor` on, of about `characters`
    // characters, laid out `width` wide on `device`.
    PrintPiece(const QTextDocument &document, int anchor, int characters, QPaintDevice &device, qreal width);
    ~PrintPiece();
    PrintPiece(const PrintPiece &) = delete;
    PrintPiece &operator=(const PrintPiece &) = delete;

    // The pages from `from` on (null: from the document's top, for a piece
    // made at block 0) that the piece holds whole, each at most
    // `pageHeight` high; `next` gets where the page after them starts. When
    // the piece reaches the document's end the last page is among them
    // (an empty document has one, unless `pagesBefore`). None when the
    // piece is too short for a page: a longer one is needed.
    QList<PrintedPage> paginate(const PageStart *from, qreal pageHeight, bool pagesBefore, PageStart &next) const;
    // `page`'s band in the piece; empty when the piece does not hold it.
    PageBand bandOf(const PrintedPage &page) const;
    bool reachesEnd() const { return m_trailing < 0; }
    int anchor() const { return m_anchor; }

    // Draws `band` at the painter's origin, `width` wide, with our list
    // markers (numbered as in the whole document, by `numbers`) and
    // paragraph looks.
    void draw(QPainter &painter, const PageBand &band, qreal width, rtf::ListNumbers &numbers) const;

private:
    QTextBlock original(const QTextBlock &copied) const;
    qreal itemTop(int block) const; // of the piece's paragraph or table holding `block`
    int originalItem(int block) const; // the document's first block of the item holding the piece's `block`

    const QTextDocument &m_document;
    std::unique_ptr<QTextDocument> m_copy;
    QPaintDevice &m_device;
    int m_shift = 0;      // the document's block number less the piece's
    int m_anchor = 0;     // the document's block the piece was made for
    int m_trailing = -1;  // the piece's block from which it only follows on; -1: to the end
};

} // namespace pelmora

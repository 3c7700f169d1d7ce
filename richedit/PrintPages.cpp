#include "richedit/PrintPages.h"

#include "richedit/ListMarkers.h"
#include "richedit/ParagraphDrawing.h"
#include "richedit/PictureResources.h"
#include "rtf/ListTable.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>

namespace pelmora {

namespace {

// A paragraph of the root frame, or a table (any frame) in it, whole.
struct Item {
    QTextBlock first;
    QTextBlock last;
    QTextFrame *frame = nullptr;

    int start() const { return frame ? frame->firstPosition() - 1 : first.position(); }
    int end() const { return frame ? frame->lastPosition() + 1 : last.position() + last.length() - 1; }
    bool hasBefore() const { return first.blockNumber() > 0; }
};

Item itemOf(const QTextDocument &document, const QTextBlock &block)
{
    QTextFrame *outermost = nullptr;
    for (QTextFrame *frame = document.frameAt(block.position()); frame && frame != document.rootFrame();
         frame = frame->parentFrame())
        outermost = frame;
    if (!outermost)
        return {block, block, nullptr};
    return {document.findBlock(outermost->firstPosition()), document.findBlock(outermost->lastPosition()), outermost};
}

Item itemBefore(const QTextDocument &document, const Item &item)
{
    return itemOf(document, item.first.previous());
}

// The item after `item`; its blocks are invalid past the document's end.
Item itemAfter(const QTextDocument &document, const Item &item)
{
    const QTextBlock next = item.frame ? document.findBlock(item.frame->lastPosition() + 1) : item.last.next();
    if (!next.isValid() || next.blockNumber() <= item.last.blockNumber())
        return {};
    return itemOf(document, next);
}

// The paragraph the piece starts with, before `anchor`: a paragraph, with
// a paragraph (or nothing) before it, so that the piece can start at the
// mark that ends that one.
Item contextBefore(const QTextDocument &document, const Item &anchor)
{
    if (!anchor.hasBefore())
        return anchor;
    Item context = itemBefore(document, anchor);
    while (context.hasBefore() && (context.frame || itemBefore(document, context).frame))
        context = itemBefore(document, context);
    return context;
}

bool numberedByQt(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list || rtf::drawsOwnMarker(block.blockFormat()))
        return false;
    const QTextListFormat::Style style = list->format().style();
    return style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle
        && style != QTextListFormat::ListSquare && style != QTextListFormat::ListStyleUndefined;
}

// Qt's layout scales a paragraph's space above and below, its tab stops
// and its list indent to the printer's resolution, but not its margins at
// the sides and its first-line indent: those are scaled here, in the copy,
// so that it prints as the screen shows it (the borders drawn around the
// text, too).
void scaleIndents(QTextDocument &copy, qreal scale)
{
    QTextCursor cursor(&copy);
    cursor.beginEditBlock();
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.leftMargin() == 0 && format.rightMargin() == 0 && format.textIndent() == 0)
            continue;
        format.setLeftMargin(format.leftMargin() * scale);
        format.setRightMargin(format.rightMargin() * scale);
        format.setTextIndent(format.textIndent() * scale);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

// An empty document with `document`'s settings, as QTextDocument::clone()
// gives them.
std::unique_ptr<QTextDocument> emptyLike(const QTextDocument &document)
{
    auto copy = std::make_unique<QTextDocument>();
    copy->setUndoRedoEnabled(false);
    copy->setDefaultFont(document.defaultFont());
    copy->setDefaultTextOption(document.defaultTextOption());
    copy->setIndentWidth(document.indentWidth());
    copy->setDefaultStyleSheet(document.defaultStyleSheet());
    copy->setPageSize(document.pageSize());
    return copy;
}

} // namespace

PrintPiece::PrintPiece(const QTextDocument &document, int anchor, int characters, QPaintDevice &device, qreal width)
    : m_document(document), m_device(device), m_anchor(anchor)
{
    const Item first = itemOf(document, document.findBlockByNumber(anchor));
    Item context = contextBefore(document, first);
    // The items from the anchor on, and one more after them for what
    // runs on from them (a box's border); the piece prints none of it.
    Item last = first;
    for (Item next = itemAfter(document, last); next.first.isValid() && last.end() - first.start() < characters;
         next = itemAfter(document, last))
        last = next;
    const Item trailing = itemAfter(document, last);
    if (trailing.first.isValid())
        last = trailing;
    // Qt numbers a list's items in the document they are in: the piece
    // starts at the first item of the lists it shows.
    for (QTextBlock block = first.first; block.isValid() && block.blockNumber() <= last.last.blockNumber();
         block = block.next()) {
        if (numberedByQt(block) && block.textList()->item(0).blockNumber() < context.first.blockNumber())
            context = contextBefore(document, itemOf(document, block.textList()->item(0)));
    }

    const int lead = context.hasBefore() ? 1 : 0; // the empty paragraph the mark before it starts
    QTextCursor selection(const_cast<QTextDocument *>(&document));
    selection.setPosition(context.start() - lead);
    selection.setPosition(last.end(), QTextCursor::KeepAnchor);
    m_copy = emptyLike(document);
    QTextCursor(m_copy.get()).insertFragment(QTextDocumentFragment(selection));
    m_copy->rootFrame()->setFrameFormat(document.rootFrame()->frameFormat());
    copyPictureResources(document, *m_copy);
    m_shift = context.first.blockNumber() - lead;
    m_trailing = trailing.first.isValid() ? trailing.first.blockNumber() - m_shift : -1;

    // Laid out in the printer's metrics, as wide as its printable area.
    m_copy->documentLayout()->setPaintDevice(&device);
    scaleIndents(*m_copy, deviceScale(*m_copy));
    m_copy->setTextWidth(width);
    QTextFrameFormat root = m_copy->rootFrame()->frameFormat();
    root.setMargin(0);
    m_copy->rootFrame()->setFrameFormat(root);
}

PrintPiece::~PrintPiece() = default;

QTextBlock PrintPiece::original(const QTextBlock &copied) const
{
    return m_document.findBlockByNumber(copied.blockNumber() + m_shift);
}

qreal PrintPiece::itemTop(int block) const
{
    const Item item = itemOf(*m_copy, m_copy->findBlockByNumber(block));
    QAbstractTextDocumentLayout *layout = m_copy->documentLayout();
    return item.frame ? layout->frameBoundingRect(item.frame).top() : layout->blockBoundingRect(item.first).top();
}

int PrintPiece::originalItem(int block) const
{
    return itemOf(*m_copy, m_copy->findBlockByNumber(block)).first.blockNumber() + m_shift;
}

QList<PrintedPage> PrintPiece::paginate(const PageStart *from, qreal pageHeight, bool pagesBefore, PageStart &next) const
{
    QAbstractTextDocumentLayout *layout = m_copy->documentLayout();
    const int firstBlock = from ? from->anchor - m_shift : 0;
    qreal top = from ? itemTop(firstBlock) + from->offset : 0;
    int startBlock = firstBlock; // of the item the page at `top` starts in
    QList<PrintedPage> pages;
    const auto startOf = [&](qreal y, int block) {
        const int item = originalItem(block);
        return PageStart{item, y - itemTop(item - m_shift)};
    };
    // Cut where the whole document would be cut: before the first line that
    // would not fit whole, and where a paragraph asks for a page break
    // before or after it.
    const auto breakAt = [&](qreal y, int block) {
        if (y > top) {
            pages.append({startOf(top, startBlock), y - top});
            top = y;
            startBlock = block;
        }
    };
    const int stop = m_trailing < 0 ? m_copy->blockCount() : m_trailing;
    for (QTextBlock block = m_copy->findBlockByNumber(firstBlock); block.isValid() && block.blockNumber() < stop;
         block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextBlockFormat format = block.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            breakAt(rect.top(), block.blockNumber());
        if (const QTextLayout *lines = block.layout()) {
            for (int index = 0; index < lines->lineCount(); ++index) {
                const QTextLine line = lines->lineAt(index);
                const qreal lineTop = rect.top() + line.y();
                // A line taller than a page is left to be cut.
                if (lineTop + line.height() > top + pageHeight)
                    breakAt(lineTop, block.blockNumber());
            }
        }
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            breakAt(rect.bottom(), block.blockNumber());
    }
    if (m_trailing < 0) {
        const qreal end = layout->documentSize().height();
        if (end > top || (pages.isEmpty() && !pagesBefore))
            pages.append({startOf(top, startBlock), std::max(end, top + 1) - top});
    } else if (!pages.isEmpty()) {
        next = startOf(top, startBlock);
    }
    return pages;
}

PageBand PrintPiece::bandOf(const PrintedPage &page) const
{
    const int block = page.start.anchor - m_shift;
    if (page.start.anchor < m_anchor || block >= (m_trailing < 0 ? m_copy->blockCount() : m_trailing))
        return {0, 0};
    const qreal top = itemTop(block) + page.start.offset;
    if (m_trailing >= 0 && top + page.height > itemTop(m_trailing))
        return {0, 0};
    return {top, top + page.height};
}

void PrintPiece::draw(QPainter &painter, const PageBand &band, qreal width, rtf::ListNumbers &numbers) const
{
    // The layout draws the lines that touch its clip: keep the lines that
    // start or end exactly on the band's edges off this page.
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, band.top + 0.5, width, band.bottom - band.top - 1);
    context.palette.setColor(QPalette::Text, Qt::black);
    painter.save();
    painter.translate(0, -band.top);
    painter.setClipRect(QRectF(0, band.top, width, band.bottom - band.top));
    m_copy->documentLayout()->draw(&painter, context);
    drawListMarkers(painter, *m_copy, context.clip, context.palette, &m_device,
                    [&](const QTextBlock &block) { return numbers.markerOf(original(block)); });
    drawParagraphLook(painter, *m_copy, context.clip, Qt::black);
    painter.restore();
}

} // namespace pelmora

#include "richedit/LongDocumentLayout.h"

#include "rtf/Picture.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QStyle>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTextTable>
#include <algorithm>
#include <climits>
#include <cmath>

namespace pelmora {

namespace {

// Qt's layout keeps positions in 1/64 pixel, cutting off what is finer;
// doing the same keeps every line where it would put it.
qreal fixed(qreal value)
{
    // 10.99 becomes 703 / 64 = 10.984375. Truncation goes toward zero, so a negative indent loses
    // its fraction the same way.
    return std::trunc(value * 64) / 64;
}

// Pictures from the document's own resources; a name that is not one of
// them shows nothing (Qt's handler would go to the file system for it).
class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    // A side the format leaves out follows from the given one and the picture's proportions: a 200
    // x 100 picture with only a width of 50 gets the height 50 * (100 / 200) = 25. With neither
    // side given, the picture's size divided by its pixel ratio counts, and a picture that cannot
    // be had takes 16 x 16.
    QSizeF intrinsicSize(QTextDocument *document, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
        const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
        const int width = qRound(image.width());
        const int height = qRound(image.height());
        QSize size(width, height);
        if (!hasWidth || !hasHeight) {
            const QImage picture = pictureOf(document, image);
            const qreal ratio = picture.isNull() ? 1 : picture.devicePixelRatio();
            const int pictureWidth = picture.isNull() ? 16 : int(picture.width() / ratio);
            const int pictureHeight = picture.isNull() ? 16 : int(picture.height() / ratio);
            if (!hasWidth)
                size.setWidth(hasHeight && pictureHeight > 0 ? qRound(height * (pictureWidth / qreal(pictureHeight)))
                                                             : pictureWidth);
            if (!hasHeight)
                size.setHeight(hasWidth && pictureWidth > 0 ? qRound(width * (pictureHeight / qreal(pictureWidth)))
                                                            : pictureHeight);
        }
        return size;
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                    const QTextFormat &format) override
    {
        const QImage picture = pictureOf(document, format.toImageFormat());
        // The line has already reserved the rectangle, so a missing picture leaves a blank space
        // of that size.
        if (!picture.isNull())
            painter->drawImage(rect, picture);
    }

private:
    static QImage pictureOf(QTextDocument *document, const QTextImageFormat &format)
    {
        return rtf::resourcePicture(*document, format.name()).toImage();
    }
};

} // namespace

LongDocumentLayout::LongDocumentLayout(QTextDocument *document) : QAbstractTextDocumentLayout(document)
{
    // The handler is a child of the layout and goes with it.
    registerHandler(QTextFormat::ImageObject, new PictureHandler(this));
    // The editor reads the caret's width from its layout.
    setProperty("cursorWidth", 1);
    // However many paragraphs one paint shapes, the zero timer gives a single report, sent from
    // the event loop and not from the middle of the painting.
    m_sizeReport.setSingleShot(true);
    m_sizeReport.setInterval(0);
    connect(&m_sizeReport, &QTimer::timeout, this, &LongDocumentLayout::reportSize);
}

LongDocumentLayout::~LongDocumentLayout() = default;

bool LongDocumentLayout::suits(const QTextDocument &document)
{
    if (document.characterCount() >= LongDocumentCharacters)
        return canPlace(document);
    qint64 cells = 0;
    for (QTextFrame *frame : document.rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame))
            cells += qint64(table->rows()) * table->columns();
    return cells >= LargeTableCells && canPlace(document);
}

int LongDocumentLayout::shapedBlocks() const
{
    int shaped = 0;
    // Walks the whole document. Hidden paragraphs do not count, since shape() leaves them without
    // lines.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (block.layout() && block.layout()->lineCount() > 0)
            ++shaped;
    return shaped;
}

void LongDocumentLayout::updateGeometry()
{
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const qreal edge = root.border() + root.padding();
    m_geometry.left = fixed(root.leftMargin() + edge);
    m_geometry.right = fixed(root.rightMargin() + edge);
    m_geometry.top = fixed(root.topMargin() + edge);
    m_geometry.bottom = fixed(root.bottomMargin() + edge);
    const qreal page = document()->pageSize().width();
    // A width of 0 means that the page sets none and lines do not wrap. Margins wider than the
    // page can bring it to 0 or below as well, so its users test for > 0 and not for a particular
    // value.
    m_geometry.width = page > 0 ? fixed(page) - m_geometry.left - m_geometry.right : 0;
}

// ---- heights -------------------------------------------------------------

void LongDocumentLayout::rebuildHeights()
{
    // Needed whenever extents are inserted, removed or rewritten in bulk; a single changed height
    // goes through m_heights.add() instead.
    m_heights.rebuild(m_extents.size(), [this](size_t i) { return m_extents[i].height; });
}

QPointF LongDocumentLayout::origin(int index) const
{
    const Extent &extent = m_extents[size_t(index)];
    return QPointF(m_geometry.left + extent.x, m_geometry.top + top(index) + extent.gap);
}

double LongDocumentLayout::estimate(int length) const
{
    // The length includes the paragraph mark, hence the - 1. At 80 characters a line and a line
    // height of 16, a length of 201 gives ceil(200 / 80) = 3 lines, or 48; an empty paragraph
    // still takes one line.
    const double characters = std::max(0, length - 1);
    const double lines = std::max(1.0, std::ceil(characters / m_estimatedCharsPerLine));
    return lines * m_estimatedLineHeight;
}

std::vector<LongDocumentLayout::Extent> LongDocumentLayout::freshExtents(QTextBlock block, int count,
                                                                         const Extent *kept) const
{
    std::vector<Extent> fresh(static_cast<size_t>(count));
    const QTextBlock first = block;
    for (size_t k = 0; k < fresh.size() && block.isValid(); ++k, block = block.next()) {
        block.clearLayout();
        Extent &extent = fresh[k];
        if (kept) {
            // Until it is shaped again, its height as it was keeps the view still.
            extent = kept[k];
            extent.exact = false;
        } else {
            extent.height = block.isVisible() ? estimate(block.length()) : 0;
        }
        extent.length = block.length();
    }
    // Kept extents keep their rows, unless the change may have made or
    // ended a table (a restyle of the whole document walks no cells).
    if ((!kept || m_reshaping) && !document()->rootFrame()->childFrames().isEmpty())
        estimateRows(fresh, first, kept != nullptr);
    else if (kept && m_reshaping)
        for (Extent &extent : fresh)
            extent.inTable = false;
    return fresh;
}

void LongDocumentLayout::rebuild(bool keepHeights)
{
    QTextDocument *const doc = document();
    if (m_estimatedLineHeight <= 0 || !keepHeights) {
        // Lines wrap anew: what was measured no longer holds.
        m_shapedHeight = m_shapedLines = m_shapedCharacters = 0;
        m_refined = false;
        const QFontMetricsF metrics(doc->defaultFont());
        m_estimatedLineHeight = std::ceil(metrics.lineSpacing());
        m_estimatedCharsPerLine = m_geometry.width > 0
                                      ? std::max(1.0, m_geometry.width / std::max(1.0, metrics.averageCharWidth()))
                                      : double(INT_MAX);
    }
    const bool keep = keepHeights && m_extents.size() == size_t(doc->blockCount());
    m_tables.clear();
    m_extents = freshExtents(doc->begin(), doc->blockCount(), keep ? m_extents.data() : nullptr);
    rebuildHeights();
    m_anchor = std::clamp(m_anchor, 0, std::max(0, int(m_extents.size()) - 1));
}

void LongDocumentLayout::replaceRange(int first, int oldCount, int newCount)
{
    if (first + oldCount <= m_anchor)
        m_anchor += newCount - oldCount;
    else if (first < m_anchor)
        m_anchor = first;
    const QTextBlock block = document()->findBlockByNumber(first);
    if (oldCount == newCount) {
        // The heights stay as they were, and so does the tree.
        const std::vector<Extent> fresh = freshExtents(block, newCount, &m_extents[size_t(first)]);
        std::copy(fresh.begin(), fresh.end(), m_extents.begin() + first);
    } else {
        const std::vector<Extent> fresh = freshExtents(block, newCount, nullptr);
        m_extents.erase(m_extents.begin() + first, m_extents.begin() + first + oldCount);
        m_extents.insert(m_extents.begin() + first, fresh.begin(), fresh.end());
        rebuildHeights();
    }
    // The paragraph after: its gap follows the last one's bottom margin.
    if (size_t(first + newCount) < m_extents.size())
        m_extents[size_t(first + newCount)].exact = false;
}

// ---- lines ---------------------------------------------------------------

// The left and right margins of a paragraph's lines, its list's indent on
// the side its text starts.
std::pair<qreal, qreal> LongDocumentLayout::marginsOf(const QTextBlock &block, const QTextBlockFormat &format,
                                                      Qt::LayoutDirection direction) const
{
    qreal indent = format.indent();
    if (const QTextList *list = block.textList())
        indent += list->format().indent();
    indent = qFuzzyIsNull(indent) ? 0 : fixed(indent * document()->indentWidth());
    return {fixed(format.leftMargin()) + (direction == Qt::RightToLeft ? 0 : indent),
            fixed(format.rightMargin()) + (direction == Qt::RightToLeft ? indent : 0)};
}

QTextOption LongDocumentLayout::textOptionOf(const QTextBlockFormat &format, Qt::LayoutDirection direction) const
{
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    Qt::Alignment alignment = option.alignment();
    if (format.hasProperty(QTextFormat::BlockAlignment))
        alignment = format.alignment();
    option.setAlignment(QStyle::visualAlignment(direction, alignment));
    if (format.nonBreakableLines() || m_geometry.width <= 0)
        option.setWrapMode(QTextOption::ManualWrap);
    return option;
}

// Lays a paragraph's lines out in `width` (0 or less: no wrapping), below
// the margin it shares with the paragraph before if that one is in the
// same flow (a table or a cell's start ends it).
void LongDocumentLayout::layLines(const QTextBlock &block, Extent &extent, qreal room, bool afterParagraph)
{
    QTextLayout *const lines = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    double gap = 0;
    if (afterParagraph)
        gap = fixed(std::max(format.topMargin(), block.previous().blockFormat().bottomMargin()));

    const Qt::LayoutDirection direction = block.textDirection();
    const auto [leftMargin, rightMargin] = marginsOf(block, format, direction);
    QTextOption option = textOptionOf(format, direction);
    lines->setTextOption(option);
    const bool wrapsAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;

    const qreal lineRoom = room > 0 ? room - leftMargin - rightMargin : qreal(INT_MAX / 256);
    qreal y = 0;
    qreal bottom = 0;
    bool firstLine = true;
    lines->beginLayout();
    for (;;) {
        QTextLine line = lines->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        qreal x = leftMargin;
        qreal width = lineRoom;
        if (firstLine) {
            const qreal textIndent = fixed(format.textIndent());
            if (direction == Qt::LeftToRight)
                x += textIndent;
            width -= textIndent;
            firstLine = false;
        }
        line.setLineWidth(width);
        if (fixed(line.naturalTextWidth()) > width) {
            // A word wider than the line: as Qt's layout does, break it
            // anywhere, then go on breaking at words only.
            if (wrapsAnywhere) {
                option.setWrapMode(QTextOption::WrapAnywhere);
                lines->setTextOption(option);
            }
            line.setLineWidth(std::max(line.naturalTextWidth(), width));
            if (wrapsAnywhere) {
                option.setWrapMode(QTextOption::WordWrap);
                lines->setTextOption(option);
            }
        }

        const qreal natural = std::ceil(line.ascent() + line.descent() + line.leading());
        const qreal lineHeight = fixed(format.lineHeight(natural, 1));
        const qreal lineBottom = fixed(format.lineHeight(line.height(), 1));
        qreal adjustment = 0;
        if (format.lineHeightType() == QTextBlockFormat::FixedHeight)
            adjustment = fixed(line.ascent() + std::max(line.leading(), qreal(0))) - std::trunc(lineHeight * 64 * 4 / 5) / 64;
        else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight)
            adjustment = fixed(line.height()) - lineHeight;

        line.setPosition(QPointF(x, y - adjustment));
        bottom = y + lineBottom;
        y += lineHeight;
        if (!extent.inTable)
            m_widestLine = std::max(m_widestLine, x + line.naturalTextWidth() + rightMargin);
    }
    lines->endLayout();
    y = std::max(y, bottom);

    extent.gap = float(gap);
    extent.height = gap + y;
    extent.length = block.length();
    extent.exact = true;
    if (extent.inTable)
        return;

    m_shapedHeight += y;
    m_shapedLines += lines->lineCount();
    m_shapedCharacters += std::max(0, block.length() - 1);
}

// A paragraph of the root frame: an empty one just before or after a
// table takes no room (Qt's layout puts it on the table's edge).
bool LongDocumentLayout::shapeParagraph(const QTextBlock &block, Extent &extent)
{
    const QTextBlock previous = block.previous();
    QTextTable *const tableAbove = tableBefore(block);
    extent.x = 0;
    layLines(block, extent, m_geometry.width, previous.isValid() && !tableAbove);
    if (isEmptyBeforeTable(block)) {
        extent.height = extent.gap;
    } else if (tableAbove && block.length() == 1) {
        extent.height = 0;
        extent.gap = -float(block.layout()->boundingRect().height());
        extent.x = float(geometryOf(tableAbove).width());
    }
    return true;
}

bool LongDocumentLayout::shape(const QTextBlock &block, int index)
{
    Extent &extent = m_extents[size_t(index)];
    QTextLayout *const lines = block.layout();
    if (extent.exact && (lines->lineCount() > 0 || !block.isVisible()))
        return false;
    if (extent.inTable) {
        QTextTable *const table = tableAt(block.position());
        if (table)
            return shapeRow(table, table->cellAt(block.position()).row());
    }
    const double before = extent.height;
    if (block.isVisible()) {
        shapeParagraph(block, extent);
    } else {
        lines->clearLayout();
        extent = Extent{0, 0, block.length(), true};
    }
    if (extent.height != before) {
        m_heights.add(index, extent.height - before);
        scheduleSizeReport();
        if (index < m_anchor && !m_changing)
            emit anchorMoved(extent.height - before);
    }
    lines->setPosition(origin(index));
    return true;
}

// ---- changes -------------------------------------------------------------

void LongDocumentLayout::documentChanged(int from, int oldLength, int length)
{
    QTextDocument *const doc = document();
    if (m_fallingBack)
        return;
    // A change that may have made a frame, or changed a table's shape: a
    // key typed in a cell does neither, nor does a new page size.
    const int frames = int(doc->rootFrame()->childFrames().size());
    const bool relayout = from == 0 && oldLength == 0 && length == doc->characterCount() && frames == m_frameCount;
    const bool mayReshape = !relayout && (frames != m_frameCount || doc->blockCount() != int(m_extents.size())
                                          || doc->findBlock(from) != doc->findBlock(from + length));
    m_frameCount = frames;
    if (mayReshape && !canPlace(*doc)) {
        fallBack();
        return;
    }
    if (mayReshape)
        m_tables.clear();
    m_reshaping = mayReshape;

    m_changing = true;
    const auto changed = qScopeGuard([this] { m_changing = false; });
    const QSizeF sizeBefore = m_stale ? QSizeF() : documentSize();
    const Geometry before = m_geometry;
    const bool laidOut = !doc->pageSize().isNull();
    if (laidOut)
        updateGeometry();
    const bool widthChanged = before.width != m_geometry.width || before.left != m_geometry.left
                              || before.right != m_geometry.right;

    QTextBlock first = doc->findBlock(from);
    if (!first.isValid())
        first = doc->begin();
    QTextBlock last = doc->findBlock(from + length);
    if (!last.isValid())
        last = doc->lastBlock();
    const int firstIndex = first.blockNumber();
    const int newCount = std::max(1, last.blockNumber() - firstIndex + 1);
    const int oldCount = newCount - (doc->blockCount() - int(m_extents.size()));

    if (m_extents.empty() || widthChanged || oldCount < 1 || size_t(firstIndex + oldCount) > m_extents.size()) {
        if (!laidOut || m_geometry.width <= 0) {
            // Not laid out at a width yet (a page size comes next, as a
            // view takes the document): built when asked for.
            m_extents.clear();
            m_heights.rebuild(0, [](size_t) { return 0.0; });
            m_stale = true;
            return;
        }
        m_stale = false;
        rebuild(!widthChanged && !m_extents.empty());
        if (laidOut) {
            reportSize();
            emit update(QRectF(0, 0, INT_MAX, INT_MAX));
        }
        return;
    }

    const double heightBefore = m_heights.total();
    const bool nextWasExact =
        size_t(firstIndex + oldCount) < m_extents.size() && m_extents[size_t(firstIndex + oldCount)].exact;
    replaceRange(firstIndex, oldCount, newCount);
    if (m_extents.size() != size_t(doc->blockCount()))
        rebuild(false); // never expected: start again rather than misplace
    if (!laidOut)
        return;

    // A small change is shaped now, so that its height is exact at once.
    constexpr int ShapedAtOnce = 32;
    if (newCount <= ShapedAtOnce) {
        QTextBlock block = doc->findBlockByNumber(firstIndex);
        for (int k = 0; k <= newCount && block.isValid(); ++k, block = block.next())
            if (k < newCount || nextWasExact)
                shape(block, firstIndex + k);
    }
    repaintChange(first, firstIndex, newCount, m_heights.total() != heightBefore || newCount != oldCount);
    if (documentSize() != sizeBefore)
        reportSize();
}

// Qt's layout takes over once the change in hand is done (setting it
// deletes this one).
void LongDocumentLayout::fallBack()
{
    QTextDocument *const doc = document();
    m_fallingBack = true;
    QMetaObject::invokeMethod(
        doc,
        [doc] {
            if (qobject_cast<LongDocumentLayout *>(doc->documentLayout())) {
                doc->setDocumentLayout(nullptr);
                doc->documentLayout();
            }
        },
        Qt::QueuedConnection);
}

void LongDocumentLayout::scheduleSizeReport()
{
    if (!m_sizeReport.isActive())
        m_sizeReport.start();
}

void LongDocumentLayout::reportSize()
{
    m_sizeReport.stop();
    // Once enough is shaped to know better, the estimates follow what was
    // measured: the scroll bar then tells the document's length closely.
    // Only once, while what is shown is near the top: later, estimates
    // changing above the view would move what is on screen.
    if (!m_refined && m_shapedLines >= 20 && m_shapedCharacters > 0) {
        m_refined = true;
        const double lineHeight = m_shapedHeight / m_shapedLines;
        const double charsPerLine =
            m_geometry.width > 0 ? std::max(1.0, m_shapedCharacters / m_shapedLines) : double(INT_MAX);
        const auto differs = [](double a, double b) { return std::abs(a - b) > 0.1 * std::max(a, b); };
        if (differs(lineHeight, m_estimatedLineHeight) || differs(charsPerLine, m_estimatedCharsPerLine)) {
            m_estimatedLineHeight = lineHeight;
            m_estimatedCharsPerLine = charsPerLine;
            const double anchorTop = top(m_anchor);
            for (Extent &extent : m_extents)
                if (!extent.exact && !extent.inTable && extent.height > 0)
                    extent.height = estimate(extent.length);
            rebuildHeights();
            if (top(m_anchor) != anchorTop && !m_changing)
                emit anchorMoved(top(m_anchor) - anchorTop);
        }
    }
    const QSizeF size = documentSize();
    if (size != m_reportedSize) {
        m_reportedSize = size;
        emit documentSizeChanged(size);
    }
}

// ---- the view's anchor -----------------------------------------------------

void LongDocumentLayout::setAnchor(qreal y)
{
    m_anchor = std::max(0, m_heights.indexAt(y - m_geometry.top));
}

bool LongDocumentLayout::shapeBetween(qreal from, qreal to)
{
    QTextDocument *const doc = document();
    ensureBuilt();
    if (m_extents.empty() || doc->pageSize().isNull())
        return false;
    // From the one above: what is drawn over the text of a paragraph (its
    // border, a leader) asks for the one before it too.
    int index = std::max(0, m_heights.indexAt(from - m_geometry.top) - 1);
    bool changed = false;
    for (QTextBlock block = doc->findBlockByNumber(index);
         block.isValid() && size_t(index) < m_extents.size() && m_geometry.top + top(index) <= to;
         block = block.next(), ++index) {
        const double before = m_extents[size_t(index)].height;
        shape(block, index);
        changed = changed || m_extents[size_t(index)].height != before;
    }
    return changed;
}

LongDocumentLayout::TextSpot LongDocumentLayout::spotAt(qreal y)
{
    QTextDocument *const doc = document();
    ensureBuilt();
    if (m_extents.empty() || doc->pageSize().isNull())
        return {};
    const int index = std::max(0, m_heights.indexAt(y - m_geometry.top));
    const QTextBlock block = doc->findBlockByNumber(index);
    shape(block, index);
    const QTextLayout *const lines = block.layout();
    const qreal local = y - origin(index).y();
    for (int i = lines->lineCount() - 1; i >= 0; --i) {
        const QTextLine line = lines->lineAt(i);
        if (line.y() <= local || i == 0)
            return {block.position() + line.textStart(), local - line.y()};
    }
    return {block.position(), local};
}

qreal LongDocumentLayout::yOf(const TextSpot &spot)
{
    QTextDocument *const doc = document();
    ensureBuilt();
    const QTextBlock block = doc->findBlock(spot.position);
    if (!block.isValid() || m_extents.empty() || doc->pageSize().isNull())
        return 0;
    const int index = block.blockNumber();
    shape(block, index);
    const QTextLine line = block.layout()->lineForTextPosition(spot.position - block.position());
    if (!line.isValid())
        return origin(index).y() + std::max<qreal>(0, spot.below);
    // Below its line's top, within the line: the line may be lower now.
    return origin(index).y() + line.y() + std::clamp<qreal>(spot.below, 0, line.height());
}

// ---- questions -----------------------------------------------------------

// A page width of -1 is none given yet (the view gives one as it takes
// the document): until then there is nothing to build for.
void LongDocumentLayout::ensureBuilt() const
{
    if (!m_stale || document()->pageSize().width() < 0)
        return;
    auto *self = const_cast<LongDocumentLayout *>(this);
    self->m_stale = false;
    self->rebuild(false);
}

QSizeF LongDocumentLayout::documentSize() const
{
    ensureBuilt();
    const qreal page = document()->pageSize().width();
    qreal width = page > 0 ? page : m_widestLine + m_geometry.left + m_geometry.right;
    // A table wider than the page widens the document, as under Qt's layout.
    for (QTextFrame *frame : document()->rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame); table && !m_fallingBack)
            width = std::max(width, m_geometry.left + geometryOf(table).width() + m_geometry.right);
    return QSizeF(width, m_geometry.top + m_heights.total() + m_geometry.bottom);
}

int LongDocumentLayout::pageCount() const
{
    const qreal pageHeight = document()->pageSize().height();
    if (pageHeight <= 0)
        return 1;
    // A document 2500 high on pages of 1000 has ceil(2.5) = 3 pages.
    return std::max(1, int(std::ceil(documentSize().height() / pageHeight)));
}

QRectF LongDocumentLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (auto *table = qobject_cast<QTextTable *>(frame))
        return tableBoundingRect(table);
    if (frame != document()->rootFrame())
        return QRectF();
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF LongDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    ensureBuilt();
    if (!block.isValid() || !block.isVisible() || document()->pageSize().isNull() || m_extents.empty())
        return QRectF();
    const int index = block.blockNumber();
    if (index < 0 || size_t(index) >= m_extents.size())
        return QRectF();
    auto *self = const_cast<LongDocumentLayout *>(this);
    if (self->shape(block, index)) {
        // A paragraph asked for that was not shaped is usually about to be
        // shown (the caret jumped there): shape a screenful above it too, so
        // that showing it moves nothing that is on screen. Paragraphs asked
        // for one after another (the caret going up line by line) find those
        // shaped already, and nothing on the way moves.
        constexpr double Screenful = 2048;
        double above = 0;
        int previousIndex = index - 1;
        for (QTextBlock previous = block.previous();
             previous.isValid() && above < Screenful && index - previousIndex <= 256;
             previous = previous.previous(), --previousIndex) {
            self->shape(previous, previousIndex);
            above += m_extents[size_t(previousIndex)].height;
        }
    }
    // Qt's layout puts the lines' box at the paragraph's origin.
    QRectF rect = block.layout()->boundingRect();
    rect.moveTopLeft(origin(index));
    return rect;
}

int LongDocumentLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    QTextDocument *const doc = document();
    ensureBuilt();
    if (m_extents.empty() || doc->pageSize().isNull())
        return accuracy == Qt::ExactHit ? -1 : 0;
    auto *self = const_cast<LongDocumentLayout *>(this);
    // Shaping a paragraph can change its height and so which one holds the
    // point: look again until the one found is shaped.
    int index = m_heights.indexAt(point.y() - m_geometry.top);
    QTextBlock block = doc->findBlockByNumber(index);
    if (!block.isValid())
        return accuracy == Qt::ExactHit ? -1 : 0;
    for (int tries = 0; tries < 64 && self->shape(block, index); ++tries) {
        const int again = m_heights.indexAt(point.y() - m_geometry.top);
        if (again == index)
            break;
        index = again;
        block = doc->findBlockByNumber(index);
    }

    if (QTextTable *const table = settleOnEdge(point, index, block))
        return hitTestRow(point, accuracy, table, table->rows() - 1);
    if (m_extents[size_t(index)].inTable) {
        if (QTextTable *const table = tableAt(block.position()))
            return hitTestRow(point, accuracy, table, table->cellAt(block.position()).row());
    }

    // As Qt's layout answers: above a paragraph's text (its margin
    // included) is its start, below it the start of the next, and between
    // lines the end of the line above.
    const int lastPosition = std::max(0, doc->characterCount() - 1);
    const QTextLayout *const lines = block.layout();
    const QPointF local = point - origin(index);
    const QRectF text = lines->boundingRect();
    int offset = 0;
    bool exact = false;
    if (lines->lineCount() == 0 || local.y() < text.top() - block.blockFormat().topMargin()) {
        offset = 0;
    } else if (local.y() > text.bottom()) {
        offset = block.length();
    } else {
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const QRectF natural = line.naturalTextRect();
            if (natural.top() > local.y()) {
                offset = std::min(offset, line.textStart());
            } else if (natural.bottom() <= local.y()) {
                offset = std::max(offset, line.textStart() + line.textLength());
            } else {
                exact = natural.left() <= local.x() && natural.right() >= local.x();
                offset = line.xToCursor(local.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter
                                                                             : QTextLine::CursorBetweenCharacters);
                break;
            }
        }
    }
    if (accuracy == Qt::ExactHit && !exact)
        return -1;
    return std::clamp(block.position() + offset, 0, lastPosition);
}

// ---- painting ------------------------------------------------------------

void LongDocumentLayout::draw(QPainter *painter, const PaintContext &context)
{
    QTextDocument *const doc = document();
    ensureBuilt();
    if (m_extents.empty() || doc->pageSize().isNull())
        return;
    // As Qt's layout does, nothing is drawn in the side margins.
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    const QSizeF size = documentSize();
    const QRectF frame(root.leftMargin(), 0, size.width() - root.leftMargin() - root.rightMargin(), size.height());
    PaintContext clipped = context;
    clipped.clip = context.clip.isValid() ? context.clip & frame : frame;
    const QRectF clip = clipped.clip;
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    int index = m_heights.indexAt(clip.top() - m_geometry.top);
    QTextBlock block = doc->findBlockByNumber(index);
    double y = m_geometry.top + top(index);
    // Qt's layout draws a row more below what is shown: its top border
    // and background cover the row above's lower border.
    bool rowBelow = false;
    QTextBlock caretBeforeTable;
    for (; block.isValid() && size_t(index) < m_extents.size() && (y <= clip.bottom() || rowBelow);
         block = block.next(), ++index) {
        const bool within = y <= clip.bottom();
        shape(block, index);
        const Extent &extent = m_extents[size_t(index)];
        if (extent.inTable) {
            QTextTable *const table = tableAt(block.position());
            const QTextTableCell cell = table ? table->cellAt(block.position()) : QTextTableCell();
            if (cell.isValid() && cell.column() == 0 && cell.firstPosition() == block.position()
                && geometryOf(table).rowsWith(cell.row()).first == cell.row()) {
                drawRow(painter, clipped, table, cell.row());
                rowBelow = within;
            }
        } else if (!within) {
            break;
        } else if (block.isVisible()) {
            PaintContext own = clipped;
            if (tableBefore(block) && block.length() == 1)
                own.selections.clear();
            if (isEmptyBeforeTable(block) && block.contains(context.cursorPosition)) {
                caretBeforeTable = block; // drawn over the table
                own.cursorPosition = -1;
            }
            drawBlock(painter, own, block, origin(index));
            rowBelow = false;
        } else {
            rowBelow = false;
        }
        y += extent.height;
    }
    if (caretBeforeTable.isValid()) {
        const QVariant width = property("cursorWidth");
        caretBeforeTable.layout()->drawCursor(painter, QPointF(), context.cursorPosition - caretBeforeTable.position(),
                                              width.isValid() ? width.toInt() : 1);
    }
    painter->restore();
}

// `shift`: from where its lines are to where they are drawn.
void LongDocumentLayout::drawBlock(QPainter *painter, const PaintContext &context, const QTextBlock &block,
                                   const QPointF &at, const QPointF &shift)
{
    QTextLayout *const lines = block.layout();
    lines->setPosition(at);
    const QTextBlockFormat format = block.blockFormat();
    const QBrush background = format.background();
    if (background.style() != Qt::NoBrush)
        painter->fillRect(lines->boundingRect().translated(at + shift), background);

    const int start = block.position();
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection &range : context.selections) {
        const int from = range.cursor.selectionStart() - start;
        const int to = range.cursor.selectionEnd() - start;
        if (from < length && to > 0 && to > from) {
            selections.append({from, to - from, range.format});
        } else if (!range.cursor.hasSelection() && range.format.hasProperty(QTextFormat::FullWidthSelection)
                   && block.contains(range.cursor.position())) {
            const QTextLine line = lines->lineForTextPosition(range.cursor.position() - start);
            QTextLayout::FormatRange whole{line.textStart(), line.textLength(), range.format};
            if (whole.start + whole.length == length - 1)
                ++whole.length; // the paragraph mark too
            selections.append(whole);
        }
    }
    lines->draw(painter, shift, selections, context.clip);
    drawListMarker(painter, context, block, at + shift);

    int cursor = context.cursorPosition;
    const bool preedit = cursor < -1 && !lines->preeditAreaText().isEmpty();
    if ((cursor >= start && cursor < start + length) || preedit) {
        cursor = preedit ? lines->preeditAreaPosition() - (cursor + 2) : cursor - start;
        const QVariant width = property("cursorWidth");
        lines->drawCursor(painter, shift, cursor, width.isValid() ? width.toInt() : 1);
    }
}

void LongDocumentLayout::drawListMarker(QPainter *painter, const PaintContext &context, const QTextBlock &block,
                                        const QPointF &at)
{
    QTextList *const list = block.textList();
    const QTextLayout *const lines = block.layout();
    if (!list || lines->lineCount() == 0)
        return;
    const QTextCharFormat format = block.charFormat();
    const QFontMetricsF metrics(format.font());
    // As Qt's layout does, a paragraph's own style wins: the lists a file
    // made turn Qt's marker off so, and the editor draws theirs.
    const QTextBlockFormat blockFormat = block.blockFormat();
    const auto style = QTextListFormat::Style(blockFormat.hasProperty(QTextFormat::ListStyle)
                                                  ? blockFormat.intProperty(QTextFormat::ListStyle)
                                                  : list->format().style());
    const QString number = list->itemText(block);
    QSizeF size;
    switch (style) {
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare:
        size = QSizeF(metrics.lineSpacing() / 3, metrics.lineSpacing() / 3);
        break;
    case QTextListFormat::ListStyleUndefined:
        return;
    default:
        size = QSizeF(metrics.horizontalAdvance(number), metrics.height());
        break;
    }
    // Beside the first line, a space away from where its text starts.
    const QTextLine first = lines->lineAt(0);
    const bool leftToRight = block.textDirection() == Qt::LeftToRight;
    const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
    QPointF corner = at + first.position();
    if (leftToRight)
        corner.rx() -= space + size.width();
    else
        corner.rx() += first.width() + space;
    QRectF marker(corner, size);
    marker.translate(0, first.ascent() - metrics.ascent() + (metrics.height() - size.height()) / 2);

    QBrush brush = format.foreground();
    if (brush.style() == Qt::NoBrush)
        brush = context.palette.brush(QPalette::Text);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (style) {
    case QTextListFormat::ListDisc:
        painter->setPen(Qt::NoPen);
        painter->setBrush(brush);
        painter->drawEllipse(marker);
        break;
    case QTextListFormat::ListCircle:
        painter->setPen(QPen(brush, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(marker.translated(0.5, 0.5));
        break;
    case QTextListFormat::ListSquare:
        painter->fillRect(marker, brush);
        break;
    default:
        painter->setPen(QPen(brush, 1));
        painter->setFont(format.font());
        painter->drawText(marker, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, number);
        break;
    }
    painter->restore();
}

} // namespace pelmora

#include "LongDocumentLayout.moc"

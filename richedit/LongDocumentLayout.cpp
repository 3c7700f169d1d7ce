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
#include <algorithm>
#include <climits>
#include <cmath>

namespace pelmora {

namespace {

// Qt's layout keeps positions in 1/64 pixel, cutting off what is finer;
// doing the same keeps every line where it would put it.
qreal fixed(qreal value)
{
    return std::trunc(value * 64) / 64;
}

// Pictures from the document's own resources; a name that is not one of
// them shows nothing (Qt's handler would go to the file system for it).
class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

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
    registerHandler(QTextFormat::ImageObject, new PictureHandler(this));
    // The editor reads the caret's width from its layout.
    setProperty("cursorWidth", 1);
    m_sizeReport.setSingleShot(true);
    m_sizeReport.setInterval(0);
    connect(&m_sizeReport, &QTimer::timeout, this, &LongDocumentLayout::reportSize);
}

LongDocumentLayout::~LongDocumentLayout() = default;

bool LongDocumentLayout::hasOnlyParagraphs(const QTextDocument &document)
{
    // Qt's HTML reader gives some pictures a frame of their own, empty and
    // inside the text's flow: those are lines' business, not frames.
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    return std::all_of(frames.begin(), frames.end(),
                       [](const QTextFrame *frame) { return frame->firstPosition() > frame->lastPosition(); });
}

bool LongDocumentLayout::suits(const QTextDocument &document)
{
    return document.characterCount() >= LongDocumentCharacters && hasOnlyParagraphs(document);
}

int LongDocumentLayout::shapedBlocks() const
{
    int shaped = 0;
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
    m_geometry.width = page > 0 ? fixed(page) - m_geometry.left - m_geometry.right : 0;
}

// ---- heights -------------------------------------------------------------

void LongDocumentLayout::rebuildHeights()
{
    m_heights.rebuild(m_extents.size(), [this](size_t i) { return m_extents[i].height; });
}

QPointF LongDocumentLayout::origin(int index) const
{
    return QPointF(m_geometry.left, m_geometry.top + top(index) + m_extents[size_t(index)].gap);
}

double LongDocumentLayout::estimate(int length) const
{
    const double characters = std::max(0, length - 1);
    const double lines = std::max(1.0, std::ceil(characters / m_estimatedCharsPerLine));
    return lines * m_estimatedLineHeight;
}

std::vector<LongDocumentLayout::Extent> LongDocumentLayout::freshExtents(QTextBlock block, int count,
                                                                         const Extent *kept) const
{
    std::vector<Extent> fresh(static_cast<size_t>(count));
    for (size_t k = 0; k < fresh.size() && block.isValid(); ++k, block = block.next()) {
        block.clearLayout();
        Extent &extent = fresh[k];
        extent.length = block.length();
        if (kept) {
            // Until it is shaped again, its height as it was keeps the view still.
            extent.height = kept[k].height;
            extent.gap = kept[k].gap;
        } else {
            extent.height = block.isVisible() ? estimate(extent.length) : 0;
        }
    }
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

void LongDocumentLayout::layLines(const QTextBlock &block, Extent &extent)
{
    QTextLayout *const lines = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    double gap = 0;
    const QTextBlock previous = block.previous();
    if (previous.isValid())
        gap = fixed(std::max(format.topMargin(), previous.blockFormat().bottomMargin()));

    const Qt::LayoutDirection direction = block.textDirection();
    const auto [leftMargin, rightMargin] = marginsOf(block, format, direction);
    QTextOption option = textOptionOf(format, direction);
    lines->setTextOption(option);
    const bool wrapsAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;

    const qreal room = m_geometry.width > 0 ? m_geometry.width - leftMargin - rightMargin : qreal(INT_MAX / 256);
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
        qreal width = room;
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
        m_widestLine = std::max(m_widestLine, x + line.naturalTextWidth() + rightMargin);
    }
    lines->endLayout();
    y = std::max(y, bottom);

    extent.gap = float(gap);
    extent.height = gap + y;
    extent.length = block.length();
    extent.exact = true;

    m_shapedHeight += y;
    m_shapedLines += lines->lineCount();
    m_shapedCharacters += std::max(0, block.length() - 1);
}

bool LongDocumentLayout::shape(const QTextBlock &block, int index)
{
    Extent &extent = m_extents[size_t(index)];
    QTextLayout *const lines = block.layout();
    if (extent.exact && (lines->lineCount() > 0 || !block.isVisible()))
        return false;
    const double before = extent.height;
    if (block.isVisible()) {
        layLines(block, extent);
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
    Q_UNUSED(oldLength);
    QTextDocument *const doc = document();
    if (m_fallingBack)
        return;
    if (!hasOnlyParagraphs(*doc)) {
        // Qt's layout draws frames; it takes over once this change is done
        // (setting it deletes this one).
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
        return;
    }

    m_changing = true;
    const auto changed = qScopeGuard([this] { m_changing = false; });
    const QSizeF sizeBefore = documentSize();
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
    const double changedTop = m_geometry.top + top(firstIndex);
    if (m_heights.total() != heightBefore || newCount != oldCount)
        emit update(QRectF(0, changedTop, INT_MAX, INT_MAX));
    else
        emit update(QRectF(0, changedTop, INT_MAX, top(firstIndex + newCount + 1) - top(firstIndex)));
    if (documentSize() != sizeBefore)
        reportSize();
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
                if (!extent.exact && extent.height > 0)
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

QSizeF LongDocumentLayout::documentSize() const
{
    const qreal page = document()->pageSize().width();
    const qreal width = page > 0 ? page : m_widestLine + m_geometry.left + m_geometry.right;
    return QSizeF(width, m_geometry.top + m_heights.total() + m_geometry.bottom);
}

int LongDocumentLayout::pageCount() const
{
    const qreal pageHeight = document()->pageSize().height();
    if (pageHeight <= 0)
        return 1;
    return std::max(1, int(std::ceil(documentSize().height() / pageHeight)));
}

QRectF LongDocumentLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (frame != document()->rootFrame())
        return QRectF();
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF LongDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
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

    // A point on the last line's bottom edge still belongs to that line.
    if (index > 0 && point.y() - m_geometry.top <= top(index)) {
        const QTextBlock above = block.previous();
        self->shape(above, index - 1);
        if (point.y() <= blockBoundingRect(above).bottom()) {
            block = above;
            --index;
        }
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
    for (; block.isValid() && size_t(index) < m_extents.size() && y <= clip.bottom(); block = block.next(), ++index) {
        shape(block, index);
        const Extent &extent = m_extents[size_t(index)];
        if (block.isVisible())
            drawBlock(painter, clipped, block, QPointF(m_geometry.left, y + extent.gap));
        y += extent.height;
    }
    painter->restore();
}

void LongDocumentLayout::drawBlock(QPainter *painter, const PaintContext &context, const QTextBlock &block,
                                   const QPointF &at)
{
    QTextLayout *const lines = block.layout();
    lines->setPosition(at);
    const QTextBlockFormat format = block.blockFormat();
    const QBrush background = format.background();
    if (background.style() != Qt::NoBrush)
        painter->fillRect(lines->boundingRect().translated(at), background);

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
    lines->draw(painter, QPointF(), selections, context.clip);
    drawListMarker(painter, context, block, at);

    int cursor = context.cursorPosition;
    const bool preedit = cursor < -1 && !lines->preeditAreaText().isEmpty();
    if ((cursor >= start && cursor < start + length) || preedit) {
        cursor = preedit ? lines->preeditAreaPosition() - (cursor + 2) : cursor - start;
        const QVariant width = property("cursorWidth");
        lines->drawCursor(painter, QPointF(), cursor, width.isValid() ? width.toInt() : 1);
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

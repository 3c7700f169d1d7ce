// Tab leaders, bar tabs and paragraph borders (the bar too), drawn over what the layout
// drew: Qt lays text out at tab stops and fills paragraph backgrounds, but
// draws none of these.

#include "richedit/ParagraphDrawing.h"

#include "rtf/FormatProperties.h"
#include "rtf/ParagraphLook.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

using rtf::BorderSide;
using rtf::BorderStyle;
using rtf::ShownBorder;
using rtf::TabLeader;
using rtf::TwipsPerPixel;

// The paragraph's lines' box, in the document's coordinates: both layouts
// put the lines' origin at the top left of the block's bounding rectangle.
QRectF textRect(const QAbstractTextDocumentLayout &layout, const QTextBlock &block)
{
    return block.layout()->boundingRect().translated(layout.blockBoundingRect(block).topLeft());
}

bool isTopLevel(const QTextDocument &document, const QTextBlock &block)
{
    return document.frameAt(block.position()) == document.rootFrame();
}

// ---- tab leaders and bar tabs

// The stop Qt's layout took a tab at `x` (from its line's start) to: the
// first whose position, scaled as the layout scales it, lies past x, in
// the layout's fixed point (1/64); -1 for none (the default stops).
qsizetype stopReached(const QList<QTextOption::Tab> &tabs, qreal x, qreal scale)
{
    const long long at = std::llround(x * 64);
    const long long scaleFixed = (long long)(scale * 64);
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (((long long)(tabs[i].position * 64) * scaleFixed + 32) / 64 > at)
            return i;
    }
    return -1;
}

QTextCharFormat formatAt(const QTextBlock &block, int position)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() + fragment.length() > block.position() + position)
            return fragment.charFormat();
    }
    return block.charFormat();
}

// Fills `room`, the tab's width on its line, with `leader` in the tab's
// font and colour, ending at the text after it: on its left when the line
// runs right to left.
void drawLeader(QPainter &painter, TabLeader leader, const QRectF &room, qreal baseline, const QFont &font,
                const QColor &color, bool rightToLeft)
{
    const QFontMetricsF metrics(font, painter.device());
    const qreal stroke = std::max(metrics.lineWidth(), qreal(1));
    const auto rule = [&](qreal y, qreal thickness) {
        painter.fillRect(QRectF(room.left(), y, room.width(), thickness), color);
    };
    switch (leader) {
    case TabLeader::Dots:
    case TabLeader::MiddleDots:
    case TabLeader::Hyphens: {
        const QChar mark = leader == TabLeader::Dots ? u'.' : leader == TabLeader::Hyphens ? u'-' : u'\u00B7';
        const qreal advance = metrics.horizontalAdvance(mark);
        const int count = advance > 0 ? int(std::floor(room.width() / advance)) : 0;
        if (count <= 0)
            return;
        painter.setFont(font);
        painter.setPen(color);
        const qreal x = rightToLeft ? room.left() : room.right() - count * advance;
        painter.drawText(QPointF(x, baseline), QString(count, mark));
        break;
    }
    case TabLeader::Underline: rule(baseline + metrics.underlinePos(), stroke); break;
    case TabLeader::ThickLine: rule(baseline + metrics.underlinePos() - stroke, 2 * stroke); break;
    case TabLeader::DoubleLine:
        rule(baseline - metrics.xHeight() / 2 - stroke * 1.5, stroke);
        rule(baseline - metrics.xHeight() / 2 + stroke * 0.5, stroke);
        break;
    case TabLeader::None: break;
    }
}

void drawLeaders(QPainter &painter, const QTextDocument &document, const QTextBlock &block,
                 const QTextBlockFormat &format, const QPointF &origin, qreal scale, const QColor &textColor)
{
    // The stops the layout was given, each with its leader.
    const QList<QTextOption::Tab> tabs = format.tabPositions();
    const QList<rtf::TabStop> stops = rtf::laidTabStops(rtf::tabStopsOf(format), tabs.size());
    if (stops.isEmpty()
        || std::none_of(stops.begin(), stops.end(), [](const rtf::TabStop &s) { return s.leader != TabLeader::None; }))
        return;
    const bool rightToLeft = block.textDirection() == Qt::RightToLeft;
    const QString text = block.text();
    const QTextLayout *lines = block.layout();
    for (qsizetype i = text.indexOf(u'\t'); i >= 0; i = text.indexOf(u'\t', i + 1)) {
        const QTextLine line = lines->lineForTextPosition(int(i));
        if (!line.isValid())
            continue;
        // Qt's layout measures stops from where the line's text starts: on
        // its right when it runs right to left, where the tab's room starts
        // on its right too.
        const qreal start = line.cursorToX(int(i));
        const qreal end = line.cursorToX(int(i) + 1);
        const QRectF laid = line.naturalTextRect();
        const qreal offset = rightToLeft ? laid.right() - std::max(start, end) : start - laid.left();
        const qsizetype stop = stopReached(tabs, offset, scale);
        if (stop < 0 || stops[stop].leader == TabLeader::None || end == start)
            continue;
        const QTextCharFormat charFormat = formatAt(block, int(i));
        const QBrush foreground = charFormat.foreground();
        const QColor color = foreground.style() != Qt::NoBrush ? foreground.color() : textColor;
        const QRectF room(origin.x() + std::min(start, end), origin.y() + line.y(), std::abs(end - start), line.height());
        drawLeader(painter, stops[stop].leader, room, origin.y() + line.y() + line.ascent(),
                   charFormat.font().resolve(document.defaultFont()), color, rightToLeft);
    }
}

// A bar tab is a line down the paragraph at its position.
void drawBarTabs(QPainter &painter, const QTextBlockFormat &format, const QPointF &origin, const QRectF &text,
                 qreal scale, const QColor &color)
{
    for (const rtf::TabStop &stop : rtf::tabStopsOf(format)) {
        if (stop.kind == rtf::TabKind::Bar)
            painter.fillRect(QRectF(origin.x() + stop.position / TwipsPerPixel * scale, text.top(), scale, text.height()),
                             color);
    }
}

// ---- borders

// The lines a border style draws across its width, from its outer edge
// in: where each starts and how thick it is, in widths (\brdrwN).
struct Strokes {
    struct Stroke {
        qreal from;
        qreal thickness;
    };
    std::array<Stroke, 3> strokes;
    int count;
    Qt::PenStyle pen = Qt::SolidLine;
};

Strokes strokesOf(BorderStyle style)
{
    switch (style) {
    case BorderStyle::Thick:
    case BorderStyle::Inset:
    case BorderStyle::Outset:
    case BorderStyle::Emboss:
    case BorderStyle::Engrave:
    case BorderStyle::Frame: return {{{{0, 2}}}, 1};
    case BorderStyle::Striped: return {{{{0, 3}}}, 1};
    case BorderStyle::Wavy: return {{{{1, 1}}}, 1};
    case BorderStyle::Double: return {{{{0, 1}, {2, 1}}}, 2};
    case BorderStyle::DoubleWavy: return {{{{1, 1}, {3, 1}}}, 2};
    case BorderStyle::Triple: return {{{{0, 1}, {2, 1}, {4, 1}}}, 3};
    case BorderStyle::ThinThickSmall: return {{{{0, 1}, {2, 2}}}, 2};
    case BorderStyle::ThickThinSmall: return {{{{0, 2}, {3, 1}}}, 2};
    case BorderStyle::ThinThickMedium: return {{{{0, 1}, {3, 2}}}, 2};
    case BorderStyle::ThickThinMedium: return {{{{0, 2}, {4, 1}}}, 2};
    case BorderStyle::ThinThickLarge: return {{{{0, 1}, {4, 2}}}, 2};
    case BorderStyle::ThickThinLarge: return {{{{0, 2}, {5, 1}}}, 2};
    case BorderStyle::ThinThickThinSmall: return {{{{0, 1}, {2, 2}, {5, 1}}}, 3};
    case BorderStyle::ThinThickThinMedium: return {{{{0, 1}, {3, 2}, {7, 1}}}, 3};
    case BorderStyle::ThinThickThinLarge: return {{{{0, 1}, {4, 2}, {9, 1}}}, 3};
    case BorderStyle::Dotted: return {{{{0, 1}}}, 1, Qt::DotLine};
    case BorderStyle::Dashed:
    case BorderStyle::DashedSmall: return {{{{0, 1}}}, 1, Qt::DashLine};
    case BorderStyle::DotDash: return {{{{0, 1}}}, 1, Qt::DashDotLine};
    case BorderStyle::DotDotDash: return {{{{0, 1}}}, 1, Qt::DashDotDotLine};
    case BorderStyle::None: return {{}, 0};
    default: return {{{{0, 1}}}, 1};
    }
}

// One side's line: `outer` is its outer edge (a y for a line across, an x
// for one down), `inward` the way to the text (+1 or -1), from..to its
// extent along the side.
struct Side {
    bool across;
    qreal outer;
    int inward;
    qreal from;
    qreal to;
};

void drawSide(QPainter &painter, const ShownBorder &border, const Side &side, qreal scale, const QColor &textColor)
{
    if (!border.isDrawn() || side.to <= side.from)
        return;
    const QColor color = border.color.isValid() ? border.color : textColor;
    // At least a pixel, however thin the file says.
    const qreal unit = std::max(border.width / TwipsPerPixel * scale, scale);
    const Strokes strokes = strokesOf(border.style);
    for (int i = 0; i < strokes.count; ++i) {
        const qreal thickness = strokes.strokes[size_t(i)].thickness * unit;
        const qreal near = side.outer + side.inward * strokes.strokes[size_t(i)].from * unit;
        const qreal start = side.inward > 0 ? near : near - thickness;
        const QRectF band = side.across ? QRectF(side.from, start, side.to - side.from, thickness)
                                        : QRectF(start, side.from, thickness, side.to - side.from);
        if (strokes.pen == Qt::SolidLine) {
            painter.fillRect(band, color);
            continue;
        }
        painter.setPen(QPen(color, thickness, strokes.pen, Qt::FlatCap));
        const QPointF centre = band.center();
        if (side.across)
            painter.drawLine(QPointF(band.left(), centre.y()), QPointF(band.right(), centre.y()));
        else
            painter.drawLine(QPointF(centre.x(), band.top()), QPointF(centre.x(), band.bottom()));
    }
}

// Consecutive paragraphs with the same borders and indents in one cell
// (or outside tables) are one box, as Word and LibreOffice draw them.
bool sameBox(const QTextDocument &document, const QTextBlock &a, const QTextBlock &b)
{
    if (!a.isValid() || !b.isValid() || !a.isVisible() || !b.isVisible())
        return false;
    const QTextBlockFormat first = a.blockFormat();
    const QTextBlockFormat second = b.blockFormat();
    if (!first.hasProperty(rtf::ParagraphBordersProperty)
        || first.property(rtf::ParagraphBordersProperty) != second.property(rtf::ParagraphBordersProperty)
        || first.leftMargin() != second.leftMargin() || first.rightMargin() != second.rightMargin())
        return false;
    QTextFrame *const frame = document.frameAt(a.position());
    if (frame != document.frameAt(b.position()))
        return false;
    if (const auto *table = qobject_cast<QTextTable *>(frame)) {
        const QTextTableCell one = table->cellAt(a.position());
        const QTextTableCell other = table->cellAt(b.position());
        return one.row() == other.row() && one.column() == other.column();
    }
    return true;
}

// Twips to the document's device units.
qreal deviceLength(int twips, qreal scale)
{
    return twips / TwipsPerPixel * scale;
}

// The paragraph's part of its box: the lines around its text, down to the
// next paragraph's text where the box goes on, with the line between them.
void drawBorders(QPainter &painter, const QTextDocument &document, const QTextBlock &block,
                 const QTextBlockFormat &format, const QRectF &text, qreal scale, const QColor &textColor)
{
    const rtf::ParagraphBorders borders = rtf::bordersOf(format);
    const QAbstractTextDocumentLayout &layout = *document.documentLayout();
    const bool joinedAbove = sameBox(document, block.previous(), block);
    const bool joinedBelow = sameBox(document, block, block.next());
    const qreal left = text.left() - deviceLength(borders[BorderSide::Left].room(), scale);
    const qreal right = text.right() + deviceLength(borders[BorderSide::Right].room(), scale);
    const qreal top = joinedAbove ? text.top() : text.top() - deviceLength(borders[BorderSide::Top].room(), scale);
    const qreal belowText = joinedBelow ? textRect(layout, block.next()).top() : text.bottom();
    const qreal bottom =
        joinedBelow ? belowText : text.bottom() + deviceLength(borders[BorderSide::Bottom].room(), scale);

    // The layout shades the text's width; the box's room around it too.
    if (const QBrush background = format.background(); background.style() != Qt::NoBrush) {
        painter.fillRect(QRectF(left, top, text.left() - left, bottom - top), background);
        painter.fillRect(QRectF(text.right(), top, right - text.right(), bottom - top), background);
        painter.fillRect(QRectF(text.left(), top, text.width(), text.top() - top), background);
        painter.fillRect(QRectF(text.left(), text.bottom(), text.width(), bottom - text.bottom()), background);
    }
    if (!joinedAbove)
        drawSide(painter, borders[BorderSide::Top], {true, top, 1, left, right}, scale, textColor);
    if (!joinedBelow)
        drawSide(painter, borders[BorderSide::Bottom], {true, bottom, -1, left, right}, scale, textColor);
    else if (const ShownBorder &between = borders[BorderSide::Between]; between.isDrawn()) {
        const qreal across = std::max(deviceLength(rtf::lineTwips(between.style, between.width), scale), scale);
        drawSide(painter, between, {true, (text.bottom() + belowText - across) / 2, 1, left, right}, scale, textColor);
    }
    drawSide(painter, borders[BorderSide::Left], {false, left, 1, top, bottom}, scale, textColor);
    drawSide(painter, borders[BorderSide::Right], {false, right, -1, top, bottom}, scale, textColor);
    // A bar runs down the side the lines start on, its space from the text.
    if (const ShownBorder &bar = borders[BorderSide::Bar]; bar.isDrawn()) {
        const qreal room = deviceLength(bar.room(), scale);
        const Side side = block.textDirection() == Qt::RightToLeft ? Side{false, text.right() + room, -1, top, bottom}
                                                                    : Side{false, text.left() - room, 1, top, bottom};
        drawSide(painter, bar, side, scale, textColor);
    }
}

// The outermost table `block` is in, if any.
QTextTable *outermostTable(const QTextDocument &document, const QTextBlock &block)
{
    QTextFrame *outermost = nullptr;
    for (QTextFrame *frame = document.frameAt(block.position()); frame && frame != document.rootFrame();
         frame = frame->parentFrame())
        outermost = frame;
    return qobject_cast<QTextTable *>(outermost);
}

// Whether paragraphs from `block` on start lower than it: it is in the
// root frame, or starts a row of a table there (the row's cells start at
// one height, the rows below lower).
bool startsFlow(const QTextDocument &document, const QTextBlock &block)
{
    if (isTopLevel(document, block))
        return true;
    QTextTable *const table = outermostTable(document, block);
    if (!table)
        return false;
    const QTextTableCell cell = table->cellAt(block.position());
    return cell.column() == 0 && cell.firstPosition() == block.position()
           && document.frameAt(block.position()) == table;
}

// The first paragraph that may draw into `clip`: the one above the
// paragraph at its top (its line below, or its box, may reach down), and
// inside a table the first of its row in the outermost table, as cells
// side by side start at one height.
QTextBlock firstTouched(const QTextDocument &document, const QRectF &clip)
{
    // Inside the text's width: left of a table, the layouts answer with
    // the table's start.
    const QTextFrameFormat root = document.rootFrame()->frameFormat();
    const qreal textLeft = root.leftMargin() + root.border() + root.padding() + 1;
    const int position =
        document.documentLayout()->hitTest(QPointF(std::max(clip.left(), textLeft), clip.top()), Qt::FuzzyHit);
    QTextBlock block = document.findBlock(std::max(position, 0));
    if (QTextTable *const table = outermostTable(document, block)) {
        const QTextTableCell cell = table->cellAt(block.position());
        block = document.findBlock(cell.isValid() ? table->cellAt(cell.row(), 0).firstPosition() : table->firstPosition());
    }
    return block.previous().isValid() ? block.previous() : block;
}

} // namespace

qreal deviceScale(const QTextDocument &document)
{
    const QPaintDevice *device = document.documentLayout()->paintDevice();
    if (!device)
        return 1;
    int screenDpi = 100; // Qt's own without a screen
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        screenDpi = 96;
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        screenDpi = qRound(screen->logicalDotsPerInchY());
    return device->logicalDpiY() / qreal(screenDpi);
}

void drawParagraphLook(QPainter &painter, const QTextDocument &document, const QRectF &clip, const QColor &textColor)
{
    const QAbstractTextDocumentLayout &layout = *document.documentLayout();
    const qreal scale = deviceScale(document);
    painter.save();
    for (QTextBlock block = firstTouched(document, clip); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRectF bounds = layout.blockBoundingRect(block);
        const QTextBlockFormat format = block.blockFormat();
        const bool bordered = format.hasProperty(rtf::ParagraphBordersProperty);
        const qreal above = bordered ? deviceLength(rtf::bordersOf(format)[BorderSide::Top].room(), scale) : 0;
        // Paragraphs below it start lower still: their boxes start below
        // the text of the one above.
        if (bounds.top() - above > clip.bottom() && startsFlow(document, block))
            break;
        if ((!bordered && !format.hasProperty(rtf::TabStopsProperty)) || block.layout()->lineCount() == 0)
            continue;
        const QRectF text = textRect(layout, block);
        drawLeaders(painter, document, block, format, bounds.topLeft(), scale, textColor);
        drawBarTabs(painter, format, bounds.topLeft(), text, scale, textColor);
        if (bordered)
            drawBorders(painter, document, block, format, text, scale, textColor);
    }
    painter.restore();
}

} // namespace pelmora

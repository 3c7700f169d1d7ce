#include "richedit/ListMarkers.h"

#include "rtf/FormatProperties.h"
#include "rtf/ListTable.h"
#include "rtf/ParagraphLook.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace pelmora {

namespace {

// RTF's default tab stops, every half inch unless \deftab says otherwise.
constexpr qreal StandardTabPixels = 720 / rtf::TwipsPerPixel;

QTextCharFormat firstCharacterFormat(const QTextBlock &block)
{
    const QTextBlock::iterator first = block.begin();
    return first.atEnd() ? block.charFormat() : first.fragment().charFormat();
}

// What is drawn for a marker and in which font: the item's first
// character's (its mark's when it is empty), in the level's own face where
// it names one.
std::pair<QString, QFont> shownMarker(const QTextBlock &block, const rtf::ListMarker &marker, QPaintDevice *device)
{
    QFont font = firstCharacterFormat(block).font();
    if (!marker.font.isEmpty())
        font.setFamilies({marker.font});
    // The marker is no part of the text's lines, links or changes.
    font.setUnderline(false);
    font.setStrikeOut(false);
    return {marker.text, device ? QFont(font, device) : font};
}

bool isOurs(const QTextBlock &block)
{
    return block.textList() && rtf::drawsOwnMarker(block.blockFormat());
}

// The document's default tab stops in pixels, from its kept \deftab.
qreal defaultTabPixels(const QTextDocument &document)
{
    static const QRegularExpression word(QStringLiteral("\\\\deftab(\\d{1,5})(?![0-9])"));
    const QRegularExpressionMatch match = word.match(QString::fromLatin1(rtf::keptRtf(document).document));
    const int twips = match.hasMatch() ? match.captured(1).toInt() : 0;
    return twips > 0 ? twips / rtf::TwipsPerPixel : StandardTabPixels;
}

// Where a tab after `end` goes: the paragraph's first tab stop past it
// (`stops`, from the text column's edge) or the hanging indent (\li), the
// nearer; the next default stop only past all of them, as in Word.
qreal nextTab(qreal end, qreal left, const QList<qreal> &stops, qreal interval)
{
    constexpr qreal Slack = 0.01;
    qreal next = std::numeric_limits<qreal>::infinity();
    for (const qreal stop : stops) {
        if (stop > end + Slack)
            next = std::min(next, stop);
    }
    if (left > end + Slack)
        next = std::min(next, left);
    return std::isfinite(next) ? next : std::floor(end / interval + Slack) * interval + interval;
}

// The stops the text goes to, from the text column's edge: the file's, or
// where it kept none those Qt's layout has.
QList<qreal> stopsFromEdge(const QTextBlockFormat &format)
{
    QList<qreal> stops;
    const QList<rtf::TabStop> kept = rtf::tabStopsOf(format);
    for (const rtf::TabStop &stop : kept) {
        if (stop.kind != rtf::TabKind::Bar)
            stops.append(stop.position / rtf::TwipsPerPixel);
    }
    if (kept.isEmpty()) {
        for (const QTextOption::Tab &tab : format.tabPositions())
            stops.append(tab.position);
    }
    return stops;
}

// The file's stops as Qt's layout takes them: from where the first line's
// text starts, `origin`, past Qt's list indent and the marker.
QList<QTextOption::Tab> laidTabs(const QTextBlockFormat &format, qreal origin)
{
    QList<QTextOption::Tab> laid;
    for (const rtf::TabStop &stop : rtf::textTabStops(rtf::tabStopsOf(format), origin))
        laid.append(rtf::layoutTab(stop, origin));
    return laid;
}

} // namespace

MarkerPlace markerPlace(const QTextBlock &block, rtf::ListNumbers &numbers, QPaintDevice *device)
{
    if (!isOurs(block) || !block.layout() || block.layout()->lineCount() == 0)
        return {};
    return markerPlace(block, numbers.markerOf(block), device);
}

MarkerPlace markerPlace(const QTextBlock &block, const rtf::ListMarker &marker, QPaintDevice *device)
{
    if (!isOurs(block))
        return {};
    const QTextLayout *lines = block.layout();
    if (!lines || lines->lineCount() == 0)
        return {};
    if (marker.text.isEmpty())
        return {};
    MarkerPlace place;
    std::tie(place.text, place.font) = shownMarker(block, marker, device);
    place.width = QFontMetricsF(place.font).horizontalAdvance(place.text);
    // The marker starts where the file's first line does, the text where
    // the laid-out first line does: the gap is theirs.
    const QTextBlockFormat format = block.blockFormat();
    // Printing scales the indents of its copy to the printer (the file's
    // first line is in twips).
    const qreal scale = device ? device->logicalDpiX() / 96.0 : 1.0;
    const qreal gap = format.textIndent() - rtf::listFirstLine(format) / rtf::TwipsPerPixel * scale;
    const QTextLine first = lines->lineAt(0);
    const qreal shift = marker.alignment == 2 ? place.width : marker.alignment == 1 ? place.width / 2 : 0;
    const qreal x = block.textDirection() == Qt::RightToLeft ? first.x() + first.width() + gap - place.width + shift
                                                              : first.x() - gap - shift;
    place.start = QPointF(x, first.y() + first.ascent());
    return place;
}

void drawListMarkers(QPainter &painter, const QTextDocument &document, const QRectF &clip, const QPalette &palette,
                     QPaintDevice *device, const MarkerSource &markerOf)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    // The paragraphs from the clip's top left to its bottom right: those a
    // table puts side by side come in between.
    const int from = std::max(0, layout->hitTest(QPointF(0, clip.top()), Qt::FuzzyHit));
    int to = layout->hitTest(QPointF(std::max(clip.right(), layout->documentSize().width()), clip.bottom()), Qt::FuzzyHit);
    if (to < 0)
        to = document.characterCount();
    rtf::ListNumbers numbers;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        if (!isOurs(block))
            continue;
        const MarkerPlace place =
            markerOf ? markerPlace(block, markerOf(block), device) : markerPlace(block, numbers, device);
        if (!place.isValid())
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        QBrush brush = firstCharacterFormat(block).foreground();
        if (brush.style() == Qt::NoBrush)
            brush = palette.brush(QPalette::Text);
        painter.save();
        painter.setFont(place.font);
        painter.setPen(QPen(brush, 0));
        painter.drawText(origin + place.start, place.text);
        painter.restore();
    }
}

void placeListText(QTextDocument &document, int from, int to)
{
    const qreal interval = defaultTabPixels(document);
    const qreal indentWidth = document.indentWidth();
    rtf::ListNumbers numbers;
    QTextCursor cursor(&document);
    bool editing = false;
    for (QTextBlock block = document.findBlock(std::max(from, 0)); block.isValid() && (to < 0 || block.position() <= to);
         block = block.next()) {
        if (!isOurs(block))
            continue;
        const rtf::ListMarker marker = numbers.markerOf(block);
        const QTextBlockFormat format = block.blockFormat();
        const auto [shown, font] = shownMarker(block, marker, nullptr);
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(shown);
        const qreal left = format.leftMargin() + (format.indent() + block.textList()->format().indent()) * indentWidth;
        const qreal start = left + rtf::listFirstLine(format) / rtf::TwipsPerPixel;
        const qreal end = start + (marker.alignment == 2 ? 0 : marker.alignment == 1 ? width / 2 : width);
        qreal text = end;
        if (marker.follow == 0)
            text = nextTab(end, left, stopsFromEdge(format), interval);
        else if (marker.follow == 1)
            text = end + metrics.horizontalAdvance(QLatin1Char(' '));
        const qreal indent = std::round((text - left) * 100) / 100;
        // Qt measures tab stops from where the line starts; Word from the
        // text column's edge.
        const bool keepsStops = format.hasProperty(rtf::TabStopsProperty);
        const QList<QTextOption::Tab> tabs = keepsStops ? laidTabs(format, left + indent) : format.tabPositions();
        if (std::abs(indent - format.textIndent()) < 0.01 && tabs == format.tabPositions())
            continue;
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        QTextBlockFormat placed = format;
        placed.setTextIndent(indent);
        if (tabs.isEmpty())
            placed.clearProperty(QTextFormat::TabPositions);
        else
            placed.setTabPositions(tabs);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(placed);
    }
    if (editing)
        cursor.endEditBlock();
}

} // namespace pelmora

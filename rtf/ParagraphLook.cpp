/*
 * Converts between the tab stops, borders and shading kept on a block format and what Qt's layout
 * and painting work with. Stops are in twips from the column edge, while Qt's tabs are in pixels
 * from an origin, so layoutTab() subtracts the origin and tabStopOf() adds it back. textTabStops()
 * picks the stops to lay out, and laidTabStops() recovers that choice later from its count alone.
 * Nothing here holds state.
 */
#include "rtf/ParagraphLook.h"

#include "rtf/FormatProperties.h"
#include "rtf/Properties.h"

#include <QTextBlockFormat>

#include <cmath>

namespace pelmora::rtf {

int lineTwips(BorderStyle style, int width)
{
    switch (style) {
    case BorderStyle::None: return 0;
    case BorderStyle::Thick:
    case BorderStyle::Inset:
    case BorderStyle::Outset:
    case BorderStyle::Emboss:
    case BorderStyle::Engrave:
    case BorderStyle::Frame: return 2 * width;
    case BorderStyle::Double:
    case BorderStyle::Wavy:
    case BorderStyle::Striped: return 3 * width;
    case BorderStyle::ThinThickSmall:
    case BorderStyle::ThickThinSmall: return 4 * width;
    case BorderStyle::ThinThickMedium:
    case BorderStyle::ThickThinMedium:
    case BorderStyle::Triple:
    case BorderStyle::DoubleWavy: return 5 * width;
    case BorderStyle::ThinThickLarge:
    case BorderStyle::ThickThinLarge:
    case BorderStyle::ThinThickThinSmall: return 6 * width;
    case BorderStyle::ThinThickThinMedium: return 8 * width;
    case BorderStyle::ThinThickThinLarge: return 10 * width;
    default: return width;
    }
}

QColor mixedShading(const ParagraphShading &shading)
{
    // With no pattern share the fill goes back as it is, so an invalid fill stays invalid rather
    // than turning white.
    if (shading.percent <= 0)
        return shading.fill;
    const QColor fill = shading.fill.isValid() ? shading.fill : QColor(Qt::white);
    const QColor pattern = shading.pattern.isValid() ? shading.pattern : QColor(Qt::black);
    const int share = qBound(0, shading.percent, MaxShading);
    const auto mix = [share](int under, int over) {
        // Adding half of MaxShading rounds to the nearest value: black at 2500 over white gives
        // (255 * 7500 + 5000) / 10000 = 191.
        return (under * (MaxShading - share) + over * share + MaxShading / 2) / MaxShading;
    };
    return QColor(mix(fill.red(), pattern.red()), mix(fill.green(), pattern.green()),
                  mix(fill.blue(), pattern.blue()));
}

QList<TabStop> textTabStops(const QList<TabStop> &stops, qreal origin)
{
    QList<TabStop> laid;
    for (const TabStop &stop : stops) {
        // A stop exactly at the origin is dropped too.
        if (stop.kind != TabKind::Bar && stop.position / TwipsPerPixel > origin)
            laid.append(stop);
    }
    return laid;
}

QList<TabStop> laidTabStops(const QList<TabStop> &stops, qsizetype laid)
{
    QList<TabStop> text;
    for (const TabStop &stop : stops) {
        if (stop.kind != TabKind::Bar)
            text.append(stop);
    }
    if (laid <= 0 || laid > text.size())
        return {};
    // Relies on the stops being in ascending order, since those an origin rules out then come
    // first: with five text stops and `laid` 3, the first two were passed over.
    return text.sliced(text.size() - laid);
}

QTextOption::Tab layoutTab(const TabStop &stop, qreal origin)
{
    const qreal position = stop.position / TwipsPerPixel - origin;
    switch (stop.kind) {
    case TabKind::Center: return QTextOption::Tab(position, QTextOption::CenterTab);
    case TabKind::Right: return QTextOption::Tab(position, QTextOption::RightTab);
    case TabKind::Decimal: return QTextOption::Tab(position, QTextOption::DelimiterTab, QLatin1Char('.'));
    default: return QTextOption::Tab(position, QTextOption::LeftTab);
    }
}

TabStop tabStopOf(const QTextOption::Tab &tab, qreal origin)
{
    TabStop stop;
    // Bounded while still a qreal, so a huge position cannot overflow the conversion to int.
    stop.position = int(qBound(-qreal(MaxIndentTwips), std::round((tab.position + origin) * TwipsPerPixel), qreal(MaxIndentTwips)));
    switch (tab.type) {
    case QTextOption::CenterTab: stop.kind = TabKind::Center; break;
    case QTextOption::RightTab: stop.kind = TabKind::Right; break;
    case QTextOption::DelimiterTab: stop.kind = TabKind::Decimal; break;
    default: break;
    }
    return stop;
}

QList<TabStop> tabStopsOf(const QTextBlockFormat &format)
{
    // A missing property yields an empty list through QVariant's default value.
    return format.property(TabStopsProperty).value<QList<TabStop>>();
}

ParagraphBorders bordersOf(const QTextBlockFormat &format)
{
    return format.property(ParagraphBordersProperty).value<ParagraphBorders>();
}

} // namespace pelmora::rtf

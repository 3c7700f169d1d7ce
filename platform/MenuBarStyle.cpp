#include "platform/MenuBarStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace pelmora {

namespace {
constexpr int IconSize = 16;
constexpr int IconGap = 4;
} // namespace

void MenuBarStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuBarItem || !item || item->icon.isNull()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The item's background over its whole width, then the picture, then the
    // caption right of it (the base style centres a caption in its rect).
    QStyleOptionMenuItem part = *item;
    part.icon = QIcon();
    part.text.clear();
    QProxyStyle::drawControl(element, &part, painter, widget);

    const QRect area = item->rect;
    const QSize captionSize = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
    const int contentWidth = IconSize + IconGap + captionSize.width();
    const int left = area.left() + (area.width() - contentWidth) / 2;
    const QRect iconRect(left, area.top() + (area.height() - IconSize) / 2, IconSize, IconSize);
    const QIcon::Mode mode = (item->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled;
    item->icon.paint(painter, iconRect, Qt::AlignCenter, mode);

    part.text = item->text;
    part.rect = QRect(iconRect.right() + 1 + IconGap, area.top(), captionSize.width(), area.height());
    QProxyStyle::drawControl(element, &part, painter, widget);
}

QSize MenuBarStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                     const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (type == CT_MenuBarItem && item && !item->icon.isNull()) {
        const QSize captionSize = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
        result.setWidth(qMax(result.width(), captionSize.width() + IconSize + IconGap + 16));
        result.setHeight(qMax(result.height(), IconSize + 6));
    }
    return result;
}

} // namespace pelmora

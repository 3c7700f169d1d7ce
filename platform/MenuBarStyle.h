#pragma once

#include <QProxyStyle>

namespace pelmora {

// Draws a menu bar's items with their picture and their caption side by
// side; Qt's own styles show only the picture when an item has one.
class MenuBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
};

} // namespace pelmora

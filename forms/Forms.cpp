#include "forms/Forms.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

TForm1 *Form1 = nullptr;
TForm2 *Form2 = nullptr;
TForm3 *Form3 = nullptr;
TForm4 *Form4 = nullptr;
TForm5 *Form5 = nullptr;

void centerOnDesktop(QWidget *window)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect area(QPoint(), window->size());
        area.moveCenter(screen->availableGeometry().center());
        window->setGeometry(area);
    }
}

namespace {

void showNow(QWidget *window, bool &placed)
{
    if (!placed) {
        centerOnDesktop(window);
        placed = true;
    }
    // A window manager may have minimized it, although it has no box for it.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void showKeepingPlace(QWidget *window, bool &placed)
{
    // While the owner's first showing is under way it is not on the screen
    // yet, and a window shown now would not be tied to it by the window
    // manager (it would fall behind the owner at the first click): show it
    // once the owner is there.
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible() && owner->windowHandle() && !owner->windowHandle()->isVisible()) {
        QTimer::singleShot(0, window, [window, &placed] { showNow(window, placed); });
        return;
    }
    showNow(window, placed);
}

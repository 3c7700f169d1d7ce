#include "forms/Forms.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

void showKeepingPlace(QWidget *window, bool &placed)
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

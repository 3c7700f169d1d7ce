#include "forms/Forms.h"
#include "forms/Startup.h"
#include "forms/Unit2.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmora"));
    QApplication::setDesktopFileName(QStringLiteral("pelmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pelmora.svg")));

    pelmora::installTranslations();

    pelmora::createWindows();
    // Showing the frame runs its first-show sequence: splash, then chooser.
    Form2->showMaximized();
    const int status = QApplication::exec();
    pelmora::destroyWindows();
    return status;
}

#include "forms/Forms.h"
#include "forms/Startup.h"
#include "forms/Unit2.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmora"));
    QApplication::setDesktopFileName(QStringLiteral("pelmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pelmora.svg")));

    // The standard dialogs and buttons speak Portuguese.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    pelmora::createWindows();
    // Showing the frame runs its first-show sequence: splash, then chooser.
    Form2->showMaximized();
    const int status = QApplication::exec();
    pelmora::destroyWindows();
    return status;
}

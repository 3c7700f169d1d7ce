#include "forms/Forms.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"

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

    // The windows, in their fixed order: the frame first, since a document
    // window can only live inside it.
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form2->addDocument(Form3);

    Form2->showMaximized();
    const int status = QApplication::exec();
    delete Form2;
    return status;
}

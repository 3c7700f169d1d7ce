#include "forms/Startup.h"

#include "forms/Forms.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pelmora {

bool installTranslations()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void createWindows()
{
    Form2 = new TForm2;
    Form1 = new TForm1;
    Form3 = new TForm3;
    Form2->addDocument(Form3);
    // Owned by the frame, so they stay in front of it.
    Form4 = new TForm4(Form2);
    QObject::connect(Form4, &TForm4::documentCreated, Form2, &TForm2::addDocument);
    Form5 = new TForm5(Form2);
}

void destroyWindows()
{
    delete Form1;
    delete Form2; // with it the chooser, the list dialog and every document
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form5 = nullptr;
}

} // namespace pelmora

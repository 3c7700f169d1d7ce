#include "forms/Forms.h"
#include "forms/Startup.h"
#include "forms/Unit2.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include <cstring>

namespace {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Processador de textos para documentos RTF e de texto simples."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("arquivos"),
                                 QStringLiteral("Arquivos RTF ou de texto a abrir, cada um em uma janela."),
                                 QStringLiteral("[arquivos...]"));
}

// --help and --version print and end without a display.
bool onlyAsksForText(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        for (const char *option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    }
    return false;
}

void describeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pelmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELMORA_VERSION));
}

} // namespace

int main(int argc, char *argv[])
{
    describeApplication();
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCommandLineParser parser;
        describe(parser);
        parser.process(core); // prints and exits
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("com.torvane.pelmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pelmora.svg")));
    QCommandLineParser parser;
    describe(parser);
    parser.process(application);

    pelmora::installTranslations();

    pelmora::createWindows();
    // Relative names are taken from where the program was started.
    QStringList files;
    for (const QString &name : parser.positionalArguments())
        files << QFileInfo(name).absoluteFilePath();
    Form2->setStartupFiles(files);
    // Showing the frame runs its first-show sequence: splash, then the
    // chooser or the files given.
    Form2->showMaximized();
    const int status = QApplication::exec();
    pelmora::destroyWindows();
    return status;
}

#include "forms/Forms.h"
#include "forms/Startup.h"
#include "forms/Unit2.h"
#include "richedit/DocumentFile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QIcon>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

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

// The folder the program was started in, by its bytes.
QByteArray currentFolder()
{
#ifdef Q_OS_UNIX
    QByteArray folder(4096, Qt::Uninitialized);
    while (::getcwd(folder.data(), size_t(folder.size())) == nullptr) {
        if (errno != ERANGE)
            return QFile::encodeName(QDir::currentPath());
        folder.resize(folder.size() * 2);
    }
    folder.truncate(qsizetype(std::strlen(folder.constData())));
    return folder;
#else
    return QFile::encodeName(QDir::currentPath());
#endif
}

// The files named on the command line, by their bytes: a name need not be
// valid text in the system's encoding. Relative names are taken from where
// the program was started. `argv` is what the application object left of
// it: Qt's own options are gone, and the parser has ended the program on
// any option of ours.
QList<pelmora::FilePath> fileArguments(int argc, char **argv)
{
    QList<pelmora::FilePath> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        QByteArray name(argv[i]);
        if (!optionsEnded && name == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && name.size() > 1 && name.startsWith('-'))
            continue;
        if (!name.startsWith('/'))
            name = currentFolder() + '/' + name;
        files << pelmora::FilePath::fromNative(name);
    }
    return files;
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
    Form2->setStartupFiles(fileArguments(argc, argv));
    // Showing the frame runs its first-show sequence: splash, then the
    // chooser or the files given.
    Form2->showMaximized();
    const int status = QApplication::exec();
    pelmora::destroyWindows();
    return status;
}

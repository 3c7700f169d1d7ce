#include "forms/Forms.h"
#include "forms/Startup.h"
#include "forms/Unit2.h"
#include "platform/SingleInstance.h"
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

// Qt's own options, which the application object takes off the command line
// later: known here, so that they are not unknown options.
void allowQtOptions(QCommandLineParser &parser)
{
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style",
                             "stylesheet", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("valor"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

// Reads the command line before any window system is touched: --help,
// --version and an unknown option print and end the program, with or
// without a display, in Portuguese as the rest of the program speaks.
void readCommandLine(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    pelmora::installTranslations();
    QCommandLineParser parser;
    describe(parser);
    allowQtOptions(parser);
    parser.process(core); // ends the program on --help, --version and errors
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
// it: Qt's own options are gone, and the command line was read before, so
// any other option has already ended the program.
QList<pelmora::FilePath> fileArguments(int argc, char **argv)
{
    QList<pelmora::FilePath> files;
    const QByteArray folder = currentFolder();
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
            name = folder + '/' + name;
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
    readCommandLine(argc, argv);

    QApplication application(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("com.torvane.pelmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pelmora.svg")));
    const QList<pelmora::FilePath> files = fileArguments(argc, argv);

    // Listening before anything shows, so that of two starts at once only
    // one becomes the program; the other hands its files over and ends.
    pelmora::SingleInstance instance;
    QList<QByteArray> names;
    for (const pelmora::FilePath &file : files)
        names << file.native;
    const QString socket = pelmora::SingleInstance::socketPathFor(pelmora::SingleInstance::currentDisplay());
    if (instance.start(socket, names) == pelmora::SingleInstance::Role::HandedOff)
        return 0;

    pelmora::installTranslations();

    pelmora::createWindows();
    QObject::connect(&instance, &pelmora::SingleInstance::filesReceived, Form2, [](const QList<QByteArray> &given) {
        QList<pelmora::FilePath> paths;
        for (const QByteArray &name : given)
            paths << pelmora::FilePath::fromNative(name);
        Form2->takeFilesFromAnotherStart(paths);
    });
    Form2->setStartupFiles(files);
    // Showing the frame runs its first-show sequence: splash, then the
    // chooser or the files given.
    Form2->showMaximized();
    const int status = QApplication::exec();
    pelmora::destroyWindows();
    return status;
}

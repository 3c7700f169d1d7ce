// pelmora-rtf: loads and saves document files the way the editor does, for
// checking files by hand and from scripts. No display is needed.

#include "richedit/DocumentDump.h"
#include "richedit/DocumentFile.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <exception>

namespace {

constexpr const char *Usage = "usage: pelmora-rtf text FILE | dump FILE | convert IN OUT\n";

// Standard error carries the user's message alone: Qt's notes about the
// environment (no runtime folder, no display) are left out.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int writeOut(const QByteArray &out)
{
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size()) || std::fflush(stdout) != 0) {
        std::fputs("pelmora-rtf: cannot write to standard output\n", stderr);
        return 1;
    }
    return 0;
}

// File names are taken as the bytes the system gave: one that is not valid
// text still names its own file.
int run(int argc, char **argv)
{
    QList<QByteArray> args;
    for (int i = 0; i < argc; ++i)
        args.append(QByteArray(argv[i]));
    const QByteArray command = args.value(1);
    if (!((command == "text" || command == "dump") && args.size() == 3) && !(command == "convert" && args.size() == 4)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        if (command == "text")
            return writeOut(pelmora::documentFileText(pelmora::FilePath::fromNative(args[2])));
        const auto document = pelmora::loadDocumentFile(pelmora::FilePath::fromNative(args[2]), pelmora::editorFont());
        if (command == "convert") {
            pelmora::saveDocumentFile(*document, pelmora::FilePath::fromNative(args[3]));
            return 0;
        }
        return writeOut(pelmora::documentDump(*document));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // QTextDocument needs a GUI application for fonts; offscreen needs no
    // display.
    qInstallMessageHandler(quietMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return run(argc, argv);
}

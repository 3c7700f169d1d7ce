/*
 * Exercises loading and saving of documents, the text and JSON dumps of them, and the pelmora-rtf
 * tool where it is built. Fixtures are files in a temporary folder that is made afresh for each
 * data row; a test loads or saves there and compares text, dump, error message and what is left on
 * disk. Failures arrive as exceptions, which errorOf() turns into strings so that a row can name
 * its expected message, an empty one meaning success. Cases that need lesser rights or a read-only
 * mount run in a forked child that sends its message back through a pipe. Limits set for the whole
 * process, on file size and load memory, are undone when a scope ends.
 */
#include "richedit/DocumentDump.h"
#include "richedit/DocumentFile.h"
#include "rtf/FormatProperties.h"
#include "rtf/ReaderLimits.h"
#include "NativeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <csignal>
#include <functional>
#include <stdexcept>
#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace pelmora;

// Builder, the alias used by dumps_data(), is this same type: the declaration lets a test table
// hold functions in a column and QFETCH take them out again.
Q_DECLARE_METATYPE(std::function<void(QTextCursor &)>)

namespace {

// The message of the std::runtime_error `action` throws, or "" when none.
QString errorOf(const std::function<void()> &action)
{
    // An exception that is not a std::runtime_error passes through, so it is not mistaken for a
    // message meant for the user. An action that succeeds gives a null string, which compares
    // equal to an empty one.
    try {
        action();
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

#ifdef Q_OS_UNIX
// What `child` returns, run in a child process of its own (for rights or
// mounts the test process keeps).
QString inChildProcess(const std::function<QByteArray()> &child)
{
    // The child shares no memory with the test after the fork: what it changes in captured
    // variables is lost, and the pipe is the one way its result comes back.
    int channel[2];
    if (pipe(channel) != 0)
        return QStringLiteral("pipe failed");
    // Code before this point runs once, in the test process. Documents and paths that the action
    // uses are therefore built by the caller, before rights or mounts change.
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const QByteArray message = child();
        const ssize_t written = write(channel[1], message.constData(), size_t(message.size()));
        // _exit() ends the child at once, without running the exit handlers and static destructors
        // it inherited. With exit() they would run a second time, on the test program's own state.
        _exit(written == message.size() ? 0 : 1);
    }
    // The parent must let go of its copy of the writing end: while it is open, read() below would
    // wait for more instead of reporting the end when the child exits.
    close(channel[1]);
    QByteArray message;
    char buffer[512];
    // Reading goes on until the writing end is closed, and comes before waitpid(): a message
    // larger than the pipe holds would block the child, and a parent already waiting for its exit
    // would wait for ever.
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, got);
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return QString::fromUtf8(message);
}

// errorOf() run without root's rights, so that access checks apply: as
// root, in a child process that takes the rights of "nobody".
QString errorAsUnprivileged(const std::function<void()> &action)
{
    // An ordinary user is already subject to access checks, so the action runs in the test
    // process. Things it assigns through references then persist, unlike in the child; callers
    // should rely on the returned message alone.
    if (geteuid() != 0)
        return errorOf(action);
    // The group goes first, since after setuid() the process no longer has the right to change its
    // group. If either step fails the action is not run, and the text "setuid failed" makes the
    // caller's comparison fail.
    return inChildProcess([&] {
        return setgid(65534) == 0 && setuid(65534) == 0 ? errorOf(action).toUtf8() : QByteArray("setuid failed");
    });
}

// Tells a failure of the setup from a message of the action itself: saveOnReadOnlyFileSystem()
// skips on the first and compares the second.
const QString NoReadOnlyMount = QStringLiteral("no read-only mount: ");

// errorOf() run where `folder` is mounted read-only: in a child process
// with a mount namespace of its own (as root, or inside a user namespace of
// its own otherwise). What cannot be set up starts with NoReadOnlyMount.
QString errorOnReadOnlyFolder(const QByteArray &folder, const std::function<void()> &action)
{
    // The steps depend on their order: a mount namespace, private propagation, a mount point at
    // the folder, then that mount made read-only, and last the action. The namespace goes away
    // with the child, so the test process still sees a writable folder and can check and remove
    // it.
    return inChildProcess([&]() -> QByteArray {
        const auto failed = [](const char *step) {
            return (NoReadOnlyMount + QString::fromLatin1(step) + ": " + qt_error_string(errno)).toUtf8();
        };
        // A new mount namespace needs administrator rights. Without them the second try adds a
        // user namespace, inside which the process has those rights over its own mounts.
        if (unshare(CLONE_NEWNS) != 0) {
            // The ids are read before unshare(), because in a new user namespace getuid() gives a
            // placeholder id until the map is written. User 1000 gives "1000 1000 1": id 1000
            // inside stands for 1000 outside, for a range of one id.
            const QByteArray uidMap = QByteArray::number(getuid()) + ' ' + QByteArray::number(getuid()) + " 1";
            const QByteArray gidMap = QByteArray::number(getgid()) + ' ' + QByteArray::number(getgid()) + " 1";
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return failed("unshare");
            // The order matters: the kernel refuses a gid_map from an unprivileged process until
            // setgroups has been set to "deny". With both maps in place the action runs under the
            // same user and group ids as the test.
            if (!writeNative("/proc/self/setgroups", "deny") || !writeNative("/proc/self/uid_map", uidMap)
                || !writeNative("/proc/self/gid_map", gidMap))
                return failed("user namespace maps");
        }
        // Where the root mount is shared, a mount made in the new namespace would spread back to
        // the system's. Marking the whole tree private first keeps the next two mounts inside the
        // child.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return failed("private mounts");
        // A remount works on a mount point, which an ordinary folder is not. Binding the folder
        // onto itself makes it one, with the same files in it.
        if (mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0)
            return failed("bind mount");
        // The flags the folder's file system already has must be kept.
        struct statvfs system{};
        if (statvfs(folder.constData(), &system) != 0)
            return failed("statvfs");
        // MS_BIND together with MS_REMOUNT changes the flags of this one mount and leaves the
        // underlying file system writable for others.
        unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
        // The remount sets the whole group of flags, so one left out would be cleared, and inside
        // a user namespace the kernel refuses to clear flags inherited from outside. A folder on a
        // file system mounted nosuid and nodev, for example, adds MS_NOSUID and MS_NODEV to the
        // read-only flags.
        for (const auto &[has, keep] : {std::pair{ST_NOSUID, MS_NOSUID}, {ST_NODEV, MS_NODEV}, {ST_NOEXEC, MS_NOEXEC},
                                       {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}})
            if (system.f_flag & has)
                flags |= static_cast<unsigned long>(keep); // MS_* are single bits
        if (mount(nullptr, folder.constData(), nullptr, flags, nullptr) != 0)
            return failed("read-only remount");
        return errorOf(action).toUtf8();
    });
}

#endif

// The bytes carry no byte-order mark; rows that want one put it in front. U+20AC becomes 20 AC in
// big-endian order and AC 20 in little-endian. A character beyond the BMP is two QChars and so
// comes out as its two surrogates in turn.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar ch : text) {
        const char high = char(ch.unicode() >> 8), low = char(ch.unicode() & 0xff);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

// Loads `path`; a failure becomes a test failure instead of ending the run.
std::unique_ptr<QTextDocument> load(const QString &path, const QFont &font = editorFont())
{
    // Catches more than errorOf() does, and gives null with the reason in the test log. Callers
    // check the pointer before they use it; tests of the message itself call loadDocumentFile()
    // within errorOf().
    try {
        return loadDocumentFile(path, font);
    } catch (const std::exception &error) {
        qWarning("load failed: %s", error.what());
        return nullptr;
    }
}

std::unique_ptr<QTextDocument> documentWithText(const QString &text)
{
    // Text inserted without a format takes the document's default font. That is why the dumps
    // built on this document can expect Tahoma at size 8 for plain runs.
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(editorFont());
    QTextCursor(document.get()).insertText(text);
    return document;
}

#ifdef Q_OS_UNIX
// Lowers the file size limit for as long as it lives, so writes beyond
// `bytes` fail with EFBIG (the signal that would end the process is ignored).
class FileSizeLimit {
public:
    // The limit belongs to the whole process, not to one file, so tests keep the object in a small
    // block around the save, or create it inside the action. They check active() where a limit
    // that was not set would let the save succeed.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process. With the signal ignored, the write call returns an
        // error, which is the path under test.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // The soft limit alone is lowered. The hard one stays as it was, so that an ordinary user
        // may raise the soft limit again in the destructor.
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // Undone in the reverse order: the limit is lifted while the signal is still ignored, so
        // no write can meet the low limit with the old handler in place.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    // Kept as std::signal() returned it, so the destructor can put back the handler that was there
    // before, whether the default or one of the test program's own.
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};
#endif

} // namespace

#if defined(Q_OS_UNIX) && defined(PELMORA_RTF_TOOL)
namespace {

// Runs pelmora-rtf through the shell, so that arguments can be bytes that
// are no text; returns the exit code and sets the last line of its error.
int runToolInShell(const QString &script, QByteArray *out, QByteArray *lastErrorLine)
{
    // Scripts start the tool with exec "$TOOL", so the shell is replaced by it and the exit code
    // seen here is the tool's own. Passing the program through the environment spares the script
    // from quoting its path. Splitting an empty error output still gives one empty item, so taking
    // the last line is valid when the tool says nothing.
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOOL", PELMORA_RTF_TOOL);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    shell.setProcessEnvironment(environment);
    shell.start("/bin/sh", {"-c", script});
    // After a minute the process is killed and waited for, so it does not outlive the call. The
    // outputs are then left as the caller passed them.
    if (!shell.waitForFinished(60'000)) {
        shell.kill();
        shell.waitForFinished();
        return -1;
    }
    *out = shell.readAllStandardOutput();
    *lastErrorLine = shell.readAllStandardError().trimmed().split('\n').last();
    // A crash gives -1 as a timeout does, which no row can mistake for the codes it expects: 0 for
    // success or 1 for a failure.
    return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

} // namespace
#endif

// Qt Test pairs slots by name: X_data() fills a table, then X() runs once for each row and gets
// its columns with QFETCH, by name and exact type. init() and cleanup() run around each of those
// rows, so a row can leave broken permissions, pipes or links behind without touching the next
// one. A new test needs its slot declared here, and its data slot named to match.
class TestDocumentFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsPlainText_data();
    void loadsPlainText();
    void plainTextDirections_data();
    void plainTextDirections();
    void loadsRtf_data();
    void loadsRtf();
    void loadFailures_data();
    void loadFailures();
    void loadOverBudgetStops_data();
    void loadOverBudgetStops();
    void refusesWhatIsNoDocument_data();
    void refusesWhatIsNoDocument();
    void builtApartWithDefaultFont();
    void loadReportsProgressAndStops_data();
    void loadReportsProgressAndStops();

    void accessDenied_data();
    void accessDenied();
    void hostilePaths_data();
    void hostilePaths();
    void nameThatIsNoText();
    void readOnlyFolderSavesInPlace_data();
    void readOnlyFolderSavesInPlace();

    void savesRtfWhateverTheName_data();
    void savesRtfWhateverTheName();
    void saveKeepsLinkAndPermissions();
    void saveFailsToCreate_data();
    void saveFailsToCreate();
    void saveOnReadOnlyFileSystem_data();
    void saveOnReadOnlyFileSystem();
    void saveTargets_data();
    void saveTargets();
    void failedWriteKeepsOldFile();

    void dumps_data();
    void dumps();

    void commandLineTool_data();
    void commandLineTool();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    // Held by pointer so that cleanup() can drop the folder at a chosen moment, after its contents
    // are gone, and init() can make another for the next row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDocumentFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDocumentFile::cleanup()
{
#ifdef Q_OS_UNIX
    // Qt cannot remove names that are no text: the folder goes by its bytes.
    const std::function<void(const QByteArray &)> removeAll = [&](const QByteArray &folder) {
        // A std::function held by name can call itself, which a plain lambda cannot. Names come as
        // raw bytes from namesIn(), and the paths are joined as bytes too, so nothing is decoded
        // on the way.
        for (const QByteArray &name : namesIn(folder)) {
            const QByteArray path = folder + '/' + name;
            struct stat status{};
            // lstat() looks at a link itself: a link to a folder is unlinked like a file, not
            // followed into a place outside the test's folder. Real folders get mode 0700 before
            // they are entered, because tests leave some without write access and their contents
            // could not be removed otherwise.
            if (::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
                ::chmod(path.constData(), 0700);
                removeAll(path);
            } else {
                ::unlink(path.constData());
            }
        }
        ::rmdir(folder.constData());
    };
    removeAll(QFile::encodeName(m_dir->path()));
#endif
    m_dir.reset();
}

QString TestDocumentFile::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // This function returns a value, so the QVERIFY macros, which return nothing, cannot be used
    // in it. A missing or short fixture ends the whole run instead of letting a test pass or fail
    // for the wrong reason. Folders in `name` are not created.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

void TestDocumentFile::loadsPlainText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Mixes characters of one, two and three UTF-8 bytes, so that a wrong choice of encoding shows
    // in the result: "ç" takes two bytes and "€" three.
    const QString accented = QString::fromUtf8("ação €\tfim");
    // documentText() ends each paragraph with a line feed, the last included, so the expected text
    // has one more break than the file.
    QTest::newRow("mark: UTF-8, not part of the text") << QByteArray("\xEF\xBB\xBF") + accented.toUtf8() << accented + "\n";
    QTest::newRow("mark: UTF-16 LE") << QByteArray("\xFF\xFE") + utf16(accented, false) << accented + "\n";
    QTest::newRow("mark: UTF-16 BE") << QByteArray("\xFE\xFF") + utf16(accented, true) << accented + "\n";
    // After a UTF-16 mark the file is text whatever it says: the RTF header counts when it is
    // there as plain bytes, not as characters of a wider encoding.
    QTest::newRow("mark: UTF-16 LE with RTF inside stays text")
        << QByteArray("\xFF\xFE") + utf16("{\\rtf1 x}", false) << QString("{\\rtf1 x}\n");
    QTest::newRow("no mark: valid UTF-8") << accented.toUtf8() << accented + "\n";
    // E9 starts a sequence of three bytes in UTF-8, and the space after it cannot continue one, so
    // the bytes are not valid UTF-8. Read as Windows-1252 they are é, then 80 as €, and 93 and 94
    // as the curly quotes.
    QTest::newRow("no mark: Windows-1252 bytes") << QByteArray("caf\xe9 \x80 \x93ok\x94") << QString::fromUtf8("café € “ok”\n");
    // C3 A9 alone would be "é" in UTF-8. The lone E9 at the end spoils that for the whole file, so
    // the first two bytes are read one by one as Ã and ©.
    QTest::newRow("no mark: one invalid UTF-8 byte makes the whole file Windows-1252")
        << QByteArray("\xc3\xa9 \xe9") << QString::fromUtf8("Ã© é\n");
    QTest::newRow("no mark: Windows-1252 bytes undefined there read as C1 controls")
        << QByteArray("a\x81z") << QString::fromUtf8("a\u0081z\n");
    QTest::newRow("line ends: CR LF, LF and CR each end a paragraph") << QByteArray("a\r\nb\nc\rd") << QString("a\nb\nc\nd\n");
    // The first CR has no LF right after it and ends a paragraph by itself; the following CR LF
    // counts as one. Three bytes thus give two breaks, with an empty paragraph between them.
    QTest::newRow("line ends: CR then CR LF are two breaks") << QByteArray("a\r\r\nb") << QString("a\n\nb\n");
    QTest::newRow("line ends: UTF-16 CR LF") << QByteArray("\xFF\xFE") + utf16("a\r\nb", false) << QString("a\nb\n");
    QTest::newRow("line ends: final break leaves an empty last paragraph") << QByteArray("a\n") << QString("a\n\n");
    QTest::newRow("empty file: one empty paragraph") << QByteArray() << QString("\n");
    QTest::newRow("only a mark: one empty paragraph") << QByteArray("\xEF\xBB\xBF") << QString("\n");
    // Without the backslash the text is no RTF header, and it must appear as it was typed.
    QTest::newRow("not rtf: starts with a brace") << QByteArray("{rtf1 x}") << QString("{rtf1 x}\n");
}

void TestDocumentFile::loadsPlainText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const auto document = load(writeFile("plain.txt", bytes));
    QVERIFY(document);
    QCOMPARE(QString::fromUtf8(documentText(*document)), text);
}

void TestDocumentFile::plainTextDirections_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("formats"); // each paragraph's own direction
    QTest::addColumn<QList<int>>("shown"); // and the one it is laid out in

    // Plain ints, because the columns hold lists of int and the enum values of Qt::LayoutDirection
    // are compared as numbers. The format is what the loader set on a paragraph; the direction
    // shown is what Qt works out from the format and the text.
    const int ltr = Qt::LeftToRight, rtl = Qt::RightToLeft, none = Qt::LayoutDirectionAuto;
    QTest::newRow("no right-to-left script: left to right outright") << QString("a\n1") << QList{ltr, ltr}
                                                                      << QList{ltr, ltr};
    // One right-to-left character anywhere leaves the direction open in every paragraph here, also
    // in the Latin one, and each line then follows its own text. In the first row, without such a
    // character, the direction is fixed instead.
    QTest::newRow("a Hebrew line: each line as its text") << QString::fromUtf8("a\n\u05D0 b") << QList{none, none}
                                                           << QList{ltr, rtl};
    // U+10900 is the surrogate pair D802 DD00 in UTF-16. A search that looked at one QChar at a
    // time would see two surrogates and no right-to-left letter.
    QTest::newRow("a Phoenician line, beyond the BMP") << QString::fromUtf8("a\n\U00010900") << QList{none, none}
                                                        << QList{ltr, rtl};
}

void TestDocumentFile::plainTextDirections()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, formats);
    QFETCH(QList<int>, shown);
    const auto document = load(writeFile("plain.txt", text.toUtf8()));
    QVERIFY(document);
    QList<int> actualFormats, actualShown;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        actualFormats << int(block.blockFormat().layoutDirection());
        actualShown << int(block.textDirection());
    }
    QCOMPARE(actualFormats, formats);
    QCOMPARE(actualShown, shown);
}

void TestDocumentFile::loadsRtf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("dump");

    // The dump follows from the control words: \fs counts half points, so 20 gives size 10. The
    // colour table begins with an empty entry, number 0, so \cf1 picks the red one and gives
    // #ff0000. The group's end takes bold and colour back.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
                           "{\\colortbl ;\\red255\\green0\\blue0;}"
                           "\\pard\\qc\\f0\\fs20 plain {\\b\\cf1 bold red}\\par}";
    const QByteArray dump = "{\"align\":\"center\",\"runs\":["
                            "{\"text\":\"plain \",\"font\":\"Arial\",\"size\":10,\"bold\":false,\"italic\":false,"
                            "\"underline\":false,\"strike\":false,\"color\":\"#000000\"},"
                            "{\"text\":\"bold red\",\"font\":\"Arial\",\"size\":10,\"bold\":true,\"italic\":false,"
                            "\"underline\":false,\"strike\":false,\"color\":\"#ff0000\"}]}\n";
    QTest::newRow("rtf: formatting kept") << rtf << dump;
    QTest::newRow("rtf: white space before the header") << QByteArray(" \r\n") + rtf << dump;
    QTest::newRow("rtf: after a UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF") + rtf << dump;
}

void TestDocumentFile::loadsRtf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, dump);
    // The name says plain text while the bytes are RTF: the content must decide how the file is
    // read.
    const auto document = load(writeFile("notas.txt", bytes));
    QVERIFY(document);
    // Compares the dump up to the expected length, which is the first paragraph's object and its
    // line feed. A difference further on would not show here.
    QCOMPARE(documentDump(*document).left(dump.size()), dump);
}

void TestDocumentFile::loadFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // written to `name` unless empty
    QTest::addColumn<QString>("message");  // %1: the path

    QTest::newRow("open: missing file") << "missing.rtf" << QByteArray() << "Cannot open file \"%1\". No such file or directory";
    QTest::newRow("open: a folder") << "." << QByteArray() << "Cannot open file \"%1\". Is a directory";
    QTest::newRow("open: below a regular file") << "file.rtf/inner.rtf" << QByteArray()
                                               << "Cannot open file \"%1\". Not a directory";
    QTest::newRow("decode: UTF-8 mark with invalid bytes") << "bad.txt" << QByteArray("\xEF\xBB\xBFok\xff") << "Failed to Load Stream";
    // The size is given because a C string would end at the NUL. After the two bytes of the mark
    // come three more, one whole code unit and half of another.
    QTest::newRow("decode: UTF-16 with an odd byte left") << "bad.txt" << QByteArray("\xFF\xFEo\0k", 5) << "Failed to Load Stream";
    // Each repeat opens two groups, so half the bound plus one repeats exceed it for an even or an
    // odd bound: with 100 there would be 51 repeats and 102 groups. Bold is turned on and off in
    // turn, so each group changes the format it inherits.
    QTest::newRow("rtf: nesting beyond the reader's bound")
        << "deep.rtf"
        << QByteArray("{\\rtf1 ") + QByteArray("{\\b {\\b0 ").repeated(rtf::MaxFormattedGroups / 2 + 1)
        << "Failed to Load Stream";
}

void TestDocumentFile::loadFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // Written for each row, though it matters to the one that names a path below a regular file.
    writeFile("file.rtf", "plain");
    if (!bytes.isEmpty())
        writeFile(name, bytes);
    // Resolves the "." of the folder row, so that the path given to the loader and the one
    // expected in the message are the same text.
    const QString path = QDir::cleanPath(m_dir->filePath(name));
    // The messages about contents name no path, and QString::arg() on a string without a place
    // marker would only print a warning.
    if (message.contains("%1"))
        message = message.arg(QDir::toNativeSeparators(path));
    QCOMPARE(errorOf([&] { loadDocumentFile(path, editorFont()); }), message);
}

// A load that would take more memory than the budget stops with a message
// and gives no document; the same
// file loads under the machine's budget. Small files under a small budget
// stand for huge ones under the real one.
void TestDocumentFile::loadOverBudgetStops_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // About a megabyte of markup, far under the 8 MB budget as bytes. It goes over because of what
    // the paragraphs cost in memory: 8,388,608 bytes shared by 200,000 paragraphs leave fewer than
    // 42 for each.
    QTest::newRow("empty paragraphs") << "vazios.rtf" << "{\\rtf1\\ansi " + QByteArray("\\par ").repeated(200'000) + "}";
    QTest::newRow("cells of a table without rows")
        << "celulas.rtf" << "{\\rtf1\\ansi \\intbl " + QByteArray("\\cell ").repeated(200'000) + "}";
    QTest::newRow("rows of cells")
        << "linhas.rtf"
        << "{\\rtf1\\ansi " + QByteArray("\\trowd\\cellx100\\cellx200\\intbl a\\cell b\\cell\\row ").repeated(30'000) + "}";
    // The same for the text loader: 400,000 bytes of line feeds, with fewer than 21 bytes of the
    // budget for each paragraph they make.
    QTest::newRow("lines of plain text") << "linhas.txt" << QByteArray("\n").repeated(400'000);
}

void TestDocumentFile::loadOverBudgetStops()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    writeFile(name, bytes);
    const QString path = m_dir->filePath(name);
    const qint64 budget = qint64(8) << 20;
    // A failed check returns from the test at once, so the guard is set up before the budget is
    // lowered. Otherwise the tests that follow would load under 8 MB. Setting 0 gives the
    // machine's own budget back.
    const auto restore = qScopeGuard([] { setLoadMemoryBudget(0); });
    setLoadMemoryBudget(budget);
    QCOMPARE(loadMemoryBudget(), budget);
    const QString message = QStringLiteral("Cannot open file \"%1\". o documento tomaria mais de 8 MB de memória, o "
                                           "máximo que um documento pode tomar neste computador")
                                .arg(QDir::toNativeSeparators(path));
    QCOMPARE(errorOf([&] { loadDocumentFile(path, editorFont()); }), message);

    // The bounds show that 0 did not become a budget of nothing: what the machine allows is above
    // the 8 MB used before and at most 4 GB. Loading the same file then proves that the budget was
    // what stopped it.
    setLoadMemoryBudget(0);
    QVERIFY(loadMemoryBudget() > budget);
    QVERIFY(loadMemoryBudget() <= qint64(4) << 30);
    QVERIFY(loadDocumentFile(path, editorFont())->blockCount() > 1000);
}

// A file that is neither RTF nor text is refused before it is read as a
// document, so that a save cannot put RTF over it: a known signature, or
// NUL bytes early on without a UTF-16 mark. RTF and marked UTF-16 always
// open, NULs or not.
void TestDocumentFile::refusesWhatIsNoDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind"); // what the message says it seems to be; "" opens; "NUL" for NUL bytes

    // Turns the literals into the types of the columns, since a value streamed into a row must
    // match its column's type exactly.
    const auto row = [](const char *intent, const char *name, const QByteArray &bytes, const QString &kind) {
        QTest::newRow(intent) << QString::fromLatin1(name) << bytes << kind;
    };
    // Signatures that contain NUL bytes are given with their length, here 14, because a conversion
    // from a C string would cut them at the first one.
    const QByteArray zipHead("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00", 14);
    row("refused: zip (docx, odt, xlsx, epub)", "relatorio.docx", zipHead + "[Content_Types].xml",
        "um arquivo ZIP, como .docx, .odt, .xlsx ou .epub");
    row("refused: empty zip", "vazio.odt", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'),
        "um arquivo ZIP, como .docx, .odt, .xlsx ou .epub");
    row("refused: OLE2 compound file (old doc, xls, ppt)", "relatorio.doc",
        QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(16, '\0'),
        "um documento antigo do Office, como .doc, .xls ou .ppt");
    // No NUL here, so the signature alone must refuse it; the check for NUL bytes would let it
    // through as text.
    row("refused: PDF, no NUL in its head", "manual.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\n",
        "um documento PDF");
    row("refused: PNG", "foto.png", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "uma imagem PNG");
    row("refused: JPEG", "foto.jpg", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), "uma imagem JPEG");
    row("refused: GIF", "anim.gif", "GIF89a\x10\x01\x10\x01\x80\x01\x01", "uma imagem GIF");
    row("refused: BMP", "foto.bmp", QByteArray("BM\x36\x04\x01\0\0\0\0\0\x36\x04\0\0", 14), "uma imagem BMP");
    row("refused: TIFF, little-endian", "scan.tif", QByteArray("II*\0\x08\0\0\0", 8), "uma imagem TIFF");
    row("refused: TIFF, big-endian", "scan.tiff", QByteArray("MM\0*\0\0\0\x08", 8), "uma imagem TIFF");
    // The same four letters begin this row and the next. The form type at byte 8 tells them apart:
    // WEBP is an image, and WAVE gets the general message for RIFF.
    row("refused: WebP", "foto.webp", QByteArray("RIFF\x24\x10\0\0WEBPVP8 ", 16), "uma imagem WebP");
    row("refused: other RIFF (WAV)", "som.wav", QByteArray("RIFF\x24\x10\0\0WAVEfmt ", 16),
        "um arquivo de áudio ou vídeo RIFF, como .wav ou .avi");
    row("refused: Photoshop", "arte.psd", QByteArray("8BPS\0\x01", 6), "uma imagem do Photoshop");
    row("refused: 7z", "pacote.7z", QByteArray("7z\xBC\xAF\x27\x1C\0\x04", 8), "um arquivo compactado 7z");
    row("refused: RAR", "pacote.rar", QByteArray("Rar!\x1A\x07\x01\0", 8), "um arquivo compactado RAR");
    row("refused: gzip", "notas.txt.gz", "\x1F\x8B\x08\x08\x5A\x5A\x5A\x5A", "um arquivo compactado gzip");
    row("refused: bzip2", "notas.txt.bz2", "BZh91AY&SY\x12\x34", "um arquivo compactado bzip2");
    // The literal is split because a hexadecimal escape takes as many digits as follow: "\xFD7"
    // would be read as one number. The ELF and ftyp rows are split for the same reason, as E and f
    // are digits too.
    row("refused: xz", "notas.txt.xz", QByteArray("\xFD" "7zXZ\0\0\x04", 8), "um arquivo compactado xz");
    row("refused: Zstandard", "notas.txt.zst", "\x28\xB5\x2F\xFD\x24\x05", "um arquivo compactado Zstandard");
    // A PE file is known through a pointer, not by "MZ" alone. The 16 bytes are padded to 0x3C,
    // where four little-endian bytes give 0x80. With those the size is 64, and 64 more zeros bring
    // it to 0x80, where "PE" and two NULs stand.
    QByteArray pe("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0", 16);
    pe += QByteArray(0x3C - pe.size(), '\0') + QByteArray("\x80\0\0\0", 4);
    pe += QByteArray(0x80 - pe.size(), '\0') + QByteArray("PE\0\0\x64\x86", 6);
    row("refused: Windows program (PE)", "setup.exe", pe, "um programa do Windows");
    row("refused: ELF program", "programa", QByteArray("\x7F" "ELF\x02\x01\x01\0", 8),
        "um programa ou biblioteca do Linux");
    row("refused: Mach-O program", "programa-mac", QByteArray("\xCF\xFA\xED\xFE\x07\0\0\x01", 8),
        "um programa do macOS");
    // Shares its first four bytes with the Java row below, and the next four decide: 2 is a small
    // count of architectures, while 0x34, which is 52, is a class file version.
    row("refused: Mach-O universal program", "universal", QByteArray("\xCA\xFE\xBA\xBE\0\0\0\x02", 8),
        "um programa do macOS");
    row("refused: Java class", "Main.class", QByteArray("\xCA\xFE\xBA\xBE\0\0\0\x34", 8), "uma classe Java compilada");
    row("refused: SQLite", "dados.db", QByteArray("SQLite format 3\0\x10\0", 18), "um banco de dados SQLite");
    row("refused: MP3 with ID3 tag", "musica.mp3", QByteArray("ID3\x04\0\0\0\0\x01\x01", 10), "um arquivo de áudio MP3");
    row("refused: Ogg", "musica.ogg", QByteArray("OggS\0\x02", 6), "um arquivo de áudio ou vídeo Ogg");
    row("refused: FLAC", "musica.flac", QByteArray("fLaC\0\0\0\x22", 8), "um arquivo de áudio FLAC");
    row("refused: MP4 (ftyp box)", "video.mp4", QByteArray("\0\0\0\x20" "ftypisom", 12), "um arquivo de vídeo ou áudio MP4");
    row("refused: Matroska / WebM", "video.mkv", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81", "um arquivo de vídeo Matroska ou WebM");
    row("refused: NUL bytes, no known signature", "dados.bin", QByteArray("abc\0def", 7), "NUL");
    // The NUL has index 65,535, the last of the first 65,536 bytes. The row that opens a longer
    // file has one more letter before it, which moves the NUL to index 65,536, just outside. The
    // pair fixes the edge of the range that is searched.
    row("refused: a NUL as the 64th KB's last byte", "quase.txt", QByteArray(65535, 'a') + QByteArray(1, '\0'), "NUL");
    row("refused: UTF-8 mark then NUL bytes", "marcado.bin", QByteArray("\xEF\xBB\xBFz\0z", 6), "NUL");

    row("opens: NUL only past the first 64 KB", "longo.txt", QByteArray(65536, 'a') + QByteArray(1, '\0'), "");
    row("opens: RTF with NUL bytes after its end", "wordpad.rtf", QByteArray("{\\rtf1 ok\\par}") + QByteArray(2, '\0'), "");
    // \bin4 says that the next four bytes are raw data, so NULs there are lawful RTF. The header
    // has to be recognised before NULs are counted against the file.
    row("opens: RTF with NUL bytes in \\bin data", "bin.rtf",
        QByteArray("{\\rtf1{\\*\\x\\bin4 ") + QByteArray(4, '\0') + "}ok\\par}", "");
    row("opens: RTF after a mark and white space", "marcado.rtf", "\xEF\xBB\xBF \r\n{\\rtf1 ok\\par}", "");
    // "ok" in UTF-16 is half NUL bytes, so the mark has to settle the matter before the search for
    // NULs.
    row("opens: UTF-16 LE with a mark", "le.txt", QByteArray("\xFF\xFE") + utf16("ok", false), "");
    row("opens: UTF-16 BE with a mark", "be.txt", QByteArray("\xFE\xFF") + utf16("ok", true), "");
    row("opens: UTF-8", "utf8.txt", QString::fromUtf8("ação").toUtf8(), "");
    row("opens: Windows-1252", "ansi.txt", "caf\xe9 \x80", "");
    row("opens: empty file", "vazio.txt", QByteArray(), "");
    // Short signatures occur in ordinary text. The letters PK, MZ or BM at the start must not be
    // enough without the bytes that go with them in a real file.
    row("opens: text that starts like a signature", "siglas.txt", "PK MZ BM ID3 GIF", "");
    for (const char *name : {"rtfjs/simplepngbin.rtf", "rtfjs/wordpad-simple1.rtf"}) {
        QFile corpus(QStringLiteral(PELMORA_CORPUS "/rtf/") + QLatin1String(name));
        QVERIFY2(corpus.open(QIODevice::ReadOnly), name);
        const QByteArray bytes = corpus.readAll();
        // Makes sure that the sample still tests what the row says. Without a NUL in its first 64
        // KB it would open in any case and prove nothing.
        QVERIFY2(bytes.left(65536).contains('\0'), name);
        QTest::newRow(qPrintable(QStringLiteral("opens: corpus RTF with NUL bytes, ") + QLatin1String(name)))
            << QStringLiteral("corpus.rtf") << bytes << QString();
    }
}

void TestDocumentFile::refusesWhatIsNoDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    const QString path = writeFile(name, bytes);
    QString message;
    if (!kind.isEmpty()) {
        // Both values go into one call of arg(), which fills the places in a single pass. In two
        // calls, a "%2" within the path would be taken for a place.
        message = QString("Cannot open file \"%1\". não é um documento RTF nem de texto; %2")
                      .arg(QDir::toNativeSeparators(path),
                           kind == "NUL" ? QString("contém bytes nulos") : "parece ser " + kind);
    }
    std::unique_ptr<QTextDocument> document;
    QCOMPARE(errorOf([&] { document = loadDocumentFile(path, editorFont()); }), message);
    // The document is there exactly when there is no message: a refusal must not hand over
    // something that a later save could write back.
    QCOMPARE(bool(document), message.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Neither a refused nor an accepted load may change the file on disk.
    QCOMPARE(file.readAll(), bytes);

#if defined(Q_OS_UNIX) && defined(PELMORA_RTF_TOOL)
    // The tool reads as the editor does, for each of its commands.
    for (const QString command : {"text", "dump", "convert"}) {
        // The three commands share the messages and the exit code 1 for a refusal. "convert" alone
        // gets an output name, and after a refusal no file may exist under it.
        QByteArray out, error;
        const QString output = m_dir->filePath("convertido.rtf");
        const QString script = "exec \"$TOOL\" " + command + " '" + path + "'" + (command == "convert" ? " '" + output + "'" : "");
        QCOMPARE(runToolInShell(script, &out, &error), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(out, QByteArray());
            QCOMPARE(QString::fromUtf8(error), message);
            QVERIFY(!QFile::exists(output));
        }
        QFile::remove(output);
    }
#endif
}

void TestDocumentFile::builtApartWithDefaultFont()
{
    const QFont font(QStringLiteral("Courier New"), 11);
    const auto plain = load(writeFile("a.txt", "x"), font);
    const auto rtf = load(writeFile("a.rtf", "{\\rtf1 x}"), font);
    QVERIFY(plain && rtf);
    for (const QTextDocument *document : {plain.get(), rtf.get()}) {
        // The font must be the document's default and not just a format on the text, so that text
        // typed later has it too. Undo must be off in what the loader returns.
        QCOMPARE(document->defaultFont(), font);
        QVERIFY(!document->isUndoRedoEnabled());
        QVERIFY(documentDump(*document).contains("\"font\":\"Courier New\","));
    }
    // RTF without \\fs has RTF's own default size; plain text has the font's.
    QVERIFY(documentDump(*plain).contains("\"size\":11,"));
}

void TestDocumentFile::loadReportsProgressAndStops_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray rtf = "{\\rtf1\\ansi ";
    // Each paragraph holds its own number and a bold group, which makes the file long enough for
    // several reports and gives the dump formatting to compare.
    for (int i = 0; i < 3000; ++i)
        rtf += "linha " + QByteArray::number(i) + " {\\b forte} fim\\par\n";
    QTest::newRow("rtf") << rtf + '}';
    // Long enough to go in several pieces, with a pair of surrogates where
    // the first piece ends.
    QByteArray text = QByteArray(65535, 'a') + "\xF0\x9F\x98\x80" + QByteArray(150'000, 'b');
    // Replaces one byte in each thousand with a line feed. The places 65,000 and 66,000 lie on
    // either side of the emoji's bytes, 65,535 to 65,538, so the text stays valid UTF-8.
    for (int i = 1000; i < text.size(); i += 1000)
        text[i] = '\n';
    QTest::newRow("plain text") << text;
}

// Loading tells how far it has come, builds the same document as without a
// report, and stops when the report throws.
void TestDocumentFile::loadReportsProgressAndStops()
{
    QFETCH(QByteArray, bytes);
    const QString path = writeFile("progress.rtf", bytes);
    QList<qsizetype> reported;
    // A check that fails in here returns from the report alone and the load goes on; the failure
    // is still recorded for the test.
    const auto document = loadDocumentFile(path, editorFont(), [&](qsizetype done, qsizetype total) {
        QCOMPARE(total, bytes.size());
        reported << done;
    });
    const auto plain = load(path);
    QVERIFY(document && plain);
    QCOMPARE(documentDump(*document), documentDump(*plain));
    // These checks set the terms of a report without fixing its steps: at least three calls, a
    // count that does not go back or pass the file's size, and a last call beyond the middle. For
    // the plain text of 215,539 bytes the last must be 107,770 or more; it need not be the total.
    QVERIFY2(reported.size() >= 3, qPrintable(QString::number(reported.size())));
    QVERIFY(std::is_sorted(reported.cbegin(), reported.cend()));
    QVERIFY(reported.last() <= bytes.size());
    QVERIFY(reported.last() * 2 > bytes.size());

    // Not derived from std::exception, so it can reach the test only if the loader lets foreign
    // exceptions through unchanged instead of turning them into its own message.
    struct Stop {};
    int calls = 0;
    bool stopped = false;
    try {
        loadDocumentFile(path, editorFont(), [&](qsizetype done, qsizetype) {
            ++calls;
            // A first report of 0 is let through, so the stop comes with the load under way. Fewer
            // calls than in the full load then show that it really ended there.
            if (done > 0)
                throw Stop();
        });
    } catch (const Stop &) {
        stopped = true;
    }
    QVERIFY(stopped);
    QVERIFY(calls < reported.size());
}

void TestDocumentFile::accessDenied_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("open: no read access") << false << "secret.rtf" << "Cannot open file \"%1\". Permission denied";
    QTest::newRow("create: a read-only file") << true << "readonly.rtf" << "Cannot create file \"%1\". Permission denied";
    QTest::newRow("create: in a folder without write access")
        << true << "locked/new.rtf" << "Cannot create file \"%1\". Permission denied";
}

void TestDocumentFile::accessDenied()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX permissions and user ids");
#else
    QFETCH(bool, saving);
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QString secret = writeFile("secret.rtf", "{\\rtf1 x}");
    const QString readOnly = writeFile("readonly.rtf", "{\\rtf1 old}");
    QVERIFY(QDir(m_dir->path()).mkdir("locked"));
    // No permission at all, not even for the owner, so the row also works when the tests run as an
    // ordinary user who owns the file.
    QVERIFY(QFile::setPermissions(secret, {}));
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOwner
        | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // Readable and searchable but not writable: names in it can be looked up, while a new file
    // cannot be made there.
    QVERIFY(QFile::setPermissions(m_dir->filePath("locked"), everyone));
    // A temporary folder is open to its owner alone, so "nobody" could not reach the fixtures and
    // the rows would be refused for the wrong reason. Write access is given as well, so that the
    // read-only file is refused because of its own mode and not its folder's.
    QVERIFY(QFile::setPermissions(m_dir->path(), everyone | QFileDevice::WriteOwner | QFileDevice::WriteGroup
                                                     | QFileDevice::WriteOther));

    const QString path = m_dir->filePath(name);
    const auto document = documentWithText("text");
    const QString error = errorAsUnprivileged([&] {
        if (saving)
            saveDocumentFile(*document, path);
        else
            loadDocumentFile(path, editorFont());
    });
    QCOMPARE(error, message.arg(QDir::toNativeSeparators(path)));
    // After each row the read-only file must have its old bytes, also after the refused save over
    // it. The folder would have allowed putting a new file in its place.
    QFile old(readOnly);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("{\\rtf1 old}"));
#endif
}

// What is not a regular file, or is too large, is refused before a byte is
// read: a pipe would block for ever and a device would never end.
void TestDocumentFile::hostilePaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "fifo" << "não é um arquivo comum";
    QTest::newRow("endless device") << "/dev/zero" << "não é um arquivo comum";
    QTest::newRow("character device") << "/dev/null" << "não é um arquivo comum";
    QTest::newRow("folder") << "folder" << "Is a directory";
    // The shift by 20 gives the limit in whole megabytes, as the message states it.
    QTest::newRow("over the size limit")
        << "huge" << QString("o arquivo passa de %1 MB, o maior que se abre").arg(MaxDocumentFileBytes >> 20);
}

void TestDocumentFile::hostilePaths()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX pipes and devices");
#else
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // For the devices the kind is the path itself; the branches below replace it for the kinds
    // that need a fixture.
    QString path = kind;
    if (kind == "fifo") {
        path = m_dir->filePath("pipe.rtf");
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "folder") {
        path = m_dir->filePath("pasta.rtf");
        QVERIFY(QDir(m_dir->path()).mkdir("pasta.rtf"));
    } else if (kind == "huge") {
        // Sparse: no disk is used, and nothing may be read from it.
        path = writeFile("huge.txt", "a");
        // One byte over the limit, the smallest size that must be refused. resize() extends the
        // file without writing data.
        QVERIFY(QFile(path).resize(MaxDocumentFileBytes + 1));
    }
    const QString message = QString("Cannot open file \"%1\". %2").arg(path, reason);
    QCOMPARE(errorOf([&] { loadDocumentFile(path, editorFont()); }), message);

#ifdef PELMORA_RTF_TOOL
    QByteArray out, error;
    // Runs under the time limit of runToolInShell(), so a tool that blocked on the pipe or read
    // the endless device would end as -1 and fail here instead of hanging the tests.
    QCOMPARE(runToolInShell("exec \"$TOOL\" text '" + path + "'", &out, &error), 1);
    QCOMPARE(out, QByteArray());
    QCOMPARE(QString::fromUtf8(error), message);
#endif
#endif
}

// A name whose bytes are not UTF-8 opens by its bytes and saves under
// them: no file appears under the name as decoded, and a failed save leaves
// the old file whole.
void TestDocumentFile::nameThatIsNoText()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX file names are bytes");
#else
    const QByteArray folder = QFile::encodeName(m_dir->path());
    // The byte E9 followed by a full stop is not valid UTF-8, so the name cannot go through a
    // QString and come back as the same bytes.
    const QByteArray name = folder + "/caf\xe9.rtf";
    QVERIFY(writeNative(name, "{\\rtf1 caf\\'e9\\par}"));

    const FilePath path = FilePath::fromNative(name);
    QVERIFY(!path.isText);
    std::unique_ptr<QTextDocument> document;
    QCOMPARE(errorOf([&] { document = loadDocumentFile(path, editorFont()); }), QString());
    QVERIFY(document);
    QCOMPARE(documentText(*document), QByteArray("café\n"));

    const QByteArray saved = folder + "/ch\xe1.rtf";
    QCOMPARE(errorOf([&] { saveDocumentFile(*document, FilePath::fromNative(saved)); }), QString());
    // The exact list shows two things: no file under a decoded form of the name, and no working
    // file left over from the save.
    QCOMPARE(namesIn(folder), (QList<QByteArray>{"caf\xe9.rtf", "ch\xe1.rtf"}));
    std::unique_ptr<QTextDocument> reloaded;
    QCOMPARE(errorOf([&] { reloaded = loadDocumentFile(FilePath::fromNative(saved), editorFont()); }), QString());
    QCOMPARE(documentText(*reloaded), QByteArray("café\n"));

    const QByteArray old = readNative(saved);
    QVERIFY(old.startsWith("{\\rtf1"));
    // 200,000 letters cannot fit under the 64 KB limit set below, so the write is sure to fail
    // part of the way, after some data has gone out.
    const auto large = documentWithText(QString(200'000, QLatin1Char('n')));
    QString message;
    {
        // The block ends the limit before the old bytes are compared and before the tool, which
        // would inherit it, is started.
        FileSizeLimit limit(64 * 1024);
        QVERIFY(limit.active());
        message = errorOf([&] { saveDocumentFile(*large, FilePath::fromNative(saved)); });
    }
    QCOMPARE(message, QString("Failed to Save Stream"));
    QCOMPARE(readNative(saved), old);
    QCOMPARE(namesIn(folder), (QList<QByteArray>{"caf\xe9.rtf", "ch\xe1.rtf"}));

#ifdef PELMORA_RTF_TOOL
    QByteArray out, error;
    // The script itself stays ASCII, since process arguments are encoded from a QString. The
    // shell's printf makes the bytes: octal 351 is E9, and 343 is E3.
    const QString script = "cd '" + m_dir->path() + "' && exec \"$TOOL\" ";
    QCOMPARE(runToolInShell(script + "text \"$(printf 'caf\\351.rtf')\"", &out, &error), 0);
    QCOMPARE(out, QByteArray("café\n"));
    QCOMPARE(runToolInShell(script + "convert \"$(printf 'caf\\351.rtf')\" \"$(printf 'n\\343o.rtf')\"", &out, &error), 0);
    QCOMPARE(namesIn(folder), (QList<QByteArray>{"caf\xe9.rtf", "ch\xe1.rtf", "n\xe3o.rtf"}));
    QVERIFY(readNative(folder + "/n\xe3o.rtf").startsWith("{\\rtf1"));
#endif
#endif
}

// A writable file in a folder that takes no new files is saved in place,
// from RTF made first, under its name's own bytes; a failing write says so.
void TestDocumentFile::readOnlyFolderSavesInPlace_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qint64>("sizeLimit"); // 0: none
    QTest::addColumn<QString>("message");
    QTest::newRow("saved in place") << QByteArray("notas.rtf") << qint64(0) << QString();
    QTest::newRow("saved in place: a name that is no text") << QByteArray("not\xe1s.rtf") << qint64(0) << QString();
    QTest::newRow("write fails") << QByteArray("notas.rtf") << qint64(16 * 1024) << QString("Failed to Save Stream");
}

void TestDocumentFile::readOnlyFolderSavesInPlace()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX permissions and user ids");
#else
    QFETCH(QByteArray, name);
    QFETCH(qint64, sizeLimit);
    QFETCH(QString, message);
    QVERIFY(QDir(m_dir->path()).mkdir("locked"));
    const QByteArray locked = QFile::encodeName(m_dir->filePath("locked"));
    const QByteArray path = locked + '/' + name;
    QVERIFY(writeNative(path, "{\\rtf1 old}"));
    // The file grants writing to everybody and the folder to nobody, so replacing the file with a
    // new one is impossible while writing into it is not.
    QCOMPARE(::chmod(path.constData(), 0666), 0);
    QCOMPARE(::chmod(locked.constData(), 0555), 0);
    // Lets "nobody" pass through the outer folder, which starts out closed to others, but gives no
    // room for a new file there either.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0555), 0);

    // The closing word is a marker: finding it at the end after reloading shows that the save in
    // place wrote the text to its last character.
    const auto document = documentWithText(QString(100'000, QLatin1Char('n')) + "novo");
    const QString error = errorAsUnprivileged([&] {
        // Made inside the action, so that as root it limits the child process alone. It is a
        // pointer because two of the rows set no limit, and it goes away when the action returns
        // or throws.
        std::unique_ptr<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit = std::make_unique<FileSizeLimit>(rlim_t(sizeLimit));
        saveDocumentFile(*document, FilePath::fromNative(path));
    });
    // Write access comes back before the comparisons, because a failed one returns at once and
    // cleanup() could not empty the folders for an ordinary user.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
    QCOMPARE(::chmod(locked.constData(), 0777), 0);
    QCOMPARE(error, message);
    QCOMPARE(namesIn(locked), QList<QByteArray>{name});
    if (message.isEmpty()) {
        std::unique_ptr<QTextDocument> saved;
        QCOMPARE(errorOf([&] { saved = loadDocumentFile(FilePath::fromNative(path), editorFont()); }), QString());
        QVERIFY(saved->toPlainText().endsWith("novo"));
    }
#endif
}

void TestDocumentFile::savesRtfWhateverTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("name: .txt still gets RTF") << "notas.txt";
    QTest::newRow("name: .rtf") << "notas.rtf";
    QTest::newRow("name: no extension") << "Contrato";
}

void TestDocumentFile::savesRtfWhateverTheName()
{
    QFETCH(QString, name);
    // An existing longer file is replaced whole, not overwritten in part.
    const QString path = writeFile(name, QByteArray(100'000, 'x'));
    const auto document = documentWithText(QString::fromUtf8("Olá\nmundo"));
    QCOMPARE(errorOf([&] { saveDocumentFile(*document, path); }), QString());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.startsWith("{\\rtf1\\ansi\\ansicpg1252"), bytes.left(40).constData());
    // The old file was 100,000 letters x, longer than the new RTF. A run of them still there would
    // mean that the file was overwritten without being cut.
    QVERIFY(!bytes.contains("xxx"));
    const auto reloaded = load(path);
    QVERIFY(reloaded);
    QCOMPARE(documentText(*reloaded), QByteArray("Olá\nmundo\n"));
    // Hidden files are listed too, so a working file with a leading dot would be noticed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

// The file is replaced by a new one on saving: it must still be the same
// file to the user, reached through the same link, with the same access.
void TestDocumentFile::saveKeepsLinkAndPermissions()
{
    const QString target = writeFile("target.rtf", "old");
    // Mode 0640, chosen apart from what new files commonly get, so that a replacement with default
    // permissions would be seen.
    const QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    const QString link = m_dir->filePath("link.rtf");
    // The link holds a relative name, which is resolved from the link's own folder. Saving must
    // reach through it to target.rtf and leave the link in place.
    QVERIFY(QFile::link("target.rtf", link));

    const auto document = documentWithText("new");
    QCOMPARE(errorOf([&] { saveDocumentFile(*document, link); }), QString());

    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("{\\rtf1"));
    // Qt reports the rights of the current user next to those of the owner. They depend on who
    // runs the test, so they are masked out before comparing.
    QCOMPARE(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), permissions);
}

void TestDocumentFile::saveFailsToCreate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("create: folder missing") << "missing/notas.rtf" << "Cannot create file \"%1\". No such file or directory";
    QTest::newRow("create: below a regular file") << "file.rtf/notas.rtf" << "Cannot create file \"%1\". Not a directory";
    QTest::newRow("create: the path is a folder") << "folder" << "Cannot create file \"%1\". Is a directory";
}

void TestDocumentFile::saveFailsToCreate()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Both the regular file and the folder are made for each row; the row's name decides which of
    // them stands in the way.
    writeFile("file.rtf", "plain");
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    const QString path = m_dir->filePath(name);
    const auto document = documentWithText("text");
    QCOMPARE(errorOf([&] { saveDocumentFile(*document, path); }), message.arg(QDir::toNativeSeparators(path)));
}

// On a read-only file system the system's own reason is given, for a new
// file and for one that is there.
void TestDocumentFile::saveOnReadOnlyFileSystem_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("an existing file") << true;
    QTest::newRow("a new file") << false;
}

void TestDocumentFile::saveOnReadOnlyFileSystem()
{
#ifndef Q_OS_LINUX
    QSKIP("read-only bind mounts in a mount namespace of their own");
#else
    QFETCH(bool, exists);
    QVERIFY(QDir(m_dir->path()).mkdir("montada"));
    const QByteArray folder = QFile::encodeName(m_dir->filePath("montada"));
    const QByteArray path = folder + "/notas.rtf";
    // Written while the folder is still writable: the read-only mount comes later and is seen by
    // the child alone.
    if (exists)
        QVERIFY(writeNative(path, "{\\rtf1 old}"));
    const auto document = documentWithText("novo");
    const QString error = errorOnReadOnlyFolder(folder, [&] { saveDocumentFile(*document, FilePath::fromNative(path)); });
    if (error.startsWith(NoReadOnlyMount))
        QSKIP(qPrintable(error));
    // The reason is built from EROFS by the same Qt function that gives system texts elsewhere, so
    // the row does not depend on their wording or language. "Permission denied" would fail here.
    QCOMPARE(error, QString("Cannot create file \"%1\". %2").arg(QFile::decodeName(path), qt_error_string(EROFS)));
    QCOMPARE(namesIn(folder), exists ? QList<QByteArray>{"notas.rtf"} : QList<QByteArray>());
    if (exists)
        QCOMPARE(readNative(path), QByteArray("{\\rtf1 old}"));
#endif
}

// Saving replaces a regular file, reached through any links, and keeps it
// its owner's; what is not a regular file is refused before it is opened
// (a pipe would block the save, and a device would become a plain file).
void TestDocumentFile::saveTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // "": saved
    QTest::newRow("refused: a named pipe stays a pipe") << "fifo" << "não é um arquivo comum";
    QTest::newRow("refused: a device node stays a device") << "device" << "não é um arquivo comum";
    QTest::newRow("written through: a link to a regular file stays a link") << "link" << "";
    QTest::newRow("created: a dangling link gets its target, and stays a link") << "dangling" << "";
    QTest::newRow("kept: another user's file keeps its owner, group and mode") << "other user" << "";
}

void TestDocumentFile::saveTargets()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX pipes, devices, links and owners");
#else
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QByteArray folder = QFile::encodeName(m_dir->path());
    const QByteArray target = folder + "/alvo.rtf"; // what is saved to
    QByteArray file = target;                        // where the text goes
    QList<QByteArray> names{"alvo.rtf"};
    // The type that the target's own name must have after the save. It stays "regular file" unless
    // a branch below makes something else.
    mode_t type = S_IFREG;
    const dev_t null = makedev(1, 3);
    if (kind == "fifo") {
        QCOMPARE(mkfifo(target.constData(), 0600), 0);
        type = S_IFIFO;
    } else if (kind == "device") {
        // A copy of the null device in our own folder; the system's is
        // never a test's target.
        if (geteuid() != 0)
            QSKIP("making a device node needs root");
        // Being root is not enough in some containers, where device nodes are forbidden; that is a
        // reason to skip, not a failure.
        if (mknod(target.constData(), S_IFCHR | 0666, null) != 0)
            QSKIP(qPrintable("mknod: " + qt_error_string(errno)));
        type = S_IFCHR;
    } else if (kind == "link" || kind == "dangling") {
        file = folder + "/real.rtf";
        // Also expected for the dangling link, where the save has to create it.
        names << "real.rtf";
        if (kind == "link")
            QVERIFY(writeNative(file, "old"));
        QCOMPARE(symlink("real.rtf", target.constData()), 0);
        type = S_IFLNK;
    } else if (kind == "other user") {
        if (geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QVERIFY(writeNative(target, "old"));
        // A save that puts a new file in place would leave it owned by root, who runs this row.
        // The owner, group and mode are therefore set to values that can be told from root's own.
        QCOMPARE(chown(target.constData(), 65534, 65534), 0);
        QCOMPARE(chmod(target.constData(), 0640), 0);
    }
    const QString message =
        reason.isEmpty() ? QString() : QString("Cannot create file \"%1\". %2").arg(QFile::decodeName(target), reason);
    const auto document = documentWithText("novo");
    QCOMPARE(errorOf([&] { saveDocumentFile(*document, FilePath::fromNative(target)); }), message);

    struct stat status{};
    // lstat() does not follow links, so a link that was replaced by a regular file shows as the
    // wrong type.
    QCOMPARE(lstat(target.constData(), &status), 0);
    QCOMPARE(status.st_mode & S_IFMT, type);
    if (type == S_IFCHR)
        QCOMPARE(status.st_rdev, null);
    // The names are compared as a list, in the sorted order in which namesIn() gives them. A
    // working file left behind would make the list longer.
    std::sort(names.begin(), names.end());
    QCOMPARE(namesIn(folder), names);
    if (!message.isEmpty()) {
#ifdef PELMORA_RTF_TOOL
        QVERIFY(writeNative(folder + "/in.rtf", "{\\rtf1 novo\\par}"));
        QByteArray out, error;
        // The tool gets relative names from within the folder, so its message names just
        // "alvo.rtf"; the expected message has the folder cut off to match. The type is checked
        // once more afterwards.
        QCOMPARE(runToolInShell("cd '" + m_dir->path() + "' && exec \"$TOOL\" convert in.rtf alvo.rtf", &out, &error), 1);
        QCOMPARE(QString::fromUtf8(error), QString(message).replace(m_dir->path() + '/', QString()));
        QCOMPARE(lstat(target.constData(), &status), 0);
        QCOMPARE(status.st_mode & S_IFMT, type);
#endif
        return;
    }
    if (type == S_IFLNK) {
        char link[64] = {};
        // readlink() does not end its result with a NUL: the buffer starts zeroed and one byte is
        // held back. The length 8 is that of "real.rtf", so the link keeps its relative text and
        // was not rewritten as a full path.
        QCOMPARE(readlink(target.constData(), link, sizeof link - 1), ssize_t(8));
        QCOMPARE(QByteArray(link), QByteArray("real.rtf"));
    }
    std::unique_ptr<QTextDocument> saved;
    QCOMPARE(errorOf([&] { saved = loadDocumentFile(FilePath::fromNative(file), editorFont()); }), QString());
    QCOMPARE(documentText(*saved), QByteArray("novo\n"));
    if (kind == "other user") {
        QCOMPARE(stat(file.constData(), &status), 0);
        QCOMPARE(status.st_uid, uid_t(65534));
        QCOMPARE(status.st_gid, gid_t(65534));
        QCOMPARE(status.st_mode & 07777, mode_t(0640));
    }
#endif
}

void TestDocumentFile::failedWriteKeepsOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a POSIX file-size limit to make writing fail");
#else
    const QByteArray old = "{\\rtf1 the old text}";
    const QString path = writeFile("notas.rtf", old);
    const auto document = documentWithText(QString(200'000, QLatin1Char('n')));
    QString message;
    {
        // The file size limit stops the save after 65,536 bytes of a text of 200,000 letters. Had
        // the writing gone straight into the old file, its contents would be lost by then.
        FileSizeLimit limit(64 * 1024);
        QVERIFY(limit.active());
        message = errorOf([&] { saveDocumentFile(*document, path); });
    }
    QCOMPARE(message, QString("Failed to Save Stream"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notas.rtf"});
#endif
}

using Builder = std::function<void(QTextCursor &)>;

void TestDocumentFile::dumps_data()
{
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("dump");

    // The second argument defaults to how text without a format of its own is dumped, so rows
    // spell out font and style only for the runs that differ.
    const auto run = [](const QByteArray &text, const QByteArray &rest = "\"font\":\"Tahoma\",\"size\":8,\"bold\":false,"
                                                                        "\"italic\":false,\"underline\":false,\"strike\":false,"
                                                                        "\"color\":\"#000000\"") {
        return "{\"text\":\"" + text + "\"," + rest + "}";
    };
    QTest::newRow("json: quotes, backslash, controls, separators escaped; the rest UTF-8")
        << Builder([](QTextCursor &c) {
               c.insertText(QString::fromUtf8("\"a\\b\"\tç😀") + QChar(0x01) + QChar(QChar::LineSeparator) + "z");
           })
        << QByteArray("\"a\\b\"\tç😀\x01\nz\n")
        << "{\"align\":\"left\",\"runs\":[" + run("\\\"a\\\\b\\\"\\tç😀\\u0001\\u2028z") + "]}\n";
    QTest::newRow("runs: equal as shown are merged, sizes as plain numbers")
        << Builder([](QTextCursor &c) {
               QTextCharFormat cyrillic;
               // The charset makes "b" a fragment of its own in the document, but the dump does
               // not show that property, so "a" and "b" must come out as one run.
               cyrillic.setProperty(rtf::CharsetProperty, 204);
               c.insertText("a");
               c.insertText("b", cyrillic);
               QTextCharFormat format;
               format.setFontFamilies({"Arial"});
               format.setFontPointSize(10.5);
               format.setFontWeight(QFont::Bold);
               format.setFontItalic(true);
               format.setFontUnderline(true);
               format.setFontStrikeOut(true);
               format.setForeground(QColor(0x12, 0xab, 0xef));
               c.insertText("c", format);
           })
        << QByteArray("abc\n")
        << "{\"align\":\"left\",\"runs\":[" + run("ab") + ","
               + run("c", "\"font\":\"Arial\",\"size\":10.5,\"bold\":true,\"italic\":true,\"underline\":true,\"strike\":true,"
                          "\"color\":\"#12abef\"")
               + "]}\n";
    QTest::newRow("paragraphs: alignments, an empty paragraph without runs")
        << Builder([](QTextCursor &c) {
               // Each turn formats the current paragraph, fills it and opens a plain one behind
               // it. Three turns thus leave a fourth paragraph, empty and aligned left, whose list
               // of runs is empty.
               for (Qt::Alignment alignment : {Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify}) {
                   QTextBlockFormat format;
                   format.setAlignment(alignment);
                   c.setBlockFormat(format);
                   c.insertText("x");
                   c.insertBlock(QTextBlockFormat());
               }
           })
        << QByteArray("x\nx\nx\n\n")
        << "{\"align\":\"right\",\"runs\":[" + run("x") + "]}\n{\"align\":\"center\",\"runs\":[" + run("x")
               + "]}\n{\"align\":\"justify\",\"runs\":[" + run("x") + "]}\n{\"align\":\"left\",\"runs\":[]}\n";
    // A list indent of 2 is dumped as level 1, and the default of 1 as level 0. insertBlock()
    // without a format stays in the roman list, so "c" is item II, while a fresh QTextBlockFormat
    // leaves it. Disc and square have different labels in the text but the same style, "bullet",
    // in the dump.
    QTest::newRow("lists: an item's label starts its text, its list's style and level follow the alignment")
        << Builder([](QTextCursor &c) {
               c.createList(QTextListFormat::ListDisc);
               c.insertText("a");
               QTextListFormat roman;
               roman.setStyle(QTextListFormat::ListUpperRoman);
               roman.setIndent(2);
               QTextBlockFormat right;
               right.setAlignment(Qt::AlignRight);
               c.insertBlock(right);
               c.createList(roman);
               c.insertText("b");
               c.insertBlock();
               c.insertText("c");
               c.insertBlock(QTextBlockFormat());
               c.createList(QTextListFormat::ListSquare);
           })
        << QByteArray("\u2022\ta\nI.\tb\nII.\tc\n\u25aa\t\n")
        << "{\"align\":\"left\",\"list\":{\"style\":\"bullet\",\"level\":0},\"runs\":[" + run("a")
               + "]}\n{\"align\":\"right\",\"list\":{\"style\":\"upper-roman\",\"level\":1},\"runs\":[" + run("b")
               + "]}\n{\"align\":\"right\",\"list\":{\"style\":\"upper-roman\",\"level\":1},\"runs\":[" + run("c")
               + "]}\n{\"align\":\"left\",\"list\":{\"style\":\"bullet\",\"level\":0},\"runs\":[]}\n";
}

void TestDocumentFile::dumps()
{
    QFETCH(Builder, builder);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, dump);
    auto document = documentWithText(QString());
    QTextCursor cursor(document.get());
    builder(cursor);
    QCOMPARE(documentText(*document), text);
    const QByteArray dumped = documentDump(*document);
    QCOMPARE(dumped, dump);
    // Each line must be a JSON document by itself. The final line feed is trimmed first, as the
    // empty piece behind it would not parse.
    for (const QByteArray &line : dumped.trimmed().split('\n')) {
        QJsonParseError error;
        QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    }
}

void TestDocumentFile::commandLineTool_data()
{
    QTest::addColumn<QStringList>("arguments"); // %1: the test folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("error"); // the last line of standard error

    // The RTF ends in \par and still has two paragraphs: a closing \par adds no empty one, unlike
    // a final line break in plain text. Without \fs the size is RTF's default of 24 half points,
    // the 12 in the dump row.
    QTest::newRow("text: one line per paragraph") << QStringList{"text", "%1/in.rtf"} << 0 << QByteArray("negrito e\nfim\n")
                                                  << QByteArray();
    QTest::newRow("dump: one object per paragraph")
        << QStringList{"dump", "%1/in.rtf"} << 0
        << QByteArray("{\"align\":\"left\",\"runs\":[{\"text\":\"negrito\",\"font\":\"Tahoma\",\"size\":12,\"bold\":true,"
                      "\"italic\":false,\"underline\":false,\"strike\":false,\"color\":\"#000000\"},"
                      "{\"text\":\" e\",\"font\":\"Tahoma\",\"size\":12,\"bold\":false,\"italic\":false,"
                      "\"underline\":false,\"strike\":false,\"color\":\"#000000\"}]}\n"
                      "{\"align\":\"center\",\"runs\":[{\"text\":\"fim\",\"font\":\"Tahoma\",\"size\":12,\"bold\":false,"
                      "\"italic\":false,\"underline\":false,\"strike\":false,\"color\":\"#000000\"}]}\n")
        << QByteArray();
    QTest::newRow("convert: plain text to RTF, read back") << QStringList{"convert", "%1/in.txt", "%1/out.txt"} << 0
                                                           << QByteArray() << QByteArray();
    QTest::newRow("load failure: the user's message") << QStringList{"text", "%1/missing.rtf"} << 1 << QByteArray()
                                                      << QByteArray("Cannot open file \"%1/missing.rtf\". No such file or directory");
    QTest::newRow("save failure: the user's message")
        << QStringList{"convert", "%1/in.txt", "%1/no/out.rtf"} << 1 << QByteArray()
        << QByteArray("Cannot create file \"%1/no/out.rtf\". No such file or directory");
    // Wrong usage exits with 2, apart from the 1 of a file that cannot be loaded or saved, so a
    // script can tell the two.
    QTest::newRow("usage: no arguments") << QStringList{} << 2 << QByteArray()
                                         << QByteArray("usage: pelmora-rtf text FILE | dump FILE | convert IN OUT");
    QTest::newRow("usage: unknown command") << QStringList{"show", "%1/in.rtf"} << 2 << QByteArray()
                                            << QByteArray("usage: pelmora-rtf text FILE | dump FILE | convert IN OUT");
    QTest::newRow("usage: convert without output") << QStringList{"convert", "%1/in.txt"} << 2 << QByteArray()
                                                   << QByteArray("usage: pelmora-rtf text FILE | dump FILE | convert IN OUT");
}

void TestDocumentFile::commandLineTool()
{
#ifndef PELMORA_RTF_TOOL
    QSKIP("pelmora-rtf is not built");
#else
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, error);
    writeFile("in.rtf", "{\\rtf1 {\\b negrito} e\\par\\qc fim\\par}");
    // E9 makes this a Windows-1252 file, and its final CR LF gives a second, empty paragraph; both
    // must survive the conversion.
    writeFile("in.txt", "linha \xe9\r\n");
    const QString folder = m_dir->path();
    for (QString &argument : arguments)
        argument.replace("%1", folder);

    // No display: the tool must choose the offscreen platform itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The opposite of runToolInShell(), which names the offscreen platform for the tool. Here
    // nothing in the environment helps it.
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(PELMORA_RTF_TOOL, arguments);
    QVERIFY(tool.waitForFinished(60'000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);
    QCOMPARE(tool.readAllStandardOutput(), out);
    // Other lines may come before on standard error, such as warnings of libraries, so the last
    // one is compared.
    const QList<QByteArray> errorLines = tool.readAllStandardError().trimmed().split('\n');
    QCOMPARE(errorLines.last(), error.replace("%1", folder.toUtf8()));

    if (arguments.value(0) == "convert" && exitCode == 0) {
        const auto converted = load(arguments[2]);
        QVERIFY(converted);
        // The second line feed stands for the empty last paragraph of in.txt, which has come
        // through RTF and back. The output is called out.txt and must hold RTF all the same.
        QCOMPARE(documentText(*converted), QByteArray("linha é\n\n"));
        QFile file(arguments[2]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("{\\rtf1"));
    }
#endif
}

// Makes the application object, which Qt needs before fonts and text layout are used, and then
// runs the slots. The moc output is included below because the class is declared in a source file
// and not in a header.
QTEST_MAIN(TestDocumentFile)
#include "tst_documentfile.moc"

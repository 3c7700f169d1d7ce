#include "richedit/DocumentFile.h"

#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cerrno>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pelmora {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

[[noreturn]] void failLoad()
{
    fail(QStringLiteral("Failed to Load Stream"));
}

QString displayPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The system's reason why a file could not be opened or created. Qt words a
// few cases its own way (a folder; a read-only file QSaveFile would replace),
// and the system's words are wanted.
QString failureReason(const QString &path, const QFileDevice &file, bool creating)
{
#ifdef Q_OS_UNIX
    // Error numbers of the C library; Windows has its own codes and words.
    const QFileInfo info(path);
    if (info.isDir())
        return qt_error_string(EISDIR);
    if (creating && info.exists() && !info.isWritable())
        return qt_error_string(EACCES);
#else
    Q_UNUSED(path);
    Q_UNUSED(creating);
#endif
    return file.errorString();
}

// Decodes the whole of `bytes` or reports a failure.
bool decodeAll(QStringConverter::Encoding encoding, QByteArrayView bytes, QString &text)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Plain text: the byte-order mark names the encoding and is not text;
// without one, UTF-8 when the bytes are valid UTF-8, else Windows-1252.
bool decodePlainText(QByteArrayView data, QString &text)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return decodeAll(QStringConverter::Utf8, data.sliced(3), text);
    // UTF-16 comes in pairs of bytes; a byte left over means a damaged file.
    if (data.startsWith("\xFF\xFE"))
        return data.size() % 2 == 0 && decodeAll(QStringConverter::Utf16LE, data.sliced(2), text);
    if (data.startsWith("\xFE\xFF"))
        return data.size() % 2 == 0 && decodeAll(QStringConverter::Utf16BE, data.sliced(2), text);
    if (decodeAll(QStringConverter::Utf8, data, text))
        return true;
    QStringDecoder windows1252("windows-1252");
    if (!windows1252.isValid())
        return false;
    text = windows1252.decode(data);
    return !windows1252.hasError();
}

// CR LF, LF and CR each end a paragraph; rewritten in place to the one
// separator QTextCursor turns into a block (no second copy of the text).
void normaliseLineEnds(QString &text)
{
    QChar *units = text.data();
    const qsizetype size = text.size();
    qsizetype out = 0;
    for (qsizetype in = 0; in < size; ++in) {
        QChar unit = units[in];
        if (unit == u'\r') {
            if (in + 1 < size && units[in + 1] == u'\n')
                ++in;
            unit = QChar::ParagraphSeparator;
        } else if (unit == u'\n') {
            unit = QChar::ParagraphSeparator;
        }
        units[out++] = unit;
    }
    text.truncate(out);
}

[[noreturn]] void failOpen(const FilePath &path, const QString &reason)
{
    fail(QStringLiteral("Cannot open file \"%1\". %2").arg(displayPath(path.shown), reason));
}

[[noreturn]] void failCreate(const FilePath &path, const QString &reason)
{
    fail(QStringLiteral("Cannot create file \"%1\". %2").arg(displayPath(path.shown), reason));
}

QString notRegularReason()
{
    return QStringLiteral("não é um arquivo comum");
}

QString tooLargeReason()
{
    return QStringLiteral("o arquivo passa de %1 MB, o maior que se abre").arg(MaxDocumentFileBytes >> 20);
}

// Reads the file to its end; false once it passes the limit (it may grow
// while it is read).
bool readAllBounded(QFile &file, qint64 expected, QByteArray &data, const LoadProgress &progress)
{
    data.reserve(qsizetype(qBound<qint64>(0, expected, MaxDocumentFileBytes)) + 1);
    constexpr qint64 Chunk = 1 << 20;
    for (;;) {
        const qsizetype before = data.size();
        const qint64 room = qMin(Chunk, MaxDocumentFileBytes + 1 - before);
        data.resize(before + qsizetype(room));
        const qint64 got = file.read(data.data() + before, room);
        if (got < 0)
            failLoad();
        data.truncate(before + qsizetype(got));
        if (data.size() > MaxDocumentFileBytes)
            return false;
        if (got == 0)
            return true;
        // Reading the bytes is a small part of loading: told as no progress,
        // but a load can be stopped here.
        if (progress)
            progress(0, expected);
    }
}

// The bytes of a regular file, checked before anything is read: opening a
// pipe would wait for a writer and a device could give bytes for ever.
QByteArray readDocumentBytes(const FilePath &path, const LoadProgress &progress)
{
    QFile file;
    qint64 size = 0;
#ifdef Q_OS_UNIX
    // Not blocking, so that opening a pipe does not wait for its writer.
    const int fd = ::open(path.native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        failOpen(path, qt_error_string(errno));
    struct stat status{};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        failOpen(path, qt_error_string(error));
    }
    if (!S_ISREG(status.st_mode) || status.st_size > MaxDocumentFileBytes) {
        ::close(fd);
        if (S_ISDIR(status.st_mode))
            failOpen(path, qt_error_string(EISDIR));
        failOpen(path, S_ISREG(status.st_mode) ? tooLargeReason() : notRegularReason());
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = status.st_size;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failOpen(path, file.errorString());
    }
#else
    // Qt opens files for reading without denying other writers.
    const QFileInfo info(path.shown);
    file.setFileName(path.shown);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        failOpen(path, failureReason(path.shown, file, false));
    if (!info.isFile())
        failOpen(path, notRegularReason());
    size = file.size();
    if (size > MaxDocumentFileBytes)
        failOpen(path, tooLargeReason());
#endif
    QByteArray data;
    if (!readAllBounded(file, size, data, progress))
        failOpen(path, tooLargeReason());
    return data;
}

// Rewrites an existing file where it stands: for a writable file in a
// folder where no file can be made beside it. The RTF is made first, so
// only a failing write can leave the file incomplete, and that is reported.
void rewriteInPlace(const QTextDocument &document, const FilePath &path)
{
    const QByteArray rtf = rtf::toRtf(document);
    QFile file(path.shown);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failCreate(path, failureReason(path.shown, file, true));
    if (file.write(rtf) != rtf.size() || !file.flush())
        fail(QStringLiteral("Failed to Save Stream"));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Failed to Save Stream"));
}

// True for an existing, writable regular file in a folder that takes no
// new files.
bool onlyWritableInPlace(const FilePath &path)
{
    const QFileInfo info(path.shown);
    return info.isFile() && info.isWritable() && !QFileInfo(info.absolutePath()).isWritable();
}

std::unique_ptr<QTextDocument> newDocument(const QFont &defaultFont)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(defaultFont);
    return document;
}

} // namespace

bool hasRightToLeftText(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Hebrew to Arabic Extended; presentation forms; the marks and
        // embeddings (RLM, RLE, RLO, RLI); and, by their high surrogates,
        // U+10800 to U+10FFF and U+1E800 to U+1EFFF.
        if ((u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFE)
            || u == 0x200F || u == 0x202B || u == 0x202E || u == 0x2067 || u == 0xD802 || u == 0xD803
            || u == 0xD83A || u == 0xD83B)
            return true;
    }
    return false;
}

FilePath::FilePath(const QString &text)
    : native(QFile::encodeName(text)), shown(text)
{
}

FilePath FilePath::fromNative(const QByteArray &bytes)
{
    FilePath path(QFile::decodeName(bytes));
    path.isText = path.native == bytes;
    path.native = bytes;
    return path;
}

QFont editorFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    return font;
}

std::unique_ptr<QTextDocument> loadDocumentFile(const FilePath &path, const QFont &defaultFont,
                                                const LoadProgress &progress)
{
    QByteArray data = readDocumentBytes(path, progress);

    if (rtf::looksLikeRtf(data)) {
        auto document = newDocument(defaultFont);
        const rtf::ReadResult result = rtf::read(data, *document, progress);
        if (result)
            return document;
        // Broken or hostile RTF is reported, not shown as markup; only data
        // the reader does not take for RTF at all goes on as plain text.
        if (result.status != rtf::ReadResult::Status::NotRtf)
            failLoad();
    }

    QString text;
    if (!decodePlainText(data, text))
        failLoad();
    const qsizetype total = data.size();
    data = QByteArray(); // the bytes are not needed once decoded
    normaliseLineEnds(text);

    auto document = newDocument(defaultFont);
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    // Lines of left-to-right text said to be so: the layout need not look
    // through every later paragraph for its direction after each edit.
    // Text with any right-to-left script keeps each line's own direction.
    if (!hasRightToLeftText(text)) {
        QTextBlockFormat format;
        format.setLayoutDirection(Qt::LeftToRight);
        cursor.setBlockFormat(format);
    }
    if (!progress) {
        cursor.insertText(text);
    } else {
        // In pieces, each followed by a report, so a long text can be
        // stopped. A piece never ends between the two halves of a pair.
        constexpr qsizetype Piece = 1 << 16;
        const qsizetype size = text.size();
        for (qsizetype start = 0; start < size;) {
            qsizetype end = qMin(size, start + Piece);
            if (end < size && text.at(end - 1).isHighSurrogate())
                ++end;
            cursor.insertText(QStringView(text).sliced(start, end - start).toString());
            start = end;
            progress(qsizetype(double(start) / double(size) * double(total)), total);
        }
    }
    cursor.endEditBlock();
    return document;
}

void saveDocumentFile(const QTextDocument &document, const FilePath &path)
{
    // Qt names files by text: bytes that are no text would be written under
    // another name.
    if (!path.isText)
        failCreate(path, QStringLiteral("o nome do arquivo não é texto válido neste sistema"));
    QSaveFile file(path.shown);
    if (QFileInfo(path.shown).isDir())
        failCreate(path, failureReason(path.shown, file, true));
    if (!file.open(QIODevice::WriteOnly)) {
        if (onlyWritableInPlace(path)) {
            rewriteInPlace(document, path);
            return;
        }
        failCreate(path, failureReason(path.shown, file, true));
    }

    // Written beside the target and renamed over it only when complete: a
    // failed save leaves the old file as it was.
    if (!rtf::write(document, file)) {
        file.cancelWriting();
        fail(QStringLiteral("Failed to Save Stream"));
    }
    if (!file.commit())
        fail(QStringLiteral("Failed to Save Stream"));
}

} // namespace pelmora

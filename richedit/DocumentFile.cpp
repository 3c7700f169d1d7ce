#include "richedit/DocumentFile.h"

#include "rtf/DocumentCost.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rtf/TextSink.h"
#include "rtf/FormatProperties.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <utility>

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

#ifndef Q_OS_UNIX
// The reason why a file could not be opened or created; Qt words a folder
// its own way.
QString failureReason(const QString &path, const QFileDevice &file)
{
    if (QFileInfo(path).isDir())
        return qt_error_string(EISDIR);
    return file.errorString();
}
#endif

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

QString overBudgetReason()
{
    return QStringLiteral("o documento tomaria mais de %1 MB de memória, o máximo que um documento pode tomar "
                          "neste computador")
        .arg(loadMemoryBudget() >> 20);
}

std::atomic<qint64> budgetOverride{0};

// Half the machine's memory, at most 4 GB; read once.
qint64 machineBudget()
{
    static const qint64 budget = [] {
        constexpr qint64 Most = qint64(4) << 30;
#ifdef Q_OS_UNIX
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && pageSize > 0)
            return std::min(Most, qint64(pages) * qint64(pageSize) / 2);
#endif
        return Most;
    }();
    return budget;
}

// How much of a file's start is looked at to tell a document from a file
// of another kind.
constexpr qsizetype HeadBytes = 64 * 1024;

quint32 bigEndian32(QByteArrayView bytes, qsizetype at)
{
    return quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16 | quint32(uchar(bytes[at + 2])) << 8
        | quint32(uchar(bytes[at + 3]));
}

// What a file seems to be by the signature at its start, for the kinds
// people most often open by mistake; empty for none. Signatures that text
// could begin with are checked beyond their first letters.
QString knownBinaryKind(QByteArrayView head)
{
    using namespace std::string_view_literals;
    const QString zip = QStringLiteral("um arquivo ZIP, como .docx, .odt, .xlsx ou .epub");
    const QString tiff = QStringLiteral("uma imagem TIFF");
    const QString mac = QStringLiteral("um programa do macOS");
    const struct {
        qsizetype offset;
        std::string_view bytes;
        QString kind;
    } signatures[] = {
        {0, "PK\x03\x04"sv, zip},
        {0, "PK\x05\x06"sv, zip}, // empty
        {0, "PK\x07\x08"sv, zip}, // spanned
        {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, QStringLiteral("um documento antigo do Office, como .doc, .xls ou .ppt")},
        {0, "%PDF-"sv, QStringLiteral("um documento PDF")},
        {0, "\x89PNG\r\n\x1A\n"sv, QStringLiteral("uma imagem PNG")},
        {0, "\xFF\xD8\xFF"sv, QStringLiteral("uma imagem JPEG")},
        {0, "GIF87a"sv, QStringLiteral("uma imagem GIF")},
        {0, "GIF89a"sv, QStringLiteral("uma imagem GIF")},
        {0, "II*\0"sv, tiff},
        {0, "MM\0*"sv, tiff},
        {0, "8BPS\0\x01"sv, QStringLiteral("uma imagem do Photoshop")},
        {0, "7z\xBC\xAF\x27\x1C"sv, QStringLiteral("um arquivo compactado 7z")},
        {0, "Rar!\x1A\x07"sv, QStringLiteral("um arquivo compactado RAR")},
        {0, "\x1F\x8B"sv, QStringLiteral("um arquivo compactado gzip")},
        {0, "\xFD" "7zXZ\0"sv, QStringLiteral("um arquivo compactado xz")},
        {0, "\x28\xB5\x2F\xFD"sv, QStringLiteral("um arquivo compactado Zstandard")},
        {0, "\x7F" "ELF"sv, QStringLiteral("um programa ou biblioteca do Linux")},
        {0, "\xFE\xED\xFA\xCE"sv, mac},
        {0, "\xFE\xED\xFA\xCF"sv, mac},
        {0, "\xCE\xFA\xED\xFE"sv, mac},
        {0, "\xCF\xFA\xED\xFE"sv, mac},
        {0, "SQLite format 3\0"sv, QStringLiteral("um banco de dados SQLite")},
        {0, "OggS\0"sv, QStringLiteral("um arquivo de áudio ou vídeo Ogg")},
        {0, "fLaC"sv, QStringLiteral("um arquivo de áudio FLAC")},
        {0, "\x1A\x45\xDF\xA3"sv, QStringLiteral("um arquivo de vídeo Matroska ou WebM")},
    };
    for (const auto &signature : signatures) {
        const QByteArrayView bytes(signature.bytes.data(), qsizetype(signature.bytes.size()));
        if (head.size() >= signature.offset + bytes.size() && head.sliced(signature.offset, bytes.size()) == bytes)
            return signature.kind;
    }
    const auto at = [&](qsizetype offset, QByteArrayView bytes) {
        return head.size() >= offset + bytes.size() && head.sliced(offset, bytes.size()) == bytes;
    };
    // "BM", then the size and four reserved bytes that are zero.
    if (at(0, "BM") && head.size() >= 14 && at(6, QByteArrayView("\0\0\0\0", 4)))
        return QStringLiteral("uma imagem BMP");
    if (at(0, "RIFF") && head.size() >= 12)
        return at(8, "WEBP") ? QStringLiteral("uma imagem WebP")
                             : QStringLiteral("um arquivo de áudio ou vídeo RIFF, como .wav ou .avi");
    // A box's big-endian size, then its type.
    if (at(4, "ftyp") && head[0] == '\0')
        return QStringLiteral("um arquivo de vídeo ou áudio MP4");
    if (at(0, "ID3") && head.size() >= 5 && head[3] >= 2 && head[3] <= 4)
        return QStringLiteral("um arquivo de áudio MP3");
    if (at(0, "BZh") && head.size() >= 10 && head[3] >= '1' && head[3] <= '9' && at(4, "1AY&SY"))
        return QStringLiteral("um arquivo compactado bzip2");
    // Java classes and universal macOS programs share their signature; a
    // class's version is far above the number of programs a universal one
    // holds.
    if (at(0, "\xCA\xFE\xBA\xBE") && head.size() >= 8)
        return bigEndian32(head, 4) >= 45 ? QStringLiteral("uma classe Java compilada") : mac;
    // "MZ", and the offset at 0x3C leads to the PE header.
    if (at(0, "MZ") && head.size() >= 0x40) {
        const qsizetype pe = qsizetype(quint32(uchar(head[0x3C])) | quint32(uchar(head[0x3D])) << 8
                                       | quint32(uchar(head[0x3E])) << 16 | quint32(uchar(head[0x3F])) << 24);
        if (at(pe, QByteArrayView("PE\0\0", 4)))
            return QStringLiteral("um programa do Windows");
    }
    return {};
}

// Why a file whose first bytes are `head` is no document to read, or
// empty. RTF and text with a UTF-16 mark are documents whatever bytes they
// hold; otherwise a known signature, or a NUL byte, which no text has.
QString notDocumentReason(QByteArrayView head)
{
    if (rtf::looksLikeRtf(head) || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return {};
    const QString reason = QStringLiteral("não é um documento RTF nem de texto; %1");
    if (const QString kind = knownBinaryKind(head); !kind.isEmpty())
        return reason.arg(QStringLiteral("parece ser ") + kind);
    if (head.contains('\0'))
        return reason.arg(QStringLiteral("contém bytes nulos"));
    return {};
}

// Reads the file to its end; false once it passes the limit (it may grow
// while it is read). Its first HeadBytes come alone, and a file that is no
// document is refused then, before the rest is read.
bool readAllBounded(const FilePath &path, QFile &file, qint64 expected, QByteArray &data, const LoadProgress &progress)
{
    data.reserve(qsizetype(qBound<qint64>(0, expected, MaxDocumentFileBytes)) + 1);
    constexpr qint64 Chunk = 1 << 20;
    bool headSeen = false;
    for (;;) {
        const qsizetype before = data.size();
        const qint64 room = headSeen ? qMin(Chunk, MaxDocumentFileBytes + 1 - before) : HeadBytes - before;
        data.resize(before + qsizetype(room));
        const qint64 got = file.read(data.data() + before, room);
        if (got < 0)
            failLoad();
        data.truncate(before + qsizetype(got));
        if (!headSeen && (data.size() >= HeadBytes || got == 0)) {
            headSeen = true;
            if (const QString reason = notDocumentReason(data); !reason.isEmpty())
                failOpen(path, reason);
        }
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
        failOpen(path, failureReason(path.shown, file));
    if (!info.isFile())
        failOpen(path, notRegularReason());
    size = file.size();
    if (size > MaxDocumentFileBytes)
        failOpen(path, tooLargeReason());
#endif
    QByteArray data;
    if (!readAllBounded(path, file, size, data, progress))
        failOpen(path, tooLargeReason());
    return data;
}

#ifdef Q_OS_UNIX
// The file a save to `path` replaces: its symbolic links followed as far
// as they lead, so that a link stays a link (and a dangling one gets its
// target made). A loop is left for the system to report.
QByteArray followLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        QByteArray target(256, Qt::Uninitialized);
        ssize_t size;
        while ((size = ::readlink(path.constData(), target.data(), size_t(target.size()))) == target.size())
            target.resize(target.size() * 2);
        if (size < 0)
            return path; // not a link, or nothing there yet
        target.truncate(size);
        const qsizetype slash = path.lastIndexOf('/');
        path = target.startsWith('/') || slash < 0 ? target : path.left(slash + 1) + target;
    }
    return path;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

// A new file beside `file`, under a name of our own that is valid text,
// open for writing; -1 with errno set when none can be made.
int createBeside(const QByteArray &file, mode_t mode, QByteArray &name)
{
    const QByteArray prefix = folderOf(file) + "/.pelmora-";
    for (int tries = 0; tries < 100; ++tries) {
        name = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes an existing file where it stands: for a writable file in a
// folder where no file can be made beside it. The bytes are all made
// first, so only a failing write can leave the file incomplete, and that
// is reported.
void rewriteInPlace(const FilePath &path, const QByteArray &file, const QByteArray &bytes)
{
    // Not blocking, and not truncated until it is known to be a regular
    // file: it may have been changed since it was looked at.
    const int fd = ::open(file.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        failCreate(path, qt_error_string(errno));
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        failCreate(path, notRegularReason());
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool written = ::ftruncate(fd, 0) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written)
        fail(QStringLiteral("Failed to Save Stream"));
}
#else
// Rewrites an existing file where it stands: for a writable file in a
// folder where no file can be made beside it. The RTF is made first, so
// only a failing write can leave the file incomplete, and that is reported.
void rewriteInPlace(const FilePath &path, const QByteArray &rtf)
{
    QFile file(path.shown);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failCreate(path, failureReason(path.shown, file));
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
#endif

std::unique_ptr<QTextDocument> newDocument(const QFont &defaultFont)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(defaultFont);
    return document;
}

} // namespace

qint64 loadMemoryBudget()
{
    const qint64 set = budgetOverride.load(std::memory_order_relaxed);
    return set > 0 ? set : machineBudget();
}

void setLoadMemoryBudget(qint64 bytes)
{
    budgetOverride.store(std::max<qint64>(bytes, 0), std::memory_order_relaxed);
}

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
        const rtf::ReadResult result = rtf::read(data, *document, progress, loadMemoryBudget());
        if (result)
            return document;
        if (result.status == rtf::ReadResult::Status::OverBudget)
            failOpen(path, overBudgetReason());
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
    // The text is held while the document is built from it.
    const qint64 paragraphs = std::count(text.cbegin(), text.cend(), QChar::ParagraphSeparator) + 1;
    if (text.size() * (2 + rtf::cost::Character) + paragraphs * rtf::cost::Paragraph > loadMemoryBudget())
        failOpen(path, overBudgetReason());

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

QByteArray documentFileText(const FilePath &path)
{
    QByteArray data = readDocumentBytes(path, {});
    if (rtf::looksLikeRtf(data)) {
        QByteArray out;
        rtf::TextSink sink(out);
        const rtf::ReadResult result = rtf::read(data, sink);
        if (result) {
            sink.finish();
            return out;
        }
        if (result.status != rtf::ReadResult::Status::NotRtf)
            failLoad();
    }
    QString text;
    if (!decodePlainText(data, text))
        failLoad();
    data = QByteArray();
    normaliseLineEnds(text);
    // What the document's paragraphs would hold: the separators a cursor
    // breaks text at end lines, line separators are lines, pictures' and
    // invisible marks are no text.
    QString lines;
    lines.reserve(text.size() + 1);
    for (const QChar c : std::as_const(text)) {
        const char16_t unit = c.unicode();
        if (unit == QChar::ParagraphSeparator || unit == QChar::LineSeparator || unit == 0xFDD0 || unit == 0xFDD1)
            lines.append(u'\n');
        else if (unit != QChar::ObjectReplacementCharacter && unit != rtf::InvisibleMark)
            lines.append(c);
    }
    lines.append(u'\n');
    return lines.toUtf8();
}

struct SaveTarget::State {
    explicit State(const FilePath &target) : path(target) {}
    FilePath path;
    bool failed = false;
    bool committed = false;
    // Where no file can be made beside the old one: the bytes, written
    // over it on commit().
    bool inPlace = false;
    QByteArray bytes;
#ifdef Q_OS_UNIX
    QByteArray file;      // the one replaced, links followed
    QByteArray temporary; // the new one beside it
    int fd = -1;
#else
    std::unique_ptr<QSaveFile> saveFile;
#endif
};

#ifdef Q_OS_UNIX
SaveTarget::SaveTarget(const FilePath &path) : m(std::make_unique<State>(path))
{
    m->file = followLinks(path.native);
    struct stat old{};
    const bool exists = ::stat(m->file.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        failCreate(path, qt_error_string(errno));
    if (exists) {
        // Never opened: a pipe would block the save, and a device or a
        // folder must not be replaced by a file.
        if (S_ISDIR(old.st_mode))
            failCreate(path, qt_error_string(EISDIR));
        if (!S_ISREG(old.st_mode))
            failCreate(path, notRegularReason());
        // A read-only file is not replaced; the system tells why it is so
        // (no permission, a read-only file system).
        if (::access(m->file.constData(), W_OK) != 0)
            failCreate(path, qt_error_string(errno));
    }
    m->fd = createBeside(m->file, exists ? old.st_mode & 0777 : 0666, m->temporary);
    if (m->fd < 0) {
        const int error = errno;
        if (!exists || (error != EACCES && error != EPERM))
            failCreate(path, qt_error_string(error));
        m->inPlace = true;
        return;
    }
    if (exists) {
        // Owner first: changing it may clear mode bits. A user who may not
        // give the file away may still keep its group.
        struct stat made{};
        if (::fstat(m->fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)
            && ::fchown(m->fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(m->fd, uid_t(-1), old.st_gid);
        (void)::fchmod(m->fd, old.st_mode & 0777);
    }
}

SaveTarget::~SaveTarget()
{
    if (m->fd >= 0)
        ::close(m->fd);
    if (!m->committed && !m->temporary.isEmpty() && !m->inPlace)
        ::unlink(m->temporary.constData());
}

bool SaveTarget::write(QByteArrayView bytes)
{
    if (m->failed)
        return false;
    if (m->inPlace)
        m->bytes.append(bytes);
    else
        m->failed = !writeAll(m->fd, bytes);
    return !m->failed;
}

void SaveTarget::commit()
{
    if (m->inPlace) {
        rewriteInPlace(m->path, m->file, m->bytes);
        m->committed = true;
        return;
    }
    // Synced before the rename: a crash leaves the old file or the new one
    // whole.
    const bool written = !m->failed && ::fsync(m->fd) == 0;
    const int fd = std::exchange(m->fd, -1);
    if (::close(fd) != 0 || !written || ::rename(m->temporary.constData(), m->file.constData()) != 0)
        fail(QStringLiteral("Failed to Save Stream"));
    m->committed = true;
}
#else
SaveTarget::SaveTarget(const FilePath &path) : m(std::make_unique<State>(path))
{
    // Qt names files by text: bytes that are no text would be written under
    // another name.
    if (!path.isText)
        failCreate(path, QStringLiteral("o nome do arquivo não é texto válido neste sistema"));
    const QFileInfo info(path.shown);
    m->saveFile = std::make_unique<QSaveFile>(path.shown);
    if (info.isDir())
        failCreate(path, failureReason(path.shown, *m->saveFile));
    if (info.exists() && !info.isFile())
        failCreate(path, notRegularReason());
    if (!m->saveFile->open(QIODevice::WriteOnly)) {
        if (!onlyWritableInPlace(path))
            failCreate(path, failureReason(path.shown, *m->saveFile));
        m->inPlace = true;
    }
}

SaveTarget::~SaveTarget()
{
    if (!m->committed && m->saveFile && m->saveFile->isOpen())
        m->saveFile->cancelWriting();
}

bool SaveTarget::write(QByteArrayView bytes)
{
    if (m->failed)
        return false;
    if (m->inPlace)
        m->bytes.append(bytes);
    else
        m->failed = m->saveFile->write(bytes.data(), bytes.size()) != bytes.size();
    return !m->failed;
}

void SaveTarget::commit()
{
    if (m->inPlace) {
        rewriteInPlace(m->path, m->bytes);
        m->committed = true;
        return;
    }
    // Written beside the target and renamed over it only when complete: a
    // failed save leaves the old file as it was.
    if (m->failed) {
        m->saveFile->cancelWriting();
        fail(QStringLiteral("Failed to Save Stream"));
    }
    if (!m->saveFile->commit())
        fail(QStringLiteral("Failed to Save Stream"));
    m->committed = true;
}
#endif

namespace {

// Hands what the writer makes to the file being saved.
class TargetDevice : public QIODevice {
public:
    explicit TargetDevice(SaveTarget &target) : m_target(target) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        return m_target.write(QByteArrayView(data, size)) ? size : -1;
    }

private:
    SaveTarget &m_target;
};

} // namespace

void saveDocumentFile(const QTextDocument &document, const FilePath &path)
{
    SaveTarget target(path);
    TargetDevice device(target);
    if (!rtf::write(document, device))
        fail(QStringLiteral("Failed to Save Stream"));
    target.commit();
}

} // namespace pelmora

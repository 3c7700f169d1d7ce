#include "richedit/DocumentFile.h"

#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <cerrno>
#include <stdexcept>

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

std::unique_ptr<QTextDocument> newDocument(const QFont &defaultFont)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(defaultFont);
    return document;
}

} // namespace

QFont editorFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    return font;
}

std::unique_ptr<QTextDocument> loadDocumentFile(const QString &path, const QFont &defaultFont)
{
    // Qt opens files for reading without denying other writers; on Linux
    // there is no such sharing mode (advisory locks do not stop writers).
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file \"%1\". %2").arg(displayPath(path), failureReason(path, file, false)));

    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failLoad();
    file.close();

    if (rtf::looksLikeRtf(data)) {
        auto document = newDocument(defaultFont);
        const rtf::ReadResult result = rtf::read(data, *document);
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
    data = QByteArray(); // the bytes are not needed once decoded
    normaliseLineEnds(text);

    auto document = newDocument(defaultFont);
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    return document;
}

void saveDocumentFile(const QTextDocument &document, const QString &path)
{
    QSaveFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(displayPath(path), failureReason(path, file, true)));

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

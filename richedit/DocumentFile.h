#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>

class QFont;
class QTextDocument;

namespace pelmora {

// Loading and saving of document files, shared by the editor and the
// pelmora-rtf tool. Both throw std::runtime_error carrying the message the
// user sees; a failed load builds nothing, a failed save leaves the old
// file as it was.

// A file's name as the system gives it (its bytes) and as it is shown. A
// name from a dialog is text; one from the command line may be bytes that
// are not valid in the system's encoding, and is opened and saved by those
// bytes.
struct FilePath {
    FilePath(const QString &text); // NOLINT: every text is a path
    static FilePath fromNative(const QByteArray &bytes);

    QByteArray native;
    QString shown;
    // False when the text would name a different file than the bytes.
    bool isText = true;
};

// The largest file loading reads; a larger one is refused before a byte is
// read (its text would take several times this much memory).
constexpr qint64 MaxDocumentFileBytes = qint64(512) << 20;

// The most memory a load may take, in bytes: half the machine's, at most
// 4 GB. A load that would take more (as estimated while the document is
// built: rtf/DocumentCost.h) stops with a message, however small its file.
qint64 loadMemoryBudget();
// Sets the budget for the loads that start from now on, for tests; 0 gives
// back the machine's.
void setLoadMemoryBudget(qint64 bytes);

// The editor's designed font, Tahoma 8 points: loaded text that names no font
// is in it, in the editor and in the pelmora-rtf tool alike.
QFont editorFont();

// Reads RTF, or plain text (UTF-16 LE/BE or UTF-8 by byte-order mark;
// without one UTF-8 when valid, else Windows-1252) into a new document whose
// default font is `defaultFont`. Only regular files of at most
// MaxDocumentFileBytes are read: a pipe, a device or a folder is refused
// before anything is read from it. A file that is neither RTF nor text (an
// office file, a picture, a program: a known signature, or NUL bytes in its
// first 64 KB without a UTF-16 mark) is refused from those bytes, before it
// is read as a document.
//
// `progress`, when given, is called now and then on the loading thread with
// the share of the work done (bytes of the file, 0 to `total`); an exception
// it throws stops the load and comes out of this call. Loading touches no
// widget and no other document, so it may run in any thread; the document
// belongs to that thread.
using LoadProgress = std::function<void(qsizetype done, qsizetype total)>;
std::unique_ptr<QTextDocument> loadDocumentFile(const FilePath &path, const QFont &defaultFont,
                                                const LoadProgress &progress = {});

// The text of the document loadDocumentFile() would make of the file, as
// documentText() gives it, made without the document: much faster and in
// little memory. Fails as loading does.
QByteArray documentFileText(const FilePath &path);

// Writes the document as RTF, whatever the file name. The new file is
// written beside the old one and replaces it when complete, keeping its
// permissions, and its owner and group where the system lets it; symbolic
// links are followed. Where no file can be made beside it (a read-only
// folder) an existing writable file is rewritten in place from RTF made in
// memory first. A target that is there but is no regular file (a pipe, a
// device, a folder) is refused without being opened.
void saveDocumentFile(const QTextDocument &document, const FilePath &path);

// The file a save writes, as saveDocumentFile() writes it: the new file
// beside the old one until commit() puts it in the old one's place (or,
// where no file can be made there, the bytes kept until commit() writes
// them over it). Until then the old file stays as it was. It may be made on
// one thread and written and committed on another.
class SaveTarget {
public:
    // Checks the target and makes the new file; throws std::runtime_error
    // with the message the user sees.
    explicit SaveTarget(const FilePath &path);
    // Without a commit() the new file goes again.
    ~SaveTarget();
    SaveTarget(const SaveTarget &) = delete;
    SaveTarget &operator=(const SaveTarget &) = delete;

    // False once a write has failed; later bytes are dropped.
    bool write(QByteArrayView bytes);
    // Makes the new file durable and puts it in place, or throws (the old
    // file then stays whole, except where it is rewritten in place).
    void commit();

private:
    struct State;
    std::unique_ptr<State> m;
};

// Whether `text` has a character of a right-to-left script (or a mark that
// makes text right to left): a paragraph with none is left to right.
bool hasRightToLeftText(QStringView text);

} // namespace pelmora

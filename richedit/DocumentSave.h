#pragma once

#include "richedit/DocumentFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QTextDocument;
class QThread;

namespace pelmora {

namespace rtf { class SteppedWriter; }

// One document saved as saveDocumentFile() saves it, without holding up the
// window: the RTF is made a few milliseconds at a time from the event loop
// of the document's own thread (QTextDocument is read there and nowhere
// else), and a worker thread writes the bytes beside the old file, makes
// them durable and renames the new file over the old one. Until the
// document has been read (readsDocument()) it must not change; the editor
// takes no changes meanwhile. A failure leaves the old file as it was.
class DocumentSave : public QObject {
    Q_OBJECT
public:
    // A save that has run this long shows its progress.
    static constexpr int QuietMs = 500;

    // Checks the target and makes the new file at once, throwing
    // std::runtime_error with the message the user sees as
    // saveDocumentFile() does; the rest follows from the event loop.
    DocumentSave(const QTextDocument &document, const FilePath &path, QObject *parent = nullptr);
    // Completes the save first, as finish() does.
    ~DocumentSave() override;

    const FilePath &path() const { return m_path; }
    // Whether the RTF is still being made from the document.
    bool readsDocument() const { return m_writer != nullptr; }
    // The share of the work done, 0 to 100; 100 only once the file is in
    // place.
    int percent() const;
    // Once finished() has come or finish() has returned: the failure's
    // message, empty when the file was saved.
    QString error() const { return m_error; }

    // Makes the rest of the RTF at once and waits until the file is in
    // place or the save has failed; finished() does not come.
    void finish();
    // Stops, leaving the old file as it was and the document unread from
    // now on (for a document that changed under the save); finished() does
    // not come.
    void abandon();

    // For tests: called on the worker before the new file is put in place,
    // so that a save can be held there. Empty: none.
    static void setBeforeCommit(std::function<void()> hook);

signals:
    // Every tenth of a second once the save has run QuietMs.
    void progressed(int percent);
    // Once the document has been read: it may change again.
    void documentRead();
    // Once, when the file is in place or the save has failed.
    void finished();

private:
    struct Pipe;
    class PipeDevice;

    void makeSome();
    void stopReading();
    void runWorker(); // on the worker
    void workerEnded();

    const FilePath m_path;
    std::unique_ptr<SaveTarget> m_target; // the worker's once it runs
    std::unique_ptr<Pipe> m_pipe;
    std::unique_ptr<PipeDevice> m_device;
    std::unique_ptr<rtf::SteppedWriter> m_writer; // while the document is read
    std::unique_ptr<QThread> m_worker;
    std::atomic<bool> m_committed{false};
    bool m_quiet = false; // no more signals
    double m_madeShare = 0;
    QString m_error; // written by the worker, read once it has ended
    QTimer m_slices;
    QTimer m_ticker;
    QElapsedTimer m_clock;
};

} // namespace pelmora

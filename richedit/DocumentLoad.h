#pragma once

#include "richedit/DocumentFile.h"

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

class QTextDocument;
class QThread;

namespace pelmora {

// One document file read by loadDocumentFile() in a worker thread, so that
// the window goes on repainting and taking input meanwhile. The document is
// built detached and handed over, on the thread that started the load,
// once it is complete. Destroying the load stops the worker and waits for
// it: nothing outlives the load.
class DocumentLoad : public QObject {
    Q_OBJECT
public:
    // A load that has run this long shows its progress.
    static constexpr int QuietMs = 500;

    // Starts reading at once.
    DocumentLoad(const FilePath &path, const QFont &defaultFont, QObject *parent = nullptr);
    ~DocumentLoad() override;

    const FilePath &path() const { return m_path; }
    // The share of the file read so far, 0 to 100.
    int percent() const;

    // Once finished() has come: the document read (null after a failure),
    // which belongs to this load's thread, and the failure's message.
    std::unique_ptr<QTextDocument> takeDocument();
    QString error() const { return m_error; }

    // Asks the worker to stop, waits until it has, and drops what it read;
    // finished() does not come.
    void stop();

signals:
    // Every tenth of a second once the load has run QuietMs.
    void progressed(int percent);
    // Once, when the worker is done, with a document or a failure.
    void finished();

private:
    void run(const QFont &defaultFont, QThread *home); // on the worker
    void workerEnded();

    const FilePath m_path;
    std::unique_ptr<QThread> m_worker;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_permille{0};
    bool m_stopped = false;
    // Written by the worker, read once it has ended.
    std::unique_ptr<QTextDocument> m_document;
    QString m_error;
    QTimer m_ticker;
    QElapsedTimer m_clock;
};

} // namespace pelmora

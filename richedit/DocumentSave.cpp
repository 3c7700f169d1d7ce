#include "richedit/DocumentSave.h"

#include "rtf/RtfWriter.h"

#include <QIODevice>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace pelmora {

namespace {

// How long the event loop is kept at a time: far below what a user notices.
constexpr qint64 SliceMs = 8;
// Units of work (paragraphs, rows) between two looks at the clock.
constexpr qsizetype UnitsBetweenClockReads = 16;
// RTF made ahead of a disk that is slower: no more waits in memory.
constexpr qsizetype MaxQueuedBytes = qsizetype(32) << 20;

std::function<void()> &beforeCommit()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

// The RTF on its way from the writer to the worker.
struct DocumentSave::Pipe {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> chunks;
    qsizetype queued = 0;   // bytes in chunks
    bool closed = false;    // all the RTF is in
    bool abandoned = false; // none of it is wanted
    std::atomic<bool> failed{false}; // the file took no more

    qsizetype queuedBytes()
    {
        const std::lock_guard lock(mutex);
        return queued;
    }
};

// What the writer writes to: each chunk goes into the pipe.
class DocumentSave::PipeDevice : public QIODevice {
public:
    explicit PipeDevice(Pipe &pipe) : m_pipe(pipe) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_pipe.failed)
            return -1;
        {
            const std::lock_guard lock(m_pipe.mutex);
            m_pipe.chunks.emplace_back(data, qsizetype(size));
            m_pipe.queued += qsizetype(size);
        }
        m_pipe.changed.notify_all();
        return size;
    }

private:
    Pipe &m_pipe;
};

DocumentSave::DocumentSave(const QTextDocument &document, const FilePath &path, QObject *parent)
    : QObject(parent), m_path(path), m_target(std::make_unique<SaveTarget>(path)), m_pipe(std::make_unique<Pipe>()),
      m_device(std::make_unique<PipeDevice>(*m_pipe)),
      m_writer(std::make_unique<rtf::SteppedWriter>(document, *m_device))
{
    m_worker.reset(QThread::create([this] { runWorker(); }));
    m_worker->setObjectName(QStringLiteral("DocumentSave"));
    // Emitted on the worker, received here once it is done.
    connect(m_worker.get(), &QThread::finished, this, &DocumentSave::workerEnded, Qt::QueuedConnection);
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &DocumentSave::makeSome);
    m_ticker.setInterval(100);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (m_clock.elapsed() >= QuietMs)
            emit progressed(percent());
    });
    m_clock.start();
    m_ticker.start();
    m_slices.start();
    m_worker->start();
}

DocumentSave::~DocumentSave()
{
    m_quiet = true;
    finish();
}

int DocumentSave::percent() const
{
    if (m_committed)
        return 100;
    return std::min(99, int(m_madeShare * 100));
}

void DocumentSave::setBeforeCommit(std::function<void()> hook)
{
    beforeCommit() = std::move(hook);
}

// One slice of the RTF, from the event loop.
void DocumentSave::makeSome()
{
    if (!m_writer)
        return;
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    bool waiting = false;
    do {
        // A file that takes no more bytes needs no more RTF.
        if (m_pipe->failed) {
            done = true;
            break;
        }
        if (m_pipe->queuedBytes() >= MaxQueuedBytes) {
            waiting = true;
            break;
        }
        done = m_writer->writeSome(UnitsBetweenClockReads);
    } while (!done && clock.elapsed() < SliceMs);
    m_madeShare = m_writer->progress();
    // Waiting for the disk: not a turn of the event loop each time.
    m_slices.setInterval(waiting ? 5 : 0);
    if (done)
        stopReading();
}

void DocumentSave::stopReading()
{
    m_writer.reset();
    m_device.reset();
    m_slices.stop();
    {
        const std::lock_guard lock(m_pipe->mutex);
        m_pipe->closed = true;
    }
    m_pipe->changed.notify_all();
    if (!m_quiet)
        emit documentRead();
}

void DocumentSave::finish()
{
    const bool quiet = std::exchange(m_quiet, true);
    while (m_writer && !m_pipe->failed && !m_writer->writeSome(UnitsBetweenClockReads)) {
        std::unique_lock lock(m_pipe->mutex);
        m_pipe->changed.wait(lock, [this] { return m_pipe->queued < MaxQueuedBytes || m_pipe->failed; });
    }
    if (m_writer)
        stopReading();
    m_worker->wait();
    m_ticker.stop();
    m_quiet = quiet;
}

void DocumentSave::abandon()
{
    m_quiet = true;
    m_writer.reset();
    m_device.reset();
    m_slices.stop();
    m_ticker.stop();
    {
        const std::lock_guard lock(m_pipe->mutex);
        m_pipe->abandoned = true;
    }
    m_pipe->changed.notify_all();
    m_worker->wait();
}

void DocumentSave::runWorker()
{
    for (;;) {
        QByteArray chunk;
        {
            std::unique_lock lock(m_pipe->mutex);
            m_pipe->changed.wait(lock, [this] { return !m_pipe->chunks.empty() || m_pipe->closed || m_pipe->abandoned; });
            if (m_pipe->abandoned)
                return; // the new file goes with the target
            if (m_pipe->chunks.empty())
                break;
            chunk = std::move(m_pipe->chunks.front());
            m_pipe->chunks.pop_front();
            m_pipe->queued -= chunk.size();
        }
        m_pipe->changed.notify_all(); // room for more
        if (!m_target->write(chunk))
            m_pipe->failed = true;
    }
    try {
        if (beforeCommit())
            beforeCommit()();
        m_target->commit();
        m_committed = true;
    } catch (const std::exception &error) {
        m_error = QString::fromUtf8(error.what());
    } catch (...) {
        m_error = QStringLiteral("Failed to Save Stream");
    }
    m_target.reset(); // an uncommitted new file goes now
}

void DocumentSave::workerEnded()
{
    // The worker has let go of everything; waiting makes its writes ours.
    m_worker->wait();
    m_ticker.stop();
    if (!m_quiet)
        emit finished();
}

} // namespace pelmora

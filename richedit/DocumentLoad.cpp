#include "richedit/DocumentLoad.h"

#include "richedit/RichEdit.h"

#include <QTextDocument>
#include <QThread>

#include <exception>

namespace pelmora {

namespace {

// Thrown from the progress report through the reader when a stop is asked.
struct LoadStopped {};

} // namespace

DocumentLoad::DocumentLoad(const FilePath &path, const QFont &defaultFont, QObject *parent)
    : QObject(parent), m_path(path)
{
    QThread *home = thread();
    m_worker.reset(QThread::create([this, defaultFont, home] { run(defaultFont, home); }));
    m_worker->setObjectName(QStringLiteral("DocumentLoad"));
    // Emitted on the worker, received here once it is done.
    connect(m_worker.get(), &QThread::finished, this, &DocumentLoad::workerEnded, Qt::QueuedConnection);
    m_ticker.setInterval(100);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (m_clock.elapsed() >= QuietMs)
            emit progressed(percent());
    });
    m_clock.start();
    m_ticker.start();
    m_worker->start();
}

DocumentLoad::~DocumentLoad()
{
    m_stopRequested = true;
    m_worker->wait();
}

int DocumentLoad::percent() const
{
    return m_permille.load(std::memory_order_relaxed) / 10;
}

std::unique_ptr<QTextDocument> DocumentLoad::takeDocument()
{
    return std::move(m_document);
}

void DocumentLoad::stop()
{
    m_stopRequested = true;
    m_worker->wait();
    m_ticker.stop();
    m_stopped = true;
    m_document.reset();
}

void DocumentLoad::run(const QFont &defaultFont, QThread *home)
{
    try {
        std::unique_ptr<QTextDocument> document =
            loadDocumentFile(m_path, defaultFont, [this](qsizetype done, qsizetype total) {
                if (m_stopRequested.load(std::memory_order_relaxed))
                    throw LoadStopped();
                if (total > 0)
                    m_permille.store(int(qMin<qint64>(done, total) * 1000 / total), std::memory_order_relaxed);
            });
        RichEdit::prepareDocument(*document);
        // Only the thread a document belongs to can give it away.
        document->moveToThread(home);
        m_document = std::move(document);
    } catch (const LoadStopped &) {
        // The part read is dropped with the document, on this thread.
    } catch (const std::exception &error) {
        m_error = QString::fromUtf8(error.what());
    } catch (...) {
        m_error = QStringLiteral("Unknown error");
    }
}

void DocumentLoad::workerEnded()
{
    // The worker has let go of everything; waiting makes its writes ours.
    m_worker->wait();
    m_ticker.stop();
    if (!m_stopped)
        emit finished();
}

} // namespace pelmora

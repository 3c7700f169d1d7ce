#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

class QPrinter;

namespace pelmora {

// A job for a CUPS printer, sent by us rather than by Qt's print engine:
// Qt's engine sends whatever it has printed once its painter ends, even
// after QPrinter::abort(), so a cancelled job would reach the printer in
// part. The pages are printed to a file instead (QueueSpool) and sent here
// a slice at a time, with the options Qt's engine would send; a job
// stopped before its last slice is cancelled on the scheduler and never
// printed. libcups is loaded when first needed.
class QueueSubmission {
public:
    // Whether `printer` prints to a CUPS queue that we can send jobs to.
    static bool sendsTo(const QPrinter &printer);
    // The job's options, as Qt's CUPS engine gives them.
    static QList<QPair<QByteArray, QByteArray>> optionsOf(const QPrinter &printer);

    // Creates the job on the scheduler for the PDF `file`; throws
    // std::runtime_error when the queue does not take it.
    QueueSubmission(const QPrinter &printer, const QString &title, const QString &file);
    ~QueueSubmission(); // cancels a job not sent whole
    QueueSubmission(const QueueSubmission &) = delete;
    QueueSubmission &operator=(const QueueSubmission &) = delete;

    // Sends the next slice of the file; true once the job is sent whole and
    // the scheduler has it. Throws std::runtime_error on failure (the job
    // is cancelled).
    bool sendNext();
    // Stops sending: the scheduler drops the job.
    void cancel();

private:
    [[noreturn]] void failed(const char *what);

    QFile m_file;
    QByteArray m_queue;
    void *m_connection = nullptr; // libcups' http_t, of this job's upload only
    int m_job = 0;
    bool m_sent = false;
};

} // namespace pelmora

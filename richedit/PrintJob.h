#pragma once

#include "richedit/PrintPages.h"
#include "rtf/ListTable.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <memory>

class QPrinter;
class QTextDocument;

namespace pelmora {

class PrintOutput;
class QueueSubmission;

// One print of a whole document, a page at a time: each step lays out a
// few pages (PrintPiece) or draws one, so that a long document prints from
// the event loop without holding it up, in memory that does not grow with
// the document. Pages go out as they are drawn when the printer takes them
// in order; for the last page first, or copies the printer does not make
// itself, the document is paginated first and then drawn in that order.
// A job printed to a file replaces that file only once it is complete; a
// job that fails or is cancelled leaves the file that stood there. A job
// for a CUPS queue is sent once complete, in slices too; one cancelled
// before it is sent whole never reaches the printer.
class PrintJob : public QObject {
    Q_OBJECT
public:
    // Starts the job titled `title` (nothing printed yet); throws
    // std::runtime_error when the printer cannot print. `printer` and
    // `document` must outlive the job; a change to `document` while it
    // runs ends the job as failed.
    PrintJob(QTextDocument &document, const QString &title, QPrinter &printer, QObject *parent = nullptr);
    ~PrintJob() override; // cancels a job that has not ended

    // Does the next step (a few milliseconds); false once the job has ended.
    bool step();
    // Runs the steps from the event loop until the job ends.
    void start();
    // Stops the job: nothing more is printed, a file it was writing is
    // removed. `finished` follows.
    void cancel();

    bool hasEnded() const { return m_ended; }
    bool wasCancelled() const { return m_cancelled; }
    QString error() const { return m_error; } // of a failed job; empty otherwise
    int pagesPrinted() const { return m_printed; }
    int pageCount() const { return m_pageCount; } // 0 until known
    int percent() const;

signals:
    // Every tenth of a second while pages are printed, and at the first.
    void progressed(int pagesPrinted, int percent);
    void finished();

private:
    void paginateNext();
    void drawNext();
    void drawPage(const PrintedPage &page);
    void complete();
    void sendNext();
    void finish();
    void fail(const QString &detail);
    void end(bool cancelled);
    void reportProgress();

    QPointer<QTextDocument> m_document;
    bool m_documentChanged = false;
    std::unique_ptr<QPrinter> m_fresh;
    QPrinter *m_printer = nullptr;
    std::unique_ptr<PrintOutput> m_output;
    std::unique_ptr<QueueSubmission> m_submission; // once printed, for a queue
    QPainter m_painter;
    QRectF m_area;
    bool m_inOrder = true; // pages go out as they are paginated

    std::unique_ptr<PrintPiece> m_piece;
    int m_pieceCharacters;
    PageStart m_next;
    bool m_started = false;   // a first piece was paginated
    bool m_paginated = false; // all of the document
    QList<PrintedPage> m_pages; // in order: those not drawn yet; else all
    QList<int> m_sequence;      // the order of m_pages on paper, when not in order
    qsizetype m_sequenceDone = 0;
    rtf::ListNumbers m_numbers;

    int m_printed = 0;
    int m_pageCount = 0;
    bool m_ended = false;
    bool m_cancelled = false;
    QString m_error;
    QTimer m_driver;
    QElapsedTimer m_sinceReport;
};

} // namespace pelmora

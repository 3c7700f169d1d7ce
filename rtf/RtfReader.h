#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

class QTextCursor;
class QTextDocument;

namespace pelmora::rtf {

class ContentSink;

// Outcome of reading RTF: converts to true on success. On failure `offset`
// is the byte where reading stopped and `description` says why (for
// developers; users see the editor's own message).
struct ReadResult {
    // Reading is lenient (a file cut short or with stray braces keeps what
    // it has); it fails only on data without an RTF header and where a
    // hostile file passes a bound (nesting), or when the document would
    // take more memory than it may.
    enum class Status { Ok, NotRtf, LimitExceeded, OverBudget };
    Status status = Status::Ok;
    qsizetype offset = 0;
    QString description;

    explicit operator bool() const { return status == Status::Ok; }
};

// True when the data starts like an RTF file ("{\rtf", white space allowed
// before and after the brace), which is how loading decides between RTF and plain text.
bool looksLikeRtf(QByteArrayView data);

// Told now and then, on the thread that reads, how many of the data's
// bytes have been read. An exception it throws stops the reading and leaves
// read() (the document then holds part of the text: discard it).
using ReadProgress = std::function<void(qsizetype done, qsizetype total)>;

// Reads a whole RTF file into `document`, which should be empty; the
// document's default font is used for text that names no font. With a
// `memoryBudget` above 0, reading stops (OverBudget) once the data and the
// document as estimated while it is built (DocumentCost.h) would take more
// bytes than that; the document then holds part of the text: discard it.
ReadResult read(QByteArrayView data, QTextDocument &document, const ReadProgress &progress = {},
                qint64 memoryBudget = 0);

// Inserts RTF at the cursor (pasting), within one edit block. The first
// paragraph joins the cursor's paragraph and keeps its format; a selection
// is replaced. A \par at the very end is a paragraph break, as a copy that
// took the paragraph's end along writes it (one that ends inside a
// paragraph has none). A failed insert changes nothing.
ReadResult insert(QByteArrayView data, QTextCursor &cursor);

// Reads RTF into any sink (the two above use a cursor); for tools and
// measurements.
ReadResult read(QByteArrayView data, ContentSink &sink);

} // namespace pelmora::rtf

#pragma once

#include "rtf/RtfReader.h"

#include <functional>

namespace pelmora::rtf {

class ContentSink;

// Reads `data` into `sink` on two threads: the reader runs on a thread of
// its own and hands what it reads over in batches, while the calling thread
// (the one that owns what `sink` builds) puts each batch into `sink`. So a
// large file is read in the time its document takes to build. `sink` gets
// exactly the calls, in exactly the order, that reading into it directly
// gives. `afterBatch` is told on the calling thread, after each batch, how
// many bytes have been read; an exception it (or `sink`) throws stops the
// reader and leaves this call.
ReadResult readAhead(QByteArrayView data, ContentSink &sink, const std::function<void(qsizetype done)> &afterBatch);

// read() into a document, with the choice it makes by the data's size
// given: read ahead on a thread of its own, or not.
ReadResult readDocument(QByteArrayView data, QTextDocument &document, const ReadProgress &progress, bool aheadOnAThread);

} // namespace pelmora::rtf

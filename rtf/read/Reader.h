#pragma once

#include "rtf/RtfReader.h"

namespace pelmora::rtf {

class ContentSink;

// The reader proper, for data looksLikeRtf() accepts; read() in
// RtfReader.h checks that first.
ReadResult readRtf(QByteArrayView data, ContentSink &sink);

} // namespace pelmora::rtf

#pragma once

#include <QByteArray>

namespace pelmora::bench {

// RTF in the shape LibreOffice writes: its font, colour and style tables,
// then paragraphs that restate every property after \pard\plain and wrap
// each run in its own group. Deterministic for a given size.
QByteArray libreOfficeShapedRtf(qsizetype targetBytes, int *runs = nullptr);

} // namespace pelmora::bench

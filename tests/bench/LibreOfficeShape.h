#pragma once

#include <QByteArray>

namespace pelmora::bench {

// RTF in the shape LibreOffice writes: its font, colour and style tables,
// then paragraphs that restate every property after \pard\plain and wrap
// each run in its own group. Deterministic for a given size.
QByteArray libreOfficeShapedRtf(qsizetype targetBytes, int *runs = nullptr);

// One table of `rows` rows in the shape LibreOffice writes it: four columns
// of fixed widths (\\cellx), every row defined anew with its padding and
// each cell's borders, some cells shaded, cell paragraphs restating every
// property and runs of mixed formatting. About 1.3 KB a row. With `merged`,
// cells merged as Word's tables have them: the first row one cell across
// the columns, and every 50th row's first cell merged down over the two
// rows below it.
QByteArray libreOfficeShapedTableRtf(int rows, bool merged = false);

} // namespace pelmora::bench

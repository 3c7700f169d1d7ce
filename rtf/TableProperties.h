#pragma once

#include <QTextFormat>

namespace pelmora::rtf {

// What a table read from a file keeps of its row definitions where its
// grid of columns does not give it back: set by the reader, written back
// by the writer.
enum TableProperty : int {
    // QList<int>, on a table: its columns' edges in twips from the margin,
    // the first column's left edge first; columns after the last edge have
    // none. A table whose column widths no longer match them is written as
    // one made in the editor.
    TableEdgesProperty = QTextFormat::UserProperty + 70,
    // QList<int>, on a cell: the right edge of each of the file's cells it
    // stands for (more than one when they were merged across), where its
    // last column's edge is not that.
    CellRightsProperty = QTextFormat::UserProperty + 71,
    // bool, on a cell: no cell of the file's row is there (before the row's
    // left edge, after its last cell); left out when written while empty.
    FillerCellProperty = QTextFormat::UserProperty + 72,
    // int, on a cell, one for each side (top, bottom, left, right as Qt's
    // cell border properties): the border words the file gave that side
    // (TableLook.h packs them), where Qt's look does not give them back.
    CellTopBorderWordsProperty = QTextFormat::UserProperty + 73,
    CellBottomBorderWordsProperty = QTextFormat::UserProperty + 74,
    CellLeftBorderWordsProperty = QTextFormat::UserProperty + 75,
    CellRightBorderWordsProperty = QTextFormat::UserProperty + 76,
    // int, on a cell: its shading words, packed, and the colours of its
    // fill and pattern (QRgb), which its background mixes.
    CellShadingProperty = QTextFormat::UserProperty + 77,
    CellShadingFillProperty = QTextFormat::UserProperty + 78,
    CellShadingPatternProperty = QTextFormat::UserProperty + 79,
    // QList<int>, on a table: each row's own words (its gap, height,
    // alignment, padding and default borders; TableLook.h), row after row.
    TableRowsProperty = QTextFormat::UserProperty + 100,
};

} // namespace pelmora::rtf

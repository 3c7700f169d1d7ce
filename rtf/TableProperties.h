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
};

} // namespace pelmora::rtf

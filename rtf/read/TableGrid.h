#pragma once

// The grid of a table read from a file, laid out as Word and LibreOffice
// lay it: the columns lie between the cell edges of all the rows, and each
// cell spans the columns between its own left and right edges. A cell
// merged with its neighbours (\clmgf, \clvmgf) spans theirs too.

#include <QList>

#include <vector>

namespace pelmora::rtf::reader {

// A cell's merge words, from its definition.
enum CellMerge : unsigned char { MergeFirst = 0x1, MergeNext = 0x2, MergeFirstDown = 0x4, MergeNextDown = 0x8 };

// The rows of a table as the file defines them, each definition's edges
// and merge words kept one row after another.
struct TableRows {
    struct Row {
        int left = 0;      // \trleft: the first cell's left edge
        int firstEdge = 0; // into rights and merges
        int edges = 0;     // the \cellx it gives
        int cells = 0;     // the cells of text it has; those past its edges have none
    };
    std::vector<Row> rows;
    std::vector<int> rights;           // \cellx: each cell's right edge, twips
    std::vector<unsigned char> merges; // each cell's CellMerge words
};

// Where the cells of a run of a table's rows go in one of the sink's
// tables: a table too large for one is split in parts, each with a grid
// of its own.
struct TableGrid {
    int firstRow = 0; // of the table's rows
    int rows = 0;
    std::vector<int> edges; // of the columns that have them, twips, left to right
    int columns = 1;        // those past the edges have no width
    // The column each cell of each row starts in, the rows one after
    // another; -1 for a cell that joins the one before it (no column left).
    std::vector<int> cellColumns;
    std::vector<int> firstCell; // each row's first in cellColumns
    // A rectangle of cells merged into one, and a cell's properties beyond
    // its place: the file's own right edges where the grid's differ, or
    // that it is no cell of the row (a filler). Rows are the part's, in
    // order.
    struct Area {
        int row, column, rows, columns;
    };
    struct Mark {
        int row, column;
        QList<int> rights; // empty for a filler
    };
    std::vector<Area> merges;
    std::vector<Mark> marks;

    // -1 when the cell joins the one before.
    int columnOf(int row, int cell) const;
};

// `maxColumns` bounds a grid (past it, edges snap to the nearest kept one,
// and cells with no column left join the one before), `maxCells` the cells
// of each part, and `maxMergeCost` the cells all merges of a part touch
// together (Qt's merge costs as much as the table has cells).
std::vector<TableGrid> layTable(const TableRows &rows, int maxColumns, int maxCells, long long maxMergeCost);

} // namespace pelmora::rtf::reader

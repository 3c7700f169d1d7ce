// The grid of a table from the edges of all its rows.

#include "rtf/read/TableGrid.h"

#include <algorithm>
#include <map>

namespace pelmora::rtf::reader {

int TableGrid::columnOf(int row, int cell) const
{
    if (row < 0 || size_t(row) >= firstCell.size())
        return -1;
    const size_t end = size_t(row) + 1 < firstCell.size() ? size_t(firstCell[size_t(row) + 1]) : cellColumns.size();
    const size_t index = size_t(firstCell[size_t(row)]) + size_t(std::max(cell, 0));
    return cell >= 0 && index < end ? cellColumns[index] : -1;
}

namespace {

// Calls `edge` with a row's edges that go on from left to right: its left
// edge and the right edge of each cell past the one before. A \cellx that
// goes back gives its cell no edge of its own in the grid.
template <typename Edge>
void forEachEdge(const TableRows &rows, const TableRows::Row &row, Edge &&edge)
{
    int last = row.left;
    bool any = false;
    for (int k = 0; k < row.edges; ++k) {
        const int right = rows.rights[size_t(row.firstEdge + k)];
        if (right <= last)
            continue;
        if (!any)
            edge(row.left);
        any = true;
        edge(right);
        last = right;
    }
}

// The grid's edges: all the rows', or, past `maxEdges`, those that come
// first in the file.
std::vector<int> gridEdges(const TableRows &rows, size_t first, size_t count, size_t maxEdges)
{
    std::vector<int> all;
    for (size_t r = first; r < first + count; ++r)
        forEachEdge(rows, rows.rows[r], [&](int edge) { all.push_back(edge); });
    std::vector<int> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() <= maxEdges)
        return sorted;
    std::vector<int> kept;
    for (size_t i = 0; i < all.size() && kept.size() < maxEdges; ++i) {
        const auto at = std::lower_bound(kept.begin(), kept.end(), all[i]);
        if (at == kept.end() || *at != all[i])
            kept.insert(at, all[i]);
    }
    return kept;
}

// The column an edge starts (or the one it ends, counted from 0 at the
// grid's left edge): the nearest edge of the grid.
int columnAt(const std::vector<int> &edges, int edge)
{
    const auto at = std::lower_bound(edges.begin(), edges.end(), edge);
    if (at == edges.end())
        return int(edges.size()) - 1;
    if (at == edges.begin() || *at - edge <= edge - *(at - 1))
        return int(at - edges.begin());
    return int(at - edges.begin()) - 1;
}

// A cell as placed: its columns, and its own right edge if it has one.
struct Placed {
    int start = -1; // -1: joins the cell before
    int end = 0;
    bool hasRight = false;
    int right = 0;
    unsigned char merge = 0;
    bool edgeInGrid = false; // its edges are the grid's, so its merge words hold
};

std::vector<Placed> placeRow(const TableRows &rows, const TableRows::Row &row, const std::vector<int> &edges,
                             int maxColumns)
{
    // A cell the definition gives but the text does not is a cell too.
    const int cells = std::max({row.cells, row.edges, 0});
    std::vector<Placed> placed(static_cast<size_t>(cells));
    int left = row.left;
    int previousEnd = 0;
    for (int k = 0; k < cells; ++k) {
        Placed &cell = placed[size_t(k)];
        int start = previousEnd, end = previousEnd + 1;
        if (k < row.edges) {
            cell.hasRight = true;
            cell.right = rows.rights[size_t(row.firstEdge + k)];
            cell.merge = rows.merges[size_t(row.firstEdge + k)];
            if (cell.right > left && !edges.empty()) {
                start = columnAt(edges, left);
                end = columnAt(edges, cell.right);
                cell.edgeInGrid = start >= previousEnd && end > start;
                left = cell.right;
            }
        }
        start = std::max(start, previousEnd);
        end = std::max(end, start + 1);
        if (start >= maxColumns)
            continue; // no column left: the cell joins the one before
        cell.start = start;
        cell.end = std::min(end, maxColumns);
        previousEnd = cell.end;
    }
    return placed;
}

// Cells merged across (\clmgf and the \clmrg after it) and the cells they
// cover, as one: the first cell, the cells after it, and their extent.
struct Unit {
    size_t first, last; // cells of the row
    int start, end;
};

std::vector<Unit> unitsOf(const std::vector<Placed> &placed)
{
    std::vector<Unit> units;
    for (size_t k = 0; k < placed.size(); ++k) {
        if (placed[k].start < 0)
            continue;
        size_t last = k;
        if ((placed[k].merge & MergeFirst) && placed[k].edgeInGrid) {
            while (last + 1 < placed.size() && placed[last + 1].start >= 0 && placed[last + 1].edgeInGrid
                   && (placed[last + 1].merge & MergeNext))
                ++last;
        }
        units.push_back({k, last, placed[k].start, placed[last].end});
        k = last;
    }
    return units;
}

// Vertical merges: a \clvmgf unit and the \clvmrg units of the same
// columns in the rows right below it.
class DownMerges {
public:
    explicit DownMerges(std::vector<TableGrid::Area> &areas) : m_areas(areas) {}

    // A unit carries on the merge of the row above when it has \clvmrg and
    // the same columns.
    void add(int row, const Unit &unit, unsigned char merge)
    {
        const auto open = m_open.find(unit.start);
        if ((merge & MergeNextDown) && open != m_open.end() && open->second.end == unit.end
            && open->second.lastRow == row - 1) {
            open->second.lastRow = row;
            return;
        }
        if (open != m_open.end()) {
            finish(open->first, open->second);
            m_open.erase(open);
        }
        if (merge & MergeFirstDown)
            m_open[unit.start] = {row, row, unit.end};
        else if (unit.end - unit.start > 1)
            m_areas.push_back({row, unit.start, 1, unit.end - unit.start});
    }

    // Merges not carried on in `row` end above it.
    void endRow(int row)
    {
        for (auto it = m_open.begin(); it != m_open.end();) {
            if (it->second.lastRow < row) {
                finish(it->first, it->second);
                it = m_open.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Open {
        int firstRow, lastRow, end;
    };
    void finish(int start, const Open &open)
    {
        if (open.lastRow > open.firstRow || open.end - start > 1)
            m_areas.push_back({open.firstRow, start, open.lastRow - open.firstRow + 1, open.end - start});
    }

    std::vector<TableGrid::Area> &m_areas;
    std::map<int, Open> m_open; // by the first column
};

// The file's own right edges of the cells a sink's cell stands for, from
// column `start` to `end`, where the grid's edge at its end would not give
// them back.
void markRights(TableGrid &grid, int row, int start, int end, const Placed *cells, size_t count)
{
    QList<int> rights;
    for (size_t k = 0; k < count; ++k) {
        if (cells[k].hasRight)
            rights << cells[k].right;
    }
    const bool gridGivesThem = rights.size() == 1 && size_t(end) < grid.edges.size()
        && grid.edges[size_t(end)] == rights.front();
    if (!rights.isEmpty() && !gridGivesThem)
        grid.marks.push_back({row, start, rights});
}

// The merges a part's budget allows, first come first.
std::vector<TableGrid::Area> affordable(std::vector<TableGrid::Area> areas, const TableGrid &grid,
                                        long long maxMergeCost)
{
    std::sort(areas.begin(), areas.end(), [](const TableGrid::Area &a, const TableGrid::Area &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    const long long cost = (long long)grid.rows * grid.columns;
    const size_t count = size_t(std::max(0LL, maxMergeCost / std::max(cost, 1LL)));
    if (areas.size() > count)
        areas.resize(count);
    return areas;
}

// The marks of a part's cells once its merges are known: a merged cell
// stands for the cells it covers, the others each for their own (a merge
// left unmade leaves the cells as the file has them); a place that is no
// file cell's and no merge's is a filler.
void markCells(TableGrid &grid, const std::vector<std::vector<Placed>> &placed)
{
    const size_t width = size_t(grid.columns);
    std::vector<signed char> merged(placed.size() * width, 0); // 1: a merge's first cell, -1: covered by one
    for (const TableGrid::Area &area : grid.merges) {
        for (int r = area.row; r < area.row + area.rows; ++r) {
            for (int c = area.column; c < area.column + area.columns; ++c)
                merged[size_t(r) * width + size_t(c)] = -1;
        }
        merged[size_t(area.row) * width + size_t(area.column)] = 1;
    }
    std::vector<bool> starts(placed.size() * width, false);
    for (size_t r = 0; r < placed.size(); ++r) {
        const int row = int(r);
        for (const Unit &unit : unitsOf(placed[r])) {
            const signed char place = merged[r * width + size_t(unit.start)];
            if (place == 1)
                markRights(grid, row, unit.start, unit.end, &placed[r][unit.first], unit.last - unit.first + 1);
            for (size_t k = unit.first; place == 0 && k <= unit.last; ++k)
                markRights(grid, row, placed[r][k].start, placed[r][k].start + 1, &placed[r][k], 1);
        }
        for (const Placed &cell : placed[r]) {
            if (cell.start >= 0)
                starts[r * width + size_t(cell.start)] = true;
        }
        for (size_t c = 0; c < width; ++c) {
            if (!starts[r * width + c] && merged[r * width + c] == 0)
                grid.marks.push_back({row, int(c), {}});
        }
    }
    std::stable_sort(grid.marks.begin(), grid.marks.end(), [](const auto &a, const auto &b) { return a.row < b.row; });
}

// Rows `first` to `first + count` of a table in one grid.
TableGrid layPart(const TableRows &rows, int first, int count, int maxColumns, int maxCells, long long maxMergeCost)
{
    // A long part gets no more columns from its edges than its cells
    // allow: those of its widest row, or a share of the most cells.
    int widest = 1;
    for (int r = first; r < first + count; ++r)
        widest = std::max({widest, rows.rows[size_t(r)].cells, rows.rows[size_t(r)].edges});
    maxColumns = std::min(maxColumns, std::max(widest, maxCells / std::max(count, 1)));
    TableGrid grid;
    grid.firstRow = first;
    grid.rows = count;
    grid.edges = gridEdges(rows, size_t(first), size_t(count), size_t(maxColumns) + 1);
    grid.columns = std::max(1, int(grid.edges.size()) - 1);
    std::vector<TableGrid::Area> areas;
    DownMerges down(areas);
    std::vector<std::vector<Placed>> placed;
    placed.reserve(size_t(count));
    for (int row = 0; row < count; ++row) {
        const std::vector<Placed> &cells
            = placed.emplace_back(placeRow(rows, rows.rows[size_t(first + row)], grid.edges, maxColumns));
        grid.firstCell.push_back(int(grid.cellColumns.size()));
        for (const Placed &cell : cells) {
            grid.cellColumns.push_back(cell.start);
            grid.columns = std::max(grid.columns, cell.end);
        }
        for (const Unit &unit : unitsOf(cells))
            down.add(row, unit, cells[unit.first].merge);
        down.endRow(row);
    }
    down.endRow(count);
    grid.merges = affordable(std::move(areas), grid, maxMergeCost);
    markCells(grid, placed);
    return grid;
}

} // namespace

// Rows go into one part while the part's rows times its widest row's
// cells stay within `maxCells`.
std::vector<TableGrid> layTable(const TableRows &rows, int maxColumns, int maxCells, long long maxMergeCost)
{
    std::vector<TableGrid> parts;
    const int count = int(rows.rows.size());
    int first = 0;
    int widest = 1;
    for (int row = 0; row < count; ++row) {
        const int cells = std::max({1, rows.rows[size_t(row)].cells, rows.rows[size_t(row)].edges});
        if (row > first && (long long)(row - first + 1) * std::max(widest, cells) > maxCells) {
            parts.push_back(layPart(rows, first, row - first, maxColumns, maxCells, maxMergeCost));
            first = row;
            widest = 1;
        }
        widest = std::max(widest, cells);
    }
    parts.push_back(layPart(rows, first, count - first, maxColumns, maxCells, maxMergeCost));
    return parts;
}

} // namespace pelmora::rtf::reader

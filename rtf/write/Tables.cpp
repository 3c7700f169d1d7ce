// Tables: rows of cells with their right edges, \intbl paragraphs, and
// nested tables with their definitions after their cells, as Word writes
// them.

#include "rtf/write/Writer.h"

#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace pelmora::rtf::writer {

void Writer::collectTable(const QTextTable &table, int depth, int width)
{
    const size_t layout = m_layouts.size();
    m_layouts.push_back(layoutOf(table, width));
    // Copied: nested tables add layouts of their own.
    const std::vector<int> rights = m_layouts.back().rights;
    const int gap = m_layouts.back().gap;
    for (int row = 0; row < table.rows(); ++row) {
        if (depth == 1)
            m_steps.push_back(Step{Step::RowStart, layout, row, depth});
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            const int cellWidth = rights[size_t(column)] - (column ? rights[size_t(column) - 1] : 0);
            const size_t paragraphs = m_paragraphs.size();
            // A cell covered by a merged one is written empty.
            if (cell.row() == row && cell.column() == column)
                collectFrame(cell.begin(), cell.end(), depth, cellWidth - 2 * gap);
            if (m_paragraphs.size() == paragraphs) {
                m_steps.push_back(Step{Step::Text, m_paragraphs.size(), row, depth});
                m_paragraphs.push_back(Paragraph{m_document.findBlock(cell.firstPosition()), m_runs.size(),
                                                 m_runs.size(), depth, false});
                m_previousList = -1;
            }
            // Qt ends every cell with a paragraph of its own depth.
            m_paragraphs.back().endsCell = true;
        }
        m_steps.push_back(Step{Step::RowEnd, layout, row, depth});
    }
}

Writer::TableLayout Writer::layoutOf(const QTextTable &table, int width) const
{
    const QTextTableFormat format = table.format();
    const QList<QTextLength> constraints = format.columnWidthConstraints();
    const int columns = table.columns();
    std::vector<long long> widths(size_t(columns), 0);
    long long given = 0;
    int unknown = 0;
    for (int column = 0; column < columns; ++column) {
        const QTextLength length = constraints.value(column);
        if (length.type() == QTextLength::FixedLength)
            widths[size_t(column)] = std::llround(length.rawValue() * TwipsPerPixel);
        else if (length.type() == QTextLength::PercentageLength)
            widths[size_t(column)] = std::llround(length.rawValue() * width / 100);
        widths[size_t(column)] = std::clamp(widths[size_t(column)], 0LL, 31680LL);
        given += widths[size_t(column)];
        unknown += widths[size_t(column)] == 0 ? 1 : 0;
    }
    // The columns without a width share what the others leave.
    const long long share = unknown ? std::max<long long>((width - given) / unknown, 360) : 0;
    TableLayout layout{&table, {}, 108, 0};
    long long right = 0;
    for (long long w : widths) {
        right = std::min(right + (w ? w : share), 0x7fffffffLL);
        layout.rights.push_back(int(right));
    }
    if (format.hasProperty(QTextFormat::TableCellPadding))
        layout.gap = int(std::clamp(std::llround(format.cellPadding() * TwipsPerPixel), 0LL, 31680LL));
    if (format.border() > 0)
        layout.border = int(std::clamp(std::llround(format.border() * TwipsPerPixel), 1LL, 75LL));
    return layout;
}

// \trowd and the cells' borders, merges and right edges.
void Writer::writeRowDefinition(const Step &step)
{
    const TableLayout &layout = m_layouts[step.index];
    m_out.word("\\trowd");
    m_out.word("\\trgaph", layout.gap);
    for (int column = 0; column < int(layout.rights.size()); ++column) {
        const QTextTableCell cell = layout.table->cellAt(step.row, column);
        if (cell.rowSpan() > 1 && cell.row() == step.row)
            m_out.word("\\clvmgf");
        else if (cell.row() < step.row)
            m_out.word("\\clvmrg");
        if (cell.columnSpan() > 1 && cell.column() == column)
            m_out.word("\\clmgf");
        else if (cell.column() < column)
            m_out.word("\\clmrg");
        if (layout.border) {
            for (const char *side : {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"}) {
                m_out.word(side);
                m_out.word("\\brdrs");
                m_out.word("\\brdrw", layout.border);
            }
        }
        m_out.word("\\cellx", layout.rights[size_t(column)]);
    }
    m_out.append("\r\n");
    m_out.setNeedsDelimiter(false);
}

// A row at the top ends with \row, its definition written before its cells;
// a nested row gives its definition at its end, as Word does.
void Writer::writeRowEnd(const Step &step)
{
    if (step.depth == 1) {
        m_out.word("\\row\r\n", false);
        return;
    }
    m_out.append("{\\*\\nesttableprops");
    writeRowDefinition(step);
    m_out.append("\\nestrow}{\\nonesttables\\par}\r\n");
    m_out.setNeedsDelimiter(false);
}

} // namespace pelmora::rtf::writer

#pragma once

// The shape of a document's tables, for the codec suites: a frame's
// paragraphs and tables joined by '/', a paragraph as its text with @c, @r
// or @j when centred, right-aligned or justified, a table as
// {WIDTHS[ border]:ROW;ROW} with a row's cells joined by '|', '^' where a
// merged cell covers the place. WIDTHS are the columns' fixed widths in
// twips, '-' for a column without one; " border" says that the table draws
// a border, its own or one of a cell's sides.

#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTextTableCellFormat>

#include <cmath>

inline QString shapeOfFrame(QTextFrame::iterator it, QTextFrame::iterator end);

inline bool drawsBorder(const QTextTable &table)
{
    if (table.format().border() > 0)
        return true;
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCellFormat format = table.cellAt(row, column).format().toTableCellFormat();
            for (const int style : {QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellBottomBorderStyle,
                                    QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellRightBorderStyle}) {
                if (format.intProperty(style) != QTextFrameFormat::BorderStyle_None)
                    return true;
            }
        }
    }
    return false;
}

inline QString shapeOfTable(const QTextTable &table)
{
    const QTextTableFormat format = table.format();
    QStringList widths;
    for (const QTextLength &length : format.columnWidthConstraints())
        widths << (length.type() == QTextLength::FixedLength ? QString::number(std::lround(length.rawValue() * 15))
                                                             : QStringLiteral("-"));
    QStringList rows;
    for (int row = 0; row < table.rows(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            cells << (cell.row() == row && cell.column() == column ? shapeOfFrame(cell.begin(), cell.end())
                                                                   : QStringLiteral("^"));
        }
        rows << cells.join(u'|');
    }
    return u'{' + widths.join(u',') + (drawsBorder(table) ? QStringLiteral(" border") : QString()) + u':'
        + rows.join(u';') + u'}';
}

inline QString shapeOfFrame(QTextFrame::iterator it, QTextFrame::iterator end)
{
    QStringList items;
    for (; it != end; ++it) {
        if (const auto *table = qobject_cast<QTextTable *>(it.currentFrame())) {
            items << shapeOfTable(*table);
        } else if (it.currentBlock().isValid()) {
            const QTextBlock block = it.currentBlock();
            const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
            items << block.text()
                    + (alignment & Qt::AlignHCenter   ? QStringLiteral("@c")
                       : alignment & Qt::AlignJustify ? QStringLiteral("@j")
                       : alignment & Qt::AlignRight   ? QStringLiteral("@r")
                                                      : QString());
        }
    }
    return items.join(u'/');
}

inline QString shapeOf(const QTextDocument &document)
{
    return shapeOfFrame(document.rootFrame()->begin(), document.rootFrame()->end());
}

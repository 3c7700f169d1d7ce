#pragma once

// What the reader gives a sink, held back while a table is read: a table's
// columns are known only once all its rows are, since any row may add an
// edge. The whole outermost table, with the tables nested in it, then goes
// to the sink at once, each cell in the columns its edges give it.

#include "rtf/ContentSink.h"
#include "rtf/Picture.h"
#include "rtf/TableLook.h"
#include "rtf/read/TableGrid.h"

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>
#include <QTextTableCellFormat>
#include <QTextTableFormat>

#include <vector>

namespace pelmora::rtf::reader {

// How the cells and rows of a table look, definition by definition as its
// TableRows has them: each cell's own look, each row's own words, both
// shared by the cells and rows that look alike.
struct TableLooks {
    std::vector<int> cells; // for each of TableRows::rights: into formats; -1: none
    std::vector<QTextTableCellFormat> formats;
    std::vector<int> rows; // for each of TableRows::rows: into rowLooks; -1: none
    std::vector<RowLook> rowLooks;

    // The look of the next definition's cell, like the one `above` (a
    // formats index, -1 for none) or the one before as often as not.
    void addCell(const QTextTableCellFormat &format, bool isSet, int above);
    void addRow(const RowLook *look);
};

class HeldContent final : public ContentSink {
public:
    explicit HeldContent(ContentSink &target) : m_target(target) {}

    // Passed on at once outside tables, held inside them.
    void insertText(QStringView text, const QTextCharFormat &format) override;
    void insertBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat) override;
    void setBlockFormat(const QTextBlockFormat &format) override;
    void insertPicture(const Picture &picture, const QTextCharFormat &format) override;
    void setList(int key, const QTextListFormat &format) override;
    // Never held.
    void keep(const KeptRtf &kept) override { m_target.keep(kept); }
    bool keepsFinalBreak() const override { return m_target.keepsFinalBreak(); }
    void startReading(const Tokenizer &tokens) override { m_target.startReading(tokens); }

    // The reader's tables, by the number beginHeldTable() gives, each
    // nested in the one begun last and not ended, if any.
    int beginHeldTable();
    void enterHeldCell(int table, int row, int cell);
    // Where the reader adds each row's definition as the row ends, and its
    // look.
    TableRows &rowsOf(int table) { return m_tables[size_t(table)].rows; }
    TableLooks &looksOf(int table) { return m_tables[size_t(table)].looks; }
    // The table is laid out, its columns given widths unless no row ended
    // with a definition; once the outermost one ends, everything held goes
    // to the sink.
    void endHeldTable(int table, const QTextTableFormat &format, bool widths);

private:
    struct Held {
        enum Kind : unsigned char { Text, Block, BlockFormat, Picture, List, BeginTable, Cell, EndTable };
        Kind kind;
        int a = 0; // text offset, format, picture, list key or table
        int b = 0; // text length, list format or row
        int c = 0; // character format or cell
    };
    struct Table {
        TableRows rows;
        TableLooks looks;
        std::vector<TableGrid> parts; // the sink's tables it goes into
        std::vector<QTextTableFormat> formats; // theirs
    };
    // A table as it goes to the sink: which part of its rows is open, and
    // the formats of that part's cells, row by row, each given to the sink
    // as the cell is first entered (rows Qt adds copy the formats of the
    // row above, so a cell often has its format already), or as the part
    // ends.
    struct Giving {
        int table;
        int part = 0;
        std::vector<QTextTableCellFormat> formats;
        std::vector<bool> given; // the cell has a look or mark; the others none
        std::vector<bool> done;
        bool anyGiven = false;
    };

    bool holding() const { return !m_open.empty(); }
    void hold(Held::Kind kind, int a = 0, int b = 0, int c = 0);
    int charFormatIndex(const QTextCharFormat &format);
    int blockFormatIndex(const QTextBlockFormat &format);
    void give();
    void giveCell(std::vector<Giving> &giving, const Held &held);
    static void setRowLooks(QTextTableFormat &format, const Table &table, const TableGrid &grid);
    void beginPart(Giving &open);
    void endPart(Giving &open);
    void giveCellFormat(Giving &open, int row, int column);
    void cellFormatsOf(const Table &table, const TableGrid &grid, Giving &open) const;
    static void markCells(const TableGrid &grid, Giving &open);
    void clear();

    ContentSink &m_target;
    std::vector<int> m_open; // the tables being read, outermost first
    std::vector<Held> m_held;
    QString m_text;
    std::vector<QTextCharFormat> m_charFormats;
    std::vector<QTextBlockFormat> m_blockFormats;
    std::vector<QTextListFormat> m_listFormats;
    std::vector<Picture> m_pictures;
    std::vector<Table> m_tables;
};

} // namespace pelmora::rtf::reader

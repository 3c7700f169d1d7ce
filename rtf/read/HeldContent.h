#pragma once

// What the reader gives a sink, held back while a table is read: a table's
// columns are known only once all its rows are, since any row may add an
// edge. The whole outermost table, with the tables nested in it, then goes
// to the sink at once, each cell in the columns its edges give it.

#include "rtf/ContentSink.h"
#include "rtf/Picture.h"
#include "rtf/read/TableGrid.h"

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>
#include <QTextTableFormat>

#include <vector>

namespace pelmora::rtf::reader {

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
    // Where the reader adds each row's definition as the row ends.
    TableRows &rowsOf(int table) { return m_tables[size_t(table)].rows; }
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
        std::vector<TableGrid> parts; // the sink's tables it goes into
        std::vector<QTextTableFormat> formats; // theirs
    };
    // A table as it goes to the sink: which part of its rows is open.
    struct Giving {
        int table;
        int part;
    };

    bool holding() const { return !m_open.empty(); }
    void hold(Held::Kind kind, int a = 0, int b = 0, int c = 0);
    int charFormatIndex(const QTextCharFormat &format);
    int blockFormatIndex(const QTextBlockFormat &format);
    void give();
    void giveCell(std::vector<Giving> &giving, const Held &held);
    void beginPart(const Table &table, int part);
    void endPart(const Table &table, int part);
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

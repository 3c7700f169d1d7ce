#pragma once

#include "rtf/ContentSink.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QTextListFormat>

#include <memory>
#include <vector>

namespace pelmora::rtf {

// The text of what the reader gives, as a document built from it would
// show it in plain text (one line per paragraph, a table's cells row by
// row, a list item after its marker and a tab), without the document:
// paragraphs outside tables are written as they end, a table once it
// ends. Pictures and invisible marks are not text and are left out.
class TextSink final : public ContentSink {
public:
    explicit TextSink(QByteArray &out);
    ~TextSink() override;

    // Writes the last paragraph; call once reading has succeeded.
    void finish();

    void insertText(QStringView text, const QTextCharFormat &format) override;
    void insertBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat) override;
    void setBlockFormat(const QTextBlockFormat &) override {}
    void insertPicture(const Picture &picture, const QTextCharFormat &format) override;
    void beginTable(const QTextTableFormat &format) override;
    void enterCell(int row, int column) override;
    void setTableFormat(const QTextTableFormat &format) override;
    void mergeCells(int row, int column, int rows, int columns) override;
    void endTable() override;
    void setList(int key, const QTextListFormat &format) override;

    struct Table;
    struct Item;
    struct Block {
        QString text; // U+FFFC for a picture, as a document holds it
        int list = -1; // into m_lists
    };

private:
    struct OpenTable;
    struct List;

    std::vector<Item> &items();
    Block &block();
    void splitBlock(int list);
    void insertUnits(QStringView text);
    void appendRows(Table &table, int rows);
    void appendColumns(Table &table, int columns);
    void moveCellContent(Table &table, int row, int column, int rows, int columns);
    void setBlockList(Block &target, int list);
    void write(const Block &block);
    void writeItems(const std::vector<Item> &items);
    QString labelOf(int list, int index);
    int numberAbove(const List &own, int level);

    QByteArray &m_out;
    Block m_top; // the paragraph being read outside tables
    std::unique_ptr<Table> m_root; // the outermost open table
    std::vector<OpenTable> m_open; // innermost last
    size_t m_item = 0; // the paragraph the text goes into, in items()
    qsizetype m_offset = 0; // and where in it

    std::vector<List> m_lists; // the document's lists, each once
    std::vector<int> m_listOfKey; // by the reader's key: into m_lists, -1: none yet
    // The paragraphs written so far as the list numbers see them: each
    // list item, and each run of others as one entry.
    struct Written {
        int list; // -1: `index` paragraphs in no list
        int index; // the item's in its list
    };
    std::vector<Written> m_written;
    QString m_line; // reused for each paragraph's text
    QStringEncoder m_encoder;
};

} // namespace pelmora::rtf

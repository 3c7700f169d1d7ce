#pragma once

#include <QStringView>

class QTextBlockFormat;
class QTextCharFormat;
class QTextTableFormat;
class QTextTableCellFormat;
class QTextListFormat;

namespace pelmora::rtf {

struct KeptRtf;
struct Picture;
class Tokenizer;

// Where the reader puts what it reads: a document through a cursor when
// loading or pasting, nothing at all when measuring the reader. A link is
// no call of its own: its text comes in runs whose format is an anchor.
class ContentSink {
public:
    virtual ~ContentSink() = default;

    // One run of text in one format, appended to the current paragraph. The
    // text holds no paragraph separators and lives only for the call.
    virtual void insertText(QStringView text, const QTextCharFormat &format) = 0;
    // Ends the current paragraph and starts the next; `format` is a guess
    // (usually right) that setBlockFormat() confirms or corrects later.
    virtual void insertBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat) = 0;
    // The format of the current paragraph, known once it ends.
    virtual void setBlockFormat(const QTextBlockFormat &format) = 0;
    // A picture appended to the current paragraph, in the run's format.
    // Sinks that only measure text may ignore it.
    virtual void insertPicture(const Picture &, const QTextCharFormat &) {}

    // Tables, nested in the cell the text is in, if any. A new table has
    // one cell, whose first paragraph becomes the current one. It starts
    // right after the paragraph that ended last, or, when the current
    // paragraph is still empty (the start of a cell, of the document, or
    // the paragraph after a table), in its place; Qt keeps an empty
    // paragraph before the table there. Sinks that only measure text may
    // ignore the table calls.
    virtual void beginTable(const QTextTableFormat &) {}
    // The first paragraph of cell (row, column) of the innermost table
    // becomes the current one; rows and columns are added as needed.
    virtual void enterCell(int /*row*/, int /*column*/) {}
    // The innermost table's format; it gets at least as many columns as
    // the format has width constraints.
    virtual void setTableFormat(const QTextTableFormat &) {}
    // Merges the cells of rows row..row+rows-1 and columns
    // column..column+columns-1 of the innermost table, when they are all
    // there and none is merged yet.
    virtual void mergeCells(int /*row*/, int /*column*/, int /*rows*/, int /*columns*/) {}
    // Cell (row, column) of the innermost table, when it is there, has
    // `format` (its look, TableProperties.h) in place of its own; its place
    // and spans stay.
    virtual void setCellFormat(int /*row*/, int /*column*/, const QTextTableCellFormat &) {}
    // Ends the innermost table: the paragraph after it, which is empty,
    // becomes the current one.
    virtual void endTable() {}
    // The paragraph just ended is an item of list `key` (0 up), which has
    // `format`; items given one key are one list, numbered on across the
    // paragraphs between them. Not called for paragraphs outside lists.
    virtual void setList(int /*key*/, const QTextListFormat &) {}
    // What the file holds that is not shown (headers, page settings), once
    // reading ends. Only a document read whole keeps it; a paste does not.
    virtual void keep(const KeptRtf &) {}
    // Whether a \par that ends the data starts a paragraph after it. In a
    // file it only ends the last one; pasted, it is a paragraph break the
    // copy took along (a copy that ends inside a paragraph has none).
    virtual bool keepsFinalBreak() const { return false; }
    // Called once before reading starts with the reader's tokens, whose
    // offset() tells how far reading has come, for sinks that report
    // progress. They stay valid until reading ends.
    virtual void startReading(const Tokenizer &) {}
    // Reading goes on while what it gives is held back (a table is given
    // whole once it ends): a sink that reports progress may report it.
    virtual void readingAhead() {}
};

} // namespace pelmora::rtf

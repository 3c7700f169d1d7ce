#include "rtf/RtfReader.h"

#include "rtf/ContentSink.h"
#include "rtf/DocumentCost.h"
#include "rtf/FormatProperties.h"
#include "rtf/Picture.h"
#include "rtf/read/Reader.h"
#include "rtf/Tokenizer.h"

#include <QHash>
#include <QPointer>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QTextTableCellFormat>

#include <algorithm>
#include <vector>

namespace pelmora::rtf {

namespace {

// Thrown by the sink through the reader once the document passes its
// budget; read() turns it into its result.
struct OverBudget {};

// Fills a document through a cursor. When pasting, the first paragraph
// belongs to the cursor's paragraph, whose format stays.
class CursorSink final : public ContentSink {
public:
    CursorSink(QTextCursor &cursor, bool pasting)
        : m_cursor(cursor), m_current(cursor.blockFormat()), m_keepFirstFormat(pasting), m_wholeDocument(!pasting),
          m_pasting(pasting)
    {
    }

    bool keepsFinalBreak() const override { return m_pasting; }

    // Reports to `progress`, every so many runs and paragraphs, the bytes
    // of `total` read.
    void reportTo(const ReadProgress &progress, qsizetype total)
    {
        m_progress = progress ? &progress : nullptr;
        m_total = total;
    }

    // Stops the reading once `held` bytes (the data) and the document's
    // estimated memory pass `budget`; 0: no bound.
    void limitTo(qint64 budget, qint64 held)
    {
        m_budget = budget;
        m_estimate = held;
    }

    void startReading(const Tokenizer &tokens) override { m_tokens = &tokens; }
    void readingAhead() override
    {
        countStep();
        spend(cost::Held);
    }

    void insertText(QStringView text, const QTextCharFormat &format) override
    {
        countStep();
        spend(cost::Run + cost::Character * text.size());
        // The cursor copies the text into the document: a string over the
        // reader's buffer spares a copy of our own.
        m_cursor.insertText(QString::fromRawData(text.data(), text.size()), format);
    }

    void insertBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat) override
    {
        countStep();
        spend(cost::Paragraph);
        m_cursor.insertBlock(format, charFormat);
        m_current = format;
        m_keepFirstFormat = false;
    }

    void setBlockFormat(const QTextBlockFormat &format) override
    {
        if (m_keepFirstFormat || format == m_current)
            return;
        m_cursor.setBlockFormat(format);
        m_current = format;
    }

    void insertPicture(const Picture &picture, const QTextCharFormat &charFormat) override
    {
        // The run's character format stays with the picture, so the text
        // around it writes back unchanged.
        spend(cost::Run + picture.data.size() + qint64(picture.preview.sizeInBytes()));
        QTextImageFormat format = charFormat.toImageFormat();
        format.merge(addPicture(*m_cursor.document(), picture));
        m_cursor.insertImage(format);
    }

    void beginTable(const QTextTableFormat &format) override
    {
        spend(cost::Cell + 2 * cost::Paragraph);
        m_tables.push_back({m_cursor.insertTable(1, 1, format), 1});
        paragraphChanged();
    }

    void enterCell(int row, int column) override
    {
        OpenTable &open = m_tables.back();
        QTextTable *table = open.table;
        // Adding rows costs Qt as much as the table has cells, and removing
        // the spare ones at the end as much again for each: rows come in
        // steps that double up to about a thousand spare cells.
        if (row >= table->rows()) {
            const int step = std::clamp(table->rows(), 1, std::max(1, 1024 / table->columns()));
            const int added = std::max(row + 1 - table->rows(), step);
            spend(cost::Cell * added * table->columns());
            table->appendRows(added);
        }
        if (column >= table->columns()) {
            spend(cost::Cell * (column + 1 - table->columns()) * table->rows());
            table->appendColumns(column + 1 - table->columns());
        }
        open.rows = std::max(open.rows, row + 1);
        m_cursor.setPosition(table->cellAt(row, column).firstPosition());
        paragraphChanged();
    }

    void setTableFormat(const QTextTableFormat &format) override
    {
        QTextTable *table = m_tables.back().table;
        const int columns = int(format.columnWidthConstraints().size());
        if (columns > table->columns()) {
            spend(cost::Cell * (columns - table->columns()) * table->rows());
            table->appendColumns(columns - table->columns());
        }
        table->setFormat(format);
    }

    void mergeCells(int row, int column, int rows, int columns) override
    {
        const OpenTable &open = m_tables.back();
        QTextTable *table = open.table;
        if (row < 0 || column < 0 || rows < 1 || columns < 1 || row + rows > open.rows
            || column + columns > table->columns() || (rows == 1 && columns == 1))
            return;
        // Qt merges whatever the area touches; a file's overlapping or
        // repeated merges are not made.
        for (int r = row; r < row + rows; ++r) {
            for (int c = column; c < column + columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c || cell.rowSpan() != 1 || cell.columnSpan() != 1)
                    return;
            }
        }
        table->mergeCells(row, column, rows, columns);
    }

    void setCellFormat(int row, int column, const QTextTableCellFormat &format) override
    {
        const OpenTable &open = m_tables.back();
        if (row < 0 || column < 0 || row >= open.rows || column >= open.table->columns())
            return;
        QTextTableCell cell = open.table->cellAt(row, column);
        if (cell.row() != row || cell.column() != column)
            return;
        // Rows added copy the cells above, which often look alike: a cell
        // that has the format already is left as it is.
        const QTextCharFormat current = cell.format();
        QTextCharFormat wanted = format;
        wanted.setObjectType(QTextFormat::TableCellObject);
        for (const int place : {QTextFormat::ObjectIndex, QTextFormat::TableCellRowSpan, QTextFormat::TableCellColumnSpan}) {
            if (current.hasProperty(place))
                wanted.setProperty(place, current.property(place));
            else
                wanted.clearProperty(place);
        }
        if (!(wanted == current))
            cell.setFormat(format);
    }

    void endTable() override
    {
        const OpenTable open = m_tables.back();
        m_tables.pop_back();
        if (open.table->rows() > open.rows)
            open.table->removeRows(open.rows, open.table->rows() - open.rows);
        m_cursor.setPosition(open.table->lastPosition() + 1);
        paragraphChanged();
    }

    void setList(int key, const QTextListFormat &format) override
    {
        // A pasted first paragraph stays in the list it joins, if any.
        if (m_keepFirstFormat)
            return;
        QPointer<QTextList> &list = m_lists[key];
        if (!list)
            list = m_cursor.createList(format);
        else if (m_cursor.block().textList() != list)
            list->add(m_cursor.block());
    }

    void keep(const KeptRtf &kept) override
    {
        // A paste leaves the headers and page settings of the document it
        // goes into as they are.
        if (m_wholeDocument)
            setKeptRtf(*m_cursor.document(), kept);
    }

private:
    // The cursor moved to a paragraph the table made: its format is Qt's.
    void paragraphChanged()
    {
        m_current = m_cursor.blockFormat();
        m_keepFirstFormat = false;
    }

    struct OpenTable {
        QTextTable *table;
        int rows; // those in use; the others are spare
    };

    // Often enough for a stop to be felt at once, seldom enough to cost
    // nothing beside the insertions.
    static constexpr int StepsPerReport = 1024;

    void spend(qint64 bytes)
    {
        m_estimate += bytes;
        if (m_budget > 0 && m_estimate > m_budget) [[unlikely]]
            throw OverBudget();
    }

    void countStep()
    {
        if (m_progress && m_tokens && ++m_steps % StepsPerReport == 0)
            (*m_progress)(m_tokens->offset(), m_total);
    }

    QTextCursor &m_cursor;
    QTextBlockFormat m_current;
    bool m_keepFirstFormat;
    std::vector<OpenTable> m_tables;
    QHash<int, QPointer<QTextList>> m_lists; // by the reader's key
    bool m_wholeDocument;
    const bool m_pasting;
    const ReadProgress *m_progress = nullptr;
    const Tokenizer *m_tokens = nullptr;
    qsizetype m_total = 0;
    unsigned m_steps = 0;
    qint64 m_budget = 0;
    qint64 m_estimate = 0;
};

class DiscardingSink final : public ContentSink {
public:
    void insertText(QStringView, const QTextCharFormat &) override {}
    void insertBlock(const QTextBlockFormat &, const QTextCharFormat &) override {}
    void setBlockFormat(const QTextBlockFormat &) override {}
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

bool looksLikeRtf(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    // White space may stand before the brace and after it (Apple's
    // TextEdit writes "{\n   \rtf1").
    qsizetype i = 0;
    while (i < data.size() && isSpace(data[i]))
        ++i;
    if (i == data.size() || data[i] != '{')
        return false;
    ++i;
    while (i < data.size() && isSpace(data[i]))
        ++i;
    return data.sliced(i).startsWith("\\rtf");
}

namespace {

// Data that does not start like RTF is refused before anything is read or
// changed.
ReadResult checkHeader(QByteArrayView data)
{
    if (looksLikeRtf(data))
        return {};
    return {ReadResult::Status::NotRtf, 0, QStringLiteral("not RTF: no {\\rtf at the start")};
}

} // namespace

ReadResult read(QByteArrayView data, QTextDocument &document, const ReadProgress &progress, qint64 memoryBudget)
{
    if (ReadResult header = checkHeader(data); !header)
        return header;
    // A fresh document needs no undo history of its own loading.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    CursorSink sink(cursor, false);
    sink.reportTo(progress, data.size());
    sink.limitTo(memoryBudget, data.size());
    ReadResult result;
    try {
        result = readRtf(data, sink);
    } catch (const OverBudget &) {
        result = {ReadResult::Status::OverBudget, 0, QStringLiteral("the document would take more memory than it may")};
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
    return result;
}

ReadResult read(QByteArrayView data, ContentSink &sink)
{
    if (ReadResult header = checkHeader(data); !header)
        return header;
    return readRtf(data, sink);
}

ReadResult insert(QByteArrayView data, QTextCursor &cursor)
{
    // A first pass that builds nothing finds whether the data can be read,
    // so a failed paste leaves the document as it was.
    DiscardingSink check;
    if (ReadResult result = read(data, check); !result)
        return result;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    CursorSink sink(cursor, true);
    ReadResult result = readRtf(data, sink);
    cursor.endEditBlock();
    return result;
}

} // namespace pelmora::rtf

#include "rtf/RtfReader.h"

#include "rtf/ContentSink.h"
#include "rtf/Picture.h"
#include "rtf/Reader.h"
#include "rtf/Tokenizer.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

namespace pelmora::rtf {

namespace {

// Fills a document through a cursor. When pasting, the first paragraph
// belongs to the cursor's paragraph, whose format stays.
class CursorSink final : public ContentSink {
public:
    CursorSink(QTextCursor &cursor, bool pasting)
        : m_cursor(cursor), m_current(cursor.blockFormat()), m_keepFirstFormat(pasting), m_pasting(pasting)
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

    void startReading(const Tokenizer &tokens) override { m_tokens = &tokens; }

    void insertText(QStringView text, const QTextCharFormat &format) override
    {
        countStep();
        // The cursor copies the text into the document: a string over the
        // reader's buffer spares a copy of our own.
        m_cursor.insertText(QString::fromRawData(text.data(), text.size()), format);
    }

    void insertBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat) override
    {
        countStep();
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
        QTextImageFormat format = charFormat.toImageFormat();
        format.merge(addPicture(*m_cursor.document(), picture));
        m_cursor.insertImage(format);
    }

private:
    // Often enough for a stop to be felt at once, seldom enough to cost
    // nothing beside the insertions.
    static constexpr int StepsPerReport = 1024;

    void countStep()
    {
        if (m_progress && m_tokens && ++m_steps % StepsPerReport == 0)
            (*m_progress)(m_tokens->offset(), m_total);
    }

    QTextCursor &m_cursor;
    QTextBlockFormat m_current;
    bool m_keepFirstFormat;
    const bool m_pasting;
    const ReadProgress *m_progress = nullptr;
    const Tokenizer *m_tokens = nullptr;
    qsizetype m_total = 0;
    unsigned m_steps = 0;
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

ReadResult read(QByteArrayView data, QTextDocument &document, const ReadProgress &progress)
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
    const ReadResult result = readRtf(data, sink);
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
    const ReadResult result = readRtf(data, sink);
    cursor.endEditBlock();
    return result;
}

} // namespace pelmora::rtf

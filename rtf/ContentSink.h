#pragma once

#include <QStringView>

class QTextBlockFormat;
class QTextCharFormat;

namespace pelmora::rtf {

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
    // Whether a \par that ends the data starts a paragraph after it. In a
    // file it only ends the last one; pasted, it is a paragraph break the
    // copy took along (a copy that ends inside a paragraph has none).
    virtual bool keepsFinalBreak() const { return false; }
    // Called once before reading starts with the reader's tokens, whose
    // offset() tells how far reading has come, for sinks that report
    // progress. They stay valid until reading ends.
    virtual void startReading(const Tokenizer &) {}
};

} // namespace pelmora::rtf

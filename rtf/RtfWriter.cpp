/*
 * Thin entry points over writer::Writer: given a device it writes there, given null its output is
 * collected with takeOutput() after write(), and SteppedWriter keeps one writer alive between
 * calls so the work can be spread out.
 */
#include "rtf/RtfWriter.h"

#include "rtf/write/Writer.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace pelmora::rtf {

bool write(const QTextDocument &document, QIODevice &device)
{
    writer::Writer writer(document, &device);
    return writer.write();
}

QByteArray toRtf(const QTextDocument &document)
{
    writer::Writer writer(document, nullptr);
    writer.write();
    return writer.takeOutput();
}

SteppedWriter::SteppedWriter(const QTextDocument &document, QIODevice &device)
    : m_writer(std::make_unique<writer::Writer>(document, &device))
{
}

// Defaulted here, where Writer is a complete type, because unique_ptr needs that to delete it.
SteppedWriter::~SteppedWriter() = default;

bool SteppedWriter::writeSome(qsizetype units)
{
    return m_writer->writeSome(units);
}

bool SteppedWriter::ok() const
{
    return m_writer->ok();
}

double SteppedWriter::progress() const
{
    return m_writer->progress();
}

QByteArray selectionToRtf(const QTextDocument &selection)
{
    writer::Writer writer(selection, nullptr, true);
    writer.write();
    return writer.takeOutput();
}

QByteArray toRtf(const QTextDocumentFragment &fragment)
{
    // Writer takes a document, so the fragment goes into a temporary one that outlives the
    // writing.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertFragment(fragment);
    return selectionToRtf(document);
}

} // namespace pelmora::rtf

#pragma once

#include <QByteArray>

class QIODevice;
class QTextDocument;
class QTextDocumentFragment;

namespace pelmora::rtf {

// Writes the whole document as RTF (\rtf1\ansi\ansicpg1252). Returns false
// when the device reports a write error.
bool write(const QTextDocument &document, QIODevice &device);
QByteArray toRtf(const QTextDocument &document);
QByteArray toRtf(const QTextDocumentFragment &fragment);

} // namespace pelmora::rtf

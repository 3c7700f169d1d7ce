#pragma once

#include <QByteArray>

class QTextDocument;

namespace pelmora {

// The document as plain text, UTF-8, one line per paragraph.
QByteArray documentText(const QTextDocument &document);

// One JSON object per paragraph and line: alignment and runs (text, font,
// size in points, bold, italic, underline, strike, colour), adjacent runs of
// equal format merged.
QByteArray documentDump(const QTextDocument &document);

} // namespace pelmora

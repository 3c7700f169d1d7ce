#pragma once

#include <QByteArray>

class QTextDocument;

namespace pelmora {

// The document as plain text, UTF-8, one line per paragraph (a table's
// cells come one after the other, row by row).
QByteArray documentText(const QTextDocument &document);

// One JSON object per paragraph and line: alignment, for a paragraph in a
// table its cell ("table":[row,column]) and, when nested, its depth, and
// runs (text, font, size in points, bold, italic, underline, strike,
// colour; a link's target, a note, the fields, a bookmark's start or end
// it is), adjacent runs of equal format merged.
QByteArray documentDump(const QTextDocument &document);

} // namespace pelmora

#pragma once

#include <QtGlobal>

// What a QTextDocument takes in memory for what it holds, measured on Qt
// 6.4 (resident memory over a million of each: an empty paragraph 106 to
// 113 bytes, a table cell with its paragraph 158 to 165, a character 2.5, a
// run of its own format 41), with room for what the editor's layout adds
// once it is shown. A load counts them as it builds the document, to stop
// before it takes more than the machine can give.
namespace pelmora::rtf::cost {

inline constexpr qint64 Paragraph = 224;
inline constexpr qint64 Cell = 256; // with its paragraph
inline constexpr qint64 Character = 3;
inline constexpr qint64 Run = 48;
// Each piece the reader holds back while a table is read, until the table
// goes into the document (which then counts it again).
inline constexpr qint64 Held = 64;

} // namespace pelmora::rtf::cost

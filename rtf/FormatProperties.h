#pragma once

#include <QTextFormat>

class QFont;

namespace pelmora::rtf {

// Character-format properties that QTextCharFormat has no slot for. The
// reader sets them from the font table, the writer writes them back, and the
// editor's character attributes read and set them.
enum FormatProperty : int {
    CharsetProperty = QTextFormat::UserProperty + 1, // int, Windows charset (\fcharset)
    PitchProperty = QTextFormat::UserProperty + 2,   // int, 0 default, 1 fixed, 2 variable (\fprq)
};

// Paragraph margins and indents are held in pixels at 96 dpi; RTF gives
// them in twips (1/1440 inch).
inline constexpr qreal TwipsPerPixel = 15.0;

// A list indents each of its levels by the document's indent width, which
// is QTextDocument's default of 40 pixels in the editor; the reader and the
// writer take a paragraph's \li in a list to include it.
inline constexpr int ListIndentTwips = 600;

// The face a character format names (its first family), or the default
// font's when it names none.
QString faceOf(const QTextCharFormat &format, const QFont &defaultFont);

// The size in points a character format gives its text (a pixel size counts
// at 96 dpi), or the default font's.
double pointSizeOf(const QTextCharFormat &format, const QFont &defaultFont);

} // namespace pelmora::rtf

#pragma once

#include <QByteArray>

#include <memory>

class QIODevice;
class QTextDocument;
class QTextDocumentFragment;

namespace pelmora::rtf {

// Writes the whole document as RTF (\rtf1\ansi\ansicpg1252). Returns false
// when the device reports a write error.
//
// What is written: a font table of the faces used (with \fcharset from
// CharsetProperty, 0 when absent, and \fprq from PitchProperty), a colour
// table of the foreground and highlight colours used, and per run only the
// character properties that changed since the previous run (face, size,
// bold, italic, underline, strike-out, colour, highlight, super- and
// subscript). Every character outside ASCII is \uN with the Windows-1252
// byte (or '?') as its one-byte fallback (\uc1). Each paragraph starts with
// \pard and its alignment and indents and ends with \par (the last one too,
// except in a selection);
// page breaks are \page. Pictures are \pict groups (\pngblip, or \jpegblip
// for JPEG data the document keeps as such); a placeholder the reader made
// goes back with its picture type, shown size and original data. Tables are
// rows of cells (\trowd, \cellx right edges from the column widths, or the
// page's 9000 twips shared where a column has none, cell borders when the
// table has a border, \intbl paragraphs, \cell, \row); a nested table's
// paragraphs carry \itapN and end cells with \nestcell, and its rows end
// with \*\nesttableprops holding the definition, each with a \nonesttables
// paragraph for readers without nested tables. A table read from a file
// gives each row back its own definition (TableProperties.h): \trleft, each
// cell's own right edge, a cell spanning columns as the one cell it was,
// no cell where the row had none. Merged cells are written as
// \clmgf/\clmrg (a table made in the editor: over a cell for each column)
// and \clvmgf/\clvmrg, each covered cell with an empty paragraph in the
// merged cell's formatting. A note's
// mark is a group of its own ({\super\chftn} for a number), followed by the
// note's group as the file had it. What the reader kept of the file that is
// not shown (KeptRtf in FormatProperties.h) goes back where Word writes it:
// the document's groups and settings after the tables, the first section's
// words, headers and footers at the start of the text. Kept RTF names fonts
// and colours by our tables' numbers, which hold what it needs.
//
// Units: paragraph margins and the first-line indent of QTextBlockFormat are
// pixels at 96 dpi, written as twips (TwipsPerPixel in FormatProperties.h,
// 15 twips a pixel), as the reader reads them. Font sizes are points,
// written as half-points (\fs).
bool write(const QTextDocument &document, QIODevice &device);
QByteArray toRtf(const QTextDocument &document);

namespace writer { class Writer; }

// The RTF write() makes, made a few units of work at a time (a paragraph,
// a row of a table), for a caller that has other work to go back to in
// between, such as a window's events. The document must not change, nor
// go, until it is done.
class SteppedWriter {
public:
    SteppedWriter(const QTextDocument &document, QIODevice &device);
    ~SteppedWriter();
    SteppedWriter(const SteppedWriter &) = delete;
    SteppedWriter &operator=(const SteppedWriter &) = delete;

    // Does at most `units` more; true once everything is written.
    bool writeSome(qsizetype units);
    // Once done: whether the device took every byte.
    bool ok() const;
    // The share of the work done, 0 to 1.
    double progress() const;

private:
    std::unique_ptr<writer::Writer> m_writer;
};
// A document that holds a copied selection: as toRtf(), but its last
// paragraph ends without \par (a selection that ends inside a paragraph
// does not end it, so pasting it elsewhere does not split a line), and an
// empty last paragraph after a break is left out.
QByteArray selectionToRtf(const QTextDocument &selection);
// The same for a fragment. A fragment carries no images: its pictures are written only when the
// images are added to a document first (the editor's copy does that).
QByteArray toRtf(const QTextDocumentFragment &fragment);

} // namespace pelmora::rtf

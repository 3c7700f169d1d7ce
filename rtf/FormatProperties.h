#pragma once

#include "rtf/KeptTables.h"

#include <QStringList>
#include <QTextFormat>

#include <memory>

class QFont;
class QTextDocument;

namespace pelmora::rtf {

// Character-format properties that QTextCharFormat has no slot for. The
// reader sets them from the font table, the writer writes them back, and the
// editor's character attributes read and set them.
enum FormatProperty : int {
    CharsetProperty = QTextFormat::UserProperty + 1, // int, Windows charset (\fcharset)
    PitchProperty = QTextFormat::UserProperty + 2,   // int, 0 default, 1 fixed, 2 variable (\fprq)
};

// A note's reference mark: its characters carry the whole {\footnote ...}
// group as the file had it, written back right after them. The note's plain
// text is the mark's tool tip.
enum NoteProperties : int {
    NoteProperty = QTextFormat::UserProperty + 40,           // QByteArray, the note's group
    NoteKindProperty = QTextFormat::UserProperty + 41,       // int, NoteKind
    NoteAutomaticProperty = QTextFormat::UserProperty + 42,  // bool, the mark is the note's number (\chftn)
    NoteTablesProperty = QTextFormat::UserProperty + 43,     // KeptTables, the fonts and colours it names
    // int, a hash of the group: a document finds a format by hashing its
    // properties, and Qt hashes a byte array by its type alone, so notes
    // without it would all land on one hash and each new one is compared
    // with all before.
    NoteHashProperty = QTextFormat::UserProperty + 44,
    // int, the note's place among the file's notes: two equal notes side by
    // side stay two runs, each written back with its mark.
    NoteSerialProperty = QTextFormat::UserProperty + 45,
};
enum class NoteKind : int { Footnote = 1, Endnote = 2 };

// Hidden text (\v): not shown, but kept in its place as an invisible mark
// (U+2060) whose format is the text's own and carries the text, written
// back hidden. The text is the mark's tool tip.
enum HiddenTextProperties : int {
    HiddenTextProperty = QTextFormat::UserProperty + 46, // QString
    // int, the mark's place among the file's: two equal marks side by side
    // stay two runs, and formats stay apart when hashed (see NoteHashProperty).
    HiddenTextSerialProperty = QTextFormat::UserProperty + 47,
};

// A field of the file (PAGE, DATE, MERGEFIELD, TOC, a form field...) whose
// result its characters are: the instruction is kept as RTF, the result is
// the text. A field inside another's result points to the outer one.
struct FieldNode {
    enum Word : unsigned char { Locked = 0x1, Dirty = 0x2, Edited = 0x4, Private = 0x8 };
    unsigned char words = 0;   // \fldlock, \flddirty, \fldedit, \fldpriv on \field
    QByteArray instruction;    // the {\*\fldinst ...} group as the file had it
    KeptTables tables;         // the fonts and colours it names
    // What is shown for a result the file left empty (a check box, or an
    // invisible mark that holds the field): written back as no result.
    QString placeholder;
    bool link = false; // a HYPERLINK: the characters' anchor is this field
    // The result ended with a paragraph's end (\par before its closing
    // brace): written back so, as a table of contents is.
    bool endsParagraph = false;
    int serial = 0; // the field's place among the file's: equal fields side by side stay two
    int depth = 1;  // fields it is in, itself included
    std::shared_ptr<const FieldNode> outer;
};

// The fields a character is in, the innermost first: two chains are the
// same fields when they hold the same node.
struct FieldChain {
    std::shared_ptr<const FieldNode> innermost;
    friend bool operator==(const FieldChain &a, const FieldChain &b) { return a.innermost == b.innermost; }
    bool isEmpty() const { return !innermost; }
};

enum FieldProperties : int {
    FieldProperty = QTextFormat::UserProperty + 50,     // FieldChain
    // int, the innermost field's serial: Qt hashes a property of our own
    // type by its type alone (see NoteHashProperty).
    FieldHashProperty = QTextFormat::UserProperty + 51,
};

FieldChain fieldChain(const QTextFormat &format);
void setFieldChain(QTextFormat &format, const FieldChain &chain);
// The fields both chains are in: what text typed between them joins.
FieldChain commonFields(const FieldChain &a, const FieldChain &b);
// The field's name, the first word of its instruction's text ("PAGE").
QString fieldName(const FieldNode &field);

// Shown for what has no text of its own (a field's empty result, a
// bookmark's start or end, hidden text): no width, no break.
inline constexpr char16_t InvisibleMark = u'\u2060';

// A bookmark's start or end ({\*\bkmkstart NAME}, {\*\bkmkend NAME}): an
// invisible mark in the text whose format carries it, written back in the
// mark's place instead of the mark.
enum BookmarkProperties : int {
    BookmarkProperty = QTextFormat::UserProperty + 110,    // QString, the bookmark's name
    BookmarkEndProperty = QTextFormat::UserProperty + 111, // bool, the mark is its end, else its start
    // int, the mark's place among the file's bookmarks: two equal marks
    // side by side stay two runs, each written back.
    BookmarkSerialProperty = QTextFormat::UserProperty + 112,
};

// A paragraph that starts a section after the first: its block format
// carries the \sect before it and what the file says of the new section
// that is not shown (\sectd and its words, headers and footers), written
// back before the paragraph.
enum SectionProperties : int {
    SectionProperty = QTextFormat::UserProperty + 90,       // QByteArray, RTF from \sect on
    SectionTablesProperty = QTextFormat::UserProperty + 91, // KeptTables, the fonts and colours it names
    // int, the section's place among the file's: a paragraph split in two
    // gives both halves its format, and the break is written once.
    SectionSerialProperty = QTextFormat::UserProperty + 92,
};

// A paragraph in a frame (\posx, \absw, \phpg...) is shown in the text;
// its block format carries the frame's words, written back after \pard.
// A shape (\shp) is shown as a picture; its image format carries the
// whole group, written back in the picture's place.
enum FrameProperties : int {
    FrameProperty = QTextFormat::UserProperty + 93,       // QByteArray, the frame's words
    ShapeProperty = QTextFormat::UserProperty + 94,       // QByteArray, the {\shp ...} group
    ShapeTablesProperty = QTextFormat::UserProperty + 95, // KeptTables, the fonts and colours it names
    ShapeHashProperty = QTextFormat::UserProperty + 96,   // int, as NoteHashProperty
    FrameHashProperty = QTextFormat::UserProperty + 97,   // int, the frame's number in its file, likewise
};

// What a file has that the editor does not show, kept as RTF to be written
// back on save: the document's own groups and words (\info, page size,
// margins, note settings) and its first section's (\sectd and its words,
// headers and footers).
struct KeptRtf {
    QByteArray document; // goes after the tables at the head
    QByteArray section;  // goes at the start of the text
    KeptTables tables;   // the fonts and colours both name
    bool isEmpty() const { return document.isEmpty() && section.isEmpty(); }
};
// Held by the document as resources, so a fragment or a pasted file never
// carries them.
void setKeptRtf(QTextDocument &document, const KeptRtf &kept);
KeptRtf keptRtf(const QTextDocument &document);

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

Q_DECLARE_METATYPE(pelmora::rtf::FieldChain)

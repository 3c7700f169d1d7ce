#pragma once

#include <QtGlobal>

namespace pelmora::rtf {

// Groups nest as deep as a file likes (real ones reach thousands): a group
// that changes nothing costs nothing. One that changes the reader's state
// (its formatting, its destination) keeps a copy of it, about 120 bytes:
// past this many of those open at once (at most 128 MB), reading stops.
inline constexpr qsizetype MaxFormattedGroups = 1 << 20;

// The tables at the head hold far fewer entries in real files; the cap
// keeps a hostile table's memory near the size of the file.
inline constexpr qsizetype MaxTableEntries = 1 << 16;

// Lists: entries of the list table and of its override table past these
// are not read (Word files hold a few dozen); their paragraphs keep the
// list text they carry. A paragraph's list text is held back until the
// paragraph shows whether a list draws its number; past this many
// characters it is kept as text.
inline constexpr qsizetype MaxLists = 4096;
inline constexpr qsizetype MaxListTextUnits = 1024;
// A QTextList takes time growing with its length for each item it gains:
// past these counts, in one list or in all, paragraphs are no items and
// keep their list text.
inline constexpr int MaxItemsInList = 4096;
inline constexpr int MaxListItems = 16384;

// Pictures: a file with more is hostile; those past the count are skipped.
inline constexpr int MaxPictures = 4096;
// A field instruction's text longer than this is cut (a link is never near it).
inline constexpr qsizetype MaxFieldInstructionBytes = 64 << 10;
// Fields: an instruction group longer than this (form fields' data
// included), fields nested deeper, or fields past the count are not kept:
// their results stay as text. A field's text shown for an empty result
// (a date, the title) is cut here.
inline constexpr qsizetype MaxFieldGroupBytes = 1 << 20;
inline constexpr int MaxFieldDepth = 4096;
inline constexpr int MaxFields = 1 << 16;
inline constexpr qsizetype MaxFieldValueUnits = 4096;
// Notes: a note's group longer than this, or notes past the count, are
// dropped with their marks. Being pieces of the file, all notes together
// are never longer than it.
inline constexpr qsizetype MaxNoteBytes = 4 << 20;
inline constexpr int MaxNotes = 1 << 16;
// A note's text as its mark's tool tip is cut here.
inline constexpr qsizetype MaxNoteTextUnits = 4096;
// Hidden text: each stretch of it is a mark of its own format; stretches
// past the count are dropped.
inline constexpr int MaxHiddenTexts = 1 << 16;
// Bookmarks: those past the count are dropped; a name is cut here (Word
// allows 40 characters), its start's and its end's alike.
inline constexpr int MaxBookmarks = 1 << 16;
inline constexpr qsizetype MaxBookmarkNameUnits = 256;
// What a file has that is not shown but written back (headers, \info,
// page settings): pieces of the file too, and no more than this in all.
inline constexpr qsizetype MaxKeptBytes = 16 << 20;
// A picture's data beyond this many bytes is not kept; it becomes a placeholder.
inline constexpr qsizetype MaxPictureBytes = 64 << 20;
// Pictures decoded past these sizes (Qt's own limit, 128 MB) are shown as
// a preview no wider or higher than MaxPreviewSide, which PNG and JPEG
// decoders make without decoding the whole; their bytes are kept all the
// same.
inline constexpr int MaxPictureSide = 32768;
inline constexpr qint64 MaxPicturePixels = 32 << 20;
inline constexpr int MaxPreviewSide = 2048;
// The shown size, in pixels at 96 dpi, is clamped to this (about 5 m).
inline constexpr qreal MaxShownPixels = 20000;
// A placeholder's own image; the format's size stretches it.
inline constexpr int MaxPlaceholderPixels = 64;

// Tables: cells past the last column join its cell, and paragraphs nested
// deeper than this sit in the deepest table.
inline constexpr int MaxTableColumns = 64;
inline constexpr int MaxTableDepth = 16;
// A table with more cells goes on in a new one after it: Qt's tables
// grow in time that rises with the square of their cells.
inline constexpr int MaxTableCells = 1 << 16;
// Each merge of cells costs Qt as much as the table has cells: a table's
// merges past the cost of this many in a table of MaxTableCells are not
// made (the cells stay apart), so a small table has many more.
inline constexpr int MaxTableMerges = 256;

} // namespace pelmora::rtf

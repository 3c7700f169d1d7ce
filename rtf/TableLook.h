#pragma once

// How the border, shading and padding words of a table's cells and rows
// are drawn, shared by the reader, which gives cells Qt's look of them, and
// the writer, which writes the words back while the look is still theirs.

#include <QByteArrayView>
#include <QColor>
#include <QTextFormat>

#include <array>

class QTextTableCellFormat;

namespace pelmora::rtf {

// The border style words of cells and rows. Unset: the words give the side
// none (a \clbrdrX without a style), which leaves it to the row.
enum class BorderWord : unsigned char {
    Unset,
    None, Nil, TableNone, Single, Thick, Double, Dotted, Dashed, DashedSmall, DotDash, DotDotDash, Hairline,
    Triple, Wavy, DoubleWavy, Striped, Frame, Emboss, Engrave, Inset, Outset,
    ThinThickSmall, ThickThinSmall, ThinThickThinSmall, ThinThickMedium, ThickThinMedium, ThinThickThinMedium,
    ThinThickLarge, ThickThinLarge, ThinThickThinLarge,
    Count
};

// The word's name without its backslash ("brdrs"), and the word a name is
// (Unset for none).
const char *borderWordName(BorderWord word);
BorderWord borderWordNamed(QByteArrayView name);

// A side's border as the words give it: its style word, \brdrsh, \brdrw
// and \brdrcf (an invalid colour for none or auto).
struct BorderLine {
    BorderWord word = BorderWord::Unset;
    bool shadowed = false;
    int width = 0; // twips
    QColor color;

    bool isSet() const { return word != BorderWord::Unset; }
    bool draws() const;
    friend bool operator==(const BorderLine &, const BorderLine &) = default;
};

// Past this a border is a hostile file's: \brdrw is bounded to it.
inline constexpr int MaxBorderTwips = 720;
// A cell's and a row's padding and a row's height, in twips.
inline constexpr int MaxCellPaddingTwips = 31680;
inline constexpr int MaxRowHeightTwips = 31680;

// The sides of a cell, in the order of QTextFormat's cell border properties.
enum class CellSide : unsigned char { Top, Bottom, Left, Right };
inline constexpr std::array<CellSide, 4> CellSides = {CellSide::Top, CellSide::Left, CellSide::Bottom,
                                                      CellSide::Right}; // in the order Word writes them
// The words of a side: \clbrdrX and the padding words \clpadX (Word takes
// \clpadl for the top and \clpadt for the left, and so does LibreOffice).
const char *cellBorderWord(CellSide side);
const char *cellPaddingWord(CellSide side, bool unit);

// Qt's look of a cell's side: drawn as the line's style in a width of
// pixels (a line of a given width for each stroke of a double one, at
// least a pixel for a hairline), and its colour, if any. Only the drawn
// properties are set; a side that draws nothing has none of them.
void setCellBorder(QTextTableCellFormat &format, CellSide side, const BorderLine &line);
// Whether the cell's side looks as `line` would make it.
bool hasCellBorder(const QTextTableCellFormat &format, CellSide side, const BorderLine &line);
// A side's look as words, for a look no file's words made.
BorderLine borderLineOf(const QTextTableCellFormat &format, CellSide side);
// The side of `to` as the side of `from` is, its kept words too.
void copyCellSide(const QTextTableCellFormat &from, QTextTableCellFormat &to, CellSide side);

// A cell's shading words: the fill (\clcbpat), the pattern's colour
// (\clcfpat), its share in hundredths of a percent (\clshdng) and its
// pattern word (\clbghoriz...).
struct CellShading {
    enum ColorState : unsigned char { NotGiven, Auto, Given };
    ColorState fillState = NotGiven, patternState = NotGiven;
    QRgb fill = 0, pattern = 0;
    int share = -1; // 0..10000; -1: not given
    unsigned char patternWord = 0; // 1 up into CellPatternWords; 0: none

    bool isSet() const { return fillState != NotGiven || patternState != NotGiven || share >= 0 || patternWord != 0; }
    // The colour Word fills the cell with: the pattern's colour (black when
    // auto) mixed into the fill (white when auto) by the share; invalid
    // for none.
    QColor color() const;
    friend bool operator==(const CellShading &, const CellShading &) = default;
};
inline constexpr std::array<const char *, 12> CellPatternWords = {
    "clbghoriz", "clbgvert", "clbgfdiag", "clbgbdiag", "clbgcross", "clbgdcross",
    "clbgdkhor", "clbgdkvert", "clbgdkfdiag", "clbgdkbdiag", "clbgdkcross", "clbgdkdcross"};

// What a cell keeps of its words beyond Qt's look: each side's own border
// words (TableProperties.h), and its shading words.
void keepCellBorder(QTextTableCellFormat &format, CellSide side, const BorderLine &line);
bool hasKeptCellBorder(const QTextTableCellFormat &format, CellSide side);
BorderLine keptCellBorder(const QTextTableCellFormat &format, CellSide side);
void keepCellShading(QTextTableCellFormat &format, const CellShading &shading);
CellShading keptCellShading(const QTextTableCellFormat &format);

// A row's own words, which the table keeps row by row (TableRowsProperty):
// its gap and height, alignment, padding and default borders.
struct RowLook {
    enum Alignment : signed char { NoAlignment = -1, Left, Centre, Right };
    enum BorderSide : unsigned char { TopBorder, LeftBorder, BottomBorder, RightBorder, InsideHorizontal,
                                      InsideVertical, BorderCount };
    int gap = -1;    // \trgaph, twips; -1: not given
    int height = 0;  // \trrh: at least, or exactly when negative; 0: not given
    Alignment alignment = NoAlignment;
    std::array<int, 4> padding = {-1, -1, -1, -1}; // \trpadd, by CellSide; -1: not given
    std::array<BorderLine, BorderCount> borders;      // \trbrdrt, l, b, r, h, v

    // A cell's padding on a side where it gives none: the row's, else the
    // gap on the left and right.
    int paddingOf(CellSide side) const;
    // The border Word draws on a cell's side that gives none: the table's
    // outer one at its edge, else the line between rows or cells.
    const BorderLine &borderOf(CellSide side, bool outer) const;
    friend bool operator==(const RowLook &, const RowLook &) = default;
};
inline constexpr std::array<const char *, RowLook::BorderCount> RowBorderWords = {
    "\\trbrdrt", "\\trbrdrl", "\\trbrdrb", "\\trbrdrr", "\\trbrdrh", "\\trbrdrv"};

// The rows' looks in a table format's list, RowLookInts numbers a row, and
// back; a row the list does not have has none.
inline constexpr int RowLookInts = 7 + 2 * RowLook::BorderCount;
void appendRowLook(QList<int> &list, const RowLook &row);
RowLook rowLookAt(const QList<int> &list, int row);

} // namespace pelmora::rtf

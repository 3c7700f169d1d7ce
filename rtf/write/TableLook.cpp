// The looks of a table's cells and rows as words: a file's own words while
// the look is still the one they gave, else words for the look as it is.
// They are made as the table is collected, since their colours go into the
// colour table at the head.

#include "rtf/write/Writer.h"

#include "rtf/TableProperties.h"

#include <QTextTable>
#include <QTextTableCellFormat>

#include <algorithm>
#include <cmath>

namespace pelmora::rtf::writer {

namespace {

void append(QByteArray &words, const char *word, int value)
{
    words += word;
    words += QByteArray::number(value);
}

bool sameColor(const QColor &a, const QColor &b)
{
    return a.isValid() == b.isValid() && (!a.isValid() || a.rgb() == b.rgb());
}

} // namespace

// A file's row gives its own words while the table has the file's rows; a
// row of the editor's, or of a table whose rows changed, has the first
// row's, or none.
RowLook Writer::rowLookOf(const TableLayout &layout, int row) const
{
    if (layout.rowLooks.isEmpty())
        return {};
    return rowLookAt(layout.rowLooks, layout.rowsFromFile ? row : 0);
}

// \trgaph, then after \trleft: \trrh, the alignment, the default borders
// and the padding, in Word's order.
Writer::RowWords Writer::rowWordsOf(const TableLayout &layout, int row)
{
    const RowLook look = rowLookOf(layout, row);
    RowWords words;
    // A table of the editor's gets Word's gap, as it always did.
    words.gap = layout.rowLooks.isEmpty() ? layout.gap : look.gap;
    if (look.height != 0)
        append(words.words, "\\trrh", look.height);
    // The table's alignment: each row's own while the table is aligned as
    // its first row says, else the table's for every row.
    const auto shownBy = [](RowLook::Alignment alignment) {
        return alignment == RowLook::NoAlignment ? RowLook::Left : alignment;
    };
    const Qt::Alignment shown = layout.table->format().alignment() & Qt::AlignHorizontal_Mask;
    const RowLook::Alignment table = shown & Qt::AlignHCenter ? RowLook::Centre
        : shown & Qt::AlignRight                              ? RowLook::Right
                                                              : RowLook::Left;
    RowLook::Alignment alignment = look.alignment;
    if (table != shownBy(rowLookOf(layout, 0).alignment))
        alignment = table == RowLook::Left ? RowLook::NoAlignment : table;
    if (alignment != RowLook::NoAlignment)
        words.words += alignment == RowLook::Centre ? "\\trqc" : alignment == RowLook::Right ? "\\trqr" : "\\trql";
    for (size_t side = 0; side < look.borders.size(); ++side) {
        if (look.borders[side].isSet())
            appendBorderWords(words.words, RowBorderWords[side], look.borders[side]);
    }
    static constexpr const char *Padding[] = {"\\trpaddt", "\\trpaddb", "\\trpaddl", "\\trpaddr"};
    static constexpr const char *Units[] = {"\\trpaddft", "\\trpaddfb", "\\trpaddfl", "\\trpaddfr"};
    for (const CellSide side : CellSides) {
        if (look.padding[size_t(side)] >= 0) {
            append(words.words, Padding[int(side)], look.padding[size_t(side)]);
            append(words.words, Units[int(side)], 3);
        }
    }
    return words;
}

void Writer::appendBorderWords(QByteArray &words, const char *side, const BorderLine &line)
{
    words += side;
    words += '\\';
    words += borderWordName(line.isSet() ? line.word : BorderWord::None);
    if (line.shadowed)
        words += "\\brdrsh";
    if (line.width > 0)
        append(words, "\\brdrw", std::clamp(line.width, 0, MaxBorderTwips));
    if (line.color.isValid())
        append(words, "\\brdrcf", colorIndex(line.color.rgb()));
}

// A file's shading words while the background is still what they mix,
// else the background as the fill.
void Writer::appendShadingWords(QByteArray &words, const QTextTableCellFormat &format)
{
    const QBrush brush = format.background();
    const QColor shown = brush.style() != Qt::NoBrush ? brush.color() : QColor();
    const CellShading kept = keptCellShading(format);
    if (!kept.isSet() || !sameColor(kept.color(), shown)) {
        if (shown.isValid())
            append(words, "\\clcbpat", colorIndex(shown.rgb()));
        return;
    }
    if (kept.patternState != CellShading::NotGiven)
        append(words, "\\clcfpat", kept.patternState == CellShading::Given ? colorIndex(kept.pattern) : 0);
    if (kept.fillState != CellShading::NotGiven)
        append(words, "\\clcbpat", kept.fillState == CellShading::Given ? colorIndex(kept.fill) : 0);
    if (kept.share >= 0)
        append(words, "\\clshdng", kept.share);
    if (kept.patternWord > 0) {
        words += '\\';
        words += CellPatternWords[size_t(kept.patternWord) - 1];
    }
}

// A cell's words before its merge words: its vertical alignment, the
// borders of its sides (none for a side its row's borders give), its
// shading and the padding of the sides where it is not its row's.
QByteArray Writer::cellLookWords(const TableLayout &layout, const QTextTableCell &cell, int row, CellPlace place)
{
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    QByteArray words;
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignTop: words += "\\clvertalt"; break;
    case QTextCharFormat::AlignMiddle: words += "\\clvertalc"; break;
    case QTextCharFormat::AlignBottom: words += "\\clvertalb"; break;
    default: break;
    }
    const RowLook look = rowLookOf(layout, row);
    bool anySide = false;
    for (const CellSide side : CellSides) {
        const bool outer = side == CellSide::Top ? place.top
            : side == CellSide::Bottom           ? place.bottom
            : side == CellSide::Left             ? place.left
                                                 : place.right;
        if (hasKeptCellBorder(format, side)) {
            if (const BorderLine kept = keptCellBorder(format, side); kept.isSet() && hasCellBorder(format, side, kept)) {
                appendBorderWords(words, cellBorderWord(side), kept);
                anySide = true;
                continue;
            }
        }
        const BorderLine shown = borderLineOf(format, side);
        anySide = anySide || shown.isSet();
        if (hasCellBorder(format, side, look.borderOf(side, outer)))
            continue; // none, or its row's
        appendBorderWords(words, cellBorderWord(side), shown);
    }
    // A table of the editor's draws its border around every cell.
    if (!anySide && layout.border > 0) {
        for (const CellSide side : CellSides) {
            words += cellBorderWord(side);
            append(words, "\\brdrs\\brdrw", layout.border);
        }
    }
    appendShadingWords(words, format);
    for (const CellSide side : CellSides) {
        const int property = QTextFormat::TableCellTopPadding + int(side);
        if (!format.hasProperty(property))
            continue;
        const long long twips = std::clamp(std::llround(format.doubleProperty(property) * TwipsPerPixel), 0LL,
                                           (long long)MaxCellPaddingTwips);
        if (twips != look.paddingOf(side)) {
            append(words, cellPaddingWord(side, false), int(twips));
            append(words, cellPaddingWord(side, true), 3);
        }
    }
    return words;
}

} // namespace pelmora::rtf::writer

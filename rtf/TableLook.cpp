#include "rtf/TableLook.h"

#include "rtf/FormatProperties.h"
#include "rtf/TableProperties.h"

#include <QTextTableCellFormat>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace pelmora::rtf {

namespace {

using Style = QTextFrameFormat::BorderStyle;

// How Qt draws a style word: in one of its styles, the line `widths` times
// the word's width, for each of its `strokes` (a double line's two lines
// and the space between) at least a pixel wide.
struct WordLook {
    std::string_view name;
    Style style;
    int widths;
    int strokes;
};

constexpr WordLook Looks[] = {
    {"", Style::BorderStyle_None, 1, 1},
    {"brdrnone", Style::BorderStyle_None, 1, 1},
    {"brdrnil", Style::BorderStyle_None, 1, 1},
    {"brdrtbl", Style::BorderStyle_None, 1, 1},
    {"brdrs", Style::BorderStyle_Solid, 1, 1},
    {"brdrth", Style::BorderStyle_Solid, 2, 1},
    {"brdrdb", Style::BorderStyle_Double, 1, 3},
    {"brdrdot", Style::BorderStyle_Dotted, 1, 1},
    {"brdrdash", Style::BorderStyle_Dashed, 1, 1},
    {"brdrdashsm", Style::BorderStyle_Dashed, 1, 1},
    {"brdrdashd", Style::BorderStyle_DotDash, 1, 1},
    {"brdrdashdd", Style::BorderStyle_DotDotDash, 1, 1},
    {"brdrhair", Style::BorderStyle_Solid, 0, 1},
    {"brdrtriple", Style::BorderStyle_Double, 1, 5},
    {"brdrwavy", Style::BorderStyle_Solid, 1, 1},
    {"brdrwavydb", Style::BorderStyle_Double, 1, 3},
    {"brdrdashdotstr", Style::BorderStyle_DotDash, 1, 1},
    {"brdrframe", Style::BorderStyle_Solid, 1, 1},
    {"brdremboss", Style::BorderStyle_Ridge, 1, 1},
    {"brdrengrave", Style::BorderStyle_Groove, 1, 1},
    {"brdrinset", Style::BorderStyle_Inset, 1, 1},
    {"brdroutset", Style::BorderStyle_Outset, 1, 1},
    {"brdrtnthsg", Style::BorderStyle_Double, 1, 3},
    {"brdrthtnsg", Style::BorderStyle_Double, 1, 3},
    {"brdrtnthtnsg", Style::BorderStyle_Double, 1, 3},
    {"brdrtnthmg", Style::BorderStyle_Double, 1, 3},
    {"brdrthtnmg", Style::BorderStyle_Double, 1, 3},
    {"brdrtnthtnmg", Style::BorderStyle_Double, 1, 3},
    {"brdrtnthlg", Style::BorderStyle_Double, 1, 3},
    {"brdrthtnlg", Style::BorderStyle_Double, 1, 3},
    {"brdrtnthtnlg", Style::BorderStyle_Double, 1, 3},
};
static_assert(std::size(Looks) == size_t(BorderWord::Count));

const WordLook &lookOf(BorderWord word)
{
    return Looks[size_t(word) < std::size(Looks) ? size_t(word) : 0];
}

qreal pixelsOf(const BorderLine &line)
{
    const WordLook &look = lookOf(line.word);
    return std::max(line.width * look.widths / TwipsPerPixel, 1.0) * look.strokes;
}

struct SideProperties {
    QTextFormat::Property style, width, brush, kept;
};

SideProperties propertiesOf(CellSide side)
{
    const int offset = int(side); // Qt's cell properties go top, bottom, left, right
    return {QTextFormat::Property(QTextFormat::TableCellTopBorderStyle + offset),
            QTextFormat::Property(QTextFormat::TableCellTopBorder + offset),
            QTextFormat::Property(QTextFormat::TableCellTopBorderBrush + offset),
            QTextFormat::Property(CellTopBorderWordsProperty + offset)};
}

// A border's words in an int, and back: the word, \brdrsh, the width.
int packed(const BorderLine &line)
{
    return int(line.word) | (line.shadowed ? 1 << 5 : 0) | std::clamp(line.width, 0, MaxBorderTwips) << 6;
}

BorderLine unpacked(int value, QColor color)
{
    BorderLine line;
    line.word = BorderWord(std::clamp(value & 0x1f, 0, int(BorderWord::Count) - 1));
    line.shadowed = value & (1 << 5);
    line.width = std::clamp(value >> 6, 0, MaxBorderTwips);
    line.color = color;
    return line;
}

int colorNumber(const QColor &color)
{
    return color.isValid() ? int(color.rgb() & 0xffffffu) : -1;
}

QColor colorOfNumber(int number)
{
    return number >= 0 ? QColor(QRgb(number) | 0xff000000u) : QColor();
}

constexpr int shadingShareBits = 14;

} // namespace

const char *borderWordName(BorderWord word)
{
    return lookOf(word).name.data();
}

BorderWord borderWordNamed(QByteArrayView name)
{
    const std::string_view key(name.data(), size_t(name.size()));
    for (size_t i = 1; i < std::size(Looks); ++i) {
        if (Looks[i].name == key)
            return BorderWord(i);
    }
    return BorderWord::Unset;
}

bool BorderLine::draws() const
{
    return lookOf(word).style != Style::BorderStyle_None;
}

const char *cellBorderWord(CellSide side)
{
    static constexpr const char *Words[] = {"\\clbrdrt", "\\clbrdrb", "\\clbrdrl", "\\clbrdrr"};
    return Words[int(side)];
}

const char *cellPaddingWord(CellSide side, bool unit)
{
    static constexpr const char *Words[] = {"\\clpadl", "\\clpadb", "\\clpadt", "\\clpadr"};
    static constexpr const char *Units[] = {"\\clpadfl", "\\clpadfb", "\\clpadft", "\\clpadfr"};
    return (unit ? Units : Words)[int(side)];
}

void setCellBorder(QTextTableCellFormat &format, CellSide side, const BorderLine &line)
{
    const SideProperties properties = propertiesOf(side);
    if (!line.draws()) {
        format.clearProperty(properties.style);
        format.clearProperty(properties.width);
        format.clearProperty(properties.brush);
        return;
    }
    format.setProperty(properties.style, int(lookOf(line.word).style));
    format.setProperty(properties.width, pixelsOf(line));
    if (line.color.isValid())
        format.setProperty(properties.brush, QBrush(line.color));
    else
        format.clearProperty(properties.brush);
}

bool hasCellBorder(const QTextTableCellFormat &format, CellSide side, const BorderLine &line)
{
    QTextTableCellFormat made;
    setCellBorder(made, side, line);
    const SideProperties properties = propertiesOf(side);
    for (const QTextFormat::Property property : {properties.style, properties.width, properties.brush}) {
        if (format.property(property) != made.property(property))
            return false;
    }
    return true;
}

BorderLine borderLineOf(const QTextTableCellFormat &format, CellSide side)
{
    const SideProperties properties = propertiesOf(side);
    BorderLine line;
    if (!format.hasProperty(properties.style))
        return line;
    switch (Style(format.intProperty(properties.style))) {
    case Style::BorderStyle_None: line.word = BorderWord::None; return line;
    case Style::BorderStyle_Dotted: line.word = BorderWord::Dotted; break;
    case Style::BorderStyle_Dashed: line.word = BorderWord::Dashed; break;
    case Style::BorderStyle_Double: line.word = BorderWord::Double; break;
    case Style::BorderStyle_DotDash: line.word = BorderWord::DotDash; break;
    case Style::BorderStyle_DotDotDash: line.word = BorderWord::DotDotDash; break;
    case Style::BorderStyle_Groove: line.word = BorderWord::Engrave; break;
    case Style::BorderStyle_Ridge: line.word = BorderWord::Emboss; break;
    case Style::BorderStyle_Inset: line.word = BorderWord::Inset; break;
    case Style::BorderStyle_Outset: line.word = BorderWord::Outset; break;
    default: line.word = BorderWord::Single; break;
    }
    const qreal pixels = format.hasProperty(properties.width) ? format.doubleProperty(properties.width) : 3.0;
    const WordLook &look = lookOf(line.word);
    const double twips = pixels * TwipsPerPixel / (look.widths * look.strokes);
    line.width = std::isfinite(twips) ? int(std::clamp(std::lround(twips), 0L, long(MaxBorderTwips))) : 0;
    if (const QBrush brush = format.brushProperty(properties.brush); brush.style() != Qt::NoBrush)
        line.color = brush.color();
    return line;
}

void copyCellSide(const QTextTableCellFormat &from, QTextTableCellFormat &to, CellSide side)
{
    const SideProperties properties = propertiesOf(side);
    for (const QTextFormat::Property property : {properties.style, properties.width, properties.brush, properties.kept}) {
        if (from.hasProperty(property))
            to.setProperty(property, from.property(property));
        else
            to.clearProperty(property);
    }
}

void keepCellBorder(QTextTableCellFormat &format, CellSide side, const BorderLine &line)
{
    format.setProperty(propertiesOf(side).kept, packed(line));
}

bool hasKeptCellBorder(const QTextTableCellFormat &format, CellSide side)
{
    return format.hasProperty(propertiesOf(side).kept);
}

BorderLine keptCellBorder(const QTextTableCellFormat &format, CellSide side)
{
    const SideProperties properties = propertiesOf(side);
    const QBrush brush = format.brushProperty(properties.brush);
    return unpacked(format.intProperty(properties.kept), brush.style() != Qt::NoBrush ? brush.color() : QColor());
}

QColor CellShading::color() const
{
    if (share <= 0)
        return fillState == Given ? QColor(fill) : QColor();
    // Word's: the pattern's colour over the fill, a share of each.
    const QRgb front = patternState == Given ? pattern : qRgb(0, 0, 0);
    const QRgb back = fillState == Given ? fill : qRgb(255, 255, 255);
    const int part = std::min(share, 10000);
    const auto mix = [part](int over, int under) { return (over * part + under * (10000 - part) + 5000) / 10000; };
    return QColor(mix(qRed(front), qRed(back)), mix(qGreen(front), qGreen(back)), mix(qBlue(front), qBlue(back)));
}

void keepCellShading(QTextTableCellFormat &format, const CellShading &shading)
{
    format.setProperty(CellShadingProperty, (shading.share + 1) | shading.patternWord << shadingShareBits
                                                | shading.fillState << (shadingShareBits + 4)
                                                | shading.patternState << (shadingShareBits + 6));
    if (shading.fillState == CellShading::Given)
        format.setProperty(CellShadingFillProperty, int(shading.fill & 0xffffffu));
    if (shading.patternState == CellShading::Given)
        format.setProperty(CellShadingPatternProperty, int(shading.pattern & 0xffffffu));
}

CellShading keptCellShading(const QTextTableCellFormat &format)
{
    CellShading shading;
    if (!format.hasProperty(CellShadingProperty))
        return shading;
    const int value = format.intProperty(CellShadingProperty);
    shading.share = std::clamp((value & ((1 << shadingShareBits) - 1)) - 1, -1, 10000);
    shading.patternWord = (unsigned char)std::min<int>((value >> shadingShareBits) & 0xf, int(CellPatternWords.size()));
    shading.fillState = CellShading::ColorState(std::min((value >> (shadingShareBits + 4)) & 3, 2));
    shading.patternState = CellShading::ColorState(std::min((value >> (shadingShareBits + 6)) & 3, 2));
    shading.fill = QRgb(format.intProperty(CellShadingFillProperty)) | 0xff000000u;
    shading.pattern = QRgb(format.intProperty(CellShadingPatternProperty)) | 0xff000000u;
    return shading;
}

int RowLook::paddingOf(CellSide side) const
{
    if (padding[size_t(side)] >= 0)
        return padding[size_t(side)];
    return (side == CellSide::Left || side == CellSide::Right) && gap >= 0 ? gap : 0;
}

const BorderLine &RowLook::borderOf(CellSide side, bool outer) const
{
    switch (side) {
    case CellSide::Top: return borders[outer ? TopBorder : InsideHorizontal];
    case CellSide::Bottom: return borders[outer ? BottomBorder : InsideHorizontal];
    case CellSide::Left: return borders[outer ? LeftBorder : InsideVertical];
    case CellSide::Right: break;
    }
    return borders[outer ? RightBorder : InsideVertical];
}

void appendRowLook(QList<int> &list, const RowLook &row)
{
    list << row.gap << row.height << int(row.alignment);
    for (const int padding : row.padding)
        list << padding;
    for (const BorderLine &line : row.borders)
        list << packed(line) << colorNumber(line.color);
}

RowLook rowLookAt(const QList<int> &list, int row)
{
    RowLook look;
    const qsizetype at = qsizetype(row) * RowLookInts;
    if (row < 0 || at + RowLookInts > list.size())
        return look;
    const int *values = list.constData() + at;
    look.gap = std::clamp(values[0], -1, MaxCellPaddingTwips);
    look.height = std::clamp(values[1], -MaxRowHeightTwips, MaxRowHeightTwips);
    look.alignment = RowLook::Alignment(std::clamp(values[2], -1, 2));
    for (size_t side = 0; side < look.padding.size(); ++side)
        look.padding[side] = std::clamp(values[3 + side], -1, MaxCellPaddingTwips);
    for (size_t side = 0; side < look.borders.size(); ++side)
        look.borders[side] = unpacked(values[7 + 2 * side], colorOfNumber(values[8 + 2 * side]));
    return look;
}

} // namespace pelmora::rtf

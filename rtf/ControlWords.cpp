#include "rtf/ControlWords.h"

#include "rtf/ParagraphLook.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace pelmora::rtf {

namespace {

struct Entry {
    std::string_view name;
    ControlWord word;
};

using K = Keyword;

constexpr Entry flag(std::string_view name, Keyword keyword) { return {name, {keyword, WordKind::Flag}}; }
constexpr Entry toggle(std::string_view name, Keyword keyword) { return {name, {keyword, WordKind::Toggle}}; }
constexpr Entry value(std::string_view name, Keyword keyword) { return {name, {keyword, WordKind::Value}}; }
constexpr Entry destination(std::string_view name, Keyword keyword) { return {name, {keyword, WordKind::Destination}}; }
constexpr Entry skipped(std::string_view name) { return destination(name, K::SkippedDestination); }
// One of the flags of `keyword`, told apart by `which`.
template <typename Which>
constexpr Entry variant(std::string_view name, Keyword keyword, Which which)
{
    return {name, {keyword, WordKind::Flag, 0, (unsigned char)which}};
}
constexpr Entry sides(std::string_view name, std::initializer_list<BorderSide> named)
{
    unsigned char bits = 0;
    for (const BorderSide side : named)
        bits |= sideBit(side);
    return variant(name, K::OtherBorder, bits);
}
constexpr Entry symbol(std::string_view name, char16_t character)
{
    return {name, {K::Character, WordKind::Symbol, character}};
}

// In any order here. Control symbols are the entries named by one
// character that is not a letter.
constexpr Entry Entries[] = {
    flag("ansi", K::Ansi), flag("mac", K::Mac), flag("pc", K::Pc), flag("pca", K::Pca),
    value("ansicpg", K::AnsiCodePage), value("deff", K::DefaultFont), value("uc", K::UnicodeSkip),
    value("u", K::Unicode),

    value("f", K::Font), value("fcharset", K::FontCharset), value("fprq", K::FontPitch),
    value("cpg", K::FontCodePage), value("red", K::Red), value("green", K::Green), value("blue", K::Blue),
    value("s", K::Style), value("sbasedon", K::BasedOn),

    flag("plain", K::Plain), toggle("b", K::Bold), toggle("i", K::Italic),
    toggle("ul", K::Underline), toggle("uld", K::Underline), toggle("uldash", K::Underline),
    toggle("uldashd", K::Underline), toggle("uldashdd", K::Underline), toggle("uldb", K::Underline),
    toggle("ulhwave", K::Underline), toggle("ulldash", K::Underline), toggle("ulth", K::Underline),
    toggle("ulthd", K::Underline), toggle("ulthdash", K::Underline), toggle("ulthdashd", K::Underline),
    toggle("ulthdashdd", K::Underline), toggle("ulthldash", K::Underline), toggle("ululdbwave", K::Underline),
    toggle("ulw", K::Underline), toggle("ulwave", K::Underline), flag("ulnone", K::UnderlineNone),
    toggle("strike", K::Strike), toggle("striked", K::Strike), value("fs", K::FontSize),
    value("cf", K::Foreground), value("cb", K::Background), value("chcbpat", K::Background),
    value("highlight", K::Background), toggle("v", K::Hidden), flag("super", K::Superscript),
    flag("sub", K::Subscript), flag("nosupersub", K::NoSuperSub),

    flag("loch", K::Loch), flag("hich", K::Hich), flag("dbch", K::Dbch), flag("ltrch", K::Ltrch),
    flag("rtlch", K::Rtlch), value("af", K::AssocFont), value("afs", K::AssocFontSize),
    toggle("ab", K::AssocBold), toggle("ai", K::AssocItalic),

    flag("pard", K::ParagraphDefault), flag("ql", K::AlignLeft), flag("qr", K::AlignRight),
    flag("qc", K::AlignCenter), flag("qj", K::AlignJustify), flag("qd", K::AlignJustify),
    value("li", K::LeftIndent), value("ri", K::RightIndent), value("fi", K::FirstLineIndent),
    value("sb", K::SpaceBefore), value("sa", K::SpaceAfter), flag("intbl", K::InTable),
    value("sl", K::LineSpacing), value("slmult", K::LineMultiple),
    flag("pagebb", K::PageBreakBefore),
    flag("rtlpar", K::RightToLeftParagraph), flag("ltrpar", K::LeftToRightParagraph),

    value("tx", K::TabPosition), value("tb", K::BarTabPosition),
    variant("tqc", K::TabAlignment, TabKind::Center), variant("tqr", K::TabAlignment, TabKind::Right),
    variant("tqdec", K::TabAlignment, TabKind::Decimal), variant("tldot", K::TabFill, TabLeader::Dots),
    variant("tlmdot", K::TabFill, TabLeader::MiddleDots), variant("tlhyph", K::TabFill, TabLeader::Hyphens),
    variant("tlul", K::TabFill, TabLeader::Underline), variant("tlth", K::TabFill, TabLeader::ThickLine),
    variant("tleq", K::TabFill, TabLeader::DoubleLine),

    value("cbpat", K::ShadingFill), value("cfpat", K::ShadingColor), value("shading", K::ShadingPercent),
    variant("bghoriz", K::ShadingStyle, ShadingPattern::Horizontal),
    variant("bgvert", K::ShadingStyle, ShadingPattern::Vertical),
    variant("bgfdiag", K::ShadingStyle, ShadingPattern::ForwardDiagonal),
    variant("bgbdiag", K::ShadingStyle, ShadingPattern::BackwardDiagonal),
    variant("bgcross", K::ShadingStyle, ShadingPattern::Cross),
    variant("bgdcross", K::ShadingStyle, ShadingPattern::DiagonalCross),
    variant("bgdkhoriz", K::ShadingStyle, ShadingPattern::DarkHorizontal),
    variant("bgdkvert", K::ShadingStyle, ShadingPattern::DarkVertical),
    variant("bgdkfdiag", K::ShadingStyle, ShadingPattern::DarkForwardDiagonal),
    variant("bgdkbdiag", K::ShadingStyle, ShadingPattern::DarkBackwardDiagonal),
    variant("bgdkcross", K::ShadingStyle, ShadingPattern::DarkCross),
    variant("bgdkdcross", K::ShadingStyle, ShadingPattern::DarkDiagonalCross),

    flag("pngblip", K::PictPng), flag("jpegblip", K::PictJpeg), value("wmetafile", K::PictOther),
    flag("emfblip", K::PictOther), flag("macpict", K::PictOther), value("pmmetafile", K::PictOther),
    value("dibitmap", K::PictOther), value("wbitmap", K::PictOther), value("picw", K::PicWidth),
    value("pich", K::PicHeight), value("picwgoal", K::PicGoalWidth), value("pichgoal", K::PicGoalHeight),
    value("picscalex", K::PicScaleX), value("picscaley", K::PicScaleY),

    value("levelnfc", K::LevelNumbering), value("levelnfcn", K::LevelNumbering), value("listid", K::ListId),
    value("ls", K::ListNumber), value("ilvl", K::ListLevelNumber), flag("pnlvlblt", K::NumberingBullet),
    flag("pnlvlbody", K::NumberingBody), flag("pnlvlcont", K::NumberingContinue), value("pnlvl", K::NumberingLevel),
    flag("pndec", K::NumberingDecimal), flag("pnucrm", K::NumberingUpperRoman), flag("pnlcrm", K::NumberingLowerRoman),
    flag("pnucltr", K::NumberingUpperLetter), flag("pnlcltr", K::NumberingLowerLetter),
    value("pnstart", K::NumberingStart), value("pnf", K::NumberingFont), value("levelstartat", K::LevelStartAt),
    value("leveljc", K::LevelAlignment), value("leveljcn", K::LevelAlignment), value("levelfollow", K::LevelFollow),
    toggle("levellegal", K::LevelLegal), toggle("levelnorestart", K::LevelNoRestart),
    flag("listoverridestartat", K::ListOverrideStartAt),
    destination("listtable", K::ListTable), destination("list", K::List), destination("listlevel", K::ListLevel),
    destination("leveltext", K::LevelText), destination("listoverridetable", K::ListOverrideTable),
    destination("listoverride", K::ListOverride), destination("pn", K::Numbering),
    destination("pntxtb", K::NumberingTextBefore), destination("pntxta", K::NumberingTextAfter),
    skipped("levelnumbers"), skipped("listname"), destination("lfolevel", K::ListOverrideLevel),

    flag("par", K::Par), flag("\n", K::Par), flag("page", K::Page), flag("sect", K::Section),
    flag("cell", K::Cell), flag("nestcell", K::Cell), flag("row", K::Row), flag("nestrow", K::NestRow),

    // Tables and paragraph borders. A border word (\clbrdrt, \brdrt...)
    // says whose border the style, width and colour words after it are: a
    // cell's or row's for tables, the paragraph's sides (the variant's bits)
    // for paragraphs.
    flag("trowd", K::RowDefaults), value("cellx", K::CellRight), value("trgaph", K::RowGap),
    value("trleft", K::RowLeft), value("itap", K::TableDepth), flag("clbrdrt", K::CellBorder),
    flag("clbrdrb", K::CellBorder), flag("clbrdrl", K::CellBorder), flag("clbrdrr", K::CellBorder),
    flag("trbrdrt", K::CellBorder), flag("trbrdrb", K::CellBorder), flag("trbrdrl", K::CellBorder),
    flag("trbrdrr", K::CellBorder), flag("trbrdrh", K::CellBorder), flag("trbrdrv", K::CellBorder),
    variant("brdrs", K::BorderStyle, BorderStyle::Single), variant("brdrth", K::BorderStyle, BorderStyle::Thick),
    variant("brdrsh", K::BorderStyle, ShadowedBorder), variant("brdrdb", K::BorderStyle, BorderStyle::Double),
    variant("brdrdot", K::BorderStyle, BorderStyle::Dotted), variant("brdrdash", K::BorderStyle, BorderStyle::Dashed),
    variant("brdrdashsm", K::BorderStyle, BorderStyle::DashedSmall),
    variant("brdrdashd", K::BorderStyle, BorderStyle::DotDash),
    variant("brdrdashdd", K::BorderStyle, BorderStyle::DotDotDash),
    variant("brdrhair", K::BorderStyle, BorderStyle::Hairline),
    variant("brdrtriple", K::BorderStyle, BorderStyle::Triple), variant("brdrwavy", K::BorderStyle, BorderStyle::Wavy),
    variant("brdrinset", K::BorderStyle, BorderStyle::Inset), variant("brdroutset", K::BorderStyle, BorderStyle::Outset),
    variant("brdremboss", K::BorderStyle, BorderStyle::Emboss),
    variant("brdrengrave", K::BorderStyle, BorderStyle::Engrave),
    variant("brdrnone", K::NoBorderStyle, BorderStyle::None), variant("brdrnil", K::NoBorderStyle, BorderStyle::None),
    variant("brdrtbl", K::NoBorderStyle, BorderStyle::None),
    variant("brdrwavydb", K::CompoundBorderStyle, BorderStyle::DoubleWavy),
    variant("brdrdashdotstr", K::CompoundBorderStyle, BorderStyle::Striped),
    variant("brdrframe", K::CompoundBorderStyle, BorderStyle::Frame),
    variant("brdrtnthsg", K::CompoundBorderStyle, BorderStyle::ThinThickSmall),
    variant("brdrthtnsg", K::CompoundBorderStyle, BorderStyle::ThickThinSmall),
    variant("brdrtnthtnsg", K::CompoundBorderStyle, BorderStyle::ThinThickThinSmall),
    variant("brdrtnthmg", K::CompoundBorderStyle, BorderStyle::ThinThickMedium),
    variant("brdrthtnmg", K::CompoundBorderStyle, BorderStyle::ThickThinMedium),
    variant("brdrtnthtnmg", K::CompoundBorderStyle, BorderStyle::ThinThickThinMedium),
    variant("brdrtnthlg", K::CompoundBorderStyle, BorderStyle::ThinThickLarge),
    variant("brdrthtnlg", K::CompoundBorderStyle, BorderStyle::ThickThinLarge),
    variant("brdrtnthtnlg", K::CompoundBorderStyle, BorderStyle::ThinThickThinLarge),
    value("brdrw", K::BorderWidth), value("brdrcf", K::BorderColor), value("brsp", K::BorderSpace),
    sides("brdrt", {BorderSide::Top}), sides("brdrb", {BorderSide::Bottom}), sides("brdrl", {BorderSide::Left}),
    sides("brdrr", {BorderSide::Right}), sides("brdrbtw", {BorderSide::Between}), sides("brdrbar", {BorderSide::Bar}),
    sides("box", {BorderSide::Top, BorderSide::Left, BorderSide::Bottom, BorderSide::Right}),
    sides("chbrdr", {}),
    flag("pgbrdrt", K::ElsewhereBorder), flag("pgbrdrb", K::ElsewhereBorder), flag("pgbrdrl", K::ElsewhereBorder),
    flag("pgbrdrr", K::ElsewhereBorder), flag("tsbrdrt", K::ElsewhereBorder), flag("tsbrdrb", K::ElsewhereBorder),
    flag("tsbrdrl", K::ElsewhereBorder), flag("tsbrdrr", K::ElsewhereBorder), flag("tsbrdrh", K::ElsewhereBorder),
    flag("tsbrdrv", K::ElsewhereBorder), flag("tsbrdrdgl", K::ElsewhereBorder), flag("tsbrdrdgr", K::ElsewhereBorder),
    flag("cldglu", K::ElsewhereBorder), flag("cldgll", K::ElsewhereBorder),
    flag("clmgf", K::MergeFirst), flag("clmrg", K::MergeNext),
    flag("clvmgf", K::MergeFirstDown), flag("clvmrg", K::MergeNextDown),
    value("clcbpat", K::CellShadingFill), value("clcfpat", K::CellShadingColor), value("clshdng", K::CellShadingShare),
    flag("clbghoriz", K::CellPattern), flag("clbgvert", K::CellPattern), flag("clbgfdiag", K::CellPattern),
    flag("clbgbdiag", K::CellPattern), flag("clbgcross", K::CellPattern), flag("clbgdcross", K::CellPattern),
    flag("clbgdkhor", K::CellPattern), flag("clbgdkvert", K::CellPattern), flag("clbgdkfdiag", K::CellPattern),
    flag("clbgdkbdiag", K::CellPattern), flag("clbgdkcross", K::CellPattern), flag("clbgdkdcross", K::CellPattern),
    flag("clvertalt", K::CellVerticalAlignment), flag("clvertalc", K::CellVerticalAlignment),
    flag("clvertalb", K::CellVerticalAlignment), value("clpadl", K::CellPadding), value("clpadt", K::CellPadding),
    value("clpadb", K::CellPadding), value("clpadr", K::CellPadding), value("clpadfl", K::CellPaddingUnit),
    value("clpadft", K::CellPaddingUnit), value("clpadfb", K::CellPaddingUnit), value("clpadfr", K::CellPaddingUnit),
    value("trpaddl", K::RowPadding), value("trpaddt", K::RowPadding), value("trpaddb", K::RowPadding),
    value("trpaddr", K::RowPadding), value("trpaddfl", K::RowPaddingUnit), value("trpaddft", K::RowPaddingUnit),
    value("trpaddfb", K::RowPaddingUnit), value("trpaddfr", K::RowPaddingUnit), value("trrh", K::RowHeight),
    flag("trql", K::RowAlignment), flag("trqc", K::RowAlignment), flag("trqr", K::RowAlignment),

    symbol("tab", u'\t'), symbol("line", u'\u2028'), symbol("emdash", u'\u2014'),
    symbol("endash", u'\u2013'), symbol("bullet", u'\u2022'), symbol("lquote", u'\u2018'),
    symbol("rquote", u'\u2019'), symbol("ldblquote", u'\u201C'), symbol("rdblquote", u'\u201D'),
    symbol("emspace", u'\u2003'), symbol("enspace", u'\u2002'), symbol("qmspace", u'\u2005'),
    symbol("zwj", u'\u200D'), symbol("zwnj", u'\u200C'), symbol("ltrmark", u'\u200E'),
    symbol("rtlmark", u'\u200F'), symbol("~", u'\u00A0'), symbol("-", u'\u00AD'), symbol("_", u'\u2011'),

    destination("fonttbl", K::FontTable), destination("colortbl", K::ColorTable),
    destination("stylesheet", K::StyleSheet),
    // \*\csN (and \ds, \ts) opens a style sheet entry; in the text \csN
    // names a character style.
    destination("cs", K::CharStyle), destination("ds", K::SectionStyle), destination("ts", K::TableStyle),
    destination("upr", K::Upr), destination("ud", K::Ud), destination("field", K::Field),
    destination("fldinst", K::FieldInstruction), destination("fldrslt", K::FieldResult),
    flag("fldlock", K::FieldWord), flag("flddirty", K::FieldWord), flag("fldedit", K::FieldWord),
    flag("fldpriv", K::FieldWord),
    destination("listtext", K::ListText), destination("pntext", K::ListText), destination("pict", K::Picture),
    // A picture for readers of shapes, and its stand-in (often a metafile)
    // for those without: the first is read, the second only when alone.
    destination("shppict", K::ShapePicture), destination("nonshppict", K::NonShapePicture),
    destination("object", K::Object),
    // An object's result is what it shows; a shape's picture is in its
    // property pib, and its result is the stand-in for readers without shapes.
    destination("result", K::ObjectResult), destination("shp", K::Shape), destination("shpgrp", K::Shape),
    destination("shpinst", K::ShapeInstance),
    destination("sp", K::ShapeProperty), destination("sn", K::ShapePropertyName),
    destination("sv", K::ShapePropertyValue), destination("shprslt", K::ShapeResult),
    // The definition of a nested table's row, at the row's end.
    destination("nesttableprops", K::NestTableProps),

    // Non-text destinations; most arrive behind \*, these are the ones real
    // files also write without it.
    // Notes, and the groups the editor does not show but a save writes back:
    // the document's and its first section's.
    destination("footnote", K::Note), flag("chftn", K::NoteMark), flag("ftnalt", K::Endnote),
    destination("info", K::KeptDocumentGroup), destination("ftnsep", K::KeptDocumentGroup),
    destination("ftnsepc", K::KeptDocumentGroup), destination("aftnsep", K::KeptDocumentGroup),
    destination("aftnsepc", K::KeptDocumentGroup), destination("ftncn", K::KeptDocumentGroup),
    destination("aftncn", K::KeptDocumentGroup), destination("header", K::KeptSectionGroup),
    destination("headerl", K::KeptSectionGroup), destination("headerr", K::KeptSectionGroup),
    destination("headerf", K::KeptSectionGroup), destination("footer", K::KeptSectionGroup),
    destination("footerl", K::KeptSectionGroup), destination("footerr", K::KeptSectionGroup),
    destination("footerf", K::KeptSectionGroup),
    value("paperw", K::DocumentSetting), value("paperh", K::DocumentSetting), value("margl", K::DocumentSetting),
    value("margr", K::DocumentSetting), value("margt", K::DocumentSetting), value("margb", K::DocumentSetting),
    value("gutter", K::DocumentSetting), flag("margmirror", K::DocumentSetting), flag("landscape", K::DocumentSetting),
    flag("facingp", K::DocumentSetting), flag("gutterprl", K::DocumentSetting), value("deftab", K::DocumentSetting),
    value("viewkind", K::DocumentSetting), value("viewscale", K::DocumentSetting), value("viewzk", K::DocumentSetting),
    flag("widowctrl", K::DocumentSetting), flag("hyphauto", K::DocumentSetting), value("hyphhotz", K::DocumentSetting),
    value("fet", K::DocumentSetting), flag("ftnbj", K::DocumentSetting), flag("ftntj", K::DocumentSetting),
    flag("ftnrestart", K::DocumentSetting), flag("ftnrstpg", K::DocumentSetting), flag("ftnrstcont", K::DocumentSetting),
    value("ftnstart", K::DocumentSetting), flag("ftnnar", K::DocumentSetting), flag("ftnnalc", K::DocumentSetting),
    flag("ftnnauc", K::DocumentSetting), flag("ftnnrlc", K::DocumentSetting), flag("ftnnruc", K::DocumentSetting),
    flag("ftnnchi", K::DocumentSetting), flag("endnotes", K::DocumentSetting), flag("enddoc", K::DocumentSetting),
    flag("aenddoc", K::DocumentSetting), flag("aendnotes", K::DocumentSetting), flag("aftnbj", K::DocumentSetting),
    flag("aftntj", K::DocumentSetting), flag("aftnrestart", K::DocumentSetting), flag("aftnrstcont", K::DocumentSetting),
    value("aftnstart", K::DocumentSetting), flag("aftnnar", K::DocumentSetting), flag("aftnnalc", K::DocumentSetting),
    flag("aftnnauc", K::DocumentSetting), flag("aftnnrlc", K::DocumentSetting), flag("aftnnruc", K::DocumentSetting),
    flag("aftnnchi", K::DocumentSetting), value("pgnstart", K::DocumentSetting),
    flag("sectd", K::SectionSetting), value("pgwsxn", K::SectionSetting), value("pghsxn", K::SectionSetting),
    value("marglsxn", K::SectionSetting), value("margrsxn", K::SectionSetting), value("margtsxn", K::SectionSetting),
    value("margbsxn", K::SectionSetting), value("guttersxn", K::SectionSetting), flag("lndscpsxn", K::SectionSetting),
    flag("titlepg", K::SectionSetting), value("headery", K::SectionSetting), value("footery", K::SectionSetting),
    value("cols", K::SectionSetting), value("colsx", K::SectionSetting), flag("linebetcol", K::SectionSetting),
    value("linemod", K::SectionSetting), value("linex", K::SectionSetting), value("linestarts", K::SectionSetting),
    flag("linerestart", K::SectionSetting), flag("lineppage", K::SectionSetting), flag("linecont", K::SectionSetting),
    value("pgnstarts", K::SectionSetting), flag("pgnrestart", K::SectionSetting), flag("pgncont", K::SectionSetting),
    flag("pgndec", K::SectionSetting), flag("pgnucrm", K::SectionSetting), flag("pgnlcrm", K::SectionSetting),
    flag("pgnucltr", K::SectionSetting), flag("pgnlcltr", K::SectionSetting), flag("sbknone", K::SectionSetting),
    flag("sbkcol", K::SectionSetting), flag("sbkpage", K::SectionSetting), flag("sbkeven", K::SectionSetting),
    flag("sbkodd", K::SectionSetting), flag("endnhere", K::SectionSetting), flag("vertalt", K::SectionSetting),
    flag("vertalc", K::SectionSetting), flag("vertalb", K::SectionSetting), flag("vertalj", K::SectionSetting),
    // A paragraph's frame: its place, size, anchors, wrapping, drop cap.
    value("posx", K::FrameSetting), value("posy", K::FrameSetting), value("posnegx", K::FrameSetting),
    value("posnegy", K::FrameSetting), flag("posxc", K::FrameSetting), flag("posxi", K::FrameSetting),
    flag("posxo", K::FrameSetting), flag("posxl", K::FrameSetting), flag("posxr", K::FrameSetting),
    flag("posyc", K::FrameSetting), flag("posyt", K::FrameSetting), flag("posyb", K::FrameSetting),
    flag("posyil", K::FrameSetting), flag("posyin", K::FrameSetting), flag("posyout", K::FrameSetting),
    value("absw", K::FrameSetting), value("absh", K::FrameSetting), flag("phmrg", K::FrameSetting),
    flag("phpg", K::FrameSetting), flag("phcol", K::FrameSetting), flag("pvmrg", K::FrameSetting),
    flag("pvpg", K::FrameSetting), flag("pvpara", K::FrameSetting), value("dxfrtext", K::FrameSetting),
    value("dfrmtxtx", K::FrameSetting), value("dfrmtxty", K::FrameSetting), value("absnoovrlp", K::FrameSetting),
    flag("abslock", K::FrameSetting), flag("nowrap", K::FrameSetting), flag("overlay", K::FrameSetting),
    flag("wraparound", K::FrameSetting), flag("wraptight", K::FrameSetting),
    flag("wrapthrough", K::FrameSetting), value("dropcapli", K::FrameSetting), value("dropcapt", K::FrameSetting),
    flag("frmtxlrtb", K::FrameSetting), flag("frmtxtbrl", K::FrameSetting), flag("frmtxbtlr", K::FrameSetting),
    flag("frmtxlrtbv", K::FrameSetting), flag("frmtxtbrlv", K::FrameSetting),

    skipped("annotation"), skipped("atnid"), skipped("atnauthor"), skipped("atndate"), skipped("atnref"),
    skipped("atntime"), skipped("atnicn"), skipped("objdata"), skipped("objclass"), skipped("objname"),
    skipped("shptxt"), skipped("txbxcontent"), skipped("do"), skipped("falt"), skipped("panose"), skipped("fname"),
    skipped("generator"), skipped("revtbl"),
    skipped("rsidtbl"), skipped("filetbl"), skipped("colorschememapping"), skipped("themedata"),
    skipped("datastore"), skipped("latentstyles"), skipped("xmlnstbl"), skipped("docvar"),
    skipped("userprops"), skipped("template"), skipped("pgdsctbl"), skipped("xe"),
    skipped("tc"), skipped("txe"), skipped("rxe"), destination("bkmkstart", K::BookmarkStart),
    destination("bkmkend", K::BookmarkEnd),
    skipped("listpicture"), skipped("pgptbl"), skipped("mmathPr"),
    destination("background", K::KeptDocumentGroup), skipped("comment"), skipped("title"), skipped("subject"), skipped("author"),
    skipped("operator"), skipped("keywords"), skipped("doccomm"), skipped("company"), skipped("private"),
    skipped("protusertbl"), skipped("wgrffmtfilter"), skipped("passwordhash"), skipped("blipuid"),
    skipped("picprop"),
    skipped("nonesttables"), // fallback text for readers without nested tables
};

constexpr bool byName(const Entry &a, const Entry &b) { return a.name < b.name; }

// Sorted once, by the compiler.
constexpr auto Sorted = [] {
    std::array<Entry, std::size(Entries)> entries{};
    std::copy(std::begin(Entries), std::end(Entries), entries.begin());
    std::sort(entries.begin(), entries.end(), byName);
    return entries;
}();

static_assert(std::adjacent_find(Sorted.begin(), Sorted.end(),
                                 [](const Entry &a, const Entry &b) { return a.name == b.name; })
                  == Sorted.end(),
              "a control word is listed twice");

} // namespace

const ControlWord &lookupControlWord(QByteArrayView name)
{
    static constexpr ControlWord Unknown;
    const std::string_view key(name.data(), size_t(name.size()));
    const auto it = std::lower_bound(Sorted.begin(), Sorted.end(), key,
                                     [](const Entry &entry, std::string_view k) { return entry.name < k; });
    return (it != Sorted.end() && it->name == key) ? it->word : Unknown;
}

} // namespace pelmora::rtf

#include "rtf/ControlWords.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pelmora::rtf {

namespace {

struct Entry {
    std::string_view name;
    Keyword keyword;
};

using K = Keyword;

// Kept in any order here; sorted once before the first lookup.
constexpr Entry Entries[] = {
    {"rtf", K::Rtf}, {"ansi", K::Ansi}, {"mac", K::Mac}, {"pc", K::Pc}, {"pca", K::Pca},
    {"ansicpg", K::AnsiCodePage}, {"deff", K::DefaultFont}, {"uc", K::UnicodeSkip}, {"u", K::Unicode},
    {"upr", K::Upr}, {"ud", K::Ud},

    {"fonttbl", K::FontTable}, {"colortbl", K::ColorTable}, {"stylesheet", K::StyleSheet},
    {"f", K::Font}, {"fcharset", K::FontCharset}, {"fprq", K::FontPitch}, {"cpg", K::FontCodePage},
    {"red", K::Red}, {"green", K::Green}, {"blue", K::Blue},
    {"s", K::Style}, {"cs", K::CharStyle}, {"ds", K::SectionStyle}, {"ts", K::TableStyle},
    {"sbasedon", K::BasedOn},

    {"plain", K::Plain}, {"b", K::Bold}, {"i", K::Italic},
    {"ul", K::Underline}, {"uld", K::Underline}, {"uldash", K::Underline}, {"uldashd", K::Underline},
    {"uldashdd", K::Underline}, {"uldb", K::Underline}, {"ulhwave", K::Underline},
    {"ulldash", K::Underline}, {"ulth", K::Underline}, {"ulthd", K::Underline},
    {"ulthdash", K::Underline}, {"ulthdashd", K::Underline}, {"ulthdashdd", K::Underline},
    {"ulthldash", K::Underline}, {"ululdbwave", K::Underline}, {"ulw", K::Underline},
    {"ulwave", K::Underline}, {"ulnone", K::UnderlineNone},
    {"strike", K::Strike}, {"striked", K::Strike}, {"fs", K::FontSize}, {"cf", K::Foreground},
    {"cb", K::Background}, {"chcbpat", K::Background}, {"highlight", K::Highlight}, {"v", K::Hidden},
    {"super", K::Superscript}, {"sub", K::Subscript}, {"nosupersub", K::NoSuperSub},

    {"pard", K::ParagraphDefault}, {"ql", K::AlignLeft}, {"qr", K::AlignRight}, {"qc", K::AlignCenter},
    {"qj", K::AlignJustify}, {"qd", K::AlignJustify}, {"li", K::LeftIndent}, {"ri", K::RightIndent},
    {"fi", K::FirstLineIndent}, {"sb", K::SpaceBefore}, {"sa", K::SpaceAfter}, {"intbl", K::InTable},

    {"par", K::Par}, {"line", K::Line}, {"tab", K::Tab}, {"page", K::Page}, {"sect", K::Section},
    {"cell", K::Cell}, {"nestcell", K::Cell}, {"row", K::Row}, {"nestrow", K::Row},
    {"emdash", K::EmDash}, {"endash", K::EnDash}, {"bullet", K::Bullet}, {"lquote", K::LeftQuote},
    {"rquote", K::RightQuote}, {"ldblquote", K::LeftDoubleQuote}, {"rdblquote", K::RightDoubleQuote},
    {"emspace", K::EmSpace}, {"enspace", K::EnSpace}, {"qmspace", K::QuarterEmSpace},
    {"zwj", K::ZeroWidthJoiner}, {"zwnj", K::ZeroWidthNonJoiner}, {"ltrmark", K::LeftToRightMark},
    {"rtlmark", K::RightToLeftMark},

    {"field", K::Field}, {"fldinst", K::FieldInstruction}, {"fldrslt", K::FieldResult},
    {"listtext", K::ListText}, {"pntext", K::ListText}, {"pict", K::Picture}, {"object", K::Object},

    // Non-text destinations; most arrive behind \*, these are the ones real
    // files also write without it.
    {"info", K::SkippedDestination}, {"header", K::SkippedDestination},
    {"headerl", K::SkippedDestination}, {"headerr", K::SkippedDestination},
    {"headerf", K::SkippedDestination}, {"footer", K::SkippedDestination},
    {"footerl", K::SkippedDestination}, {"footerr", K::SkippedDestination},
    {"footerf", K::SkippedDestination}, {"footnote", K::SkippedDestination},
    {"annotation", K::SkippedDestination}, {"atnid", K::SkippedDestination},
    {"atnauthor", K::SkippedDestination}, {"atndate", K::SkippedDestination},
    {"atnref", K::SkippedDestination}, {"atntime", K::SkippedDestination},
    {"atnicn", K::SkippedDestination}, {"objdata", K::SkippedDestination},
    {"objclass", K::SkippedDestination}, {"objname", K::SkippedDestination},
    {"result", K::SkippedDestination}, {"shp", K::SkippedDestination},
    {"shpinst", K::SkippedDestination}, {"shprslt", K::SkippedDestination},
    {"shppict", K::SkippedDestination}, {"nonshppict", K::SkippedDestination},
    {"shptxt", K::SkippedDestination}, {"do", K::SkippedDestination},
    {"pn", K::SkippedDestination}, {"pntxta", K::SkippedDestination},
    {"pntxtb", K::SkippedDestination}, {"falt", K::SkippedDestination},
    {"panose", K::SkippedDestination}, {"fname", K::SkippedDestination},
    {"generator", K::SkippedDestination}, {"listtable", K::SkippedDestination},
    {"listoverridetable", K::SkippedDestination}, {"revtbl", K::SkippedDestination},
    {"rsidtbl", K::SkippedDestination}, {"filetbl", K::SkippedDestination},
    {"colorschememapping", K::SkippedDestination}, {"themedata", K::SkippedDestination},
    {"datastore", K::SkippedDestination}, {"latentstyles", K::SkippedDestination},
    {"xmlnstbl", K::SkippedDestination}, {"docvar", K::SkippedDestination},
    {"userprops", K::SkippedDestination}, {"template", K::SkippedDestination},
    {"ftnsep", K::SkippedDestination}, {"ftnsepc", K::SkippedDestination},
    {"aftnsep", K::SkippedDestination}, {"aftnsepc", K::SkippedDestination},
    {"ftncn", K::SkippedDestination}, {"aftncn", K::SkippedDestination},
    {"pgdsctbl", K::SkippedDestination}, {"xe", K::SkippedDestination},
    {"tc", K::SkippedDestination}, {"txe", K::SkippedDestination}, {"rxe", K::SkippedDestination},
    {"bkmkstart", K::SkippedDestination}, {"bkmkend", K::SkippedDestination},
    {"nesttableprops", K::SkippedDestination}, {"listpicture", K::SkippedDestination},
    {"pgptbl", K::SkippedDestination}, {"mmathPr", K::SkippedDestination},
    {"background", K::SkippedDestination}, {"comment", K::SkippedDestination},
    {"title", K::SkippedDestination}, {"subject", K::SkippedDestination},
    {"author", K::SkippedDestination}, {"operator", K::SkippedDestination},
    {"keywords", K::SkippedDestination}, {"doccomm", K::SkippedDestination},
    {"company", K::SkippedDestination}, {"private", K::SkippedDestination},
    {"protusertbl", K::SkippedDestination}, {"wgrffmtfilter", K::SkippedDestination},
    {"passwordhash", K::SkippedDestination}, {"blipuid", K::SkippedDestination},
    {"picprop", K::SkippedDestination},
    {"txbxcontent", K::SkippedDestination},
    {"nonesttables", K::SkippedDestination}, // fallback text for readers without nested tables
};

// Sorted by name, with the range of each first letter so the binary search
// runs over a handful of entries.
struct SortedTable {
    std::array<Entry, std::size(Entries)> entries;
    std::array<unsigned short, 129> firstOfLetter{}; // by first byte, 0..127

    SortedTable()
    {
        std::copy(std::begin(Entries), std::end(Entries), entries.begin());
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
        size_t i = 0;
        for (int c = 0; c <= 128; ++c) {
            while (i < entries.size() && static_cast<unsigned char>(entries[i].name[0]) < c)
                ++i;
            firstOfLetter[size_t(c)] = static_cast<unsigned short>(i);
        }
    }
};

} // namespace

Keyword lookupKeyword(QByteArrayView name)
{
    static const SortedTable table;
    if (name.isEmpty() || static_cast<unsigned char>(name[0]) >= 128)
        return Keyword::Unknown;
    const auto first = static_cast<unsigned char>(name[0]);
    const auto begin = table.entries.begin() + table.firstOfLetter[first];
    const auto end = table.entries.begin() + table.firstOfLetter[first + 1u];
    // Names are a few letters long: comparing them in line beats memcmp calls.
    const char *key = name.data();
    const size_t length = size_t(name.size());
    const auto compare = [key, length](std::string_view entry) {
        const size_t common = std::min(entry.size(), length);
        for (size_t i = 1; i < common; ++i)
            if (entry[i] != key[i])
                return entry[i] < key[i] ? -1 : 1;
        return entry.size() < length ? -1 : (entry.size() > length ? 1 : 0);
    };
    const auto it = std::lower_bound(begin, end, 0, [&](const Entry &entry, int) { return compare(entry.name) < 0; });
    return (it != end && compare(it->name) == 0) ? it->keyword : Keyword::Unknown;
}

} // namespace pelmora::rtf

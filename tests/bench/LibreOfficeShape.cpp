#include "LibreOfficeShape.h"

#include <array>

namespace pelmora::bench {

QByteArray libreOfficeShapedRtf(qsizetype targetBytes, int *runs)
{
    QByteArray rtf;
    rtf.reserve(targetBytes + 4096);
    rtf += "{\\rtf1\\ansi\\deff3\\adeflang1025\n"
           "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}"
           "{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}"
           "{\\f4\\fswiss\\fprq2\\fcharset0 Liberation Sans{\\*\\falt Arial};}{\\f5\\fnil\\fprq2\\fcharset0 Noto Sans CJK SC;}}\n"
           "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\n"
           "{\\stylesheet{\\s0\\snext0\\widctlpar\\hyphpar0\\cf0\\kerning1\\dbch\\af5\\langfe2052\\dbch\\af5\\afs24"
           "\\alang1081\\loch\\f3\\hich\\af3\\fs24\\lang1033 Normal;}\n"
           "{\\s15\\sbasedon0\\snext16\\sb240\\sa120\\keepn\\dbch\\af5\\afs28\\loch\\f4\\fs28 Heading;}\n"
           "{\\s16\\sbasedon0\\snext16\\sl276\\slmult1\\sb0\\sa140 Text Body;}}\n"
           "{\\*\\generator LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2}"
           "{\\info{\\creatim\\yr2024\\mo3\\dy26\\hr8\\min51}}\\deftab709\\viewscale100\n"
           "\\formshade\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\\sbknone\n";

    static constexpr std::array<const char *, 8> formats = {
        "", "\\b", "\\i", "\\ul\\ulc0", "\\b\\i", "\\cf3", "\\fs28", "\\strike",
    };
    static constexpr std::array<const char *, 12> words = {
        "Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit,",
        "sed", "do", "eiusmod", "tempor",
    };
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };

    int count = 0;
    while (rtf.size() < targetBytes) {
        rtf += "\\pard\\plain \\s16\\widctlpar\\hyphpar0\\cf0\\kerning1\\dbch\\af5\\langfe2052\\afs24\\alang1081"
               "\\loch\\f3\\hich\\af3\\fs24\\lang1033\\sl276\\slmult1\\sb0\\sa140\\ltrpar";
        if (next() % 4 == 0)
            rtf += "\\qc";
        const int runsHere = 20 + int(next() % 12);
        for (int r = 0; r < runsHere; ++r) {
            rtf += "{\\rtlch \\ltrch\\loch";
            rtf += formats[next() % formats.size()];
            rtf += ' ';
            for (int w = 0, n = 1 + int(next() % 3); w < n; ++w) {
                rtf += words[next() % words.size()];
                rtf += ' ';
            }
            if (next() % 16 == 0)
                rtf += "caf\\'e9 ";
            rtf += '}';
            ++count;
        }
        rtf += "\n\\par ";
    }
    rtf += "}\n";
    if (runs)
        *runs = count;
    return rtf;
}

} // namespace pelmora::bench

namespace pelmora::bench {

QByteArray libreOfficeShapedTableRtf(int rows, bool merged)
{
    QByteArray rtf;
    rtf.reserve(qsizetype(rows) * 1400 + 4096);
    rtf += "{\\rtf1\\ansi\\deff3\\adeflang1025\n"
           "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}"
           "{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}"
           "{\\f4\\fswiss\\fprq2\\fcharset0 Liberation Sans{\\*\\falt Arial};}{\\f5\\fnil\\fprq2\\fcharset0 Noto Sans CJK SC;}}\n"
           "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue0;\\red221\\green232\\blue203;}\n"
           "{\\stylesheet{\\s0\\snext0\\widctlpar\\hyphpar0\\cf0\\kerning1\\dbch\\af5\\langfe2052\\dbch\\af5\\afs24"
           "\\alang1081\\loch\\f3\\hich\\af3\\fs24\\lang1033 Normal;}\n"
           "{\\s19\\sbasedon0\\snext19\\widctlpar\\hyphpar0\\noline Table Contents;}}\n"
           "{\\*\\generator LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2}"
           "{\\info{\\creatim\\yr2024\\mo3\\dy26\\hr8\\min51}}\\deftab709\\viewscale100\n"
           "\\formshade\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\\sbknone\n";

    static constexpr std::array<const char *, 12> words = {
        "Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit,",
        "sed", "do", "eiusmod", "tempor",
    };
    static constexpr std::array<const char *, 4> formats = {"", "\\b", "\\i", "\\cf3"};
    static constexpr std::array<int, 4> edges = {2409, 4818, 7228, 9637};
    quint32 seed = 54321;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int row = 0; row < rows; ++row) {
        rtf += "\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt55\\trpaddfl3\\trpaddl55\\trpaddfb3\\trpaddb55"
               "\\trpaddfr3\\trpaddr55";
        const bool shaded = row % 5 == 0;
        const bool across = merged && row == 0;
        // (The first cell of rows 50, 100...: merged down over two more.)
        const int downFrom = row - row % 50;
        const bool down = merged && downFrom > 0 && row - downFrom <= 2;
        for (size_t cell = 0; cell < edges.size(); ++cell) {
            if (across)
                rtf += cell == 0 ? "\\clmgf" : "\\clmrg";
            if (down && cell == 0)
                rtf += downFrom == row ? "\\clvmgf" : "\\clvmrg";
            if (shaded)
                rtf += "\\clcbpat4";
            rtf += "\\clbrdrt\\brdrs\\brdrw2\\brdrcf1\\clbrdrl\\brdrs\\brdrw2\\brdrcf1\\clbrdrb\\brdrs\\brdrw2\\brdrcf1";
            if (cell + 1 == edges.size())
                rtf += "\\clbrdrr\\brdrs\\brdrw2\\brdrcf1";
            rtf += "\\cellx" + QByteArray::number(edges[cell]);
        }
        rtf += '\n';
        for (size_t cell = 0; cell < edges.size(); ++cell) {
            rtf += "\\pard\\plain \\s19\\intbl\\widctlpar\\hyphpar0\\noline\\cf0\\kerning1\\dbch\\af5\\langfe2052"
                   "\\dbch\\af5\\afs24\\alang1081\\loch\\f3\\hich\\af3\\fs24\\lang1033";
            rtf += cell == 0 ? "\\ql" : "\\qr";
            rtf += "\\ltrpar";
            if ((across && cell > 0) || (down && cell == 0 && downFrom != row)) {
                rtf += "\\cell";
                continue;
            }
            for (int run = 0, runs = 1 + int(next() % 3); run < runs; ++run) {
                rtf += "{\\rtlch \\ltrch\\loch";
                rtf += formats[next() % formats.size()];
                rtf += ' ';
                for (int w = 0, n = 1 + int(next() % 3); w < n; ++w) {
                    rtf += words[next() % words.size()];
                    rtf += ' ';
                }
                rtf += '}';
            }
            rtf += "\\cell";
        }
        rtf += "\\row\n";
    }
    rtf += "\\pard\\plain \\s0\\widctlpar\\hyphpar0\\cf0\\kerning1\\dbch\\af5\\langfe2052\\dbch\\af5\\afs24\\alang1081"
           "\\loch\\f3\\hich\\af3\\fs24\\lang1033\\ql\\ltrpar\\par }\n";
    return rtf;
}

} // namespace pelmora::bench

// Reading RTF: the reader alone, a whole load into a QTextDocument, and the
// bare insertion of the same runs it is measured against.

#include "LibreOfficeShape.h"
#include "rtf/ContentSink.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr qsizetype LargeFile = 15 << 20;

const QByteArray &largeRtf()
{
    static const QByteArray data = pelmora::bench::libreOfficeShapedRtf(LargeFile);
    return data;
}

// The same text and formats with \s16, named on every paragraph, at the
// end of a chain of 32 \sbasedon styles of 200 formatting words each:
// naming it should cost what naming a shallow style does.
const QByteArray &deepStyleChainRtf()
{
    static const QByteArray data = [] {
        QByteArray chain;
        for (int level = 1; level <= 32; ++level) {
            const bool last = level == 32;
            chain += "{\\s" + (last ? QByteArray("16") : QByteArray::number(100 + level)) + "\\sbasedon"
                + QByteArray::number(level == 1 ? 0 : 99 + level) + QByteArray("\\b\\b0").repeated(100)
                + (last ? "\\sb0\\sa140" : "") + " Level;}";
        }
        QByteArray rtf = largeRtf();
        const qsizetype sheetEnd = rtf.indexOf("Text Body;}}") + qsizetype(sizeof "Text Body;}") - 1;
        return rtf.insert(sheetEnd, chain);
    }();
    return data;
}

constexpr qsizetype TenMegabytes = 10 << 20;

// Nothing but \s0, naming a style of 256 formatting words, for 10 MB: a
// style named costs what its resolved fields cost, not its words.
const QByteArray &styleNamingRtf()
{
    static const QByteArray data = [] {
        QByteArray rtf = "{\\rtf1\\ansi{\\stylesheet{\\s0" + QByteArray("\\b\\i\\ul\\fs24").repeated(64)
            + " Normal;}}\r\n";
        rtf.reserve(TenMegabytes + 16);
        while (rtf.size() < TenMegabytes)
            rtf += "\\s0\\s0\\s0\\s0\\s0\\s0\\s0\\s0\\s0\\s0 x\r\n";
        return rtf + '}';
    }();
    return data;
}

// Plain formatted runs of the same size, as LibreOffice writes them.
const QByteArray &tenMegabytesOfRuns()
{
    static const QByteArray data = pelmora::bench::libreOfficeShapedRtf(TenMegabytes);
    return data;
}

class DiscardingSink final : public pelmora::rtf::ContentSink {
public:
    void insertText(QStringView text, const QTextCharFormat &) override { characters += text.size(); }
    void insertBlock(const QTextBlockFormat &, const QTextCharFormat &) override { ++blocks; }
    void setBlockFormat(const QTextBlockFormat &) override {}
    qsizetype characters = 0;
    qsizetype blocks = 0;
};

// What the reader hands a document, kept so it can be inserted again
// without reading.
class RecordingSink final : public pelmora::rtf::ContentSink {
public:
    struct Item {
        QString text; // null for a paragraph break
        QTextCharFormat charFormat;
        QTextBlockFormat blockFormat;
    };
    void insertText(QStringView text, const QTextCharFormat &format) override
    {
        items.push_back({text.toString(), format, {}});
    }
    void insertBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat) override
    {
        items.push_back({QString(), charFormat, format});
    }
    void setBlockFormat(const QTextBlockFormat &) override {}
    std::vector<Item> items;
};

// Reads `data` into a sink that keeps nothing, once per iteration.
void readDiscarding(benchmark::State &state, const QByteArray &data)
{
    for (auto _ : state) {
        DiscardingSink sink;
        const auto result = pelmora::rtf::read(data, sink);
        if (!result)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(sink.characters);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void readerAlone(benchmark::State &state)
{
    readDiscarding(state, largeRtf());
}
BENCHMARK(readerAlone)->Name("rtf/read: reader alone, 15 MB")->Unit(benchmark::kMillisecond)->MinTime(2);

void readerDeepStyles(benchmark::State &state)
{
    readDiscarding(state, deepStyleChainRtf());
}
BENCHMARK(readerDeepStyles)
    ->Name("rtf/read: reader alone, 15 MB, style 32 deep on every paragraph")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void readerStyleNaming(benchmark::State &state)
{
    readDiscarding(state, styleNamingRtf());
}
BENCHMARK(readerStyleNaming)
    ->Name("rtf/read: reader alone, 10 MB of \\s0 naming a 256-word style")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void readerTenMegabytesOfRuns(benchmark::State &state)
{
    readDiscarding(state, tenMegabytesOfRuns());
}
BENCHMARK(readerTenMegabytesOfRuns)
    ->Name("rtf/read: reader alone, 10 MB of formatted runs")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// The same, each paragraph with Word's tab stops (a dot-leader right tab
// among them) and a rule below, as tables of contents and forms have them:
// the paragraph words that name sets of the document's cost what the others do.
const QByteArray &tabsAndBordersRtf()
{
    static const QByteArray data = QByteArray(largeRtf()).replace(
        "\\ltrpar", "\\ltrpar\\tx720\\tx1440\\tx2160\\tqr\\tldot\\tx9000\\brdrb\\brdrs\\brdrw10\\brsp20");
    return data;
}

void readerTabsAndBorders(benchmark::State &state)
{
    readDiscarding(state, tabsAndBordersRtf());
}
BENCHMARK(readerTabsAndBorders)
    ->Name("rtf/read: reader alone, 15 MB, tab stops and a border on every paragraph")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// Reads `data` into a new document, once per iteration.
void loadWhole(benchmark::State &state, const QByteArray &data)
{
    for (auto _ : state) {
        QTextDocument document;
        if (!pelmora::rtf::read(data, document))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void loadIntoDocument(benchmark::State &state)
{
    loadWhole(state, largeRtf());
}
BENCHMARK(loadIntoDocument)->Name("rtf/read: whole load, 15 MB")->Unit(benchmark::kMillisecond)->MinTime(3);

void insertRunsOnly(benchmark::State &state)
{
    RecordingSink recorded;
    pelmora::rtf::read(largeRtf(), recorded);
    state.counters["runs"] = double(std::count_if(recorded.items.begin(), recorded.items.end(),
                                                  [](const auto &item) { return !item.text.isNull(); }));
    for (auto _ : state) {
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        QTextCursor cursor(&document);
        cursor.beginEditBlock();
        for (const auto &item : recorded.items) {
            if (item.text.isNull())
                cursor.insertBlock(item.blockFormat, item.charFormat);
            else
                cursor.insertText(item.text, item.charFormat);
        }
        cursor.endEditBlock();
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * largeRtf().size());
}
BENCHMARK(insertRunsOnly)->Name("rtf/read: inserting the same runs only")->Unit(benchmark::kMillisecond)->MinTime(3);

// Tables of 40 rows as Word writes them, every other row one cell wider
// than the columns of the rows around it, for 8 MB: their cells are held
// back until each table ends and its edges are known.
const QByteArray &tablesRtf()
{
    static const QByteArray data = [] {
        QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\n";
        const QByteArray narrow = "\\trowd\\trgaph108\\trleft-108\\cellx2000\\cellx4000\\cellx6000\\cellx8000\r\n";
        const QByteArray wide = "\\trowd\\trgaph108\\trleft-108\\cellx4000\\clvmgf\\cellx6000\\cellx8000\r\n";
        while (rtf.size() < 8 << 20) {
            for (int row = 0; row < 40; ++row) {
                rtf += row % 2 ? wide : narrow;
                for (int cell = 0; cell < (row % 2 ? 3 : 4); ++cell)
                    rtf += "\\pard\\intbl\\ql{\\b cell} text of a table\\cell ";
                rtf += "\\row\r\n";
            }
            rtf += "\\pard after the table\\par\r\n";
        }
        return rtf + '}';
    }();
    return data;
}

void loadTables(benchmark::State &state)
{
    loadWhole(state, tablesRtf());
}
BENCHMARK(loadTables)->Name("rtf/read: whole load, 8 MB of tables")->Unit(benchmark::kMillisecond)->MinTime(3);
// What each level of deep nesting opens, given its number: a destination
// and a change of formatting the level before did not make.
QByteArray deepFormatting(int level)
{
    return "{\\fs" + QByteArray::number(2 + level % 3000) + "\\b" + (level % 2 ? "0 " : " ");
}
QByteArray deepFieldResults(int level)
{
    return "{\\field{\\*\\fldinst HYPERLINK \"http://example.com/\"}{\\fldrslt\\fs" + QByteArray::number(2 + level % 3000)
        + " x";
}
QByteArray deepListText(int level) { return "{\\listtext\\fs" + QByteArray::number(2 + level % 3000) + " 1."; }
QByteArray deepSkipped(int level) { return "{\\*\\pelmoraunknown\\fs" + QByteArray::number(2 + level % 3000) + " x"; }
QByteArray deepNotes(int level) { return "{\\footnote\\fs" + QByteArray::number(2 + level % 3000) + " n"; }
QByteArray deepHeaders(int level) { return "{\\header\\fs" + QByteArray::number(2 + level % 3000) + " h"; }
QByteArray deepPictures(int level)
{
    return "{\\*\\shppict{\\pict\\pngblip\\picw" + QByteArray::number(level) + " 89504e47";
}

// Groups `depth` deep, each level as `level` makes it, around a line of
// text: reading them should cost time in proportion to their number, as
// it does for groups side by side. Some levels keep two copies of the
// state, so a quarter of a million levels stays within the bound.
void readerDeepGroups(benchmark::State &state, QByteArray (*level)(int))
{
    const int depth = int(state.range(0));
    QByteArray data = "{\\rtf1\\ansi ";
    for (int n = 0; n < depth; ++n)
        data += level(n);
    data += " deep" + QByteArray(depth, '}') + " after}";
    readDiscarding(state, data);
    state.SetComplexityN(depth);
}
#define PELMORA_DEEP_GROUPS(name, level)                                                                         \
    BENCHMARK_CAPTURE(readerDeepGroups, level, level)                                                           \
        ->Name("rtf/read: groups nested deep, each " name)                                                      \
        ->RangeMultiplier(4)                                                                                    \
        ->Range(1 << 12, 1 << 18)                                                                               \
        ->Complexity(benchmark::oN)                                                                             \
        ->Unit(benchmark::kMillisecond)
PELMORA_DEEP_GROUPS("changing the formatting", deepFormatting);
PELMORA_DEEP_GROUPS("a link's result in new formatting", deepFieldResults);
PELMORA_DEEP_GROUPS("list text in new formatting", deepListText);
PELMORA_DEEP_GROUPS("an unknown destination", deepSkipped);
PELMORA_DEEP_GROUPS("a footnote", deepNotes);
PELMORA_DEEP_GROUPS("a header", deepHeaders);
PELMORA_DEEP_GROUPS("a picture", deepPictures);
#undef PELMORA_DEEP_GROUPS

// The same tables with the looks Word gives cells: every side a border of
// its own, the header row shaded, a row's default borders and padding.
const QByteArray &borderedTablesRtf()
{
    static const QByteArray data = [] {
        QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;\\red217\\green217\\blue217;}\r\n";
        const QByteArray row = "\\trowd\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10\\trbrdrl\\brdrs\\brdrw10"
                               "\\trbrdrb\\brdrs\\brdrw10\\trbrdrr\\brdrs\\brdrw10\\trbrdrh\\brdrs\\brdrw10"
                               "\\trbrdrv\\brdrs\\brdrw10\\trpaddl108\\trpaddr108\\trpaddfl3\\trpaddfr3\r\n";
        const QByteArray sides = "\\clvertalt\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrl\\brdrs\\brdrw10\\brdrcf1"
                                 "\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\clbrdrr\\brdrs\\brdrw10\\brdrcf1";
        while (rtf.size() < 8 << 20) {
            for (int line = 0; line < 40; ++line) {
                rtf += row;
                for (int cell = 1; cell <= 4; ++cell)
                    rtf += sides + (line == 0 ? "\\clcbpat2" : "") + "\\cellx" + QByteArray::number(cell * 2000) + "\r\n";
                for (int cell = 0; cell < 4; ++cell)
                    rtf += "\\pard\\intbl\\ql{\\b cell} text of a table\\cell ";
                rtf += "\\row\r\n";
            }
            rtf += "\\pard after the table\\par\r\n";
        }
        return rtf + '}';
    }();
    return data;
}

void loadBorderedTables(benchmark::State &state)
{
    loadWhole(state, borderedTablesRtf());
}
BENCHMARK(loadBorderedTables)->Name("rtf/read: whole load, 8 MB of tables whose cells have borders")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

void writeBorderedTables(benchmark::State &state)
{
    QTextDocument document;
    if (!pelmora::rtf::read(borderedTablesRtf(), document))
        state.SkipWithError("read failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(pelmora::rtf::toRtf(document).size());
}
BENCHMARK(writeBorderedTables)->Name("rtf/write: tables whose cells have borders, read from 8 MB")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

} // namespace

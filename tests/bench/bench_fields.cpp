// A table of contents of 20 k entries, each a link holding a page reference
// (three fields nested, each in a format of its own), read into a document
// and written back, as bytes_per_second of its RTF.

#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

const QByteArray &tableOfContents()
{
    static const QByteArray rtf = [] {
        QByteArray out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\pard{\\field\\fldedit{\\*\\fldinst "
                         "{ TOC \\\\o \"1-3\" \\\\h \\\\z \\\\u }}{\\fldrslt ";
        for (int i = 0; i < 20'000; ++i) {
            const QByteArray n = QByteArray::number(i);
            out += "{\\field{\\*\\fldinst { HYPERLINK \\\\l \"_Toc" + n + "\" }}{\\fldrslt {Heading " + n
                + "\\tab }{\\field{\\*\\fldinst { PAGEREF _Toc" + n + " \\\\h }}{\\fldrslt {" + n + "}}}}}\\par\\pard ";
        }
        return out + "}}\\pard after\\par}";
    }();
    return rtf;
}

void readTableOfContents(benchmark::State &state)
{
    for (auto _ : state) {
        QTextDocument document;
        if (!pelmora::rtf::read(tableOfContents(), document))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * tableOfContents().size());
}
BENCHMARK(readTableOfContents)->Name("rtf/fields: read a 20 k entry table of contents")->Unit(benchmark::kMillisecond);

void writeTableOfContents(benchmark::State &state)
{
    QTextDocument document;
    if (!pelmora::rtf::read(tableOfContents(), document)) {
        state.SkipWithError("read failed");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray written = pelmora::rtf::toRtf(document);
        bytes += written.size();
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(writeTableOfContents)->Name("rtf/fields: write a 20 k entry table of contents")->Unit(benchmark::kMillisecond);

} // namespace

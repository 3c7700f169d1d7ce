// The text of a file straight from the reader (pelmora-rtf text), and the
// same file through unrtf, the text converter people use beside it.

#include "bench_textstream.h"

#include "LibreOfficeShape.h"
#include "rtf/RtfReader.h"
#include "rtf/TextSink.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

const QByteArray &largeRtf()
{
    static const QByteArray data = pelmora::bench::libreOfficeShapedRtf(15 << 20);
    return data;
}

void streamText(benchmark::State &state)
{
    const QByteArray &data = largeRtf();
    for (auto _ : state) {
        QByteArray out;
        pelmora::rtf::TextSink sink(out);
        if (!pelmora::rtf::read(data, sink))
            state.SkipWithError("read failed");
        sink.finish();
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

} // namespace

BENCHMARK(streamText)->Name(pelmora::bench::TextStreamBenchmark)->Unit(benchmark::kMillisecond)->MinTime(2);

namespace pelmora::bench {

double unrtfMilliseconds()
{
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty())
        return -1;
    QTemporaryFile file;
    if (!file.open() || file.write(largeRtf()) != largeRtf().size() || !file.flush())
        return -1;
    // The best of three runs, as a process from start to end.
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(unrtf, {QStringLiteral("--text"), file.fileName()});
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return -1;
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return *std::min_element(times.begin(), times.end());
}

} // namespace pelmora::bench

// Runs every benchmark, then prints the ratios the goals are stated in
// (taken from this one run, in CPU time) and the peak memory of loading the large file,
// measured in a child process so nothing else in this one counts.

#include "LibreOfficeShape.h"
#include "bench_textstream.h"
#include "rtf/RtfReader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

// Measures the RTF reader and writer against stated goals. main first takes the memory figures in
// forked children, before the application object exists and before a benchmark has grown this
// process. It then runs the benchmarks through a console reporter that also keeps CPU time and
// throughput by benchmark name. Last, it looks names up in those maps to print rates and ratios. A
// figure that was not obtained, whether a benchmark did not run or a memory child returned -1,
// leaves its line out.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // With --benchmark_repetitions the median stands for the row.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Skips failed runs and the aggregates other than the median, such as mean and
            // standard deviation.
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
                continue;
            // Once a median is stored, a plain repetition may not overwrite it; a median arriving
            // after plain runs replaces their value.
            if (!median && medians.count(run.run_name.function_name))
                continue;
            if (median)
                medians.insert(run.run_name.function_name);
            seconds[run.run_name.function_name] = run.GetAdjustedCPUTime(); // others' load on the machine counts less
            // Present only for benchmarks that report the bytes they process; others get no entry
            // here and so no rate line.
            if (const auto rate = run.counters.find("bytes_per_second"); rate != run.counters.end())
                bytesPerSecond[run.run_name.function_name] = rate->second;
        }
        // The base class prints the usual table, with the runs skipped above included.
        ConsoleReporter::ReportRuns(runs);
    }
    // Holds the adjusted time in the benchmark's own time unit, not necessarily seconds. A ratio
    // is meaningful only between rows of one unit, and main prints the text streaming entry as
    // milliseconds.
    std::map<std::string, double> seconds;
    std::map<std::string, double> bytesPerSecond;
    std::set<std::string> medians;
};

void rate(const RecordingReporter &reporter, const char *what, const std::string &name)
{
    // `name` must match the registered name exactly. MB here is 10^6 bytes: 1.5e9 bytes per second
    // prints as 1500 MB/s.
    if (const auto x = reporter.bytesPerSecond.find(name); x != reporter.bytesPerSecond.end())
        std::printf("rate   %-55s %.0f MB/s\n", what, x->second / 1e6);
}

void ratio(const RecordingReporter &reporter, const char *what, const std::string &a, const std::string &b)
{
    const auto x = reporter.seconds.find(a);
    const auto y = reporter.seconds.find(b);
    // Time of `a` over time of `b`: 110 against 100 prints 1.10.
    if (x != reporter.seconds.end() && y != reporter.seconds.end() && y->second > 0)
        std::printf("ratio  %-55s %.2f\n", what, x->second / y->second);
}

// Peak resident memory of generating and loading a file of `bytes`, in MB.
double peakMegabytesOfLoad(qsizetype bytes)
{
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray data = pelmora::bench::libreOfficeShapedRtf(bytes);
        QTextDocument document;
        const bool ok = bool(pelmora::rtf::read(data, document));
        // _exit ends the child without running the exit handlers or flushing the stdio buffers
        // copied from the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The children's peak: the larger load runs last.
    rusage usage{};
    // This is the maximum over all children waited for so far, so a smaller load after a larger
    // one would report the larger one's peak.
    getrusage(RUSAGE_CHILDREN, &usage);
    // ru_maxrss is in kilobytes on Linux, hence the division by 1024.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? double(usage.ru_maxrss) / 1024.0 : -1;
}

// Peak resident memory, in MB, of a child that reads `data` into a
// document: what the document costs beyond the data, since the data is
// made before the child starts. -1 if the read fails.
double peakMegabytesOfReading(const QByteArray &data)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        double peak = -1;
        {
            QTextDocument document;
            if (pelmora::rtf::read(data, document)) {
                rusage usage{};
                // The child measures itself: RUSAGE_CHILDREN in the parent would still hold the
                // peak of the earlier 100 MB load.
                getrusage(RUSAGE_SELF, &usage);
                peak = double(usage.ru_maxrss) / 1024.0;
            }
        }
        const ssize_t written = write(pipeEnds[1], &peak, sizeof peak);
        _exit(written == sizeof peak ? 0 : 1);
    }
    // Without this the parent would hold a write end itself, and its read below would never see
    // end of file if the child died before writing.
    close(pipeEnds[1]);
    double peak = -1;
    // A child that dies early gives a short read, which becomes -1.
    if (read(pipeEnds[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return peak;
}

} // namespace

int main(int argc, char **argv)
{
    // PELMORA_BENCH_NO_MEMORY=1 leaves out the child, e.g. under a profiler.
    const bool memory = !qEnvironmentVariableIsSet("PELMORA_BENCH_NO_MEMORY");
    // Must stay before the 100 MB call, whose peak would otherwise hide this one.
    const double peak = memory ? peakMegabytesOfLoad(15 << 20) : -1;
    const double hundredPeak = memory ? peakMegabytesOfLoad(100 << 20) : -1;
    // Five bytes per "\par " times 2,000,000 makes the 10 MB named in the printed line.
    const double paragraphsPeak =
        memory ? peakMegabytesOfReading("{\\rtf1\\ansi " + QByteArray("\\par ").repeated(2'000'000) + "}") : -1;
    const double cellsPeak =
        memory ? peakMegabytesOfReading("{\\rtf1\\ansi \\intbl " + QByteArray("\\cell ").repeated(300'000) + "}") : -1;

    // Has to be set before the application is constructed, which is when Qt picks its platform
    // plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    rate(reporter, "reader alone, 15 MB (goal >= 1000 MB/s)", "rtf/read: reader alone, 15 MB");
    ratio(reporter, "whole load / inserting the runs only (goal <= 1.1)", "rtf/read: whole load, 15 MB",
          "rtf/read: inserting the same runs only");
    rate(reporter, "writing the document of 15 MB (goal >= 300 MB/s)", "rtf/write: document read from 15 MB of RTF");
    rate(reporter, "writing 100 k short runs (goal >= 300 MB/s)", "rtf/write: 100 k short runs");
    ratio(reporter, "style 32 deep / shallow, same text (goal <= 1.1)",
          "rtf/read: reader alone, 15 MB, style 32 deep on every paragraph", "rtf/read: reader alone, 15 MB");
    ratio(reporter, "10 MB of \\s0 / 10 MB of formatted runs (goal <= 3)",
          "rtf/read: reader alone, 10 MB of \\s0 naming a 256-word style",
          "rtf/read: reader alone, 10 MB of formatted runs");
    rate(reporter, "reading a table of contents of fields (goal >= 25 MB/s)",
         "rtf/fields: read a 20 k entry table of contents");
    rate(reporter, "writing it (goal >= 50 MB/s)", "rtf/fields: write a 20 k entry table of contents");
    if (const auto streamed = reporter.seconds.find(pelmora::bench::TextStreamBenchmark); streamed != reporter.seconds.end()) {
        // unrtf is timed only if the streaming benchmark ran. The ratio is inverted against those
        // above, so higher is better: 500 ms against 50 ms gives 10.0.
        if (const double unrtf = pelmora::bench::unrtfMilliseconds(); unrtf > 0)
            std::printf("text   text of 15 MB streamed: %.0f ms; unrtf: %.0f ms; ratio (goal >= 10): %.1f\n",
                        streamed->second, unrtf, unrtf / streamed->second);
        else
            std::printf("text   text of 15 MB streamed: %.0f ms; unrtf is missing (apt-get install unrtf)\n",
                        streamed->second);
    }
    if (peak >= 0) {
        std::printf("memory peak resident memory, 15 MB load (goal < 150 MB): %.1f MB\n", peak);
        // Both sides count in units of 2^20 bytes, as the load was 15 << 20: a 45 MB peak gives
        // 3.00.
        std::printf("memory peak resident memory, 15 MB load / file size (goal <= 3): %.2f\n", peak / 15);
    }
    if (hundredPeak >= 0)
        std::printf("memory peak resident memory, 100 MB load / file size (goal <= 3): %.2f (%.0f MB)\n",
                    hundredPeak / 100, hundredPeak);
    if (paragraphsPeak >= 0)
        std::printf("memory peak resident memory, 2 M empty paragraphs (10 MB of \\par): %.0f MB\n", paragraphsPeak);
    if (cellsPeak >= 0)
        std::printf("memory peak resident memory, 300 k cells without rows (2 MB of \\cell): %.0f MB\n", cellsPeak);
    benchmark::Shutdown();
    return 0;
}

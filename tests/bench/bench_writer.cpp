// Write throughput of the RTF writer (goal: at least 100 MB/s of RTF), read
// as bytes_per_second: a document read from LibreOffice-shaped RTF, and one
// of 100 k short runs in four alternating formats.

#include "LibreOfficeShape.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QIODevice>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

// Accepts and counts everything, so the figure is the writer's alone.
class CountingDevice : public QIODevice {
public:
    // QIODevice refuses writes while closed, so the device is open from construction and can be
    // handed straight to the writer.
    CountingDevice() { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Returning the full length reports every byte as taken, so the writer sees no short write or
    // error from here.
    qint64 writeData(const char *, qint64 length) override
    {
        written += length;
        return length;
    }
};

const QTextDocument &libreOfficeDocument()
{
    // Built on the first call and kept for the whole process, so reading the 15 MB happens once,
    // outside the timed loop, however often the benchmark function is run.
    static QTextDocument *document = [] {
        auto *doc = new QTextDocument;
        doc->setDefaultFont(QFont(QStringLiteral("Tahoma"), 8));
        // A failed read may leave part of the text behind; clearing it gives writeDocument the
        // empty document it reports as an error.
        if (!pelmora::rtf::read(pelmora::bench::libreOfficeShapedRtf(15 << 20), *doc))
            doc->clear();
        return doc;
    }();
    return *document;
}

const QTextDocument &shortRunsDocument()
{
    static QTextDocument *document = [] {
        auto *doc = new QTextDocument;
        doc->setDefaultFont(QFont(QStringLiteral("Tahoma"), 8));
        // formats[0] stays empty, and neighbours in the cycle differ, so adjacent insertions
        // cannot merge into one longer run.
        QTextCharFormat formats[4];
        formats[1].setFontWeight(QFont::Bold);
        formats[2].setFontItalic(true);
        formats[2].setFontFamilies({QStringLiteral("Arial")});
        formats[3].setForeground(QColor(200, 0, 0));
        const QString words = QString::fromUtf8("palavra ação texto ");
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        for (int i = 0; i < 100'000; ++i) {
            cursor.insertText(words, formats[i % 4]);
            if (i % 10 == 9)
                cursor.insertBlock();
        }
        cursor.endEditBlock();
        return doc;
    }();
    return *document;
}

void writeDocument(benchmark::State &state, const QTextDocument &document)
{
    if (document.isEmpty()) {
        state.SkipWithError("the sample document did not load");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        CountingDevice device;
        if (!pelmora::rtf::write(document, device))
            state.SkipWithError("write failed");
        bytes += device.written;
    }
    // Counts the RTF produced over all iterations, not the size of the input the document came
    // from.
    state.SetBytesProcessed(bytes);
}

void writeLibreOfficeShaped(benchmark::State &state)
{
    writeDocument(state, libreOfficeDocument());
}
// main.cpp finds this result by its exact name and prints no rate when the name is absent, so
// change both together.
BENCHMARK(writeLibreOfficeShaped)->Name("rtf/write: document read from 15 MB of RTF")->Unit(benchmark::kMillisecond);

void writeShortRuns(benchmark::State &state)
{
    writeDocument(state, shortRunsDocument());
}
BENCHMARK(writeShortRuns)->Name("rtf/write: 100 k short runs")->Unit(benchmark::kMillisecond);

} // namespace

#include "rtf/ReadAhead.h"

#include "rtf/ContentSink.h"
#include "rtf/FormatProperties.h"
#include "rtf/Picture.h"
#include "rtf/Reader.h"
#include "rtf/Tokenizer.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>
#include <QTextTableFormat>

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pelmora::rtf {

namespace {

// One call the reader made on its sink.
struct Call {
    enum class Kind : quint8 {
        Text, Block, BlockFormat, Picture, BeginTable, EnterCell, TableFormat, MergeCells, EndTable, List, Keep,
    };
    Kind kind = Kind::Text;
    std::array<int, 4> numbers{}; // cell, merged area, list key
    qsizetype textStart = 0;      // in the batch's text
    qsizetype textLength = 0;
    // Text and paragraphs name their formats by number (see FormatNumbers);
    // the few other calls carry theirs.
    int formatNumber = -1;
    int charFormatNumber = -1; // a new paragraph's
    QTextFormat format;
    std::shared_ptr<const Picture> picture;
    std::shared_ptr<const KeptRtf> kept;
};

struct Batch {
    QString text;
    std::vector<Call> calls;
    std::vector<QTextFormat> newFormats; // numbered on from the last batch's
    qsizetype offset = 0;                // bytes read when it was handed over
};

// Thrown on the reading thread once the building side has stopped.
struct Stopped {};

// Batches from the reading thread to the building one; a few may wait, so
// that neither side waits for the other's every step, and no more, so that
// memory stays bounded whatever the file.
class Handover {
public:
    bool put(Batch &&batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || m_batches.size() < MostWaiting; });
        if (m_stopped)
            return false;
        m_batches.push_back(std::move(batch));
        m_changed.notify_all();
        return true;
    }

    std::optional<Batch> take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_batches.empty() || m_finished; });
        if (m_batches.empty())
            return std::nullopt;
        Batch batch = std::move(m_batches.front());
        m_batches.pop_front();
        m_changed.notify_all();
        return batch;
    }

    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_batches.clear();
        m_changed.notify_all();
    }

private:
    static constexpr size_t MostWaiting = 2;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    bool m_finished = false;
    bool m_stopped = false;
};

// A QTextFormat works its hash out when first compared and keeps it in the
// data its copies share. Working it out on the reading thread, before the
// format crosses over, leaves the building thread only reading what the
// two threads share.
class HashSettler {
public:
    void settle(const QTextFormat &format)
    {
        if (!format.isValid())
            return;
        QTextFormat &probe = m_probes[size_t(format.type()) % m_probes.size()];
        if (probe.type() != format.type()) {
            probe = QTextFormat(format.type());
            probe.setProperty(QTextFormat::UserProperty + 0xfff, true);
        }
        // Unequal formats of one type compare their hashes first.
        [[maybe_unused]] const bool same = format == probe;
    }

private:
    std::array<QTextFormat, 8> m_probes;
};

// The reader hands the same few hundred formats over and over. Each one
// crosses to the building thread once, with a number; after that only its
// number does, so the two threads do not both count references to the
// same formats run after run. A format is known by where the reader keeps
// it, checked by comparing (quick for the very same format).
class FormatNumbers {
public:
    int numberOf(const QTextFormat &format, Batch &batch, HashSettler &settler)
    {
        Entry &entry = m_entries[(reinterpret_cast<quintptr>(&format) >> 4) % m_entries.size()];
        if (entry.address == &format && entry.number >= 0 && entry.format == format)
            return entry.number;
        settler.settle(format);
        entry = Entry{&format, format, m_next++};
        batch.newFormats.push_back(format);
        return entry.number;
    }

private:
    struct Entry {
        const void *address = nullptr;
        QTextFormat format;
        int number = -1;
    };
    std::array<Entry, 256> m_entries;
    int m_next = 0;
};

// The building thread's own copies of the formats, by number: copies that
// share nothing with the reading thread's.
class FormatTable {
public:
    void add(const std::vector<QTextFormat> &formats)
    {
        for (const QTextFormat &format : formats) {
            // merge() into a format that has data of its own copies the
            // properties; into an empty one it would share.
            constexpr int Placeholder = QTextFormat::UserProperty + 0xffe;
            QTextFormat own(format.type());
            own.setProperty(Placeholder, true);
            own.merge(format);
            own.clearProperty(Placeholder);
            m_formats.push_back(own);
        }
    }
    const QTextFormat &operator[](int number) const { return m_formats[size_t(number)]; }

private:
    std::vector<QTextFormat> m_formats;
};

// Records the reader's calls in batches and hands them over.
class BatchingSink final : public ContentSink {
public:
    BatchingSink(Handover &handover, bool keepsFinalBreak)
        : m_handover(handover), m_keepsFinalBreak(keepsFinalBreak)
    {
        m_batch.calls.reserve(CallsPerBatch);
    }

    bool keepsFinalBreak() const override { return m_keepsFinalBreak; }
    void startReading(const Tokenizer &tokens) override { m_tokens = &tokens; }

    void insertText(QStringView text, const QTextCharFormat &format) override
    {
        Call &call = add(Call::Kind::Text);
        call.formatNumber = m_numbers.numberOf(format, m_batch, m_settler);
        call.textStart = m_batch.text.size();
        call.textLength = text.size();
        m_batch.text.append(text);
        handOverIfFull();
    }

    void insertBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat) override
    {
        Call &call = add(Call::Kind::Block);
        call.formatNumber = m_numbers.numberOf(format, m_batch, m_settler);
        call.charFormatNumber = m_numbers.numberOf(charFormat, m_batch, m_settler);
        handOverIfFull();
    }

    void setBlockFormat(const QTextBlockFormat &format) override
    {
        add(Call::Kind::BlockFormat).formatNumber = m_numbers.numberOf(format, m_batch, m_settler);
    }

    void insertPicture(const Picture &picture, const QTextCharFormat &format) override
    {
        add(Call::Kind::Picture, format).picture = std::make_shared<const Picture>(picture);
    }

    void beginTable(const QTextTableFormat &format) override { add(Call::Kind::BeginTable, format); }
    void enterCell(int row, int column) override { add(Call::Kind::EnterCell).numbers = {row, column, 0, 0}; }
    void setTableFormat(const QTextTableFormat &format) override { add(Call::Kind::TableFormat, format); }

    void mergeCells(int row, int column, int rows, int columns) override
    {
        add(Call::Kind::MergeCells).numbers = {row, column, rows, columns};
    }

    void endTable() override { add(Call::Kind::EndTable); }
    void setList(int key, const QTextListFormat &format) override { add(Call::Kind::List, format).numbers[0] = key; }
    void keep(const KeptRtf &kept) override { add(Call::Kind::Keep).kept = std::make_shared<const KeptRtf>(kept); }

    void flush()
    {
        if (!m_batch.calls.empty())
            handOver();
    }

private:
    // A batch is a few thousand calls: enough that handing over costs
    // nothing beside them, few enough that building starts at once.
    static constexpr size_t CallsPerBatch = 512;
    static constexpr qsizetype TextPerBatch = 1 << 14;

    const QTextFormat &settled(const QTextFormat &format)
    {
        m_settler.settle(format);
        return format;
    }

    Call &add(Call::Kind kind, const QTextFormat &format = QTextFormat())
    {
        Call &call = m_batch.calls.emplace_back();
        call.kind = kind;
        call.format = settled(format);
        return call;
    }

    void handOverIfFull()
    {
        if (m_batch.calls.size() >= CallsPerBatch || m_batch.text.size() >= TextPerBatch)
            handOver();
    }

    void handOver()
    {
        m_batch.offset = m_tokens ? m_tokens->offset() : 0;
        if (!m_handover.put(std::move(m_batch)))
            throw Stopped{};
        m_batch = Batch{};
        m_batch.calls.reserve(CallsPerBatch);
    }

    Handover &m_handover;
    const bool m_keepsFinalBreak;
    const Tokenizer *m_tokens = nullptr;
    HashSettler m_settler;
    FormatNumbers m_numbers;
    Batch m_batch;
};

void replay(const Batch &batch, FormatTable &formats, ContentSink &sink)
{
    formats.add(batch.newFormats);
    const QStringView text(batch.text);
    for (const Call &call : batch.calls) {
        switch (call.kind) {
        case Call::Kind::Text:
            sink.insertText(text.sliced(call.textStart, call.textLength), formats[call.formatNumber].toCharFormat());
            break;
        case Call::Kind::Block:
            sink.insertBlock(formats[call.formatNumber].toBlockFormat(),
                             formats[call.charFormatNumber].toCharFormat());
            break;
        case Call::Kind::BlockFormat:
            sink.setBlockFormat(formats[call.formatNumber].toBlockFormat());
            break;
        case Call::Kind::Picture:
            sink.insertPicture(*call.picture, call.format.toCharFormat());
            break;
        case Call::Kind::BeginTable:
            sink.beginTable(call.format.toTableFormat());
            break;
        case Call::Kind::EnterCell:
            sink.enterCell(call.numbers[0], call.numbers[1]);
            break;
        case Call::Kind::TableFormat:
            sink.setTableFormat(call.format.toTableFormat());
            break;
        case Call::Kind::MergeCells:
            sink.mergeCells(call.numbers[0], call.numbers[1], call.numbers[2], call.numbers[3]);
            break;
        case Call::Kind::EndTable:
            sink.endTable();
            break;
        case Call::Kind::List:
            sink.setList(call.numbers[0], call.format.toListFormat());
            break;
        case Call::Kind::Keep:
            sink.keep(*call.kept);
            break;
        }
    }
}

} // namespace

ReadResult readAhead(QByteArrayView data, ContentSink &sink, const std::function<void(qsizetype done)> &afterBatch)
{
    Handover handover;
    BatchingSink batching(handover, sink.keepsFinalBreak());
    ReadResult result;
    std::exception_ptr failure;
    std::thread reader([&] {
        try {
            result = readRtf(data, batching);
            batching.flush();
        } catch (const Stopped &) {
            // the building side stopped first and says why
        } catch (...) {
            failure = std::current_exception();
        }
        handover.finish();
    });
    FormatTable formats;
    try {
        while (std::optional<Batch> batch = handover.take()) {
            replay(*batch, formats, sink);
            if (afterBatch)
                afterBatch(batch->offset);
        }
    } catch (...) {
        handover.stop();
        reader.join();
        throw;
    }
    reader.join();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace pelmora::rtf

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
    QTextFormat format;
    QTextFormat charFormat; // a new paragraph's or a picture's
    std::shared_ptr<const Picture> picture;
    std::shared_ptr<const KeptRtf> kept;
};

struct Batch {
    QString text;
    std::vector<Call> calls;
    qsizetype offset = 0; // bytes read when it was handed over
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
    static constexpr size_t MostWaiting = 4;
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
        Call &call = add(Call::Kind::Text, format);
        call.textStart = m_batch.text.size();
        call.textLength = text.size();
        m_batch.text.append(text);
        handOverIfFull();
    }

    void insertBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat) override
    {
        add(Call::Kind::Block, format).charFormat = settled(charFormat);
        handOverIfFull();
    }

    void setBlockFormat(const QTextBlockFormat &format) override { add(Call::Kind::BlockFormat, format); }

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
    static constexpr size_t CallsPerBatch = 4096;
    static constexpr qsizetype TextPerBatch = 1 << 18;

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
    Batch m_batch;
};

void replay(const Batch &batch, ContentSink &sink)
{
    const QStringView text(batch.text);
    for (const Call &call : batch.calls) {
        switch (call.kind) {
        case Call::Kind::Text:
            sink.insertText(text.sliced(call.textStart, call.textLength), call.format.toCharFormat());
            break;
        case Call::Kind::Block:
            sink.insertBlock(call.format.toBlockFormat(), call.charFormat.toCharFormat());
            break;
        case Call::Kind::BlockFormat:
            sink.setBlockFormat(call.format.toBlockFormat());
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
    try {
        while (std::optional<Batch> batch = handover.take()) {
            replay(*batch, sink);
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

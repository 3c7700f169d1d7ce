/*
 * Sends a finished PDF file to a CUPS queue in slices, through libcups functions looked up at run
 * time. The constructor opens the file, connects, creates the job and starts its one document;
 * each `sendNext` then uploads a slice until the file runs out, and closes the document.
 * `m_connection`, `m_job` and `m_sent` record what is still open on the scheduler's side. Errors
 * met once the file is open go through `failed`, which cancels what was begun before it throws.
 */
#include "richedit/PrintQueue.h"

#include <QLibrary>
#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>

#include <cstddef>
#include <stdexcept>

namespace pelmora {

namespace {

// The key under which Qt's CUPS engine keeps the options chosen in the
// print dialog: name, value, name, value...
constexpr auto CupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);
// Bytes sent a step: a few milliseconds over the scheduler's socket.
constexpr qint64 SliceBytes = 256 * 1024;

// The few calls of libcups' stable interface that a job needs, declared
// here so that building needs no CUPS headers.
struct CupsOption {
    // The two pointers stand in the order of libcups' own option struct, since an array of these
    // is handed to it as it is. They own nothing: the strings must live until the call returns.
    char *name;
    char *value;
};
// What starting a document and writing to it return while the scheduler is ready for more data.
constexpr int HttpStatusContinue = 100;
constexpr int AnyAddressFamily = 0; // AF_UNSPEC
constexpr int IppStatusOkEventsComplete = 0x0007; // the last of the successful statuses

// These signatures must match the C functions exactly: the addresses are cast to them unchecked.
// Handles are passed as `void *` and C enums as `int`.
struct Cups {
    using Connect = void *(*)(const char *host, int port, void *addresses, int family, int encryption, int blocking,
                               int timeoutMs, int *cancel);
    using Close = void (*)(void *http);
    using Server = const char *(*)();
    using Port = int (*)();
    using Encryption = int (*)();
    using CreateJob = int (*)(void *http, const char *queue, const char *title, int optionCount, CupsOption *options);
    using StartDocument = int (*)(void *http, const char *queue, int job, const char *name, const char *format,
                                  int last);
    using WriteData = int (*)(void *http, const char *data, std::size_t length);
    using FinishDocument = int (*)(void *http, const char *queue);
    using CancelJob = int (*)(void *http, const char *queue, int job, int purge);
    using LastError = const char *(*)();

    Connect connect = nullptr;
    Close close = nullptr;
    Server server = nullptr;
    Port port = nullptr;
    Encryption encryption = nullptr;
    CreateJob createJob = nullptr;
    StartDocument startDocument = nullptr;
    WriteData writeData = nullptr;
    FinishDocument finishDocument = nullptr;
    CancelJob cancelJob = nullptr;
    LastError lastError = nullptr;

    // All or nothing, so that callers need not test single functions: a library that lacks one of
    // them counts as absent.
    bool loaded() const
    {
        return connect && close && server && port && encryption && createJob && startDocument && writeData
            && finishDocument && cancelJob && lastError;
    }
};

// Takes the pointer type from the member it fills; a name the library does not export leaves that
// member null.
template <typename Function>
void resolve(QLibrary &library, Function &function, const char *name)
{
    function = reinterpret_cast<Function>(library.resolve(name));
}

const Cups *cups()
{
    // Looked up once per process, and a failure is remembered too: a library installed later is
    // found only after a restart.
    static const Cups loaded = [] {
        Cups calls;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // The `QLibrary` goes out of scope here, but its destructor does not unload the library,
        // so the addresses stay valid.
        QLibrary library(QStringLiteral("cups"), 2);
        if (!library.load())
            return calls;
        resolve(library, calls.connect, "httpConnect2");
        resolve(library, calls.close, "httpClose");
        resolve(library, calls.server, "cupsServer");
        resolve(library, calls.port, "ippPort");
        resolve(library, calls.encryption, "cupsEncryption");
        resolve(library, calls.createJob, "cupsCreateJob");
        resolve(library, calls.startDocument, "cupsStartDocument");
        resolve(library, calls.writeData, "cupsWriteRequestData");
        resolve(library, calls.finishDocument, "cupsFinishDocument");
        resolve(library, calls.cancelJob, "cupsCancelJob2");
        resolve(library, calls.lastError, "cupsLastErrorString");
#endif
        return calls;
    }();
    return loaded.loaded() ? &loaded : nullptr;
}

// Gives "office" for a printer named "office/draft".
QByteArray queueOf(const QPrinter &printer)
{
    // An instance ("queue/instance") only chooses the options.
    return printer.printerName().section(u'/', 0, 0).toLocal8Bit();
}

} // namespace

bool QueueSubmission::sendsTo(const QPrinter &printer)
{
    // `cups()` is tested last, so that libcups is loaded only when there is a named queue to print
    // to.
    return printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty()
        && !printer.printerName().isEmpty() && cups();
}

QList<QPair<QByteArray, QByteArray>> QueueSubmission::optionsOf(const QPrinter &printer)
{
    using Option = QPair<QByteArray, QByteArray>;
    QList<Option> options;
    const QPageLayout layout = printer.pageLayout();
    options.append(Option("media", layout.pageSize().key().toLocal8Bit()));
    const int copies = printer.copyCount();
    if (copies > 1)
        options.append(Option("copies", QByteArray::number(copies)));
    // Collation is mentioned only with several copies; for one copy neither option is sent.
    if (copies > 1 && printer.collateCopies())
        options.append(Option("Collate", "True"));
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.append(Option("sides", "one-sided"));
        break;
    case QPrinter::DuplexAuto:
        // Auto turns the pages on the long edge in portrait and on the short edge in landscape.
        options.append(Option("sides", layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge"
                                                                                : "two-sided-short-edge"));
        break;
    case QPrinter::DuplexLongSide:
        options.append(Option("sides", "two-sided-long-edge"));
        break;
    case QPrinter::DuplexShortSide:
        options.append(Option("sides", "two-sided-short-edge"));
        break;
    }
    if (layout.orientation() == QPageLayout::Landscape)
        options.append(Option("landscape", ""));
    const QStringList chosen = printer.printEngine()->property(CupsOptionsKey).toStringList();
    // Steps over name and value pairs; with five entries, 0 to 3 make two pairs and the last name,
    // having no value, is dropped.
    for (qsizetype index = 0; index + 1 < chosen.size(); index += 2)
        options.append(Option(chosen[index].toLocal8Bit(), chosen[index + 1].toLocal8Bit()));
    return options;
}

QueueSubmission::QueueSubmission(const QPrinter &printer, const QString &title, const QString &file)
    : m_file(file), m_queue(queueOf(printer))
{
    const Cups *calls = cups();
    if (!calls)
        throw std::runtime_error("Printing failed: the CUPS library is not there");
    // Opened before the scheduler is contacted, so that an unreadable file leaves no job behind.
    if (!m_file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Printing failed: the printed pages could not be read");
    // Must stay alive and unchanged until `createJob` returns, because `cupsOptions` points into
    // its byte arrays.
    QList<QPair<QByteArray, QByteArray>> options = optionsOf(printer);
    QList<CupsOption> cupsOptions;
    for (auto &[name, value] : options)
        cupsOptions.append(CupsOption{name.data(), value.data()});
    // A connection of its own: a job cancelled mid-way is ended by closing
    // it, and cancelled over the default one.
    m_connection = calls->connect(calls->server(), calls->port(), nullptr, AnyAddressFamily, calls->encryption(), 1, 30000,
                                  nullptr);
    if (!m_connection)
        failed("could not reach the printing service");
    const QByteArray name = title.toLocal8Bit();
    m_job = calls->createJob(m_connection, m_queue.constData(), name.constData(), int(cupsOptions.size()),
                             cupsOptions.isEmpty() ? nullptr : cupsOptions.data());
    if (m_job <= 0)
        failed("the printer did not take the job");
    // The final 1 marks this as the job's last document, so a job holds just one.
    if (calls->startDocument(m_connection, m_queue.constData(), m_job, name.constData(), "application/pdf", 1)
        != HttpStatusContinue)
        failed("the printer did not take the job");
}

QueueSubmission::~QueueSubmission()
{
    if (!m_sent)
        cancel();
}

bool QueueSubmission::sendNext()
{
    // True means there is nothing left to do, which also holds after `cancel`, not that the job
    // was printed.
    if (m_sent)
        return true;
    const Cups *calls = cups();
    const QByteArray slice = m_file.read(SliceBytes);
    // A file of 600 KiB goes out as 256, 256 and 88 KiB, each call returning false; the fourth
    // call reads nothing and finishes the document.
    if (!slice.isEmpty()) {
        if (calls->writeData(m_connection, slice.constData(), std::size_t(slice.size())) != HttpStatusContinue)
            failed("the printer stopped taking the job");
        return false;
    }
    // An empty read comes from a read error as well as from the end of the file; without this test
    // a truncated document would be finished as if whole.
    if (!m_file.atEnd())
        failed("the printed pages could not be read");
    const int status = calls->finishDocument(m_connection, m_queue.constData());
    m_sent = true;
    calls->close(m_connection);
    m_connection = nullptr;
    if (status > IppStatusOkEventsComplete) {
        // Cleared again so that `cancel`, called by `failed`, still cancels the job; the
        // connection is already null and is not closed twice.
        m_sent = false;
        failed("the printer did not take the job");
    }
    return true;
}

void QueueSubmission::cancel()
{
    const Cups *calls = cups();
    if (m_connection) {
        // Ends the upload unfinished: the scheduler has no document to print.
        calls->close(m_connection);
        m_connection = nullptr;
    }
    // The null connection stands for libcups' default one, as the job's own is closed by now.
    if (m_job > 0 && !m_sent)
        calls->cancelJob(nullptr, m_queue.constData(), m_job, 0);
    // These two make a second `cancel`, and the one in the destructor, do nothing.
    m_job = 0;
    m_sent = true;
}

void QueueSubmission::failed(const char *what)
{
    const QString detail = QString::fromUtf8(what);
    // Read before `cancel`, whose own request would replace the error text.
    const QString reason = cups() ? QString::fromLocal8Bit(cups()->lastError()) : QString();
    // Needed here because a constructor that throws never gets its destructor run.
    cancel();
    throw std::runtime_error(QStringLiteral("Printing failed: %1%2")
                                 .arg(detail, reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason))
                                 .toStdString());
}

} // namespace pelmora

#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace pelmora {

// One program per user and display. The first start listens on a local
// socket named after the display; a later start sends it the files it was
// given (absolute names, by their bytes) and ends.
//
// The message: the magic "pelmora1", a big-endian 32-bit count, then for
// each file a big-endian 32-bit length and its bytes. The receiver answers
// one byte once it has the whole message. It trusts nothing it reads: sizes
// are bounded, names must be absolute and free of NUL bytes, and a peer
// that stalls is dropped.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 MaxFiles = 4096;
    static constexpr quint32 MaxNameBytes = 4096; // PATH_MAX
    static constexpr int ReadTimeoutMs = 5000;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The display the windows of this process go to, as "x11:0" or
    // "wayland-0"; empty when there is none to share (offscreen and other
    // platforms that draw for this process alone).
    static QString currentDisplay();
    // The socket for `display` in the user's runtime folder ($XDG_RUNTIME_DIR,
    // else /tmp/pelmora-UID made with mode 0700); empty when there is no
    // display or no folder that is safely ours.
    static QString socketPathFor(const QString &display);

    enum class Role {
        Alone,     // no socket: this program runs on its own
        First,     // listening: files from later starts come as filesReceived
        HandedOff, // the running program has the files: end now
    };
    // Takes the socket at `path`, or hands `files` to the program holding it.
    // A socket left behind by a program that ended without removing it is
    // taken over.
    Role start(const QString &path, const QList<QByteArray> &files);

signals:
    // Another start's files, in the order given; empty when it had none.
    void filesReceived(const QList<QByteArray> &files);

private:
    enum class HandOff { Delivered, NoProgram, Unanswered };
    HandOff handOff(const QString &path, const QList<QByteArray> &files);
    bool listen(const QString &path);
    void accept();

    QLocalServer *m_server = nullptr;
};

// What a received message holds so far.
struct HandOffMessage {
    enum class State { Incomplete, Complete, Invalid };
    State state = State::Incomplete;
    QList<QByteArray> files;
};
// Reads `bytes` (all received so far) as the message above.
HandOffMessage readHandOff(const QByteArray &bytes);
QByteArray writeHandOff(const QList<QByteArray> &files);

} // namespace pelmora

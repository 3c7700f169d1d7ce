#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace pelmora {

namespace {

constexpr char Magic[] = "pelmora1";
constexpr qsizetype MagicSize = sizeof(Magic) - 1;
constexpr char Answer = '\x06';
constexpr int ConnectTimeoutMs = 2000;
constexpr int AnswerTimeoutMs = 10000;

// Keeps what a file name may hold; the rest becomes '_'.
QString sanitised(const QString &name)
{
    QString out;
    for (QChar c : name.left(64))
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' ? c : u'_';
    return out;
}

#ifdef Q_OS_UNIX
// A folder that only we can enter: ours, mode 0700, not a symbolic link.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}
#endif

QString runtimeFolder()
{
#ifdef Q_OS_UNIX
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QByteArray own = "/tmp/pelmora-" + QByteArray::number(::getuid());
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(own) ? QFile::decodeName(own) : QString();
#else
    return QDir::tempPath();
#endif
}

// Reads one message from a peer: bounded, with a time limit, answered once
// complete.
class HandOffReader : public QObject {
public:
    HandOffReader(QLocalSocket *socket, SingleInstance *owner) : QObject(socket), m_socket(socket)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { drop(); });
        m_timer.start(SingleInstance::ReadTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, owner] { read(owner); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void read(SingleInstance *owner)
    {
        m_bytes += m_socket->readAll();
        const HandOffMessage message = readHandOff(m_bytes);
        if (message.state == HandOffMessage::State::Invalid) {
            drop();
            return;
        }
        if (message.state == HandOffMessage::State::Incomplete)
            return;
        m_timer.stop();
        m_socket->write(&Answer, 1);
        m_socket->flush();
        m_socket->disconnectFromServer();
        emit owner->filesReceived(message.files);
    }

    void drop()
    {
        m_timer.stop();
        m_socket->abort();
        m_socket->deleteLater();
    }

    QLocalSocket *m_socket;
    QByteArray m_bytes;
    QTimer m_timer;
};

} // namespace

HandOffMessage readHandOff(const QByteArray &bytes)
{
    HandOffMessage message;
    auto invalid = [] { return HandOffMessage{HandOffMessage::State::Invalid, {}}; };
    const qsizetype headerSize = MagicSize + 4;
    if (bytes.size() < MagicSize)
        return QByteArrayView(Magic, MagicSize).startsWith(bytes) ? message : invalid();
    if (!bytes.startsWith(QByteArrayView(Magic, MagicSize)))
        return invalid();
    if (bytes.size() < headerSize)
        return message;
    const quint32 count = qFromBigEndian<quint32>(bytes.constData() + MagicSize);
    if (count > SingleInstance::MaxFiles)
        return invalid();
    qsizetype at = headerSize;
    for (quint32 i = 0; i < count; ++i) {
        if (bytes.size() - at < 4)
            return message;
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length == 0 || length > SingleInstance::MaxNameBytes)
            return invalid();
        at += 4;
        if (bytes.size() - at < qsizetype(length))
            return message;
        const QByteArray name = bytes.mid(at, length);
        if (!name.startsWith('/') || name.contains('\0'))
            return invalid();
        message.files << name;
        at += length;
    }
    if (at != bytes.size())
        return invalid(); // more than one message
    message.state = HandOffMessage::State::Complete;
    return message;
}

QByteArray writeHandOff(const QList<QByteArray> &files)
{
    QByteArray bytes(Magic, MagicSize);
    char number[4];
    qToBigEndian<quint32>(quint32(files.size()), number);
    bytes.append(number, 4);
    for (const QByteArray &file : files) {
        qToBigEndian<quint32>(quint32(file.size()), number);
        bytes.append(number, 4);
        bytes += file;
    }
    return bytes;
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString SingleInstance::currentDisplay()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
        // ":0" and ":0.0" are one display.
        const qsizetype colon = display.lastIndexOf(u':');
        const qsizetype dot = display.lastIndexOf(u'.');
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
        return display.isEmpty() ? QString() : QStringLiteral("x11") + display;
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        const QString display = QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
        return display.isEmpty() ? QStringLiteral("wayland-0") : display;
    }
    return {};
}

QString SingleInstance::socketPathFor(const QString &display)
{
    if (display.isEmpty())
        return {};
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return {};
    QString path = folder + QStringLiteral("/pelmora-") + sanitised(display);
#ifdef Q_OS_UNIX
    if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return {};
#endif
    return path;
}

SingleInstance::Role SingleInstance::start(const QString &path, const QList<QByteArray> &files)
{
    if (path.isEmpty())
        return Role::Alone;
    // Two starts at once take turns here, so that only one becomes the first.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(ConnectTimeoutMs);
    switch (handOff(path, files)) {
    case HandOff::Delivered: return Role::HandedOff;
    case HandOff::Unanswered: return Role::Alone; // the socket is not ours to take
    case HandOff::NoProgram: break;
    }
    return listen(path) ? Role::First : Role::Alone;
}

SingleInstance::HandOff SingleInstance::handOff(const QString &path, const QList<QByteArray> &files)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return HandOff::NoProgram;
    socket.write(writeHandOff(files));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(AnswerTimeoutMs))
            return HandOff::Unanswered;
    }
    // The answer says the whole message arrived.
    if (!socket.waitForReadyRead(AnswerTimeoutMs))
        return HandOff::Unanswered;
    return socket.read(1) == QByteArray(1, Answer) ? HandOff::Delivered : HandOff::Unanswered;
}

bool SingleInstance::listen(const QString &path)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        // Left by a program that ended without closing it: nobody answered.
        QLocalServer::removeServer(path);
        if (!m_server->listen(path)) {
            delete m_server;
            m_server = nullptr;
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection())
        new HandOffReader(socket, this);
}

} // namespace pelmora

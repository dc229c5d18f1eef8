#include "app/Open_With.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include "app/Peer_User.h"

namespace talvo {

namespace {

// The frame: the path's length in 4 bytes, most significant first, then the path's bytes as the
// file system names it; nothing trimmed, so spaces and line breaks in a name arrive as they were.
// The answer is "ok".
constexpr qint64 Length_Bytes = 4;
constexpr quint32 Longest_Path_Bytes = 64 * 1024;
const QByteArray Confirmation = QByteArrayLiteral("ok");
// A connection that has not sent its whole frame by then is dropped.
constexpr int Connection_Time_Ms = 10000;

bool Wait_For_Bytes(QLocalSocket& socket, qint64 bytes, int timeout_ms) {
    while (socket.bytesAvailable() < bytes)
        if (!socket.waitForReadyRead(timeout_ms))
            return false;
    return true;
}

} // namespace

QString Open_With_Socket_Name(const QString& working_folder) {
    const QString folder = QDir(working_folder).canonicalPath().isEmpty()
                               ? QDir(working_folder).absolutePath()
                               : QDir(working_folder).canonicalPath();
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString name = QStringLiteral("talvo-link-") + QString::fromLatin1(digest.left(24));
#ifdef Q_OS_WIN
    return name; // a pipe name; its access list admits only this user
#else
    // Checked by Qt to be this user's own and closed to everybody else (mode 0700).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(name);
#endif
}

bool Hand_Over_File(const QString& name, const QString& path, int timeout_ms) {
    const QByteArray bytes = QFile::encodeName(path);
    if (name.isEmpty() || bytes.isEmpty() || bytes.size() > qsizetype{Longest_Path_Bytes})
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeout_ms))
        return false;
    // Another user's program must not receive the path and swallow the start.
    if (!Peer_Is_This_User(socket.socketDescriptor()))
        return false;
    QByteArray frame(Length_Bytes, '\0');
    qToBigEndian(static_cast<quint32>(bytes.size()), frame.data());
    frame += bytes;
    socket.write(frame);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeout_ms))
            return false;
    if (!Wait_For_Bytes(socket, Confirmation.size(), timeout_ms))
        return false;
    return socket.read(Confirmation.size()) == Confirmation;
}

Open_With_Server::Open_With_Server(QString name, std::function<void(const QString&)> open)
    : Socket_Name(std::move(name)), Open(std::move(open)), Server(std::make_unique<QLocalServer>()) {
#ifdef Q_OS_WIN
    // Only this user may connect to the pipe. (On Unix the private folder does that; Qt's option
    // there would bind elsewhere and rename over the name, even while another program listens.)
    Server->setSocketOptions(QLocalServer::UserAccessOption);
#endif
    connect(Server.get(), &QLocalServer::newConnection, this, &Open_With_Server::Take_Connection);
}

Open_With_Server::~Open_With_Server() = default;

bool Open_With_Server::Listen() {
    if (Socket_Name.isEmpty())
        return false;
    if (Server->listen(Socket_Name))
        return true;
    if (Server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // In use: by a running program, which keeps it, or a socket file left by one that crashed.
    {
        QLocalSocket probe;
        probe.connectToServer(Socket_Name);
        if (probe.waitForConnected(1000))
            return false;
    }
    QLocalServer::removeServer(Socket_Name);
    return Server->listen(Socket_Name);
}

void Open_With_Server::Take_Connection() {
    while (QLocalSocket* socket = Server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        if (!Peer_Is_This_User(socket->socketDescriptor())) {
            drop();
            continue;
        }
        QTimer::singleShot(Connection_Time_Ms, socket, drop);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, drop] {
            if (socket->bytesAvailable() < Length_Bytes)
                return;
            char head[Length_Bytes];
            socket->peek(head, Length_Bytes);
            const quint32 length = qFromBigEndian<quint32>(head);
            if (length == 0 || length > Longest_Path_Bytes) {
                drop();
                return;
            }
            if (socket->bytesAvailable() < Length_Bytes + qint64{length})
                return;
            socket->skip(Length_Bytes);
            const QString path = QFile::decodeName(socket->read(length));
            socket->write(Confirmation);
            socket->flush();
            socket->disconnectFromServer();
            Open(path);
        });
    }
}

} // namespace talvo

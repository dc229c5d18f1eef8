#include "app/Open_With.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace talvo {

namespace {

// One line each way: the file's path, then the running program's "ok".
constexpr qint64 Longest_Path_Bytes = 64 * 1024;

} // namespace

QString Open_With_Socket_Name(const QString& working_folder) {
    const QString folder = QDir(working_folder).canonicalPath().isEmpty()
                               ? QDir(working_folder).absolutePath()
                               : QDir(working_folder).canonicalPath();
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("talvo-link-") + QString::fromLatin1(digest.left(24));
}

bool Hand_Over_File(const QString& name, const QString& path, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeout_ms))
        return false;
    socket.write(path.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeout_ms))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

Open_With_Server::Open_With_Server(QString name, std::function<void(const QString&)> open)
    : Socket_Name(std::move(name)), Open(std::move(open)), Server(std::make_unique<QLocalServer>()) {
    // Only this user may hand files to this program.
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(Server.get(), &QLocalServer::newConnection, this, &Open_With_Server::Take_Connection);
}

Open_With_Server::~Open_With_Server() = default;

bool Open_With_Server::Listen() {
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > Longest_Path_Bytes)
                    socket->abort();
                return;
            }
            const QString path = QString::fromUtf8(socket->readLine()).trimmed();
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (!path.isEmpty())
                Open(path);
        });
    }
}

} // namespace talvo

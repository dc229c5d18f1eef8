#include "web/Connection_Guard.h"

namespace talvo::web {

Connection_Guard::Connection_Guard(int limit, int timeout_ms, QObject* parent)
    : QTcpServer(parent), Limit(limit), Timeout_Ms(timeout_ms) {
    Sweeper.setInterval(std::max(100, timeout_ms / 4));
    connect(&Sweeper, &QTimer::timeout, this, &Connection_Guard::Sweep);
}

void Connection_Guard::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (Open() >= Limit) {
        ++Refused_Count;
        socket->abort();
        socket->deleteLater();
        return;
    }
    Tracked& t = Sockets[socket];
    t.Socket = socket;
    t.Since.start();
    connect(socket, &QObject::destroyed, this, [this, socket] { Sockets.erase(socket); });
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    if (!Sweeper.isActive())
        Sweeper.start();
    addPendingConnection(socket);
}

void Connection_Guard::Served(QTcpSocket* socket) {
    if (const auto it = Sockets.find(socket); it != Sockets.end())
        it->second.Since.restart();
}

void Connection_Guard::Became_Live(const QHostAddress& peer, quint16 port) {
    for (auto& [socket, t] : Sockets)
        if (t.Socket && t.Socket->peerPort() == port && t.Socket->peerAddress().isEqual(peer))
            t.Live = true;
}

void Connection_Guard::Sweep() {
    for (auto it = Sockets.begin(); it != Sockets.end();) {
        Tracked& t = it->second;
        if (!t.Socket) {
            it = Sockets.erase(it);
            continue;
        }
        if (!t.Live && t.Since.elapsed() > Timeout_Ms) {
            ++Refused_Count;
            QTcpSocket* socket = t.Socket;
            it = Sockets.erase(it);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++it;
    }
    if (Sockets.empty())
        Sweeper.stop();
}

} // namespace talvo::web

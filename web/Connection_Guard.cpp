/*
 * Accepts TCP connections within a total and a per-address limit, and drops those that stay idle
 * too long. Accepted sockets are tracked in Sockets until they are destroyed or swept.
 */
#include "web/Connection_Guard.h"

#include <algorithm>

namespace talvo::web {

Connection_Guard::Connection_Guard(int limit, int peer_limit, int timeout_ms, QObject* parent)
    : QTcpServer(parent), Limit(limit), Peer_Limit(peer_limit), Timeout_Ms(timeout_ms) {
    // A quarter of the timeout, but at least 100 ms: 10000 gives 2500, 200 gives 100.
    Sweeper.setInterval(std::max(100, timeout_ms / 4));
    connect(&Sweeper, &QTimer::timeout, this, &Connection_Guard::Sweep);
}

void Connection_Guard::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    const auto from_peer = std::count_if(Sockets.begin(), Sockets.end(), [&](const auto& s) {
        return s.second.Socket && s.second.Socket->peerAddress().isEqual(peer);
    });
    // The new socket is not yet in Sockets, so with a peer limit of 3 the fourth connection is
    // refused.
    if (Open() >= Limit || from_peer >= Peer_Limit) {
        ++Refused_Count;
        socket->abort();
        socket->deleteLater();
        return;
    }
    Tracked& t = Sockets[socket];
    t.Socket = socket;
    t.Since.start();
    // The pointer serves only as a key here; erasing one that Sweep has already removed does
    // nothing.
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

// A live connection is exempt from the timeout.
void Connection_Guard::Became_Live(QTcpSocket* socket) {
    if (const auto it = Sockets.find(socket); it != Sockets.end())
        it->second.Live = true;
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
            // Copied first, because erasing the entry invalidates t. The entry goes before
            // abort(), which can emit disconnected at once.
            QTcpSocket* socket = t.Socket;
            it = Sockets.erase(it);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++it;
    }
    // The next accepted connection starts the timer again.
    if (Sockets.empty())
        Sweeper.stop();
}

} // namespace talvo::web

#pragma once
// The listening socket under the HTTP server: it caps the number of open connections, in all and
// from each peer address, and closes those that complete no allowed request in time (slow,
// half-open or refused clients), so that a flood of connections costs the watch process little.

#include <map>

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace talvo::web {

class Connection_Guard : public QTcpServer {
    Q_OBJECT
  public:
    Connection_Guard(int limit, int peer_limit, int timeout_ms, QObject* parent = nullptr);
    // A request passed the Host and token checks on socket: its time starts again.
    void Served(QTcpSocket* socket);
    // The connection became a live page (its handshake accepted): no time limit any more.
    void Became_Live(QTcpSocket* socket);
    int Open() const { return static_cast<int>(Sockets.size()); }
    // Connections closed by the cap or the time limit.
    qint64 Refused() const { return Refused_Count; }

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    struct Tracked {
        QPointer<QTcpSocket> Socket;
        QElapsedTimer Since;
        bool Live = false;
    };
    void Sweep();

    int Limit;
    int Peer_Limit;
    int Timeout_Ms;
    std::map<QTcpSocket*, Tracked> Sockets;
    QTimer Sweeper;
    qint64 Refused_Count = 0;
};

} // namespace talvo::web

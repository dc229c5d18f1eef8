#pragma once
// The listening socket under the HTTP server: it caps the number of open connections and closes
// those that complete no request in time (slow or half-open clients), so that a flood of
// connections costs the watch process little and never holds up monitoring. Qt's HTTP server
// has no such limits of its own.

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
    Connection_Guard(int limit, int timeout_ms, QObject* parent = nullptr);
    // A request completed on socket: its time starts again.
    void Served(QTcpSocket* socket);
    // The connection from this peer became a live page: no time limit any more.
    void Became_Live(const QHostAddress& peer, quint16 port);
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
    int Timeout_Ms;
    std::map<QTcpSocket*, Tracked> Sockets;
    QTimer Sweeper;
    qint64 Refused_Count = 0;
};

} // namespace talvo::web

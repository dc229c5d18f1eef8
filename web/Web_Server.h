#pragma once
// The dashboard over HTTP, read-only, on one port: the page and its files (built in), the JSON
// API, the Prometheus metrics and the live stream (a WebSocket on /live). Requests are read by
// Http_Reader under its caps; this class checks the Host header and the token, picks the answer
// and adds the security headers; an accepted handshake goes to Qt's WebSocket server. Lives on
// the thread of the model it serves.

#include <map>
#include <memory>
#include <vector>

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include "web/Dashboard_Model.h"
#include "web/Http_Reader.h"
#include "web/Web_Access.h"

namespace talvo::web {

class Connection_Guard;

class Web_Server : public QObject {
    Q_OBJECT
  public:
    // Interval of the live stream's heartbeat, which also carries the server's clock.
    static constexpr int Heartbeat_Ms = 5000;
    // A page that falls this far behind (asleep, or on a stalled network) is closed rather than
    // buffered for; it reconnects and starts again from a fresh snapshot.
    static constexpr qint64 Unsent_Limit = 1 << 20;

    Web_Server(Dashboard_Model& model, Web_Options options, QObject* parent = nullptr);
    ~Web_Server() override;
    // Listens; false with error set when the address cannot be bound.
    bool Start(QString& error);
    quint16 Port() const;
    const QHostAddress& Address() const { return Options.Address; }
    // Live pages, with those whose handshake is accepted and not finished yet.
    int Live_Pages() const;

  private:
    enum class After { Keep, Close, Upgrade };
    void Accept_Connection();
    void Read(QTcpSocket* socket);
    After Answer(QTcpSocket* socket, const Http_Head& request);
    void Accept_Live();
    // Changed states wait for the end of the loop's turn and go out together, the newest of each
    // controller only; any other message sends them first, so a page sees everything in order.
    void Send_All(const QByteArray& message);
    void Send_Now(const QByteArray& message);
    void Flush_States();
    QByteArray Snapshot() const;
    QString Day_Start_Text() const;

    Dashboard_Model& Model;
    Web_Options Options;
    Connection_Guard* Guard = nullptr;
    QWebSocketServer* Upgrades = nullptr;
    std::map<QTcpSocket*, Http_Reader> Readers;
    std::vector<QPointer<QTcpSocket>> Handshakes; // accepted, not live yet
    std::unique_ptr<Web_Access> Checks;
    struct Live_Page {
        std::unique_ptr<QWebSocket> Socket;
        qint64 Unsent = 0; // bytes handed to the socket and not yet written out
    };
    std::vector<Live_Page> Live;
    QTimer Heartbeat;
    std::vector<QJsonObject> Unsent_States; // each with its "key"
    QHash<QString, std::size_t> Unsent_Index;
};

} // namespace talvo::web

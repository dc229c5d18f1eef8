/*
 * Serves the dashboard over HTTP and pushes changes to live pages over WebSocket. A connection
 * from the guard gets an Http_Reader; Read feeds it, Answer checks and answers each complete
 * request, and Read then keeps, closes or upgrades the connection. An upgraded socket goes to the
 * WebSocket server and comes back through Accept_Live, which sends a snapshot and adds the page to
 * Live. From then on the model's signals reach it through Send_All, with state changes gathered
 * into batches. The work runs from the event loop of one thread, so the lists are shared without
 * locks.
 */
#include "web/Web_Server.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "web/Connection_Guard.h"

namespace talvo::web {

namespace {

// The most a connection's socket holds unread: a request head at its caps fits.
constexpr qint64 Read_Buffer = 64 * 1024;
// Answers not taken yet, past which a connection's next requests wait (pipelined requests from a
// client that does not read would grow them without end).
constexpr qint64 Write_Backlog = 1 << 20;

// Scripts and styles from this origin only, nothing inline, no other origin at all.
constexpr char Security_Policy[] = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                   "connect-src 'self'; base-uri 'none'; form-action 'none'; "
                                   "frame-ancestors 'none'";

// A fixed page: a request path equal to Path gets the embedded resource with that content type.
// Paths are compared whole, so what a client sends is not turned into a file name.
struct Page_File {
    const char* Path;
    const char* Resource;
    const char* Type;
};

constexpr Page_File Page_Files[] = {
    {"/", ":/talvo/web/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/talvo/web/index.html", "text/html; charset=utf-8"},
    {"/dashboard.css", ":/talvo/web/dashboard.css", "text/css; charset=utf-8"},
    {"/machine.css", ":/talvo/web/machine.css", "text/css; charset=utf-8"},
    {"/dashboard.js", ":/talvo/web/dashboard.js", "text/javascript; charset=utf-8"},
    {"/board.js", ":/talvo/web/board.js", "text/javascript; charset=utf-8"},
    {"/format.js", ":/talvo/web/format.js", "text/javascript; charset=utf-8"},
    {"/views.js", ":/talvo/web/views.js", "text/javascript; charset=utf-8"},
    {"/wall.js", ":/talvo/web/wall.js", "text/javascript; charset=utf-8"},
    {"/tile.js", ":/talvo/web/tile.js", "text/javascript; charset=utf-8"},
    {"/machine.js", ":/talvo/web/machine.js", "text/javascript; charset=utf-8"},
    {"/favicon.svg", ":/talvo/web/favicon.svg", "image/svg+xml"},
};

// The most characters of a controller's name or address in /machines/NAME: any real one fits.
constexpr qsizetype Name_Limit = 200;

struct Reply {
    int Code = 200;
    QByteArray Type;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Extra;
};

Reply Json_Reply(const QJsonDocument& document) {
    return {200, "application/json", document.toJson(QJsonDocument::Compact), {}};
}

Reply Error(int code, const char* text) {
    return {code, "text/plain; charset=utf-8", QByteArray(text) + '\n', {}};
}

Reply File_Reply(const char* resource, const char* type) {
    QFile file(QString::fromLatin1(resource));
    file.open(QIODevice::ReadOnly);
    return {200, type, file.readAll(), {}};
}

// Queues the answer on the socket without waiting for the client; Read watches the bytes that pile
// up. With head set the body is left out, but Content-Length still gives its size, as a GET would
// report it.
void Write(QTcpSocket* socket, bool head, const Reply& reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.Code) + ' ' + Reason_Phrase(reply.Code) + "\r\n";
    const auto add = [&out](const QByteArray& name, const QByteArray& value) {
        out += name + ": " + value + "\r\n";
    };
    if (!reply.Type.isEmpty())
        add("Content-Type", reply.Type);
    add("Content-Length", QByteArray::number(reply.Body.size()));
    add("Content-Security-Policy", Security_Policy);
    add("X-Content-Type-Options", "nosniff");
    add("X-Frame-Options", "DENY");
    add("Referrer-Policy", "no-referrer");
    add("Cache-Control", "no-store");
    for (const auto& [name, value] : reply.Extra)
        add(name, value);
    out += "\r\n";
    if (!head)
        out += reply.Body;
    socket->write(out);
}

QString Now_Text() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

Web_Server::Web_Server(Dashboard_Model& model, Web_Options options, QObject* parent)
    : QObject(parent), Model(model), Options(std::move(options)) {
    connect(&Model, &Dashboard_Model::Changed, this, [this](const QString& key, const QJsonObject& entry) {
        if (Live.empty())
            return;
        QJsonObject o = entry;
        o.insert(QStringLiteral("key"), key);
        // The first waiting change asks for one flush when control returns to the event loop, so a
        // burst becomes one message: three changes of A and one of B give two entries, A in its
        // latest form.
        if (Unsent_States.empty())
            QMetaObject::invokeMethod(this, &Web_Server::Flush_States, Qt::QueuedConnection);
        // A newer state replaces the waiting one in its place. Unsent_Index holds positions in
        // Unsent_States, so entries must not be removed or reordered before Flush_States clears
        // both.
        if (const auto at = Unsent_Index.constFind(key); at != Unsent_Index.cend()) {
            Unsent_States[*at] = std::move(o);
            return;
        }
        Unsent_Index.insert(key, Unsent_States.size());
        Unsent_States.push_back(std::move(o));
    });
    // Finished intervals go out one by one; a page asks for the 24 h before once, over the API.
    connect(&Model, &Dashboard_Model::Interval_Added, this,
            [this](const QString& key, const QJsonObject& interval) {
                if (Live.empty())
                    return;
                Send_All(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("interval")},
                                                   {QStringLiteral("key"), key},
                                                   {QStringLiteral("interval"), interval}})
                             .toJson(QJsonDocument::Compact));
            });
    connect(&Model, &Dashboard_Model::Removed, this, [this](const QString& key) {
        // Through Send_All, so that a state of this controller still waiting goes out first; sent
        // after the removal it could bring the controller back on the page.
        Send_All(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("removed")},
                                           {QStringLiteral("key"), key}})
                     .toJson(QJsonDocument::Compact));
    });
    Heartbeat.setInterval(Heartbeat_Ms);
    connect(&Heartbeat, &QTimer::timeout, this, [this] {
        Send_All(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("heartbeat")},
                                           {QStringLiteral("now"), Now_Text()},
                                           {QStringLiteral("day_start"), Day_Start_Text()},
                                           {QStringLiteral("shift"), Model.Shift()},
                                           {QStringLiteral("shift"), Model.Shift()}})
                     .toJson(QJsonDocument::Compact));
    });
}

Web_Server::~Web_Server() = default;

bool Web_Server::Start(QString& error) {
    Guard =
        new Connection_Guard(Options.Connection_Limit, Options.Peer_Limit, Options.Request_Timeout_Ms, this);
    // Connections are handed out later, by the event loop, so Checks below is in place before the
    // first request. It is made after listen because it needs the port actually bound, which
    // differs from Options.Port when that is 0.
    if (!Guard->listen(Options.Address, Options.Port)) {
        error = Guard->errorString();
        return false;
    }
    connect(Guard, &QTcpServer::newConnection, this, &Web_Server::Accept_Connection);
    // Named as Qt's HTTP server names it in the handshake's answer.
    Upgrades = new QWebSocketServer(QCoreApplication::applicationName() + QLatin1Char('/') +
                                        QCoreApplication::applicationVersion(),
                                    QWebSocketServer::NonSecureMode, this);
    connect(Upgrades, &QWebSocketServer::newConnection, this, &Web_Server::Accept_Live);
    Checks = std::make_unique<Web_Access>(Options, Guard->serverPort());
    return true;
}

quint16 Web_Server::Port() const {
    return Guard ? Guard->serverPort() : 0;
}

int Web_Server::Live_Pages() const {
    // Handshakes under way count too, so that many begun at once cannot pass Live_Limit together.
    // A null entry is one whose socket is gone.
    const auto handshaking =
        std::count_if(Handshakes.begin(), Handshakes.end(), [](const auto& s) { return !s.isNull(); });
    return static_cast<int>(Live.size() + handshaking);
}

void Web_Server::Accept_Connection() {
    while (QTcpSocket* socket = Guard->nextPendingConnection()) {
        socket->setReadBufferSize(Read_Buffer);
        Readers.emplace(socket, Http_Reader());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        // Takes up requests that Read left waiting for the backlog to shrink; no readyRead need
        // come for bytes already read.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            if (socket->bytesToWrite() < Write_Backlog)
                Read(socket);
        });
        connect(socket, &QObject::destroyed, this, [this, socket] { Readers.erase(socket); });
        // Under a transaction the socket keeps the bytes it has given out, so that a handshake can
        // be rolled back and read again by the WebSocket server.
        socket->startTransaction();
        if (socket->bytesAvailable() > 0)
            Read(socket);
    }
}

// Moves a connection forward as far as its bytes and its backlog allow. It is entered for new
// bytes, for drained answers and from itself, so it starts from the reader's state and not from
// the assumption of new data.
void Web_Server::Read(QTcpSocket* socket) {
    const auto at = Readers.find(socket);
    if (at == Readers.end())
        return;
    Http_Reader& reader = at->second;
    using Result = Http_Reader::Result;
    // Adding nothing returns the present state: Done if an earlier call stopped at the backlog
    // with a request unanswered.
    Result result = reader.Add({});
    // Never more than the caps leave the socket's buffer, and each byte is read once.
    while (result == Result::More && socket->bytesAvailable() > 0 && reader.Room() > 0)
        result = reader.Add(socket->read(std::min<qint64>(socket->bytesAvailable(), reader.Room())));
    while (result == Result::Done) {
        if (socket->bytesToWrite() >= Write_Backlog)
            return; // goes on once the client has taken its answers
        // A pipelined handshake cannot be handed on (its bytes are read already): it is closed.
        const bool whole = !reader.Empty() && socket->isTransactionStarted();
        // whole is true while the transaction covers this request from its first byte. It does for
        // the first request and for one that began with an empty reader, not for one whose bytes
        // arrived behind another's.
        const After after = Answer(socket, reader.Head());
        if (after == After::Upgrade && whole) {
            // The order matters: the reader and this server's signal handlers go first, so the
            // returned bytes are not read as HTTP again. The rollback then puts the handshake back
            // in the socket, and the page is in Handshakes before the WebSocket server gets it, so
            // it is counted throughout.
            Readers.erase(at);
            disconnect(socket, nullptr, this, nullptr);
            socket->rollbackTransaction();
            Guard->Became_Live(socket);
            Handshakes.emplace_back(socket);
            Upgrades->handleConnection(socket);
            return;
        }
        if (after != After::Keep) {
            socket->disconnectFromHost();
            Readers.erase(at);
            return;
        }
        if (socket->isTransactionStarted())
            socket->commitTransaction();
        // Next may already return Done for a pipelined request, which the loop then answers. Only
        // an emptied reader starts a new transaction, since bytes already taken out could not be
        // rolled back with it.
        result = reader.Next();
        if (reader.Empty())
            socket->startTransaction();
        // The loop ends on More, so bytes still in the socket need a fresh start; no new signal
        // need come for them.
        if (result == Result::More && socket->bytesAvailable() > 0)
            return Read(socket);
    }
    switch (result) {
    case Result::More:
        // The reader wants more but may take nothing: no further bytes could move it on.
        if (reader.Room() <= 0)
            socket->abort();
        return;
    case Result::Done:
        return;
    case Result::Malformed:
        socket->abort();
        return;
    case Result::Line_Too_Long:
        Write(socket, false, Error(414, "The request line is too long."));
        break;
    case Result::Header_Too_Big:
        Write(socket, false, Error(431, "The request's header is too large."));
        break;
    case Result::Has_Body:
        Write(socket, false, Error(413, "Read-only: no request body."));
        break;
    }
    // Refused: the rest of the request is not read; the connection ends with the answer.
    Readers.erase(socket);
    socket->disconnectFromHost();
}

// Answers one request and tells Read what becomes of the connection. The checks run in order:
// host, token, then handshake or method, then the path; nothing of the model is read before host
// and token pass. An Upgrade writes no answer, as the WebSocket server gives its own.
Web_Server::After Web_Server::Answer(QTcpSocket* socket, const Http_Head& request) {
    const bool head = request.Method == "HEAD";
    const auto Send = [socket, head](const Reply& reply) { Write(socket, head, reply); };
    const Header_List& headers = request.Headers;
    // A refused handshake is answered and its connection closed.
    const bool upgrade = Header(headers, "upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    const auto refuse = [&](const Reply& reply) {
        Send(reply);
        return upgrade ? After::Close : After::Keep;
    };
    if (!Checks->Host_Allowed(Header(headers, "host")))
        return refuse(Error(421, "This host name is not served here."));
    const Access access = Checks->Check(headers, request.Url);
    if (access == Access::Denied)
        return refuse(
            {401, "text/plain; charset=utf-8", "Unauthorized.\n", {{"WWW-Authenticate", "Bearer"}}});
    // Only now does the connection's time start again: a refused request never keeps it open.
    Guard->Served(socket);
    if (upgrade) {
        if (request.Url.path() != QLatin1String("/live"))
            return refuse(Error(404, "Not found."));
        if (!Web_Access::Same_Origin(headers))
            return refuse(Error(403, "Another origin."));
        if (Live_Pages() >= Options.Live_Limit)
            return refuse(Error(503, "Too many live pages."));
        return After::Upgrade;
    }
    if (!head && request.Method != "GET") {
        Send({405, "text/plain; charset=utf-8", "Read-only.\n", {{"Allow", "GET, HEAD"}}});
        return After::Keep;
    }
    const QString path = request.Url.path();
    if (access == Access::Allowed_Set_Cookie) {
        // The token leaves the address bar (and the history) for a cookie scripts cannot read.
        QUrl clean = request.Url;
        // The other query items stay: /api/jobs?token=x&since=T is sent on to /api/jobs?since=T.
        // The scheme and host are dropped, so Location stays on the host the client used.
        QUrlQuery query(clean);
        query.removeAllQueryItems(QStringLiteral("token"));
        clean.setQuery(query);
        const QByteArray target = clean.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        Send(
            {303, {}, {}, {{"Location", target.isEmpty() ? "/" : target}, {"Set-Cookie", Checks->Cookie()}}});
        return After::Keep;
    }
    for (const Page_File& f : Page_Files) {
        if (path != QLatin1String(f.Path))
            continue;
        Send(File_Reply(f.Resource, f.Type));
        return After::Keep;
    }
    // A machine's page and its JSON: the name is checked for its length before it is looked for.
    const QLatin1String machine_page("/machines/"), machine_api("/api/machines/");
    if (path.startsWith(machine_page) || path.startsWith(machine_api)) {
        const bool api = path.startsWith(machine_api);
        // path is already percent-decoded, so the name may hold spaces or slashes; all that
        // follows the prefix is the name.
        const QString name = path.mid(api ? machine_api.size() : machine_page.size());
        // The API needs the machine's data and looks it up; the page needs only to know that the
        // controller exists, as one machine.html serves them all.
        if (name.size() > Name_Limit)
            Send(Error(400, "The controller's name is too long."));
        else if (const auto machine = api ? Model.Machine(name) : std::nullopt; api)
            Send(machine ? Json_Reply(QJsonDocument(*machine)) : Error(404, "No such controller."));
        else
            Send(Model.Controller(name) ? File_Reply(":/talvo/web/machine.html", "text/html; charset=utf-8")
                                        : Error(404, "No such controller."));
        return After::Keep;
    }
    const QString controllers = QStringLiteral("/api/controllers");
    if (path == controllers) {
        Send(Json_Reply(QJsonDocument(Model.Controllers())));
    } else if (path.startsWith(controllers + QLatin1Char('/'))) {
        const QString name = path.mid(controllers.size() + 1);
        const QLatin1String timeline_path("/timeline");
        // /api/controllers/M1/timeline is the timeline of M1; without that ending the whole rest
        // is the name.
        if (name.endsWith(timeline_path)) {
            const auto timeline = Model.Timeline(name.chopped(timeline_path.size()));
            Send(timeline ? Json_Reply(QJsonDocument(*timeline)) : Error(404, "No such controller."));
        } else {
            const auto entry = Model.Controller(name);
            Send(entry ? Json_Reply(QJsonDocument(*entry)) : Error(404, "No such controller."));
        }
    } else if (path == QLatin1String("/api/jobs")) {
        // Without since, Jobs gets an invalid time. Full decoding turns a %3A in the value back
        // into a colon before it is parsed.
        const QUrlQuery query(request.Url);
        QDateTime since;
        if (query.hasQueryItem(QStringLiteral("since"))) {
            since = QDateTime::fromString(query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded),
                                          Qt::ISODateWithMs);
            if (!since.isValid()) {
                Send(Error(400, "since: not an ISO 8601 time."));
                return After::Keep;
            }
        }
        Send(Json_Reply(QJsonDocument(Model.Jobs(since))));
    } else if (path == QLatin1String("/metrics")) {
        Send({200, "text/plain; version=0.0.4; charset=utf-8", Model.Metrics(), {}});
    } else if (path == QLatin1String("/live")) {
        Send(Error(426, "A WebSocket."));
    } else {
        Send(Error(404, "Not found."));
    }
    return After::Keep;
}

QString Web_Server::Day_Start_Text() const {
    return Model.Day_Start().toUTC().toString(Qt::ISODateWithMs);
}

QByteArray Web_Server::Snapshot() const {
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("snapshot")},
                                     {QStringLiteral("now"), Now_Text()},
                                     {QStringLiteral("day_start"), Day_Start_Text()},
                                     {QStringLiteral("shift"), Model.Shift()},
                                     {QStringLiteral("controllers"), Model.Controllers(true)}})
        .toJson(QJsonDocument::Compact);
}

void Web_Server::Accept_Live() {
    while (Upgrades->hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(Upgrades->nextPendingConnection());
        if (!socket)
            continue;
        // Counted from its handshake on; now it is a page.
        const auto handshake = std::find_if(Handshakes.begin(), Handshakes.end(), [&](const auto& s) {
            // The QWebSocket is another object than the TCP socket kept in Handshakes; the peer's
            // address and port tell which belong together. isEqual also matches an IPv4 address
            // with its IPv6-mapped form.
            return s && s->peerPort() == socket->peerPort() &&
                   s->peerAddress().isEqual(socket->peerAddress());
        });
        if (handshake != Handshakes.end())
            Handshakes.erase(handshake);
        std::erase_if(Handshakes, [](const auto& s) { return s.isNull(); });
        socket->setMaxAllowedIncomingMessageSize(1024);
        QWebSocket* raw = socket.get();
        connect(raw, &QWebSocket::disconnected, this, [this, raw] {
            for (auto it = Live.begin(); it != Live.end(); ++it)
                if (it->Socket.get() == raw) {
                    // Deleted later, not now: this runs inside a signal of that very socket. The
                    // break is needed since erase makes the iterator invalid.
                    it->Socket.release()->deleteLater();
                    Live.erase(it);
                    break;
                }
            if (Live.empty())
                Heartbeat.stop();
        });
        // Unsent goes up with each message sent and down as the socket takes the bytes; Send_Now
        // judges by it whether a page keeps up.
        connect(raw, &QWebSocket::bytesWritten, this, [this, raw](qint64 written) {
            for (Live_Page& page : Live)
                if (page.Socket.get() == raw)
                    page.Unsent = std::max<qint64>(0, page.Unsent - written);
        });
        Live.push_back({std::move(socket), 0});
        Live.back().Unsent = raw->sendTextMessage(QString::fromUtf8(Snapshot()));
        if (!Heartbeat.isActive())
            Heartbeat.start();
    }
}

void Web_Server::Flush_States() {
    if (Unsent_States.empty())
        return;
    QJsonArray entries;
    for (QJsonObject& o : Unsent_States)
        entries.append(std::move(o));
    // Both together, as the index points into the list, and before sending, so a change from then
    // on begins a new batch and asks for its own flush.
    Unsent_States.clear();
    Unsent_Index.clear();
    Send_Now(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("states")},
                                       {QStringLiteral("entries"), entries}})
                 .toJson(QJsonDocument::Compact));
}

void Web_Server::Send_All(const QByteArray& message) {
    // Waiting states first: they are older than this message, and the page must see them in that
    // order.
    Flush_States();
    Send_Now(message);
}

void Web_Server::Send_Now(const QByteArray& message) {
    const QString text = QString::fromUtf8(message);
    std::vector<QWebSocket*> stalled;
    for (Live_Page& page : Live) {
        // Checked before sending, so one message may carry a page past the limit; at the next one
        // it is dropped rather than queued for.
        if (page.Unsent > Unsent_Limit)
            stalled.push_back(page.Socket.get());
        else
            page.Unsent += page.Socket->sendTextMessage(text);
    }
    // After the loop: the disconnected signal takes the page out of the list.
    for (QWebSocket* socket : stalled)
        socket->abort();
}

} // namespace talvo::web

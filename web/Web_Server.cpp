#include "web/Web_Server.h"

#include <algorithm>

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "web/Connection_Guard.h"

namespace talvo::web {

namespace {

using Status = QHttpServerResponder::StatusCode;

// Scripts and styles from this origin only, nothing inline, no other origin at all.
constexpr char Security_Policy[] = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                   "connect-src 'self'; base-uri 'none'; form-action 'none'; "
                                   "frame-ancestors 'none'";

struct Reply {
    Status Code = Status::Ok;
    QByteArray Type;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Extra;
};

struct Page_File {
    const char* Path;
    const char* Resource;
    const char* Type;
};

constexpr Page_File Page_Files[] = {
    {"/", ":/talvo/web/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/talvo/web/index.html", "text/html; charset=utf-8"},
    {"/dashboard.css", ":/talvo/web/dashboard.css", "text/css; charset=utf-8"},
    {"/dashboard.js", ":/talvo/web/dashboard.js", "text/javascript; charset=utf-8"},
    {"/favicon.svg", ":/talvo/web/favicon.svg", "image/svg+xml"},
};

Reply Json_Reply(const QJsonDocument& document) {
    return {Status::Ok, "application/json", document.toJson(QJsonDocument::Compact), {}};
}

Reply Error(Status code, const char* text) {
    return {code, "text/plain; charset=utf-8", QByteArray(text) + '\n', {}};
}

void Write(QHttpServerResponder responder, const QHttpServerRequest& request, const Reply& reply) {
    responder.writeStatusLine(reply.Code);
    if (!reply.Type.isEmpty())
        responder.writeHeader("Content-Type", reply.Type);
    responder.writeHeader("Content-Length", QByteArray::number(reply.Body.size()));
    responder.writeHeader("Content-Security-Policy", Security_Policy);
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("X-Frame-Options", "DENY");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto& [name, value] : reply.Extra)
        responder.writeHeader(name, value);
    responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray() : reply.Body);
}

QString Now_Text() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

Web_Server::Web_Server(Dashboard_Model& model, Web_Options options, QObject* parent)
    : QAbstractHttpServer(parent), Model(model), Options(std::move(options)) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &Web_Server::Accept_Live);
    connect(&Model, &Dashboard_Model::Changed, this, [this](const QString& key, const QJsonObject& entry) {
        if (Live.empty())
            return;
        QJsonObject o = entry;
        o.insert(QStringLiteral("key"), key);
        if (Unsent_States.empty())
            QMetaObject::invokeMethod(this, &Web_Server::Flush_States, Qt::QueuedConnection);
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
        Send_All(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("removed")},
                                           {QStringLiteral("key"), key}})
                     .toJson(QJsonDocument::Compact));
    });
    Heartbeat.setInterval(Heartbeat_Ms);
    connect(&Heartbeat, &QTimer::timeout, this, [this] {
        Send_All(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("heartbeat")},
                                           {QStringLiteral("now"), Now_Text()},
                                           {QStringLiteral("day_start"), Day_Start_Text()}})
                     .toJson(QJsonDocument::Compact));
    });
}

Web_Server::~Web_Server() = default;

bool Web_Server::Start(QString& error) {
    Guard = new Connection_Guard(Options.Connection_Limit, Options.Request_Timeout_Ms, this);
    if (!Guard->listen(Options.Address, Options.Port)) {
        error = Guard->errorString();
        return false;
    }
    bind(Guard);
    Checks = std::make_unique<Web_Access>(Options, Guard->serverPort());
    return true;
}

quint16 Web_Server::Port() const {
    return Guard ? Guard->serverPort() : 0;
}

bool Web_Server::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const auto Send = [this](const QHttpServerRequest& r, QTcpSocket* s, const Reply& reply) {
        Write(makeResponder(r, s), r, reply);
    };
    Guard->Served(socket);
    const Header_List headers = request.headers();
    const auto method = request.method();
    // Qt asks about a WebSocket handshake here too and upgrades it when the answer is true; a
    // refused one is answered here and then handed to missingHandler, which leaves it be.
    const bool upgrade = Header(headers, "upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    const auto refuse = [&](const Reply& reply) {
        Send(request, socket, reply);
        Refused_Upgrade = upgrade ? &request : nullptr;
        return !upgrade;
    };
    if (!Checks->Host_Allowed(Header(headers, "host")))
        return refuse(Error(Status::MisdirectedRequest, "This host name is not served here."));
    const Access access = Checks->Check(headers, request.url());
    if (access == Access::Denied)
        return refuse({Status::Unauthorized,
                       "text/plain; charset=utf-8",
                       "Unauthorized.\n",
                       {{"WWW-Authenticate", "Bearer"}}});
    if (upgrade) {
        if (request.url().path() != QLatin1String("/live"))
            return refuse(Error(Status::NotFound, "Not found."));
        if (!Web_Access::Same_Origin(headers))
            return refuse(Error(Status::Forbidden, "Another origin."));
        if (Live_Pages() >= Options.Live_Limit)
            return refuse(Error(Status::ServiceUnavailable, "Too many live pages."));
        return true;
    }
    if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        Send(request, socket,
             {Status::MethodNotAllowed,
              "text/plain; charset=utf-8",
              "Read-only.\n",
              {{"Allow", "GET, HEAD"}}});
        return true;
    }
    const QString path = request.url().path();
    if (access == Access::Allowed_Set_Cookie) {
        // The token leaves the address bar (and the history) for a cookie scripts cannot read.
        QUrl clean = request.url();
        QUrlQuery query(clean);
        query.removeAllQueryItems(QStringLiteral("token"));
        clean.setQuery(query);
        const QByteArray target = clean.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        Send(request, socket,
             {Status::SeeOther,
              {},
              {},
              {{"Location", target.isEmpty() ? "/" : target}, {"Set-Cookie", Checks->Cookie()}}});
        return true;
    }
    for (const Page_File& f : Page_Files) {
        if (path != QLatin1String(f.Path))
            continue;
        QFile file(QString::fromLatin1(f.Resource));
        file.open(QIODevice::ReadOnly);
        Send(request, socket, {Status::Ok, f.Type, file.readAll(), {}});
        return true;
    }
    const QString controllers = QStringLiteral("/api/controllers");
    if (path == controllers) {
        Send(request, socket, Json_Reply(QJsonDocument(Model.Controllers())));
    } else if (path.startsWith(controllers + QLatin1Char('/'))) {
        const QString name = path.mid(controllers.size() + 1);
        const QLatin1String timeline_path("/timeline");
        if (name.endsWith(timeline_path)) {
            const auto timeline = Model.Timeline(name.chopped(timeline_path.size()));
            Send(request, socket,
                 timeline ? Json_Reply(QJsonDocument(*timeline))
                          : Error(Status::NotFound, "No such controller."));
        } else {
            const auto entry = Model.Controller(name);
            Send(request, socket,
                 entry ? Json_Reply(QJsonDocument(*entry)) : Error(Status::NotFound, "No such controller."));
        }
    } else if (path == QLatin1String("/api/jobs")) {
        const QUrlQuery query(request.url());
        QDateTime since;
        if (query.hasQueryItem(QStringLiteral("since"))) {
            since = QDateTime::fromString(query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded),
                                          Qt::ISODateWithMs);
            if (!since.isValid()) {
                Send(request, socket, Error(Status::BadRequest, "since: not an ISO 8601 time."));
                return true;
            }
        }
        Send(request, socket, Json_Reply(QJsonDocument(Model.Jobs(since))));
    } else if (path == QLatin1String("/metrics")) {
        Send(request, socket, {Status::Ok, "text/plain; version=0.0.4; charset=utf-8", Model.Metrics(), {}});
    } else if (path == QLatin1String("/live")) {
        Send(request, socket, Error(Status::UpgradeRequired, "A WebSocket."));
    } else {
        Send(request, socket, Error(Status::NotFound, "Not found."));
    }
    return true;
}

void Web_Server::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (Refused_Upgrade == &request) {
        Refused_Upgrade = nullptr;
        return;
    }
    Write(makeResponder(request, socket), request, Error(Status::NotFound, "Not found."));
}

QString Web_Server::Day_Start_Text() const {
    return Model.Day_Start().toUTC().toString(Qt::ISODateWithMs);
}

QByteArray Web_Server::Snapshot() const {
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("snapshot")},
                                     {QStringLiteral("now"), Now_Text()},
                                     {QStringLiteral("day_start"), Day_Start_Text()},
                                     {QStringLiteral("controllers"), Model.Controllers(true)}})
        .toJson(QJsonDocument::Compact);
}

void Web_Server::Accept_Live() {
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            continue;
        // Checked in handleRequest before the upgrade.
        Guard->Became_Live(socket->peerAddress(), socket->peerPort());
        socket->setMaxAllowedIncomingMessageSize(1024);
        QWebSocket* raw = socket.get();
        connect(raw, &QWebSocket::disconnected, this, [this, raw] {
            for (auto it = Live.begin(); it != Live.end(); ++it)
                if (it->Socket.get() == raw) {
                    it->Socket.release()->deleteLater();
                    Live.erase(it);
                    break;
                }
            if (Live.empty())
                Heartbeat.stop();
        });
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
    Unsent_States.clear();
    Unsent_Index.clear();
    Send_Now(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("states")},
                                       {QStringLiteral("entries"), entries}})
                 .toJson(QJsonDocument::Compact));
}

void Web_Server::Send_All(const QByteArray& message) {
    Flush_States();
    Send_Now(message);
}

void Web_Server::Send_Now(const QByteArray& message) {
    const QString text = QString::fromUtf8(message);
    std::vector<QWebSocket*> stalled;
    for (Live_Page& page : Live) {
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

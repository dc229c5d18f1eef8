// The options of the web dashboard, shared by `talvo watch --http` and `talvo dashboard`.
#include <QNetworkInterface>
#include <QUrl>

#include "cli/Command_Line.h"
#include "publish/Mqtt_Publisher.h"
#include "web/Web_Access.h"

namespace talvo::cli {

bool Set_Web_Option(Options& o, const QString& name, const QString& value) {
    if (name == QLatin1String("--http"))
        o.Http = value;
    else if (name == QLatin1String("--http-token"))
        o.Http_Token = value;
    else if (name == QLatin1String("--http-allow-host"))
        o.Http_Allow_Hosts << value;
    else if (name == QLatin1String("--max-controllers")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        o.Max_Controllers = ok && n > 0 ? n : -1;
    } else
        return false;
    return true;
}

QString Check_Web_Options(const Options& o) {
    if (o.Http.isEmpty()) {
        if (!o.Http_Token.isNull() || !o.Http_Allow_Hosts.isEmpty())
            return QStringLiteral("--http-token and --http-allow-host need --http");
        return {};
    }
    QHostAddress address;
    quint16 port = 0;
    if (!web::Parse_Listen(o.Http, address, port))
        return QStringLiteral("--http: '%1' is not [HOST:]PORT (HOST an IP address)").arg(o.Http);
    if (!o.Http_Token.isNull() && o.Http_Token.isEmpty())
        return QStringLiteral("--http-token needs a file name");
    for (const QString& name : o.Http_Allow_Hosts)
        if (name.isEmpty() || name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('/')) ||
            name.contains(QLatin1Char(' ')))
            return QStringLiteral("--http-allow-host: '%1' is not a host name").arg(name);
    return {};
}

namespace {

bool Broker_Ok(const QString& text) {
    std::string host;
    int port = 0;
    return publish::Parse_Broker(text, host, port);
}

} // namespace

Parsed_Command_Line Check_Dashboard(Parsed_Command_Line parsed, const QStringList& positional) {
    const Options& o = parsed.Values;
    if (!positional.isEmpty())
        parsed.Error = QStringLiteral("dashboard: unexpected argument '%1'").arg(positional.first());
    else if (o.Mqtt.isEmpty() || o.Http.isEmpty())
        parsed.Error = QStringLiteral("dashboard: needs --mqtt HOST[:PORT] and --http [HOST:]PORT");
    else if (!Broker_Ok(o.Mqtt))
        parsed.Error = QStringLiteral("--mqtt: '%1' is not HOST or HOST:PORT").arg(o.Mqtt);
    else if (o.Max_Controllers < 1)
        parsed.Error = QStringLiteral("--max-controllers: not a number of 1 or more");
    else if (!publish::Is_Topic_Prefix(o.Topic))
        parsed.Error = QStringLiteral("--topic: '%1' is not a topic prefix").arg(o.Topic);
    else
        parsed.Error = Check_Web_Options(o);
    return parsed;
}

QStringList Web_Announcement(const Options& o, const QString& bound) {
    QHostAddress address;
    quint16 port = 0;
    web::Parse_Listen(o.Http, address, port);
    port = static_cast<quint16>(QUrl(bound).port());
    QStringList lines;
    if (!address.isLoopback() && o.Http_Token.isNull())
        lines << QStringLiteral("warning: --http %1 without --http-token: anyone on the network can read the "
                                "floor; give --http-token FILE")
                     .arg(o.Http);
    if (address != QHostAddress::AnyIPv4 && address != QHostAddress::Any && address != QHostAddress::AnyIPv6)
        return lines << QStringLiteral("dashboard on %1").arg(bound);
    // Every address is bound: 0.0.0.0 opens nowhere, so the addresses a tablet can use are told.
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                lines << QStringLiteral("dashboard on http://%1:%2/").arg(entry.ip().toString()).arg(port);
    }
    return lines << QStringLiteral("dashboard on http://127.0.0.1:%1/ (this machine)").arg(port);
}

QString Dashboard_Help_Text() {
    return QStringLiteral(
        "Usage: talvo dashboard --mqtt HOST[:PORT] [--topic PREFIX] --http [HOST:]PORT\n"
        "                       [--http-token FILE] [--http-allow-host NAME]... [--max-controllers N]\n"
        "Serves a live page of every controller that `talvo watch --mqtt` processes publish on the broker\n"
        "(the same page as `talvo watch --http`; the timelines from the states topic since the start),\n"
        "read-only:\n"
        "    /                         the page: one tile per controller, updated live\n"
        "    /api/controllers          the state objects as a JSON array; /api/controllers/<controller>\n"
        "    /api/controllers/<controller>/timeline  its state intervals of the last 24 h\n"
        "    /api/jobs?since=TIME      job rows seen since the start, newest first\n"
        "    /metrics                  Prometheus metrics\n"
        "--http [HOST:]PORT       where to listen; HOST 127.0.0.1 unless given (0.0.0.0: every address; the\n"
        "                         machine's network addresses are then told; warned without --http-token)\n"
        "--http-token FILE        asks for the token in FILE: an Authorization: Bearer header, or once\n"
        "                         in the address (http://HOST:PORT/?token=...), then a cookie\n"
        "--http-allow-host NAME   a host name the page may be reached by (besides the address)\n"
        "--topic PREFIX           topic prefix, default talvo\n"
        "--max-controllers N      controllers shown at most, default 2000; newer ones are left out (said\n"
        "                         once): limit who may publish under the prefix with the broker's ACL\n");
}

} // namespace talvo::cli

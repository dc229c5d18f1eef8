// `talvo dashboard`'s declaration, and what the web dashboard of it and of `talvo watch --http` says
// once it listens.
#include <QNetworkInterface>
#include <QUrl>

#include "cli/Commands.h"
#include "cli/Option_Groups.h"
#include "publish/Mqtt_Publisher.h"
#include "web/Web_Access.h"

namespace talvo::cli {

// Builds the lines to print once the server listens. o.Listen is the text given to --http and
// tells which address was asked for; bound is the URL the server is on and gives the port.
QStringList Web_Announcement(const Http_Options& o, const QString& bound) {
    QHostAddress address;
    quint16 port = 0;
    // The result goes unchecked: the --http setter in Http_Group has already refused any text this
    // same call cannot parse.
    web::Parse_Listen(o.Listen, address, port);
    // Replaces the port parsed above. bound must carry a port, as QUrl::port() gives -1 without
    // one.
    port = static_cast<quint16>(QUrl(bound).port());
    QStringList lines;
    // Token_File stays null until --http-token is given. The warning is added before either
    // return, so it also precedes the single line of a specific address.
    if (!address.isLoopback() && o.Token_File.isNull())
        lines << QStringLiteral("warning: --http %1 without --http-token: anyone on the network can read the "
                                "floor; give --http-token FILE")
                     .arg(o.Listen);
    if (address != QHostAddress::AnyIPv4 && address != QHostAddress::Any && address != QHostAddress::AnyIPv6)
        return lines << QStringLiteral("dashboard on %1").arg(bound);
    // Every address is bound: 0.0.0.0 opens nowhere, so the addresses a tablet can use are told.
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        // Loopback interfaces are passed over because their address gets its own line at the end.
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // One interface can hold several addresses, and each IPv4 one gets a line. An IPv6 address
        // would need brackets in this URL form.
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                lines << QStringLiteral("dashboard on http://%1:%2/").arg(entry.ip().toString()).arg(port);
    }
    return lines << QStringLiteral("dashboard on http://127.0.0.1:%1/ (this machine)").arg(port);
}

// Doc.Options is left empty here; Documented() copies it from spec.Options. Parse_With finds a
// setter by its index in spec.Options, so both lists must keep the same order.
Command_Spec<Dashboard_Options> Dashboard_Command_Spec() {
    Command_Spec<Dashboard_Options> spec;
    spec.Doc.Name = QStringLiteral("dashboard");
    spec.Doc.Summary = QStringLiteral("the floor in a browser, from the MQTT broker");
    spec.Doc.Description = QStringLiteral(
        "Serves a live page of every controller that `talvo watch --mqtt` processes publish on the broker\n"
        "(the same page as `talvo watch --http`; the timelines from the states topic since the start),\n"
        "read-only:\n"
        "    /                         the board: one tile per controller, updated live, needs-you first\n"
        "                              (?sort=given|name, ?view=list|wall)\n"
        "    /machines/<controller>    one machine: its tile, last 24 h, jobs and alarms\n"
        "    /api/machines/<controller>  the JSON of that page\n"
        "    /api/controllers          the state objects as a JSON array; /api/controllers/<controller>\n"
        "    /api/controllers/<controller>/timeline  its state intervals of the last 24 h\n"
        "    /api/jobs?since=TIME      job rows seen since the start, newest first\n"
        "    /metrics                  Prometheus metrics\n");
    spec.Doc.Exit_Codes =
        QStringLiteral("0 stopped; 64 usage; 66 the --http-token file cannot be read; 71 the\n"
                       "--http address cannot be bound.");
    spec.Doc.Required = QStringList{QStringLiteral("--mqtt"), QStringLiteral("--http")};
    Add_Group(spec.Options, Mqtt_Group(), &Dashboard_Options::Mqtt);
    Add_Group(spec.Options, Http_Group(), &Dashboard_Options::Http);
    spec.Options.push_back(
        {{QStringLiteral("--max-controllers"),
          QStringLiteral("N"),
          QStringLiteral("controllers shown at most, default 2000; newer ones are left out (said\n"
                         "once): limit who may publish under the prefix with the broker's ACL"),
          Arity::Value,
          {}},
         [](Dashboard_Options& o, const QString& value) {
             // toInt clears ok for text and for numbers too large for an int, so "many",
             // "3000000000", "0" and "-5" all give the error.
             bool ok = false;
             o.Max_Controllers = value.toInt(&ok);
             return ok && o.Max_Controllers > 0
                        ? QString()
                        : QStringLiteral("--max-controllers: not a number of 1 or more");
         }});
    spec.Operands = No_Operands<Dashboard_Options>("dashboard");
    // Parse_With calls this after the operands are accepted, when every option is stored, so the
    // order on the command line does not matter.
    spec.Check = [](const Dashboard_Options& o, const Given_Options& given) {
        return Check_Http(o.Http, given);
    };
    spec.Run = Run_Dashboard;
    return spec;
}

} // namespace talvo::cli

/*
 * Builds the tables of options that commands share, and checks the values those options and the
 * address operands take. Each setter stores its text in the group's struct and returns a usage
 * error, or an empty string when the value is accepted. Storing comes before checking, so a struct
 * may hold a refused value and is only fit for use when no error came back. Rules that span
 * several options are in Check_Http and Check_Push, which need the finished struct and the names
 * of the options given. The address functions split one job: One_Address checks the operand, and
 * Aim_At_Address later parses the same text again for the controller.
 */
#include "cli/Option_Groups.h"

#include <algorithm>

#include <QRegularExpression>

#include "controller/Controller.h"
#include "link/Udp_Socket.h"
#include "publish/Mqtt_Publisher.h"
#include "push/Push_Message.h"
#include "web/Web_Access.h"

namespace talvo::cli {

// Both values are kept as typed. The checks are separate functions that take the option's name, so
// an option with another name can share the rule and still be named in its own error.
std::vector<Option<Mqtt_Options>> Mqtt_Group() {
    return {
        {{QStringLiteral("--mqtt"),
          QStringLiteral("HOST[:PORT]"),
          QStringLiteral("the MQTT broker (port 1883 by default)"),
          Arity::Value,
          {}},
         [](Mqtt_Options& o, const QString& value) {
             o.Broker = value;
             return Broker_Error(QStringLiteral("--mqtt"), value);
         }},
        {{QStringLiteral("--topic"),
          QStringLiteral("PREFIX"),
          QStringLiteral("topic prefix, default talvo"),
          Arity::Value,
          {}},
         [](Mqtt_Options& o, const QString& value) {
             o.Topic = value;
             return Topic_Prefix_Error(QStringLiteral("--topic"), value);
         }},
    };
}

// "06:00-14:00" gives 06:00 and 14:00. An end before the start is accepted, as in "22:00-06:00";
// equal times are refused, as are "6:00-14:00" for its single digit and "24:00-06:00" because
// QTime has no hour 24.
bool Parse_Shift(const QString& text, Shift& shift) {
    static const QRegularExpression form(QStringLiteral("^(\\d\\d):(\\d\\d)-(\\d\\d):(\\d\\d)$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return false;
    // Text of the wrong form leaves shift untouched, but from here on it is overwritten even when
    // the result is false, so callers must not use it then.
    shift.Start = QTime(m.captured(1).toInt(), m.captured(2).toInt());
    shift.End = QTime(m.captured(3).toInt(), m.captured(4).toInt());
    return shift.Start.isValid() && shift.End.isValid() && shift.Start != shift.End;
}

std::vector<Option<Http_Options>> Http_Group() {
    return {
        {{QStringLiteral("--http"),
          QStringLiteral("[HOST:]PORT"),
          QStringLiteral("serves the dashboard, its JSON API and /metrics; HOST 127.0.0.1 unless\n"
                         "given (0.0.0.0: every address; the machine's network addresses are\n"
                         "then told; warned without --http-token)"),
          Arity::Value,
          {}},
         [](Http_Options& o, const QString& value) {
             // Parsed only to test the text; address and port are dropped and Listen keeps the
             // string, which Web_Announcement parses again.
             QHostAddress address;
             quint16 port = 0;
             o.Listen = value;
             return web::Parse_Listen(value, address, port)
                        ? QString()
                        : QStringLiteral("--http: '%1' is not [HOST:]PORT (HOST an IP address)").arg(value);
         }},
        {{QStringLiteral("--http-token"),
          QStringLiteral("FILE"),
          QStringLiteral("asks for the token in FILE: an Authorization: Bearer header, or once\n"
                         "in the address (http://HOST:PORT/?token=...), then a cookie"),
          Arity::Value,
          {}},
         [](Http_Options& o, const QString& value) {
             // Only an empty name is refused at this point. The file is not opened, so one that
             // cannot be read is not noticed while the options are parsed.
             o.Token_File = value;
             return Needs_File(QStringLiteral("--http-token"), value);
         }},
        {{QStringLiteral("--http-allow-host"),
          QStringLiteral("NAME"),
          QStringLiteral("a host name the page may be reached by (besides the address)"),
          Arity::Values,
          {}},
         [](Http_Options& o, const QString& name) {
             o.Allow_Hosts << name;
             const bool bad = name.isEmpty() || name.contains(QLatin1Char(':')) ||
                              name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(' '));
             return bad ? QStringLiteral("--http-allow-host: '%1' is not a host name").arg(name) : QString();
         }},
        Shift_Option<Http_Options>("the dashboard shows the current shift's utilisation and done jobs (as\n"
                                   "talvo report --shift counts them); without: the day's",
                                   [](Http_Options& o) -> std::vector<Shift>& { return o.Shifts; }),
        {{QStringLiteral("--group"),
          QStringLiteral("NAME=MACHINE,..."),
          QStringLiteral("the dashboard shows these machines (addresses or controller\n"
                         "names, K4-1234) as the group NAME, a section of the board;\n"
                         "/?group=NAME shows it alone"),
          Arity::Values,
          {}},
         [](Http_Options& o, const QString& value) {
             // Without '=' the index is -1, and left() and mid() both give the whole text, so the
             // equals <= 0 test below is what refuses it. split() keeps empty parts, which lets
             // "HALL=" and "HALL=A,,B" be refused for an empty machine.
             const qsizetype equals = value.indexOf(QLatin1Char('='));
             const QString name = value.left(equals).trimmed();
             const QStringList machines = value.mid(equals + 1).split(QLatin1Char(','));
             const bool bad = equals <= 0 || name.isEmpty() ||
                              std::any_of(machines.begin(), machines.end(),
                                          [](const QString& m) { return m.trimmed().isEmpty(); });
             if (bad)
                 return QStringLiteral("--group: '%1' is not NAME=MACHINE[,MACHINE...]").arg(value);
             for (const QString& machine : machines) {
                 // Groups maps a machine to its one group and is kept across repeated --group
                 // options. emplace does not replace an entry, so after A=K4-1234 a later
                 // B=K4-1234 finds A still there and the error can name both. Naming a machine
                 // twice in the same group is harmless.
                 const auto [at, added] = o.Groups.emplace(machine.trimmed(), name);
                 if (!added && at->second != name)
                     return QStringLiteral("--group: %1 is in the groups %2 and %3")
                         .arg(at->first, at->second, name);
             }
             return QString();
         }},
    };
}

// These options only change what the web server does, so without --http they would be ignored
// without a word. The names looked up must be spelt as Http_Group declares them, and a new option
// there that needs the server needs a test here too.
QString Check_Http(const Http_Options& http, const Given_Options& given) {
    if (!given.contains(QStringLiteral("--http")) && (given.contains(QStringLiteral("--http-token")) ||
                                                      given.contains(QStringLiteral("--http-allow-host"))))
        return QStringLiteral("--http-token and --http-allow-host need --http");
    if (!given.contains(QStringLiteral("--http")) && given.contains(QStringLiteral("--shift")))
        return QStringLiteral("--shift needs --http");
    if (!given.contains(QStringLiteral("--http")) && given.contains(QStringLiteral("--group")))
        return QStringLiteral("--group needs --http");
    // Each shift was already checked alone by Parse_Shift; this call gets the whole list, which is
    // only complete now.
    return report::Check_Shifts(http.Shifts);
}

// The URLs are only collected here, since their check also involves the token, which may come
// later on the command line.
std::vector<Option<Push_Options>> Push_Group() {
    return {
        {{QStringLiteral("--push"),
          QStringLiteral("URL"),
          QStringLiteral("sends a message per machine event to an http:// or https:// address"),
          Arity::Values,
          {}},
         [](Push_Options& o, const QString& value) {
             o.Targets << value;
             return QString(); // checked with the token when watching starts
         }},
        {{QStringLiteral("--push-format"),
          QStringLiteral("json|ntfy"),
          QStringLiteral("json: a web hook's JSON object (default); ntfy: ntfy's publish form"),
          Arity::Value,
          {QStringLiteral("json"), QStringLiteral("ntfy")}},
         [](Push_Options& o, const QString& value) {
             // Choice is called for its error alone and the index is dropped. Its list repeats the
             // choices declared above for the shell, so a new format has to be added to both.
             QString error;
             o.Format = value;
             Choice(QStringLiteral("--push-format"), value, {QStringLiteral("json"), QStringLiteral("ntfy")},
                    error);
             return error;
         }},
        File_Option("--push-token-file", "the Authorization value (a bare token is sent as Bearer) from FILE",
                    &Push_Options::Token_File),
        {{QStringLiteral("--push-events"),
          QStringLiteral("LIST"),
          QStringLiteral("all (default) or some of job_finished,alarm,tool_change,link,transfer"),
          Arity::Value,
          {}},
         [](Push_Options& o, const QString& value) {
             // Filled by Parse_Event_List with the part of the list that the message quotes.
             QString word;
             o.Events = value;
             if (push::Parse_Event_List(value, word))
                 return QString();
             return QStringLiteral("--push-events: '%1' is not all or a list of job_finished, alarm, "
                                   "tool_change, link, transfer")
                 .arg(word);
         }},
        File_Option("--push-ca", "trusts the PEM certificates in FILE besides the system's",
                    &Push_Options::Ca_File),
    };
}

// Every --push appends to Targets, so an empty list means the option was not given.
QString Check_Push(const Push_Options& push, const Given_Options& given) {
    if (!push.Targets.isEmpty())
        return {};
    // A push option missing from this list would be accepted without --push and do nothing.
    for (const char* name : {"--push-format", "--push-token-file", "--push-events", "--push-ca"})
        if (given.contains(QLatin1String(name)))
            return QStringLiteral("the --push-... options need --push URL");
    return {};
}

// File_Option gives both setters: each stores the name and refuses an empty one. No file is opened
// here.
std::vector<Option<Log_Options>> Log_Group() {
    return {
        File_Option("--job-log",
                    "appends a CSV row per finished job (the job log's columns and the\n"
                    "address)",
                    &Log_Options::Job_Log),
        File_Option("--state-log",
                    "appends a CSV row per state interval (machining, stopped, alarm, tool\n"
                    "change, offline) when it ends, with the address; `talvo report` reads it",
                    &Log_Options::State_Log),
    };
}

QString Needs_File(const QString& option, const QString& value) {
    return value.isEmpty() ? QStringLiteral("%1 needs a file name").arg(option) : QString();
}

// The match is exact, upper and lower case included. error is written only on failure, so the
// caller must pass it in empty; choices must not be empty, because last() needs an element.
int Choice(const QString& option, const QString& value, const QStringList& choices, QString& error) {
    const auto index = static_cast<int>(choices.indexOf(value));
    if (index < 0) {
        // The last choice is joined with "or" and the others with commas: for json and ntfy,
        // "--push-format: 'xml' is not json or ntfy".
        QString list = choices.mid(0, choices.size() - 1).join(QStringLiteral(", "));
        list += QStringLiteral(" or ") + choices.last();
        error = QStringLiteral("%1: '%2' is not %3").arg(option, value, list);
    }
    return index;
}

// An empty value is tested first so that its message says what is needed instead of quoting
// nothing.
QString Broker_Error(const QString& option, const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("%1 needs a broker, HOST or HOST:PORT").arg(option);
    // Needed only for the call; the option keeps the text, so whoever connects has to parse it
    // again.
    std::string host;
    int port = 0;
    if (!publish::Parse_Broker(value, host, port))
        return QStringLiteral("%1: '%2' is not HOST or HOST:PORT").arg(option, value);
    return {};
}

QString Topic_Prefix_Error(const QString& option, const QString& value) {
    const QString problem = publish::Topic_Prefix_Problem(value);
    if (problem.isEmpty())
        return {};
    // A long prefix is cut to 60 characters and "..." in the message only; the check above saw all
    // of it.
    const QString shown = value.size() > 60 ? value.left(60) + QStringLiteral("...") : value;
    return QStringLiteral("%1: '%2' cannot be a topic prefix: %3").arg(option, shown, problem);
}

bool Parse_Controller_Address(const std::string& text, std::array<uint8_t, 4>& octets) {
    if (!Is_IPv4_Text(text))
        return false;
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // An empty or non-numeric part clears ok. The range test has to come before the cast
        // below, which would turn 256 into 0.
        const uint value = parts[i].toUInt(&ok);
        if (!ok || value > 255)
            return false;
        octets[static_cast<std::size_t>(i)] = static_cast<uint8_t>(value);
    }
    // Neither "any address" nor the limited broadcast is one controller.
    const bool any = octets == std::array<uint8_t, 4>{0, 0, 0, 0};
    const bool broadcast = octets == std::array<uint8_t, 4>{255, 255, 255, 255};
    return !any && !broadcast;
}

// Ignores whether the parse succeeded, so address must have passed Parse_Controller_Address
// before, as One_Address sees to. Otherwise the controller would be aimed at whatever octets were
// filled, zeros if none.
void Aim_At_Address(Controller& controller, const std::string& address) {
    std::array<uint8_t, 4> octets{};
    Parse_Controller_Address(address, octets);
    controller.Aim_At(octets);
}

// wanted counts the address too: 1 for a command that takes only an address, 2 for send with its
// file. The count is settled before the address is looked at, so a surplus argument is reported
// first.
QString One_Address(const QString& command, const QStringList& operands, qsizetype wanted,
                    std::string& address) {
    if (operands.isEmpty())
        return QStringLiteral("%1: the controller's address is missing").arg(command);
    // With wanted at 1 the empty test above has caught this case already, so only send gets here
    // and the message can name it.
    if (operands.size() < wanted)
        return QStringLiteral("send: the file to send is missing");
    if (operands.size() > wanted)
        return QStringLiteral("%1: unexpected argument '%2'").arg(command, operands[wanted]);
    // octets serves the check only; the caller gets the text. address is set before the check, so
    // it also holds a refused one.
    std::array<uint8_t, 4> octets{};
    address = operands.first().toStdString();
    if (!Parse_Controller_Address(address, octets))
        return QStringLiteral("'%1' is not a controller's IPv4 address").arg(operands.first());
    return {};
}

} // namespace talvo::cli

#include "cli/Command_Line.h"

#include <array>
#include <set>

#include <QStringList>

#include "cli/Commands.h"
#include "cli/Watch_Recording.h"
#include "controller/Controller.h"
#include "link/Udp_Socket.h"
#include "publish/Mqtt_Publisher.h"
#include "push/Push_Message.h"

namespace talvo::cli {

bool Parse_Controller_Address(const std::string& text, std::array<uint8_t, 4>& octets) {
    if (!Is_IPv4_Text(text))
        return false;
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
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

void Aim_At_Address(Controller& controller, const std::string& address) {
    std::array<uint8_t, 4> octets{};
    Parse_Controller_Address(address, octets);
    controller.Aim_At(octets);
}

namespace {

const QStringList Commands = {QStringLiteral("status"),   QStringLiteral("send"),
                              QStringLiteral("tools"),    QStringLiteral("reset"),
                              QStringLiteral("watch"),    QStringLiteral("discovery"),
                              QStringLiteral("dashboard")};

struct Option_Rule {
    const char* Name;
    bool Takes_Value;
    QStringList Commands;
};

const QStringList Web_Commands = {QStringLiteral("watch"), QStringLiteral("dashboard")};

const std::array<Option_Rule, 21> Option_Rules = {{
    {"--json", false, {QStringLiteral("status"), QStringLiteral("tools"), QStringLiteral("watch")}},
    {"--report", false, {QStringLiteral("tools")}},
    {"--diff", false, {QStringLiteral("tools")}},
    {"--folder", true, {QStringLiteral("send")}},
    {"--job-log", true, {QStringLiteral("watch")}},
    {"--state-log", true, {QStringLiteral("watch")}},
    {"--mqtt", true, {QStringLiteral("watch"), QStringLiteral("discovery"), QStringLiteral("dashboard")}},
    {"--topic", true, Web_Commands},
    {"--remove", false, {QStringLiteral("discovery")}},
    {"--discovery-prefix", true, {QStringLiteral("discovery")}},
    {"--http", true, Web_Commands},
    {"--http-token", true, Web_Commands},
    {"--http-allow-host", true, Web_Commands},
    {"--max-controllers", true, {QStringLiteral("dashboard")}},
    {"--push", true, {QStringLiteral("watch")}},
    {"--push-format", true, {QStringLiteral("watch")}},
    {"--push-token-file", true, {QStringLiteral("watch")}},
    {"--push-events", true, {QStringLiteral("watch")}},
    {"--push-ca", true, {QStringLiteral("watch")}},
    {"--record", true, {QStringLiteral("watch")}},
    {"--record-max", true, {QStringLiteral("watch")}},
}};

void Set_Push_Option(Options& o, const QString& name, const QString& value) {
    if (name == QLatin1String("--push"))
        o.Push << value;
    else if (name == QLatin1String("--push-format"))
        o.Push_Format = value;
    else if (name == QLatin1String("--push-token-file"))
        o.Push_Token_File = value;
    else if (name == QLatin1String("--push-events"))
        o.Push_Events = value;
    else if (name == QLatin1String("--push-ca"))
        o.Push_Ca = value;
}

// The files are read when watching starts; here only what the words say.
QString Push_Options_Error(const Options& o) {
    const bool extras = o.Push_Format != QLatin1String("json") || !o.Push_Token_File.isNull() ||
                        o.Push_Events != QLatin1String("all") || !o.Push_Ca.isNull();
    if (o.Push.isEmpty())
        return extras ? QStringLiteral("the --push-... options need --push URL") : QString();
    if (!push::Parse_Format(o.Push_Format))
        return QStringLiteral("--push-format: '%1' is neither json nor ntfy").arg(o.Push_Format);
    QString word;
    if (!push::Parse_Event_List(o.Push_Events, word))
        return QStringLiteral("--push-events: '%1' is not all or a list of job_finished, alarm, tool_change, "
                              "link, transfer")
            .arg(word);
    return {};
}

const Option_Rule* Find_Rule(const QString& name) {
    for (const auto& rule : Option_Rules)
        if (name == QLatin1String(rule.Name))
            return &rule;
    return nullptr;
}

} // namespace

Parsed_Command_Line Parse_Command_Line(const QStringList& args) {
    Parsed_Command_Line out;
    auto fail = [&](const QString& error) {
        out.Error = error;
        return out;
    };
    if (args.isEmpty())
        return fail(QStringLiteral("a command is missing"));
    const QString first = args.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        out.Help = true;
        if (args.size() > 1 && Commands.contains(args[1]))
            out.Help_For = args[1];
        return out;
    }
    if (first == QLatin1String("--version")) {
        out.Version = true;
        return out;
    }
    if (!Commands.contains(first))
        return fail(first.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option '%1'").arg(first)
                                                       : QStringLiteral("unknown command '%1'").arg(first));
    Options& o = out.Values;
    o.Command = first;
    QStringList positional;
    bool mqtt_given = false;
    for (int i = 1; i < args.size(); ++i) {
        QString arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out.Help = true;
            out.Help_For = o.Command;
            return out;
        }
        if (arg == QLatin1String("--")) {
            positional += args.mid(i + 1);
            break;
        }
        if (!arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
            if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
                return fail(QStringLiteral("unknown option '%1' for %2").arg(arg, o.Command));
            positional << arg;
            continue;
        }
        QString value;
        bool has_value = false;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            has_value = true;
        }
        // Its value only after '=', so that an address after it is never taken for a prefix.
        if (arg == QLatin1String("--discovery") && o.Command == QLatin1String("watch")) {
            o.Discovery_Prefix = has_value ? value : QStringLiteral("homeassistant");
            continue;
        }
        const Option_Rule* rule = Find_Rule(arg);
        if (!rule || !rule->Commands.contains(o.Command))
            return fail(QStringLiteral("unknown option '%1' for %2").arg(arg, o.Command));
        if (rule->Takes_Value && !has_value) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("option '%1' needs a value").arg(arg));
            value = args[++i];
        } else if (!rule->Takes_Value && has_value) {
            return fail(QStringLiteral("option '%1' takes no value").arg(arg));
        }
        if (arg == QLatin1String("--json"))
            o.Json = true;
        else if (arg == QLatin1String("--report"))
            o.Report = true;
        else if (arg == QLatin1String("--diff"))
            o.Diff = true;
        else if (arg == QLatin1String("--folder"))
            o.Folder = value;
        else if (arg == QLatin1String("--job-log"))
            o.Job_Log = value;
        else if (arg == QLatin1String("--state-log"))
            o.State_Log = value;
        else if (arg == QLatin1String("--mqtt")) {
            o.Mqtt = value;
            mqtt_given = true;
        } else if (arg == QLatin1String("--topic"))
            o.Topic = value;
        else if (arg == QLatin1String("--remove"))
            o.Remove = true;
        else if (arg == QLatin1String("--discovery-prefix"))
            o.Discovery_Prefix = value;
        else if (arg == QLatin1String("--record"))
            o.Record = value;
        else if (arg == QLatin1String("--record-max") && !Parse_Record_Max(value, o.Record_Max_Mb))
            return fail(QStringLiteral("--record-max: '%1' is not a size in MB (0: no limit)").arg(value));
        else if (arg.startsWith(QLatin1String("--push")))
            Set_Push_Option(o, arg, value);
        else if (!Set_Web_Option(o, arg, value))
            return fail(QStringLiteral("option '%1' needs a value").arg(arg));
    }
    if (o.Command == QLatin1String("discovery")) {
        out.Error = Check_Discovery_Command(o, positional);
        return out;
    }
    if (o.Command == QLatin1String("dashboard"))
        return Check_Dashboard(out, positional);
    if (const QString error = Check_Web_Options(o); !error.isEmpty())
        return fail(error);

    const bool watch = o.Command == QLatin1String("watch");
    const bool send = o.Command == QLatin1String("send");
    const int wanted = send ? 2 : 1;
    if (positional.isEmpty())
        return fail(QStringLiteral("%1: the controller's address is missing").arg(o.Command));
    if (!watch && positional.size() != wanted)
        return fail(positional.size() < wanted
                        ? QStringLiteral("send: the file to send is missing")
                        : QStringLiteral("%1: unexpected argument '%2'").arg(o.Command, positional[wanted]));
    const QStringList addresses = send ? positional.mid(0, 1) : positional;
    if (addresses.size() > Most_Controllers)
        return fail(QStringLiteral("watch: at most %1 controllers, one receive port each (11000 to 11050)")
                        .arg(Most_Controllers));
    std::set<std::string> seen;
    for (QString a : addresses) {
        // watch: "Mill 3=192.168.1.20" names the machine (the address has no '=', the name may).
        QString name;
        if (const qsizetype eq = a.lastIndexOf(QLatin1Char('=')); watch && eq >= 0) {
            name = a.left(eq).trimmed();
            a = a.mid(eq + 1);
            if (name.isEmpty() || name.size() > Longest_Machine_Name)
                return fail(
                    QStringLiteral("watch: a machine name is 1 to %1 characters before '=', as in Mill 3=%2")
                        .arg(Longest_Machine_Name)
                        .arg(a));
            if (std::any_of(name.begin(), name.end(),
                            [](QChar c) { return c.category() == QChar::Other_Control; }))
                return fail(
                    QStringLiteral("watch: the machine name for %1 holds a control character").arg(a));
        }
        std::array<uint8_t, 4> octets{};
        const std::string text = a.toStdString();
        if (!Parse_Controller_Address(text, octets))
            return fail(QStringLiteral("'%1' is not a controller's IPv4 address").arg(a));
        if (!seen.insert(text).second)
            return fail(QStringLiteral("watch: address %1 is given twice").arg(a));
        o.Addresses.push_back(text);
        o.Machine_Names.push_back(name);
    }
    if (send)
        o.File = positional[1];
    if (watch && mqtt_given && o.Mqtt.isEmpty())
        return fail(QStringLiteral("--mqtt needs a broker, HOST or HOST:PORT"));
    if (watch && !o.Mqtt.isEmpty()) {
        std::string host;
        int port = 0;
        if (!publish::Parse_Broker(o.Mqtt, host, port))
            return fail(QStringLiteral("--mqtt: '%1' is not HOST or HOST:PORT").arg(o.Mqtt));
    }
    if (const QString problem = publish::Topic_Prefix_Problem(o.Topic); watch && !problem.isEmpty())
        return fail(
            QStringLiteral("--topic: '%1' cannot be a topic prefix: %2")
                .arg(o.Topic.size() > 60 ? o.Topic.left(60) + QStringLiteral("...") : o.Topic, problem));
    if (watch && !o.Discovery_Prefix.isNull() && o.Mqtt.isEmpty())
        return fail(QStringLiteral("--discovery needs --mqtt"));
    if (watch && !o.Discovery_Prefix.isNull() && !publish::Is_Topic_Prefix(o.Discovery_Prefix))
        return fail(QStringLiteral("--discovery: '%1' is not a topic prefix").arg(o.Discovery_Prefix));
    if (watch && o.Job_Log.isEmpty() && out.Values.Job_Log.isNull() == false)
        return fail(QStringLiteral("--job-log needs a file name"));
    if (watch && o.State_Log.isEmpty() && !o.State_Log.isNull())
        return fail(QStringLiteral("--state-log needs a file name"));
    if (watch)
        if (const QString error = Push_Options_Error(o); !error.isEmpty())
            return fail(error);
    if (const QString error = Check_Record_Options(args, o); !error.isEmpty())
        return fail(error);
    return out;
}

QString Help_Text(const QString& command) {
    if (command == QLatin1String("discovery"))
        return Discovery_Help_Text();
    if (command == QLatin1String("status"))
        return QStringLiteral(
            "Usage: talvo status ADDRESS [--json]\n"
            "Connects to the controller, waits for one status and prints its identity, state, progress,\n"
            "running file, job time, jobs and link health. --json prints one JSON object instead.\n"
            "Exit code: 0 shown; 64 usage; 69 no answer.\n");
    if (command == QLatin1String("send"))
        return QStringLiteral(
            "Usage: talvo send ADDRESS FILE [--folder NAME]\n"
            "Sends an NC file (.nc .txt .cnc .tap .eia, below 2 GB) to the USB drive of the controller,\n"
            "into folder NAME (its first 30 bytes; default: the drive's root folder).\n"
            "Exit code: 0 sent; 1 no response; 2 no USB drive; 3 transfer error; 4 cancelled on the\n"
            "controller; 5 USB write failed; 64 usage; 69 no answer; 75 the machine is machining.\n");
    if (command == QLatin1String("tools"))
        return QStringLiteral(
            "Usage: talvo tools ADDRESS [--json] [--report] [--diff]\n"
            "Reads the controller's tool table (32 or 100 tools) and prints number and name of each;\n"
            "what changed since the last read of the same controller goes to standard error.\n"
            "--json prints a JSON array. --report also writes the tool report text file and its\n"
            "changes file into the current folder and prints the report's path. --diff prints only\n"
            "the changes.\n"
            "Exit code: 0 read (--diff: no changes); 1 --diff: some changes; 64 usage; 69 no answer;\n"
            "73 the report could not be written.\n");
    if (command == QLatin1String("reset"))
        return QStringLiteral("Usage: talvo reset ADDRESS\n"
                              "Resets the controller's job counter; exit 0 once acknowledged, 69 when the\n"
                              "controller falls silent first.\n");
    if (command == QLatin1String("dashboard"))
        return Dashboard_Help_Text();
    if (command == QLatin1String("watch"))
        return QStringLiteral(
            "Usage: talvo watch [NAME=]ADDRESS... [--json] [--job-log FILE] [--state-log FILE] [--mqtt "
            "HOST[:PORT]]\n"
            "                   [--topic PREFIX] [--discovery[=PREFIX]]\n"
            "                   [--http [HOST:]PORT [--http-token FILE] [--http-allow-host NAME]...]\n"
            "                   [--push URL]... [--record FILE [--record-max MB]]\n"
            "Monitors up to 51 controllers until Ctrl+C or SIGTERM. On a terminal one line per controller,\n"
            "redrawn in place; otherwise, or with --json, one JSON line per change.\n"
            "NAME=ADDRESS names the machine (\"Mill 3=192.168.1.20\"): the logs, the dashboard, push and\n"
            "MQTT show it, and the state object carries it as \"machine\".\n"
            "--job-log FILE  appends a CSV row per finished job (the job log's columns and the address)\n"
            "--state-log FILE  appends a CSV row per state interval (machining, stopped, alarm, tool\n"
            "    change, offline) when it ends, with the address; `talvo report` reads it\n"
            "--mqtt HOST[:PORT]  publishes to an MQTT broker (port 1883 by default):\n"
            "    PREFIX/<controller>/state   retained state JSON, at every change\n"
            "    PREFIX/<controller>/online  retained true/false (false by last will)\n"
            "    PREFIX/<controller>/jobs    job rows as JSON\n"
            "    PREFIX/<controller>/states  finished state intervals as JSON\n"
            "--topic PREFIX  topic prefix, default talvo\n"
            "--discovery[=PREFIX]  Home Assistant discovery configs under PREFIX (default homeassistant);\n"
            "    the prefix only with '=', so an address after --discovery stays an address\n"
            "--http [HOST:]PORT  serves the dashboard, its JSON API and /metrics (see talvo dashboard "
            "--help)\n"
            "--push URL  sends a message per machine event to an http:// or https:// address (repeatable)\n"
            "--push-format json|ntfy  a web hook's JSON object (default) or ntfy's publish form\n"
            "--push-token-file FILE  the Authorization value (a bare token is sent as Bearer) from FILE\n"
            "--push-events LIST  all (default) or some of job_finished,alarm,tool_change,link,transfer\n"
            "--push-ca FILE  trusts the PEM certificates in FILE besides the system's\n"

            "--record FILE  records every datagram exchanged with the one controller watched, for\n"
            "    talvo-sim --replay FILE (a new file; older segments are kept as FILE.1 to FILE.3)\n"
            "--record-max MB  the recording's size limit, default 100 (0: no limit)\n");
    return QStringLiteral(
        "Usage: talvo COMMAND ...\n"
        "The TALVO Link controller companion on the command line.\n"
        "\n"
        "Commands:\n"
        "  status ADDRESS [--json]                 one status of a controller\n"
        "  send   ADDRESS FILE [--folder NAME]     send an NC file to the controller's USB drive\n"
        "  tools  ADDRESS [--json] [--report] [--diff]\n"
        "                                          read the tool table\n"
        "  reset  ADDRESS                          reset the job counter\n"
        "  watch  [NAME=]ADDRESS... [--json] [--job-log FILE] [--state-log FILE] [--mqtt HOST[:PORT]]\n"
        "         [--topic PREFIX] [--discovery[=PREFIX]] [--http [HOST:]PORT] [--push URL]...\n"
        "         [--record FILE [--record-max MB]]\n"
        "                                          monitor controllers until Ctrl+C\n"
        "  report [--states FILE]... [--jobs FILE]... [--by day|week|shift] [--format text|csv|json|html]\n"
        "                                          utilisation from state and job logs\n"
        "  discovery --remove CONTROLLER... --mqtt HOST[:PORT] [--discovery-prefix PREFIX]\n"
        "                                          remove controllers from Home Assistant\n"
        "  dashboard --mqtt HOST[:PORT] --http [HOST:]PORT\n"
        "                                          the floor in a browser, from the MQTT broker\n"
        "\n"
        "  talvo COMMAND --help   help on one command\n"
        "  talvo --version        the program's version\n"
        "\n"
        "ADDRESS is the controller's IPv4 address. Exit codes: 0 done, 1-5 transfer results (send),\n"
        "1 the tool table changed (tools --diff), 64 usage error (nothing sent), 65 a file is not a\n"
        "log (report), 66 a file cannot be read (report), 69 no answer from the controller, 73 the\n"
        "tool report could not be written (tools --report), 75 the machine is machining: try again\n"
        "once it has stopped (send).\n");
}

} // namespace talvo::cli

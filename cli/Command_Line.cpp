#include "cli/Command_Line.h"

#include <array>
#include <set>

#include <QStringList>

#include "controller/Controller.h"
#include "link/Udp_Socket.h"
#include "publish/Mqtt_Publisher.h"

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

const QStringList Commands = {QStringLiteral("status"), QStringLiteral("send"), QStringLiteral("tools"),
                              QStringLiteral("reset"), QStringLiteral("watch")};

struct Option_Rule {
    const char* Name;
    bool Takes_Value;
    QStringList Commands;
};

const std::array<Option_Rule, 7> Option_Rules = {{
    {"--json", false, {QStringLiteral("status"), QStringLiteral("tools"), QStringLiteral("watch")}},
    {"--report", false, {QStringLiteral("tools")}},
    {"--diff", false, {QStringLiteral("tools")}},
    {"--folder", true, {QStringLiteral("send")}},
    {"--job-log", true, {QStringLiteral("watch")}},
    {"--mqtt", true, {QStringLiteral("watch")}},
    {"--topic", true, {QStringLiteral("watch")}},
}};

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
        else if (arg == QLatin1String("--mqtt"))
            o.Mqtt = value;
        else if (arg == QLatin1String("--topic"))
            o.Topic = value;
    }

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
    for (const QString& a : addresses) {
        std::array<uint8_t, 4> octets{};
        const std::string text = a.toStdString();
        if (!Parse_Controller_Address(text, octets))
            return fail(QStringLiteral("'%1' is not a controller's IPv4 address").arg(a));
        if (!seen.insert(text).second)
            return fail(QStringLiteral("watch: address %1 is given twice").arg(a));
        o.Addresses.push_back(text);
    }
    if (send)
        o.File = positional[1];
    if (watch && !o.Mqtt.isEmpty()) {
        std::string host;
        int port = 0;
        if (!publish::Parse_Broker(o.Mqtt, host, port))
            return fail(QStringLiteral("--mqtt: '%1' is not HOST or HOST:PORT").arg(o.Mqtt));
    }
    if (watch && !publish::Is_Topic_Prefix(o.Topic))
        return fail(QStringLiteral("--topic: '%1' is not a topic prefix (no '+', '#' or '/' at its ends)")
                        .arg(o.Topic));
    if (watch && o.Job_Log.isEmpty() && out.Values.Job_Log.isNull() == false)
        return fail(QStringLiteral("--job-log needs a file name"));
    return out;
}

QString Help_Text(const QString& command) {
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
    if (command == QLatin1String("watch"))
        return QStringLiteral(
            "Usage: talvo watch ADDRESS... [--json] [--job-log FILE] [--mqtt HOST[:PORT]] [--topic PREFIX]\n"
            "Monitors up to 51 controllers until Ctrl+C or SIGTERM. On a terminal one line per controller,\n"
            "redrawn in place; otherwise, or with --json, one JSON line per change.\n"
            "--job-log FILE  appends a CSV row per finished job (the job log's columns and the address)\n"
            "--mqtt HOST[:PORT]  publishes to an MQTT broker (port 1883 by default):\n"
            "    PREFIX/<controller>/state   retained state JSON, at every change\n"
            "    PREFIX/<controller>/online  retained true/false (false by last will)\n"
            "    PREFIX/<controller>/jobs    job rows as JSON\n"
            "--topic PREFIX  topic prefix, default talvo\n");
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
        "  watch  ADDRESS... [--json] [--job-log FILE] [--mqtt HOST[:PORT]] [--topic PREFIX]\n"
        "                                          monitor controllers until Ctrl+C\n"
        "\n"
        "  talvo COMMAND --help   help on one command\n"
        "  talvo --version        the program's version\n"
        "\n"
        "ADDRESS is the controller's IPv4 address. Exit codes: 0 done, 1-5 transfer results (send),\n"
        "1 the tool table changed (tools --diff), 64 usage error (nothing sent), 69 no answer from the controller, 73 the tool report could\n"
        "not be written (tools --report), 75 the machine is machining: try again once it has\n"
        "stopped (send).\n");
}

} // namespace talvo::cli

// The options of `talvo watch`: its controllers, and the groups it shares with other commands.
#include <set>

#include "cli/Command_Line.h"
#include "cli/Commands.h"
#include "cli/Option_Groups.h"
#include "cli/Watch_Recording.h"

namespace talvo::cli {

namespace {

// "Mill 3=192.168.1.20" names the machine (the address has no '=', the name may).
QString Watch_Operands(Watch_Options& o, const QStringList& operands) {
    if (operands.isEmpty())
        return QStringLiteral("watch: the controller's address is missing");
    // Ports 11000 to 11050 make 51, the number the help text promises.
    if (operands.size() > Most_Controllers)
        return QStringLiteral("watch: at most %1 controllers, one receive port each (11000 to 11050)")
            .arg(Most_Controllers);
    // Only addresses go into this set: two machines may share a name, but not an address.
    std::set<std::string> seen;
    for (QString a : operands) {
        QString name;
        if (const qsizetype eq = a.lastIndexOf(QLatin1Char('=')); eq >= 0) {
            name = a.left(eq).trimmed();
            a = a.mid(eq + 1);
            if (name.isEmpty() || name.size() > Longest_Machine_Name)
                return QStringLiteral(
                           "watch: a machine name is 1 to %1 characters before '=', as in Mill 3=%2")
                    .arg(Longest_Machine_Name)
                    .arg(a);
            // A tab or line break at either end has been trimmed already; one inside the name is
            // refused here, since the name goes into log rows and JSON.
            if (std::any_of(name.begin(), name.end(),
                            [](QChar c) { return c.category() == QChar::Other_Control; }))
                return QStringLiteral("watch: the machine name for %1 holds a control character").arg(a);
        }
        std::array<uint8_t, 4> octets{};
        const std::string text = a.toStdString();
        // The octets serve only this check. The text is what is kept, and Run_Watch aims the
        // controller from it.
        if (!Parse_Controller_Address(text, octets))
            return QStringLiteral("'%1' is not a controller's IPv4 address").arg(a);
        if (!seen.insert(text).second)
            return QStringLiteral("watch: address %1 is given twice").arg(a);
        // Both lists grow in step, with an empty name for an unnamed machine, because Run_Watch
        // reads them with the same index.
        o.Addresses.push_back(text);
        o.Machine_Names.push_back(name);
    }
    return {};
}

// Holds the rules that span several options. Check_Record_Options counts the addresses, so this
// has to run after Watch_Operands has filled them.
QString Check_Watch(const Watch_Options& o, const Given_Options& given) {
    if (given.contains(QStringLiteral("--discovery")) && o.Mqtt.Broker.isEmpty())
        return QStringLiteral("--discovery needs --mqtt");
    // All three checks run, and the first error in the order HTTP, push, recording is the one
    // returned.
    for (const QString& error :
         {Check_Http(o.Http, given), Check_Push(o.Push, given), Check_Record_Options(o, given)})
        if (!error.isEmpty())
            return error;
    return {};
}

// Each entry pairs its help text with a setter, whose returned text is the usage error or empty
// when the value is taken. The shared groups are added with a pointer to the member of
// Watch_Options that they fill.
std::vector<Option<Watch_Options>> Watch_Option_List() {
    std::vector<Option<Watch_Options>> list = {
        Flag("--json", "one JSON line per change, also on a terminal", &Watch_Options::Json)};
    Add_Group(list, Log_Group(), &Watch_Options::Logs);
    Add_Group(list, Mqtt_Group(), &Watch_Options::Mqtt);
    list.push_back({{QStringLiteral("--discovery"),
                     QStringLiteral("PREFIX"),
                     QStringLiteral("Home Assistant discovery configs under PREFIX (default homeassistant);\n"
                                    "the prefix only with '=', so that an address after it stays an address"),
                     Arity::After_Equals,
                     {}},
                    [](Watch_Options& o, const QString& value) {
                        // A bare --discovery arrives as a null value and gets the default, while
                        // --discovery=ha gives "ha". The field stays null only when the option is
                        // absent, which is how Run_Watch knows to leave discovery off.
                        o.Discovery_Prefix = value.isNull() ? QStringLiteral("homeassistant") : value;
                        return Topic_Prefix_Error(QStringLiteral("--discovery"), o.Discovery_Prefix);
                    }});
    Add_Group(list, Http_Group(), &Watch_Options::Http);
    Add_Group(list, Push_Group(), &Watch_Options::Push);
    list.push_back(File_Option("--record",
                               "records every datagram exchanged with the one controller watched, for\n"
                               "talvo-sim --replay FILE (a new file; older segments are kept as FILE.1\n"
                               "to FILE.3)",
                               &Watch_Options::Record));
    list.push_back(
        {{QStringLiteral("--record-max"),
          QStringLiteral("MB"),
          QStringLiteral("the recording's size limit, default 100 (0: no limit)"),
          Arity::Value,
          {}},
         [](Watch_Options& o, const QString& value) {
             return Parse_Record_Max(value, o.Record_Max_Mb)
                        ? QString()
                        : QStringLiteral("--record-max: '%1' is not a size in MB (0: no limit)").arg(value);
         }});
    return list;
}

} // namespace

// Ties the parts together: Watch_Operands fills the addresses and names, Check_Watch judges the
// options as a whole and Run_Watch does the work.
Command_Spec<Watch_Options> Watch_Command_Spec() {
    Command_Spec<Watch_Options> spec;
    spec.Doc.Name = QStringLiteral("watch");
    spec.Doc.Summary = QStringLiteral("monitor controllers until Ctrl+C");
    spec.Doc.Operands = QStringLiteral("[NAME=]ADDRESS...");
    // The 51 is written out here, while Watch_Operands tests Most_Controllers, so a change to one
    // needs the other.
    spec.Doc.Description = QStringLiteral(
        "Monitors up to 51 controllers until Ctrl+C or SIGTERM. On a terminal one line per controller,\n"
        "redrawn in place; otherwise, or with --json, one JSON line per change.\n"
        "NAME=ADDRESS names the machine (\"Mill 3=192.168.1.20\"): the logs, the dashboard, push and\n"
        "MQTT show it, and the state object carries it as \"machine\".\n"
        "With --mqtt it publishes under the topic prefix:\n"
        "    PREFIX/<controller>/state   retained state JSON, at every change\n"
        "    PREFIX/<controller>/online  retained true/false (false by last will)\n"
        "    PREFIX/<controller>/jobs    job rows as JSON\n"
        "    PREFIX/<controller>/states  finished state intervals as JSON\n"
        "--http serves the page of talvo dashboard --help for the controllers watched.\n");
    // Kept in step by hand with what Run_Watch returns: Exit_Usage for push, Exit_Cannot_Create
    // for a log or the recording, and the code Start_Web_Dashboard sets.
    spec.Doc.Exit_Codes =
        QStringLiteral("0 stopped; 64 usage, or a --push file cannot be used; 66 the --http-token\n"
                       "file cannot be read; 71 the --http address cannot be bound; 73 a log or the\n"
                       "recording cannot be written.");
    spec.Options = Watch_Option_List();
    spec.Operands = Watch_Operands;
    spec.Check = Check_Watch;
    spec.Run = Run_Watch;
    return spec;
}

} // namespace talvo::cli

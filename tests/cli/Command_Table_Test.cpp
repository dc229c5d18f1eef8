// talvo's command table in process: argument lists against the options each command is given, or
// the exact usage error; and the help made from the same table.
#include <algorithm>
#include <functional>

#include <QFile>
#include <gtest/gtest.h>

#include "cli/Command_Line.h"
#include "publish/Mqtt_Publisher.h"

namespace talvo::test {
namespace {

using cli::Parse_Command_Line;

const QString A = QStringLiteral("127.0.0.5");
// Written with '=' so that option and value are one list element. That lets it stand anywhere in
// an argument list, also right before a positional argument. The discovery case expects just the
// part after '=' back as the broker.
const QString Mqtt_Option = QStringLiteral("--mqtt=127.0.0.1");
// Only parsed in these tests. It must come back unchanged as an element of Push.Targets.
const QString Hook = QStringLiteral("http://127.0.0.1:9/hook");

// Args starts at the command, without the program's name. Error is the whole message, not a
// fragment, so rewording a message in the parser means changing its row here.
struct Error_Case {
    QStringList Args;
    QString Error;
};

// The message quotes only the first 60 characters of the topic and then "...". The limit is taken
// from the publisher's constant, but the row that uses this text has a fixed topic of 65514
// one-byte characters. That topic must stay longer than the constant, or the row no longer
// provokes the error.
QString Long_Topic_Error() {
    return QStringLiteral(
               "--topic: '%1...' cannot be a topic prefix: longer than %2 bytes, the topics would be "
               "longer than MQTT allows")
        .arg(QString(60, QLatin1Char('t')))
        .arg(publish::Longest_Topic_Prefix);
}

QStringList Too_Many_Controllers() {
    QStringList args = {"watch"};
    for (int i = 1; i <= 52; ++i)
        args << QStringLiteral("127.0.1.%1").arg(i);
    return args;
}

// The common end of the message for --topic, --discovery and --discovery-prefix. Each row puts the
// option and the quoted value in front, as in "--topic: 'a/#' ".
const QString No_Wildcards =
    QStringLiteral("cannot be a topic prefix: '+', '#' and zero bytes are not allowed in a topic");

// Built anew on each call and used by two tests: one compares the errors, the other takes the
// argument lists as proof that every option is tried. A row dropped here can therefore fail the
// second test as well; watch's --shift and --group, for example, are named in error rows only.
std::vector<Error_Case> Error_Cases() {
    const QString name_rule =
        QStringLiteral("watch: a machine name is 1 to 64 characters before '=', as in Mill 3=127.0.0.5");
    return {
        // Before the command.
        {{}, "a command is missing"},
        {{"frobnicate", A}, "unknown command 'frobnicate'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--completion", "tcsh"}, "--completion needs bash, zsh or fish"},
        {{"--completion"}, "--completion needs bash, zsh or fish"},
        // The scan: every command alike.
        {{"status", A, "--bogus"}, "unknown option '--bogus' for status"},
        {{"status", A, "-x"}, "unknown option '-x' for status"},
        {{"status", A, "--json=yes"}, "option '--json' takes no value"},
        {{"tools", A, "--folder", "x"}, "unknown option '--folder' for tools"},
        {{"status", A, "--record", "x.rec"}, "unknown option '--record' for status"},
        {{"status", A, "--discovery"}, "unknown option '--discovery' for status"},
        {{"watch", A, "--max-controllers", "5"}, "unknown option '--max-controllers' for watch"},
        {{"send", A, "a.nc", "--folder"}, "option '--folder' needs a value"},
        {{"send", A, "a.nc", "--folder", "A", "--folder=B"}, "option '--folder' is given twice"},
        {{"report", "--jobs"}, "option '--jobs' needs a value"},
        {{"report", "--bogus", "x"}, "unknown option '--bogus' for report"},
        {{"report", "--states", "s.csv", "--format", "csv", "--format", "json"},
         "option '--format' is given twice"},
        // One controller.
        {{"status"}, "status: the controller's address is missing"},
        {{"status", "300.1.2.3"}, "'300.1.2.3' is not a controller's IPv4 address"},
        {{"status", "127.0.0"}, "'127.0.0' is not a controller's IPv4 address"},
        {{"status", A, A}, "status: unexpected argument '127.0.0.5'"},
        {{"status", "Mill 3=" + A}, "'Mill 3=127.0.0.5' is not a controller's IPv4 address"},
        {{"reset", "0.0.0.0"}, "'0.0.0.0' is not a controller's IPv4 address"},
        {{"tools", "255.255.255.255"}, "'255.255.255.255' is not a controller's IPv4 address"},
        {{"send", A}, "send: the file to send is missing"},
        {{"send", A, "a.nc", "b.nc"}, "send: unexpected argument 'b.nc'"},
        // watch's controllers.
        {{"watch"}, "watch: the controller's address is missing"},
        {{"watch", A, A}, "watch: address 127.0.0.5 is given twice"},
        {Too_Many_Controllers(), "watch: at most 51 controllers, one receive port each (11000 to 11050)"},
        {{"watch", "=" + A}, name_rule},
        {{"watch", "  =" + A}, name_rule},
        {{"watch", QString(65, QLatin1Char('m')) + "=" + A}, name_rule},
        {{"watch", "Mill\x1b[2J=" + A}, "watch: the machine name for 127.0.0.5 holds a control character"},
        {{"watch", "Mill 3=" + A + "=x"}, "'x' is not a controller's IPv4 address"},
        // MQTT and discovery.
        {{"watch", A, "--topic", "a/#"}, "--topic: 'a/#' " + No_Wildcards},
        {{"watch", A, "--topic", "$SYS/talvo"},
         "--topic: '$SYS/talvo' cannot be a topic prefix: topics beginning with '$' belong to the broker"},
        {{"watch", A, "--topic", QString(65514, QLatin1Char('t'))}, Long_Topic_Error()},
        {{"watch", A, "--mqtt", "host:99999"}, "--mqtt: 'host:99999' is not HOST or HOST:PORT"},
        {{"watch", A, "--mqtt", ""}, "--mqtt needs a broker, HOST or HOST:PORT"},
        {{"watch", A, "--mqtt="}, "--mqtt needs a broker, HOST or HOST:PORT"},
        {{"watch", A, "--discovery"}, "--discovery needs --mqtt"},
        {{"watch", A, Mqtt_Option, "--discovery="},
         "--discovery: '' cannot be a topic prefix: the prefix is empty"},
        {{"watch", A, Mqtt_Option, "--discovery=ha/#"}, "--discovery: 'ha/#' " + No_Wildcards},
        {{"watch", A, Mqtt_Option, "--discovery", "ha"}, "'ha' is not a controller's IPv4 address"},
        {{"watch", A, Mqtt_Option, "--discovery=ha", "--discovery"}, "option '--discovery' is given twice"},
        // Logs and the recording.
        {{"watch", A, "--job-log", ""}, "--job-log needs a file name"},
        {{"watch", A, "--state-log="}, "--state-log needs a file name"},
        {{"watch", A, "--record", ""}, "--record needs a file name"},
        {{"watch", A, "--record-max", "5"}, "--record-max needs --record FILE"},
        {{"watch", A, "--record", "x.rec", "--record-max", "-1"},
         "--record-max: '-1' is not a size in MB (0: no limit)"},
        {{"watch", A, "127.0.0.2", "--record", "x.rec"}, "--record: watch one controller at a time"},
        // The dashboard's options.
        {{"watch", A, "--http", "80000"}, "--http: '80000' is not [HOST:]PORT (HOST an IP address)"},
        {{"watch", A, "--http-token", "t"}, "--http-token and --http-allow-host need --http"},
        {{"watch", A, "--http-allow-host", "tablet"}, "--http-token and --http-allow-host need --http"},
        {{"watch", A, "--http", "8080", "--http-token", ""}, "--http-token needs a file name"},
        {{"watch", A, "--http", "8080", "--http-allow-host", "a:b"},
         "--http-allow-host: 'a:b' is not a host name"},
        {{"watch", A, "--shift", "06:00-14:00"}, "--shift needs --http"},
        {{"watch", A, "--group", "Cell A=127.0.0.5"}, "--group needs --http"},
        {{"watch", A, "--http", "8080", "--group", "=127.0.0.5"},
         "--group: '=127.0.0.5' is not NAME=MACHINE[,MACHINE...]"},
        {{"watch", A, "--http", "8080", "--group", "Cell A"},
         "--group: 'Cell A' is not NAME=MACHINE[,MACHINE...]"},
        {{"watch", A, "--http", "8080", "--group", "Cell A=127.0.0.5,"},
         "--group: 'Cell A=127.0.0.5,' is not NAME=MACHINE[,MACHINE...]"},
        {{"dashboard", "--mqtt", "127.0.0.1", "--http", "8080", "--group", "A=K4-1", "--group",
          "B=K4-2,K4-1"},
         "--group: K4-1 is in the groups A and B"},
        {{"watch", A, "--http", "8080", "--shift", "6:00-14:00"}, "--shift: '6:00-14:00' is not HH:MM-HH:MM"},
        {{"dashboard", "--mqtt", "127.0.0.1", "--http", "8080", "--shift", "22:00-06:00", "--shift",
          "05:00-13:00"},
         "--shift: shifts 05:00-13:00 overlap another shift"},
        // Push.
        {{"watch", A, "--push-format", "ntfy"}, "the --push-... options need --push URL"},
        {{"watch", A, "--push-ca", "ca.pem"}, "the --push-... options need --push URL"},
        {{"watch", A, "--push", Hook, "--push-format", "xml"}, "--push-format: 'xml' is not json or ntfy"},
        {{"watch", A, "--push", Hook, "--push-events", "alarm,spindle"},
         "--push-events: 'spindle' is not all or a list of job_finished, alarm, tool_change, link, transfer"},
        {{"watch", A, "--push", Hook, "--push-token-file", ""}, "--push-token-file needs a file name"},
        // report.
        {{"report"}, "report: name at least one log with --states FILE or --jobs FILE"},
        {{"report", "s.csv"}, "report: unexpected argument 's.csv'"},
        {{"report", "--states", ""}, "--states needs a file name"},
        {{"report", "--states", "s.csv", "--by", "shift"},
         "report: --by shift needs at least one --shift HH:MM-HH:MM"},
        {{"report", "--states", "s.csv", "--by", "month"}, "--by: 'month' is not day, week or shift"},
        {{"report", "--states", "s.csv", "--shift", "25:00-06:00"},
         "--shift: '25:00-06:00' is not HH:MM-HH:MM"},
        {{"report", "--states", "s.csv", "--shift", "06:00-14:00", "--shift", "13:00-20:00"},
         "--shift: shifts 13:00-20:00 overlap another shift"},
        {{"report", "--states", "s.csv", "--from", "2026-03-05", "--to", "2026-03-04"},
         "report: --to is before --from"},
        {{"report", "--states", "s.csv", "--to", "2026-3-5"}, "--to: '2026-3-5' is not a date (YYYY-MM-DD)"},
        {{"report", "--states", "s.csv", "--from", "1990-01-01", "--to", "2026-01-01"},
         "report: --from to --to spans more than 20 years"},
        {{"report", "--states", "s.csv", "--format", "pdf"},
         "--format: 'pdf' is not text, csv, json or html"},
        // discovery.
        {{"discovery", "K4-1", Mqtt_Option}, "discovery: --remove is missing"},
        {{"discovery", "--remove", "K4-1"}, "discovery: --mqtt HOST[:PORT] is missing"},
        {{"discovery", "--remove", Mqtt_Option}, "discovery: the controller (K4-1234 or K5-7000) is missing"},
        {{"discovery", "--remove", "127.0.0.1", Mqtt_Option},
         "'127.0.0.1' is not a controller's name such as K4-1234"},
        {{"discovery", "--remove", "K4-1", Mqtt_Option, "--discovery-prefix", "a/+"},
         "--discovery-prefix: 'a/+' " + No_Wildcards},
        {{"discovery", "--remove", "K4-1", Mqtt_Option, "--topic", "x"},
         "unknown option '--topic' for discovery"},
        // dashboard.
        {{"dashboard", "--http", "8080"}, "dashboard: --mqtt HOST[:PORT] is missing"},
        {{"dashboard", Mqtt_Option}, "dashboard: --http [HOST:]PORT is missing"},
        {{"dashboard", Mqtt_Option, "--http", "8080", "x"}, "dashboard: unexpected argument 'x'"},
        {{"dashboard", Mqtt_Option, "--http", "8080", "--max-controllers", "0"},
         "--max-controllers: not a number of 1 or more"},
        {{"dashboard", Mqtt_Option, "--http", "8080", "--max-controllers", "many"},
         "--max-controllers: not a number of 1 or more"},
        {{"dashboard", Mqtt_Option, "--http", "8080", "--topic", "a/+"}, "--topic: 'a/+' " + No_Wildcards},
    };
}

// The parser reports a single error per command line, so each row should hold one mistake. With
// two, the row would depend on the order in which the parser checks.
TEST(Command_Table, Every_Usage_Error_Is_Its_Own_Line) {
    for (const Error_Case& c : Error_Cases()) {
        // Cut to 200 characters because one row carries a topic of 65514 characters, which would
        // bury the failure message.
        SCOPED_TRACE(c.Args.join(' ').left(200).toStdString());
        const cli::Parsed_Command_Line parsed = Parse_Command_Line(c.Args);
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(parsed.Error.toStdString(), c.Error.toStdString());
        // A wrong command line must not be taken for a request for help as well.
        EXPECT_FALSE(parsed.Help);
    }
}

// An accepted argument list and what the command's options struct must hold.
struct Good_Case {
    // Never empty, and the command comes first: the test takes the first element as the command it
    // expects back.
    QStringList Args;
    // Receives the variant with the options of whichever command was parsed, and picks the struct
    // it expects with As.
    std::function<void(const cli::Command_Options&)> Check;
};

// Gives the options struct T held in the variant. If another command's struct is there, the test
// is marked as failed, but the caller still gets a default T to read, so the check runs on instead
// of ending in the exception std::get would throw. T must therefore be default-constructible. The
// reference points into the variant and is valid as long as that lives.
template <class T> const T& As(const cli::Command_Options& values) {
    EXPECT_TRUE(std::holds_alternative<T>(values));
    // Static because a reference to it leaves the function; there is one such object for each T.
    static const T none{};
    // Both branches are const lvalues of T, so the result refers to an existing object. If one of
    // them were a temporary, the function would return a dangling reference.
    return std::holds_alternative<T>(values) ? std::get<T>(values) : none;
}

// The commands that take one controller address: status, send, tools and reset. Flags are tried
// both given and left out, so a flag that is stuck on shows up too. The rows with "--" check that
// everything after it is positional, even a file called "--json".
std::vector<Good_Case> One_Controller_Cases() {
    return {
        {{"status", A, "--json"},
         [](const auto& v) {
             EXPECT_EQ(As<cli::Status_Options>(v).Address, A.toStdString());
             EXPECT_TRUE(As<cli::Status_Options>(v).Json);
         }},
        {{"status", "--", A}, [](const auto& v) { EXPECT_FALSE(As<cli::Status_Options>(v).Json); }},
        {{"send", A, "Part One.NC", "--folder=Jobs"},
         [](const auto& v) {
             // The file name contains a blank and must stay one argument. The folder comes in the
             // '=' form here; the error rows use the form with a separate value.
             const auto& o = As<cli::Send_Options>(v);
             EXPECT_EQ(o.Address, A.toStdString());
             EXPECT_EQ(o.File, "Part One.NC");
             EXPECT_EQ(o.Folder, "Jobs");
         }},
        // A file named like an option after "--".
        {{"send", A, "--", "--json"},
         [](const auto& v) { EXPECT_EQ(As<cli::Send_Options>(v).File, "--json"); }},
        {{"tools", A, "--json", "--report", "--diff"},
         [](const auto& v) {
             const auto& o = As<cli::Tools_Options>(v);
             EXPECT_TRUE(o.Json && o.Report && o.Diff);
         }},
        {{"tools", A},
         [](const auto& v) {
             const auto& o = As<cli::Tools_Options>(v);
             // Without any flag all three must be off. This is the counterpart of the row before,
             // where all three are on.
             EXPECT_FALSE(o.Json || o.Report || o.Diff);
         }},
        {{"reset", A}, [](const auto& v) { EXPECT_EQ(As<cli::Reset_Options>(v).Address, A.toStdString()); }},
    };
}

// Covers watch with nothing but an address, with nearly everything at once, and then the options
// whose reading depends on what stands next to them.
std::vector<Good_Case> Watch_Cases() {
    return {
        {{"watch", A},
         [](const auto& v) {
             // Only an address is given, so the rest of this check fixes the defaults. A change of
             // a default in the options struct has to be repeated here.
             const auto& o = As<cli::Watch_Options>(v);
             EXPECT_EQ(o.Addresses, std::vector<std::string>{A.toStdString()});
             // Machine_Names runs parallel to Addresses: a controller without a name still has an
             // entry, an empty one, so that an index means the same machine in both.
             EXPECT_EQ(o.Machine_Names, std::vector<QString>{QString()});
             EXPECT_EQ(o.Mqtt.Topic, "talvo");
             EXPECT_TRUE(o.Mqtt.Broker.isEmpty() && o.Http.Listen.isEmpty() && o.Push.Targets.isEmpty());
             // Null, not merely empty, stands for "option not given". The difference matters
             // because an option given with an empty value is an error of its own, such as
             // "--record needs a file name".
             EXPECT_TRUE(o.Discovery_Prefix.isNull() && o.Record.isNull() && o.Http.Token_File.isNull());
             EXPECT_TRUE(o.Logs.Job_Log.isNull() && o.Logs.State_Log.isNull());
             EXPECT_EQ(o.Record_Max_Mb, 100);
             EXPECT_EQ(o.Push.Format, "json");
             EXPECT_EQ(o.Push.Events, "all");
         }},
        {{"watch",
          " Mill 3 =127.0.0.5",
          "127.0.0.6",
          "--json",
          "--job-log",
          "j.csv",
          "--state-log=s.csv",
          "--mqtt",
          "127.0.0.1:1884",
          "--topic",
          "shop/a",
          "--http",
          "127.0.0.1:8080",
          "--http-token",
          "t.txt",
          "--http-allow-host",
          "tablet",
          "--http-allow-host=wall",
          "--push",
          Hook,
          "--push",
          "https://127.0.0.1:9/b",
          "--push-format",
          "ntfy",
          "--push-token-file",
          "token",
          "--push-events",
          "alarm,link",
          "--push-ca",
          "ca.pem"},
         [](const auto& v) {
             // The argument list mixes both forms, "--job-log j.csv" and "--state-log=s.csv",
             // which must give the same kind of result. It also mixes a named and an unnamed
             // controller.
             const auto& o = As<cli::Watch_Options>(v);
             EXPECT_EQ(o.Addresses, (std::vector<std::string>{"127.0.0.5", "127.0.0.6"}));
             // The blanks around "Mill 3" are gone, and the second controller, given without a
             // name, has an empty entry in the second place.
             EXPECT_EQ(o.Machine_Names, (std::vector<QString>{"Mill 3", ""}));
             EXPECT_TRUE(o.Json);
             EXPECT_EQ(o.Logs.Job_Log, "j.csv");
             EXPECT_EQ(o.Logs.State_Log, "s.csv");
             EXPECT_EQ(o.Mqtt.Broker, "127.0.0.1:1884");
             EXPECT_EQ(o.Mqtt.Topic, "shop/a");
             EXPECT_EQ(o.Http.Listen, "127.0.0.1:8080");
             EXPECT_EQ(o.Http.Token_File, "t.txt");
             EXPECT_EQ(o.Http.Allow_Hosts, (QStringList{"tablet", "wall"}));
             // --push and --http-allow-host may be repeated and collect their values in the order
             // given. Options that hold one value, such as --folder or --format, are refused when
             // given twice.
             EXPECT_EQ(o.Push.Targets, (QStringList{Hook, "https://127.0.0.1:9/b"}));
             EXPECT_EQ(o.Push.Format, "ntfy");
             EXPECT_EQ(o.Push.Token_File, "token");
             EXPECT_EQ(o.Push.Events, "alarm,link");
             EXPECT_EQ(o.Push.Ca_File, "ca.pem");
         }},
        {{"watch", A, "--record", "x.rec", "--record-max", "0"},
         [](const auto& v) {
             EXPECT_EQ(As<cli::Watch_Options>(v).Record, "x.rec");
             // 0 is accepted and means no limit, as the error text for -1 says. It must not be
             // replaced by the default of 100.
             EXPECT_EQ(As<cli::Watch_Options>(v).Record_Max_Mb, 0);
         }},
        // --discovery takes its prefix only after '=': an address after it stays an address.
        {{"watch", "--discovery", A, Mqtt_Option},
         [](const auto& v) {
             // Without '=' the default prefix is filled in. The address that follows the option is
             // still counted as a controller, which the next line checks.
             EXPECT_EQ(As<cli::Watch_Options>(v).Discovery_Prefix, "homeassistant");
             EXPECT_EQ(As<cli::Watch_Options>(v).Addresses.size(), 1u);
         }},
        {{"watch", A, Mqtt_Option, "--discovery", "127.0.0.3"},
         [](const auto& v) { EXPECT_EQ(As<cli::Watch_Options>(v).Addresses.size(), 2u); }},
        {{"watch", A, Mqtt_Option, "--discovery=ha/shop"},
         [](const auto& v) { EXPECT_EQ(As<cli::Watch_Options>(v).Discovery_Prefix, "ha/shop"); }},
    };
}

// The commands that work without a single controller address: report, discovery and dashboard.
std::vector<Good_Case> Other_Cases() {
    return {
        {{"report", "--states", "a.csv", "--states", "b.csv", "--jobs", "j.csv", "--from", "2026-03-01",
          "--to", "2026-03-31", "--by", "shift", "--shift", "06:00-14:00", "--shift", "22:00-06:00",
          "--format", "html"},
         [](const auto& v) {
             const auto& o = As<cli::Report_Command_Options>(v);
             // Repeated --states options add up in the order given; they do not replace one
             // another.
             EXPECT_EQ(o.State_Logs, (QStringList{"a.csv", "b.csv"}));
             EXPECT_EQ(o.Job_Logs, QStringList{"j.csv"});
             EXPECT_EQ(o.Options.From, QDate(2026, 3, 1));
             EXPECT_EQ(o.Options.To, QDate(2026, 3, 31));
             EXPECT_EQ(o.Options.By, report::Period_By::Shift);
             // Guards the index below. In a lambda ASSERT_EQ leaves only the lambda, so the test
             // goes on with the next case.
             ASSERT_EQ(o.Options.Shifts.size(), 2u);
             // The night shift is kept as written, with its end at 06:00 before its start at
             // 22:00. Code that uses shifts must read this as crossing midnight and not expect
             // Start to be below End.
             EXPECT_EQ(o.Options.Shifts[1].Start, QTime(22, 0));
             EXPECT_EQ(o.Options.Shifts[1].End, QTime(6, 0));
             EXPECT_EQ(o.Format, report::Report_Format::Html);
         }},
        {{"report", "--jobs=j.csv", "--by", "week", "--format", "csv"},
         [](const auto& v) {
             const auto& o = As<cli::Report_Command_Options>(v);
             EXPECT_EQ(o.Options.By, report::Period_By::Week);
             EXPECT_EQ(o.Format, report::Report_Format::Csv);
             // No --from leaves the optional without a value, which is different from any date.
             EXPECT_FALSE(o.Options.From.has_value());
         }},
        {{"discovery", "--remove", "K4-1", "K5-2", "K4-1", Mqtt_Option},
         [](const auto& v) {
             const auto& o = As<cli::Discovery_Options>(v);
             // K4-1 is given twice and kept once, at its first place. This differs from watch,
             // where a repeated address is an error.
             EXPECT_EQ(o.Controllers, (QStringList{"K4-1", "K5-2"}));
             EXPECT_EQ(o.Discovery_Prefix, "homeassistant");
             EXPECT_EQ(o.Mqtt.Broker, "127.0.0.1");
         }},
        {{"discovery", "--remove", "K4-1", Mqtt_Option, "--discovery-prefix", "ha"},
         [](const auto& v) { EXPECT_EQ(As<cli::Discovery_Options>(v).Discovery_Prefix, "ha"); }},
        {{"dashboard", "--mqtt", "127.0.0.1", "--http", "0.0.0.0:8080", "--topic", "shop",
          "--max-controllers", "5", "--http-token", "t.txt", "--http-allow-host", "wall", "--shift",
          "22:00-06:00", "--group", "Cell A=K4-1, 127.0.0.2", "--group", "Cell A=K4-3"},
         [](const auto& v) {
             const auto& o = As<cli::Dashboard_Options>(v);
             // Guards the index in the two lines below.
             ASSERT_EQ(o.Http.Shifts.size(), 1u);
             EXPECT_EQ(o.Http.Shifts[0].Start, QTime(22, 0));
             EXPECT_EQ(o.Http.Shifts[0].End, QTime(6, 0));
             EXPECT_EQ(o.Http.Groups, (std::map<QString, QString>{
                                          {"K4-1", "Cell A"}, {"127.0.0.2", "Cell A"}, {"K4-3", "Cell A"}}));
             EXPECT_EQ(o.Mqtt.Broker, "127.0.0.1");
             EXPECT_EQ(o.Mqtt.Topic, "shop");
             EXPECT_EQ(o.Http.Listen, "0.0.0.0:8080");
             EXPECT_EQ(o.Http.Token_File, "t.txt");
             EXPECT_EQ(o.Http.Allow_Hosts, QStringList{"wall"});
             EXPECT_EQ(o.Max_Controllers, 5);
         }},
        {{"dashboard", Mqtt_Option, "--http=8080"},
         [](const auto& v) { EXPECT_EQ(As<cli::Dashboard_Options>(v).Max_Controllers, 2000); }},
    };
}

// Joins the three lists for the tests that go through all accepted command lines. A new list has
// to be added here, or its rows are never run.
std::vector<Good_Case> Good_Cases() {
    std::vector<Good_Case> all = One_Controller_Cases();
    // Takes each list by value; the elements of an initializer list are const, so nothing could be
    // moved out of them anyway.
    for (auto more : {Watch_Cases(), Other_Cases()})
        all.insert(all.end(), more.begin(), more.end());
    return all;
}

TEST(Command_Table, Each_Command_Gets_Its_Own_Options) {
    for (const Good_Case& c : Good_Cases()) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const cli::Parsed_Command_Line parsed = Parse_Command_Line(c.Args);
        // Stops the whole test at the first list that is refused, since its options would not be
        // worth checking. The trace above names the list.
        ASSERT_EQ(parsed.Error.toStdString(), "");
        EXPECT_EQ(parsed.Command, c.Args.first());
        // Failures inside the check are counted for this test and carry the trace with the
        // argument list.
        c.Check(parsed.Values);
    }
}

// The cases above name every option of every command at least once.
TEST(Command_Table, The_Cases_Cover_Every_Option) {
    // Lists from both kinds of cases count. The test shows that an option is named in some row,
    // not that its effect is checked, so a new option still needs a row that looks at its value.
    std::vector<QStringList> all;
    for (const Error_Case& c : Error_Cases())
        all.push_back(c.Args);
    for (const Good_Case& c : Good_Cases())
        all.push_back(c.Args);
    // Goes by the parser's own table, so an option added there fails this test until a row uses it
    // with that same command; a use with another command does not count.
    for (const cli::Command_Entry& command : cli::Command_Table())
        for (const cli::Option_Doc& option : command.Doc.Options) {
            const bool used = std::any_of(all.begin(), all.end(), [&](const QStringList& args) {
                // value(0) gives an empty string for the row without any arguments, where first()
                // would need a non-empty list.
                return args.value(0) == command.Doc.Name &&
                       std::any_of(args.begin(), args.end(), [&](const QString& a) {
                           // Matches the whole option, or the option followed by '='. A plain
                           // prefix test would take "--http-token" as a use of "--http" and
                           // "--record-max" as a use of "--record".
                           return a == option.Name || a.startsWith(option.Name + '=');
                       });
            });
            EXPECT_TRUE(used) << command.Doc.Name.toStdString() << " " << option.Name.toStdString();
        }
}

TEST(Command_Table, Help_Is_Asked_Before_Or_After_The_Command) {
    struct Case {
        QStringList Args;
        QString Command;
    };
    // Help wins over what would otherwise be an error: "report" alone complains that no log is
    // named, but "report -h" does not. Help for an unknown command gives no error either; it
    // leaves Command empty, which stands for the program's general help.
    for (const Case& c : {Case{{"--help"}, ""}, Case{{"-h"}, ""}, Case{{"help", "watch"}, "watch"},
                          Case{{"--help", "report"}, "report"}, Case{{"watch", A, "--help"}, "watch"},
                          Case{{"report", "-h"}, "report"}, Case{{"help", "frobnicate"}, ""}}) {
        const cli::Parsed_Command_Line parsed = Parse_Command_Line(c.Args);
        EXPECT_TRUE(parsed.Help) << c.Args.join(' ').toStdString();
        EXPECT_EQ(parsed.Command, c.Command);
        EXPECT_TRUE(parsed.Error.isEmpty());
    }
    EXPECT_TRUE(Parse_Command_Line({"--version"}).Version);
    // Holds the shell's name once it is accepted; the error rows show that another shell, or none,
    // is refused.
    EXPECT_EQ(Parse_Command_Line({"--completion", "fish"}).Completion, "fish");
    // Where to read more: the command's own help once the command is known.
    EXPECT_EQ(cli::Usage_Error_Line(Parse_Command_Line({"status", A, "--bogus"})),
              "unknown option '--bogus' for status (see talvo status --help)");
    // With an unknown command there is no command help to point to, so the hint names the general
    // one.
    EXPECT_EQ(cli::Usage_Error_Line(Parse_Command_Line({"frobnicate"})),
              "unknown command 'frobnicate' (see talvo --help)");
}

// Every option's line in its command's help, every command in the program's; nothing wider than
// a terminal of 100 columns.
TEST(Command_Table, The_Help_Texts_Come_From_The_Table) {
    // An empty command name asks for the program's own help, the text with all commands.
    const QString program = cli::Help_Text(QString());
    for (const cli::Command_Entry& command : cli::Command_Table()) {
        const QString help = cli::Help_Text(command.Doc.Name);
        SCOPED_TRACE(command.Doc.Name.toStdString());
        // The blank after the name makes sure the whole name is matched, not just the beginning of
        // a longer one.
        EXPECT_TRUE(help.startsWith("Usage: talvo " + command.Doc.Name + ' ')) << help.toStdString();
        EXPECT_TRUE(program.contains("  talvo " + command.Doc.Name + ' ')) << program.toStdString();
        EXPECT_TRUE(program.contains(command.Doc.Summary));
        for (const cli::Option_Doc& option : command.Doc.Options) {
            // The line break and two blanks tie the match to the start of an option's own line, so
            // that its mention in the usage line is not enough.
            EXPECT_TRUE(help.contains("\n  " + option.Name)) << option.Name.toStdString();
            // Only the first line of the option's text is looked for, so the check does not depend
            // on how further lines are laid out.
            EXPECT_TRUE(help.contains(option.Help.section('\n', 0, 0))) << option.Name.toStdString();
        }
        for (const QString& line : help.split('\n'))
            EXPECT_LE(line.size(), 100) << line.toStdString();
    }
    // Options the command cannot do without stand without brackets, as --remove and --mqtt do
    // here. The lines below check the other forms: brackets for what may be left out, inner
    // brackets for an optional value, and dots for what may be repeated.
    EXPECT_TRUE(cli::Help_Text("discovery")
                    .startsWith("Usage: talvo discovery --remove --mqtt HOST[:PORT] CONTROLLER..."));
    EXPECT_TRUE(cli::Help_Text("watch").contains("[--discovery[=PREFIX]]"));
    EXPECT_TRUE(cli::Help_Text("watch").contains("[--push URL]..."));
    EXPECT_TRUE(cli::Help_Text("send").startsWith("Usage: talvo send ADDRESS FILE [--folder NAME]\n"));
    for (const QString& line : program.split('\n'))
        EXPECT_LE(line.size(), 100) << line.toStdString();
}

// The README's command reference is the program's help, word for word.
TEST(Command_Table, The_Readme_Quotes_The_Help) {
    // Read from the source tree whose path was set at build time, so the result does not depend on
    // the current folder.
    QFile readme(QStringLiteral(TALVO_SOURCE_DIR "/README.md"));
    // Opened without text translation: the markers below contain plain "\n", and a README with
    // other line ends would not match them.
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The marker includes the opening fence and its line break, so the quoted text begins right
    // behind it.
    const QString start = QStringLiteral("<!-- talvo --help -->\n```\n");
    const qsizetype from = text.indexOf(start);
    const qsizetype to = text.indexOf(QStringLiteral("```\n<!-- end of talvo --help -->"));
    // indexOf gives -1 for a missing marker. Both positions are checked before the text between
    // them is cut out, as the length below would otherwise be meaningless.
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    // The quoted part runs from the end of the start marker to the closing fence. The marker is 26
    // characters long, so with from = 100 and to = 500 it begins at 126 and is 374 long. The line
    // break before the closing fence is part of it, so the help text has to end with one.
    EXPECT_EQ(text.mid(from + start.size(), to - from - start.size()).toStdString(),
              cli::Help_Text(QString()).toStdString())
        << "put the output of `talvo --help` into README.md between the markers";
}

} // namespace
} // namespace talvo::test

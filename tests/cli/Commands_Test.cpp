// The one-controller commands end to end: the real program against a simulated controller.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "link/Byte_Order.h"
#include "link/Command_Codes.h"
#include "tools/Tool_Report.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Returns the full path for the command line. The file closes when this function returns, so its
// bytes are on disk before the program is started.
QString Write_File(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    // The multiplier alone would repeat every 256 bytes. The added i / 251 shifts the sequence:
    // byte 0 is 0 while byte 256 is 1793 & 0xFF = 1. Blocks that were swapped, lost or sent twice
    // therefore tend to show in a comparison.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A file that cannot be opened gives no bytes, which then fails the comparison with what was sent.
QByteArray Read_All(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Cli_Status, Connects_As_The_Window_Does_And_Prints_Its_Texts) {
    Sim_Controller c;
    c.Sim.Set_Identity({1234, 2.5f, "TALVO MILL"});
    sim::Sim_Machine m;
    m.Machine_State = 2;
    m.Job_Progress = 42;
    m.Job_Count = 7;
    // Seconds: 3725 is 1 hour, 2 minutes and 5 seconds, printed below as 1:2:5 without leading
    // zeros.
    m.Job_Time = 3725;
    m.Running_File_Name = "PART-0001.NC";
    c.Sim.Set_Machine(m);

    const Run_Result r = Run_Talvo({"status", c.Address()});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    const QStringList lines = QString::fromUtf8(r.Out).split('\n');
    // Eight lines with fixed text and the link line; the check keeps the indexes below in range.
    ASSERT_GE(lines.size(), 9) << r.Out.toStdString();
    EXPECT_EQ(lines.mid(0, 8),
              QStringList({"Serial No: K4-1234", "TALVO MILL", "Core Version: 2.50", "Machining",
                           "Progress: 42%", "Running file: PART-0001.NC", "Job Time: 1:2:5", "Jobs: 7"}));
    // Only the start is compared, since what follows depends on the run.
    EXPECT_TRUE(lines[8].startsWith("Link: ")) << lines[8].toStdString();

    // Identity with the receive port, then date and time, then status polls.
    const auto requests = c.Sim.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().Command(), Cmd_Identity_Request);
    // The identity request carries the port as four bytes, lowest first, from byte 7 of its data.
    // The controller learns from it where to answer, and the range is the one that limits watch to
    // 51 controllers.
    const int32_t port = Read_Int32_LE(&requests.front().Data[7]);
    EXPECT_GE(port, 11000);
    EXPECT_LE(port, 11050);
    // Keeps one entry for a row of equal commands, so a repeated request does not disturb the
    // order: identity, identity, date, status, status becomes identity, date, status.
    std::vector<uint8_t> order;
    for (const auto& q : requests)
        if (order.empty() || order.back() != q.Command())
            order.push_back(q.Command());
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[1], Cmd_Date_Time_Request);
    EXPECT_EQ(order[2], Cmd_Status_Request);
}

// What the simulated controller reports, and the two forms in which the program must give it:
// State is the fixed word for scripts, State_Text the caption. Name becomes part of the test's
// name.
struct Json_Case {
    const char* Name;
    uint8_t Machine_State;
    uint8_t Alarm;
    uint8_t Tool_Change_Byte;
    const char* State;
    const char* State_Text;
};

class Cli_Status_Json : public testing::TestWithParam<Json_Case> {};

TEST_P(Cli_Status_Json, Gives_The_State_And_The_Windows_Caption) {
    const Json_Case& k = GetParam();
    Sim_Controller c;
    c.Sim.Set_Identity({7000, 3.1f, "TALVO ROUTER"});
    sim::Sim_Machine m;
    m.Machine_State = k.Machine_State;
    m.Alarm_Code = k.Alarm;
    m.Tool_Change_Byte = k.Tool_Change_Byte;
    m.Job_Count = 3;
    m.Running_File_Name = "A.NC";
    c.Sim.Set_Machine(m);

    const Run_Result r = Run_Talvo({"status", c.Address(), "--json"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.Out).object();
    // The prefix follows from the serial number: 7000 gives K5 here, while 1234 gives K4 in the
    // test above.
    EXPECT_EQ(o["controller"].toString(), "K5-7000");
    EXPECT_EQ(o["model"].toString(), "K5");
    // An exact comparison: 3.1f widened to double is about 3.0999999, so this passes only if the
    // version is rounded before it is written.
    EXPECT_EQ(o["core_version"].toDouble(), 3.1);
    EXPECT_EQ(o["software"].toString(), "TALVO ROUTER");
    EXPECT_TRUE(o["online"].toBool());
    EXPECT_EQ(o["state"].toString(), k.State);
    EXPECT_EQ(o["state_text"].toString(), k.State_Text);
    EXPECT_EQ(o["jobs"].toInt(), 3);
    EXPECT_EQ(o["address"].toString(), c.Address());
    // Checks that a number is there, not which one, since the time differs from run to run.
    EXPECT_TRUE(o["link"].toObject()["round_trip_ms"].isDouble());
    // The simulator has a file name in every case, but the output gives it only for machine state
    // 2. The limit_alarm case has that state, so it names the file although its state is an alarm.
    EXPECT_EQ(o["running_file"].isNull(), k.Machine_State != 2);
}

// The cases also fix what takes precedence: limit_alarm reports machine state 2 together with
// alarm code 9 and must come out as an alarm, not as machining. In JSON a caption of two lines
// keeps its line break.
INSTANTIATE_TEST_SUITE_P(States, Cli_Status_Json,
                         testing::Values(Json_Case{"machining", 2, 255, 1, "machining", "Machining"},
                                         Json_Case{"stopped", 0, 255, 1, "stopped", "Machine Stopped"},
                                         Json_Case{"alarm", 0, 5, 1, "alarm", "SPINDLE ALARM"},
                                         Json_Case{"limit_alarm", 2, 9, 1, "alarm", "Z HARD LIMIT\nALARM"},
                                         Json_Case{"tool_change", 0, 255, 0, "tool_change", "Change Tool"}),
                         [](const testing::TestParamInfo<Json_Case>& p) {
                             // Test names may hold only letters, digits and underscores, so the
                             // names in the cases must keep to these.
                             return std::string(p.param.Name);
                         });

TEST(Cli_Exit, No_Answer_While_Connecting_Is_69_For_Every_Command) {
    Sim_Controller c;
    sim::Sim_Faults silent;
    silent.Silent = true;
    c.Sim.Set_Faults(silent);
    QTemporaryDir dir;
    // The file has to exist with an accepted ending. Otherwise send would stop at its own file
    // checks with 64 and not get as far as connecting.
    const QString file = Write_File(dir, "a.nc", "G0 X0\n");
    for (const QStringList& args :
         {QStringList{"status", c.Address()}, QStringList{"send", c.Address(), file},
          QStringList{"tools", c.Address()}, QStringList{"reset", c.Address()}}) {
        const Run_Result r = Run_Talvo(args);
        EXPECT_EQ(r.Exit_Code, 69) << args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains("no answer")) << r.Err.toStdString();
        // Two reply waits of 2.2 s.
        EXPECT_GE(r.Took, 4000ms);
    }
    // Without an answer to the connection, send must not go on to offer its file.
    EXPECT_TRUE(c.Sim.Requests_Of(Cmd_Transfer_Header).empty());
}

// Checks that wrong arguments and unusable files are found before the controller is contacted.
// Exit code 64 stands for a wrong call and 73 for an output file that cannot be made.
TEST(Cli_Exit, A_Usage_Error_Is_64_On_One_Line_And_Sends_Nothing) {
    Sim_Controller c;
    QTemporaryDir dir;
    const QString wrong_kind = Write_File(dir, "a.gcode", "G0\n");
    const QString unreadable = Write_File(dir, "locked.nc", "G0\n");
    // Takes away all permissions, so opening the file fails for an ordinary user.
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    const QString a = c.Address();
    // The parse's every error line is tested in process (Command_Table_Test.cpp); here one of the
    // parse, and the file checks made before anything is sent.
    const QList<QStringList> cases = {
        {"status", a, "--bogus"},
        {"send", a, dir.filePath("missing.nc")},
        {"send", a, wrong_kind},
    };
    for (const QStringList& args : cases) {
        const Run_Result r = Run_Talvo(args);
        EXPECT_EQ(r.Exit_Code, 64) << args.join(' ').toStdString();
        // One newline means one line. A script that logs the error output gets a single entry for
        // the failure.
        EXPECT_EQ(r.Err.count('\n'), 1) << args.join(' ').toStdString() << ": " << r.Err.toStdString();
        EXPECT_TRUE(r.Out.isEmpty()) << args.join(' ').toStdString();
    }
    // The line names the command's own help.
    EXPECT_EQ(Run_Talvo({"status", a, "--bogus"}).Err,
              "talvo: unknown option '--bogus' for status (see talvo status --help)\n");
    // Root reads any file: the unreadable case only counts for other users.
    if (!QFile(unreadable).open(QIODevice::ReadOnly)) {
        EXPECT_EQ(Run_Talvo({"send", a, unreadable}).Exit_Code, 64);
    }
    // The simulator records what it receives, so an empty list shows that none of the runs above
    // got as far as connecting.
    EXPECT_TRUE(c.Sim.Requests().empty());

    // A recording is never written over.
    const QString old_recording = Write_File(dir, "old.rec", "keep");
    const Run_Result exists = Run_Talvo({"watch", a, "--record", old_recording});
    EXPECT_EQ(exists.Exit_Code, 73);
    EXPECT_EQ(exists.Err, "talvo: " + old_recording.toUtf8() + " exists already; choose another name\n");
    QFile kept(old_recording);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The exit code alone would not show a file that was emptied before the program gave up.
    EXPECT_EQ(kept.readAll(), "keep");
    EXPECT_TRUE(c.Sim.Requests().empty());

    // A log that cannot be written is said at start with the reason, before anything is asked.
    for (const char* option : {"--job-log", "--state-log"}) {
        // Two ways to fail: a folder that does not exist, and a path that is itself a folder.
        for (const QString& path : {dir.filePath("no-such-folder/log.csv"), dir.path()}) {
            const Run_Result r = Run_Talvo({"watch", a, option, path});
            EXPECT_EQ(r.Exit_Code, 73) << option;
            EXPECT_TRUE(r.Err.startsWith("talvo: cannot write the ")) << r.Err.toStdString();
            EXPECT_TRUE(r.Err.contains(path.toUtf8())) << r.Err.toStdString();
        }
    }
    EXPECT_TRUE(c.Sim.Requests().empty());
}

// Needs no controller: help and version must work without an address.
TEST(Cli_Exit, Help_And_Version) {
    const Run_Result help = Run_Talvo({"--help"});
    EXPECT_EQ(help.Exit_Code, 0);
    for (const char* command : {"status", "send", "tools", "reset", "watch"})
        EXPECT_TRUE(help.Out.contains(command));
    // Every exit code beside the transfer's results is named, with what it means.
    for (const int code : {64, 69, 73, 75})
        EXPECT_TRUE(help.Out.contains(QByteArray::number(code) + ' ')) << code << "\n"
                                                                       << help.Out.toStdString();
    const Run_Result send_help = Run_Talvo({"send", "--help"});
    EXPECT_EQ(send_help.Exit_Code, 0);
    EXPECT_TRUE(send_help.Out.startsWith("Usage: talvo send ADDRESS FILE"));
    const Run_Result version = Run_Talvo({"--version"});
    EXPECT_EQ(version.Exit_Code, 0);
    EXPECT_TRUE(version.Out.startsWith("talvo ")) << version.Out.toStdString();
}

TEST(Cli_Send, Sends_The_File_Whole_Into_The_Folder_With_Progress_Lines) {
    Sim_Controller c;
    // A drive slow enough for the progress to be seen on its way.
    sim::Usb_Drive_Faults slow;
    // Each acknowledgement waits 30 ms, which stretches the transfer.
    slow.Ack_Delay_Ms = 30;
    c.Drive->Set_Faults(slow);
    QTemporaryDir dir;
    // 28987 bytes, not a multiple of 1449, so the last part is a short one.
    const QByteArray bytes = Pattern(1449 * 20 + 7);
    const QString file = Write_File(dir, "Part One.NC", bytes);
    // The folder box keeps 30 bytes.
    const QString folder = QStringLiteral("JOBS-0123456789-0123456789-ABCDEFGH");

    const Run_Result r = Run_Talvo({"send", c.Address(), file, "--folder", folder});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    const auto sent = c.Drive->Last_File();
    EXPECT_TRUE(sent.Complete);
    EXPECT_EQ(sent.Name, "Part One.NC");
    // The name has 35 characters, so "JOBS-0123456789-0123456789-ABC" is what must arrive.
    EXPECT_EQ(sent.Folder, folder.left(30).toStdString());
    EXPECT_EQ(Read_All(sent.Path), bytes);
    // Not a terminal: one line per tenth reached, ending at 100 %.
    const QList<QByteArray> lines = r.Out.split('\n');
    ASSERT_GE(lines.size(), 4) << r.Out.toStdString();
    // The output ends in a newline, so the last piece of the split is empty and the closing
    // message is the one before it.
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("Sent Part One.NC")) << r.Out.toStdString();
    // Below zero, so a first line at 0 % still counts as a new tenth.
    int last_tenth = -1;
    // Leaves out the closing message and the empty piece: with five pieces the progress lines are
    // 0 to 2.
    for (qsizetype i = 0; i + 2 < lines.size(); ++i) {
        // The number must stand apart from the percent sign, because toInt gives 0 for a word such
        // as 40%.
        const int percent = lines[i].trimmed().split(' ').value(0).toInt();
        // Compares tenths, not percentages: 37 followed by 42 is fine, 42 followed by 47 is a line
        // too many.
        EXPECT_GT(percent / 10, last_tenth) << r.Out.toStdString();
        last_tenth = percent / 10;
    }
    EXPECT_EQ(last_tenth, 10);
    // Leaves at least three progress lines, so a jump straight to the end does not pass.
    EXPECT_GE(lines.size(), 5) << r.Out.toStdString();
}

TEST(Cli_Send, Without_A_Folder_The_File_Goes_To_The_Root) {
    Sim_Controller c;
    QTemporaryDir dir;
    // An empty file is a valid transfer too and has to end as complete.
    const QString file = Write_File(dir, "root.tap", "");
    const Run_Result r = Run_Talvo({"send", c.Address(), file});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    // The root is sent as a single backslash, not as an empty name.
    EXPECT_EQ(c.Drive->Last_File().Folder, "\\");
    EXPECT_TRUE(c.Drive->Last_File().Complete);
}

// A fault of the simulated drive with the exit code and the message it must lead to.
struct Failure_Case {
    const char* Name;
    sim::Usb_Drive_Faults Faults;
    int Code;
    const char* Message;
};

class Cli_Send_Failure : public testing::TestWithParam<Failure_Case> {};

TEST_P(Cli_Send_Failure, Exits_With_The_Result_Code_And_Its_Message) {
    const Failure_Case& k = GetParam();
    Sim_Controller c;
    c.Drive->Set_Faults(k.Faults);
    QTemporaryDir dir;
    // Long enough that the transfer gets to the chunk at which write_failed sets its fault.
    const QString file = Write_File(dir, "f.nc", Pattern(5000));
    const Run_Result r = Run_Talvo({"send", c.Address(), file});
    EXPECT_EQ(r.Exit_Code, k.Code);
    EXPECT_TRUE(r.Err.contains(k.Message)) << r.Err.toStdString();
}

// Sets one field in otherwise default faults, so a case can be written as a single expression in
// the table below. The lambdas must not capture, or they would not convert to the plain function
// pointer.
sim::Usb_Drive_Faults Faults(void (*set)(sim::Usb_Drive_Faults&)) {
    sim::Usb_Drive_Faults f;
    set(f);
    return f;
}

// The codes 2 to 5 are results of the transfer itself. They stay apart from 64, 69, 73 and 75, so
// a script can tell a failed transfer from one that did not begin.
INSTANTIATE_TEST_SUITE_P(
    Results, Cli_Send_Failure,
    testing::Values(Failure_Case{"no_drive", Faults([](auto& f) { f.No_Drive = true; }), 2,
                                 "No USB Flash drive connected to TALVO"},
                    Failure_Case{"header_error", Faults([](auto& f) { f.Header_Status = 7; }), 3,
                                 "An error occurred while transfering file"},
                    Failure_Case{"cancelled", Faults([](auto& f) { f.Cancel_At_Chunk = 1; }), 4,
                                 "File transfer canceled by user on TALVO"},
                    Failure_Case{"write_failed", Faults([](auto& f) { f.Write_Fail_At_Chunk = 2; }), 5,
                                 "Unable to write file to USB"}),
    [](const testing::TestParamInfo<Failure_Case>& p) { return std::string(p.param.Name); });

// The connection works here, so the code is 75 and not 69, and the refusal comes before the
// transfer header is sent.
TEST(Cli_Send, Is_Refused_While_The_Machine_Is_Machining) {
    Sim_Controller c;
    sim::Sim_Machine m;
    m.Machine_State = 2;
    c.Sim.Set_Machine(m);
    QTemporaryDir dir;
    const Run_Result r = Run_Talvo({"send", c.Address(), Write_File(dir, "m.nc", "G0\n")});
    EXPECT_EQ(r.Exit_Code, 75);
    EXPECT_TRUE(c.Sim.Requests_Of(Cmd_Transfer_Header).empty());
}

TEST(Cli_Tools, Lists_Every_Tool_And_Writes_The_Windows_Report) {
    Sim_Controller c;
    c.Sim.Set_Identity({1234, 2.5f, "TALVO MILL"});
    // Tool 3 gets an empty name, to see that a tool without a name keeps its place.
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i)
        names.push_back(i == 3 ? std::string() : "TOOL " + std::to_string(i));
    c.Tools.Set_Names(names);
    QTemporaryDir work;

    // Run in a folder of its own, because the report is written to the current folder.
    const Run_Result r = Run_Talvo({"tools", c.Address(), "--report"}, work.path());
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    const QStringList lines = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
    // 32 tools and the report's path. The unnamed tool must have a line as well, or the count and
    // the index of tool 31 would be off by one.
    ASSERT_EQ(lines.size(), 33);
    EXPECT_EQ(lines[0], "  0  TOOL 0");
    EXPECT_EQ(lines[31], " 31  TOOL 31");
    const QString path = QDir(work.path()).filePath("TALVO Tools - K4-1234.txt");
    EXPECT_EQ(lines[32], path);

    // The report's bytes are the window's for the same table; only the creation time is its own.
    QFile report(path);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray written = report.readAll();
    const QList<QByteArray> report_lines = written.split('\n');
    ASSERT_GT(report_lines.size(), 4);
    // The creation time is read from the report itself and put into the expected heading. The
    // prefix has 12 characters, so mid(12) is the time alone, and the rest of the text can be
    // compared exactly.
    const QByteArray created = report_lines[3].trimmed();
    ASSERT_TRUE(created.startsWith("Created on: "));
    Tools_Data_Table table;
    for (int i = 0; i < 32; ++i)
        table.Set_Tool_Name(i, names[static_cast<std::size_t>(i)]);
    Tool_Report_Heading heading;
    heading.Serial_Number = 1234;
    heading.Tool_Count = 32;
    heading.Created_On = created.mid(12).toStdString();
    EXPECT_EQ(written.toStdString(), Tool_Report_Text(heading, table));
}

TEST(Cli_Tools, A_K5_Controller_Gives_A_Json_Array_Of_100) {
    Sim_Controller c;
    // Serial number 7000 makes this a K5 controller, with tools 0 to 99 instead of the 32 of a K4.
    c.Sim.Set_Identity({7000, 3.0f, "TALVO"});
    c.Tools.Use_Default_Names();
    const Run_Result r = Run_Talvo({"tools", c.Address(), "--json"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    const QJsonArray tools = QJsonDocument::fromJson(r.Out).array();
    ASSERT_EQ(tools.size(), 100);
    EXPECT_EQ(tools[99].toObject()["number"].toInt(), 99);
    EXPECT_EQ(tools[99].toObject()["name"].toString().toStdString(), sim::Tool_Table::Default_Tool_Name(99));
}

TEST(Cli_Reset, Resets_The_Counter_Once_Acknowledged) {
    Sim_Controller c;
    sim::Sim_Machine m;
    m.Job_Count = 9;
    c.Sim.Set_Machine(m);
    const Run_Result r = Run_Talvo({"reset", c.Address()});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    // Read from the simulator, so it shows that the controller was reset and not only that the
    // program said so.
    EXPECT_EQ(c.Sim.Machine().Job_Count, 0);
    EXPECT_FALSE(c.Sim.Requests_Of(Cmd_Job_Count_Reset_Request).empty());
}

TEST(Cli_Reset, A_Controller_Silent_For_The_Watchdog_Gives_69) {
    Sim_Controller c;
    // The reset goes unanswered; in state 6 nothing else is asked, so the link falls silent.
    c.Sim.Set_Command_Handler(Cmd_Job_Count_Reset_Request, [](const sim::Sim_Request&, sim::Reply_Sink&) {});
    const Run_Result r = Run_Talvo({"reset", c.Address()});
    EXPECT_EQ(r.Exit_Code, 69);
    // Separates this from a controller that does not answer at connecting, which has the same exit
    // code but says "no answer".
    EXPECT_TRUE(r.Err.contains("fell silent")) << r.Err.toStdString();
    // The silence must last the full ten seconds. At one request every 200 ms that makes about 50,
    // and the bound of 30 below leaves room for a slow machine.
    EXPECT_GE(r.Took, 10000ms);
    // Repeated every 200 ms meanwhile.
    EXPECT_GE(c.Sim.Requests_Of(Cmd_Job_Count_Reset_Request).size(), 30u);
}

} // namespace
} // namespace talvo::test

namespace talvo::test {
namespace {

TEST(Cli_Status, An_Alarm_Without_A_Text_Is_Neutral_And_A_Two_Line_Caption_One_Line) {
    Sim_Controller c;
    sim::Sim_Machine m;
    m.Alarm_Code = 6; // no text of its own; code 0 (the zeroed record) would read X MOTOR ALARM
    c.Sim.Set_Machine(m);
    // Three separate processes, each with a connection of its own, have to give the same result.
    for (int i = 0; i < 3; ++i) {
        const Run_Result r = Run_Talvo({"status", c.Address(), "--json"});
        ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.Out).object();
        EXPECT_EQ(o["state_text"].toString(), "ALARM 6");
        EXPECT_EQ(o["alarm_code"].toInt(), 6);
        EXPECT_TRUE(o["online"].toBool());
    }
    // Changes the alarm code alone and leaves the rest of the machine's record as it was.
    c.Sim.Update_Machine([](sim::Sim_Machine& machine) { machine.Alarm_Code = 7; });
    const Run_Result r = Run_Talvo({"status", c.Address()});
    // contains on a list looks for an equal entry, so the caption has to be a whole line, with a
    // blank where its line break was.
    EXPECT_TRUE(QString::fromUtf8(r.Out).split('\n').contains("X HARD LIMIT ALARM")) << r.Out.toStdString();
}

} // namespace
} // namespace talvo::test

// `talvo watch` with three simulated controllers: one silent for a while, one raising an alarm.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "cli/Rendering.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

TEST(Cli_Watch, Follows_Three_Controllers_As_Json_Lines_And_Ends_On_SIGTERM) {
    Sim_Controller a, b, c;
    a.Sim.Set_Identity({1001, 2.5f, "A"});
    b.Sim.Set_Identity({1002, 2.5f, "B"});
    c.Sim.Set_Identity({1003, 2.5f, "C"});
    QTemporaryDir dir;
    const QString log = dir.filePath("jobs.csv");

    // a is named by the user: its lines, its job row and its state rows carry the name.
    const QString states = dir.filePath("states.csv");
    auto watch = Start_Talvo({"watch", "Mill 1=" + a.Address(), b.Address(), c.Address(), "--json",
                              "--job-log", log, "--state-log", states});
    Json_Line_Reader lines(*watch);
    auto state_of = [](const QString& address, const char* state) {
        return [address, state](const QJsonObject& o) {
            return o["address"].toString() == address && o["state"].toString() == state;
        };
    };
    for (const auto* s : {&a, &b, &c})
        EXPECT_TRUE(lines.Wait_For(state_of(s->Address(), "stopped"), 10s, true))
            << s->Address().toStdString();

    // An alarm: one line with the window's text.
    c.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    EXPECT_TRUE(lines.Wait_For([&](const QJsonObject& o) {
        return o["address"].toString() == c.Address() && o["state"].toString() == "alarm" &&
               o["state_text"].toString() == "SPINDLE ALARM" && o["alarm_code"].toInt() == 5 &&
               o["controller"].toString() == "K4-1003";
    }));

    // A short job on a: its row goes to the job log with the address.
    a.Sim.Start_Job({1000ms, "JOB-A.NC"});
    EXPECT_TRUE(lines.Wait_For(state_of(a.Address(), "machining")));
    EXPECT_TRUE(lines.Wait_For(state_of(a.Address(), "stopped")));

    // b falls silent: after the watchdog's 10 s it is connecting again, then back by itself.
    sim::Sim_Faults silent;
    silent.Silent = true;
    b.Sim.Set_Faults(silent);
    EXPECT_TRUE(lines.Wait_For(
        [&](const QJsonObject& o) { return o["address"].toString() == b.Address() && !o["online"].toBool(); },
        20s));
    b.Sim.Set_Faults({});
    EXPECT_TRUE(lines.Wait_For(
        [&](const QJsonObject& o) {
            return o["address"].toString() == b.Address() && o["online"].toBool() &&
                   o["state"].toString() == "stopped";
        },
        10s));

    const auto took = Terminate(*watch);
    EXPECT_EQ(watch->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch->exitCode(), 0);
    EXPECT_LT(took, 2500ms);
    // Neither a nor c said anything while b was away; only a's lines name a machine.
    for (const QJsonObject& o : lines.Lines()) {
        EXPECT_EQ(o["machine"].toString(), o["address"].toString() == a.Address() ? "Mill 1" : "");
        EXPECT_EQ(o.contains("machine"), o["address"].toString() == a.Address());
    }
    for (const QJsonObject& o : lines.Lines())
        EXPECT_FALSE(o["address"].toString() != b.Address() && !o["online"].toBool() &&
                     o["state"].toString() != "connecting");

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[0], "Start,End,Machine,Controller,Program,Job Time (s),Result,Jobs After,Address\r");
    EXPECT_TRUE(rows[1].contains(",Mill 1,K4-1001,JOB-A.NC,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(",done,1," + a.Address().toUtf8() + "\r")) << rows[1].toStdString();

    QFile state_file(states);
    ASSERT_TRUE(state_file.open(QIODevice::ReadOnly));
    const QList<QByteArray> state_rows = state_file.readAll().split('\n');
    int named_rows = 0;
    for (const QByteArray& row : state_rows) {
        if (row.endsWith("," + a.Address().toUtf8() + "\r")) {
            ++named_rows;
            EXPECT_TRUE(row.contains(",Mill 1,K4-1001,")) << row.toStdString();
        } else if (row.contains(",K4-100")) {
            EXPECT_TRUE(row.contains(",,K4-100")) << row.toStdString();
        }
    }
    EXPECT_GE(named_rows, 2); // stopped, machining, stopped
}

TEST(Cli_Watch, Without_A_Terminal_It_Gives_Json_Lines_Only_On_Change) {
    Sim_Controller a;
    auto watch = Start_Talvo({"watch", a.Address()});
    Json_Line_Reader lines(*watch);
    EXPECT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"].toString() == "stopped"; }));
    Terminate(*watch);
    EXPECT_EQ(watch->exitCode(), 0);
    // One line per change: a controller that stays as it is gives no more lines.
    EXPECT_LE(lines.Lines().size(), 4);
}

TEST(Cli_Watch_Table, Draws_One_Coloured_Line_Per_Controller_In_Place) {
    Controller_State machining;
    machining.Address = "127.0.0.5";
    machining.Identified = true;
    machining.Serial_Number = 1234;
    machining.Online = true;
    machining.Kind = Machine_Activity::Machining;
    machining.State_Text = "Machining";
    machining.Progress = 45;
    machining.Running_File = "P.NC";
    machining.Jobs = 2;
    Controller_State alarm = machining;
    alarm.Kind = Machine_Activity::Alarm;
    alarm.State_Text = "X HARD LIMIT\nALARM";
    Controller_State connecting;
    connecting.Address = "127.0.0.6";
    connecting.State_Text = "Connecting...";

    const QByteArray first = cli::Watch_Table({machining, alarm, connecting}, 0).Text;
    EXPECT_EQ(first.count('\n'), 3);
    EXPECT_FALSE(first.contains("\x1b[3A"));
    EXPECT_TRUE(first.contains("\x1b[38;2;100;225;104mK4-1234   127.0.0.5        Machining"));
    EXPECT_TRUE(first.contains("\x1b[38;2;244;61;66mK4-1234   127.0.0.5        X HARD LIMIT ALARM"));
    EXPECT_TRUE(first.contains("\x1b[38;2;158;158;158m127.0.0.6  127.0.0.6        Connecting..."));
    EXPECT_TRUE(first.contains(" 45%  Job Time: 0:0:0  Jobs: 2  P.NC"));
    // Redrawn: back up over the three lines first.
    EXPECT_TRUE(cli::Watch_Table({machining, alarm, connecting}, 3).Text.startsWith("\x1b[3A"));

    // A small terminal: each line cut short of the last column; what does not fit is counted.
    machining.Running_File = QString::fromUtf8("\xe9\x83\xa8\xe5\x93\x81-") + QString(60, QLatin1Char('X'));
    const std::vector<Controller_State> many(9, machining);
    const cli::Drawn_Table small = cli::Watch_Table(many, 0, {40, 6});
    EXPECT_EQ(small.Lines, 5);
    EXPECT_EQ(small.Text.count('\n'), 5);
    for (const QByteArray& line : small.Text.split('\n').mid(0, 5)) {
        // The visible text between the colour and the reset.
        const QString text = QString::fromUtf8(
            line.mid(line.indexOf('m') + 1, line.indexOf("\x1b[0m") - line.indexOf('m') - 1));
        EXPECT_LE(cli::Display_Width(text), 39) << line.toStdString();
    }
    EXPECT_TRUE(small.Text.contains("(5 more not shown)"));
    // A resize starts afresh at the top instead of backing up over lines that may have wrapped.
    EXPECT_TRUE(cli::Watch_Table(many, 5, {80, 24}, true).Text.startsWith("\x1b[H\x1b[2J"));
}

TEST(Cli_Watch_Table, Controller_Texts_Never_Reach_The_Terminal_Raw) {
    const QString hostile = QString::fromUtf8("A\x1b]0;owned\x07"
                                              "B\nC\rD\x7f\xc2\x9b"
                                              "2J\xe2\x80\xae"
                                              "E");
    const QString safe = cli::Terminal_Safe(hostile);
    EXPECT_EQ(safe, QString::fromUtf8("A\xe2\x90\x9b]0;owned\xe2\x90\x87"
                                      "B\xe2\x90\x8a"
                                      "C\xe2\x90\x8d"
                                      "D\xe2\x90\xa1\xef\xbf\xbd"
                                      "2J\xef\xbf\xbd"
                                      "E"));
    Controller_State s;
    s.Address = "127.0.0.7";
    s.Online = true;
    s.Kind = Machine_Activity::Machining;
    s.State_Text = "Machining";
    s.Running_File = hostile;
    s.Software = hostile;
    for (const QByteArray& out :
         {cli::Watch_Table({s}, 0).Text, cli::Status_Text(s, QLocale::c()).toUtf8()}) {
        EXPECT_FALSE(out.contains("\x1b]")) << out.toStdString();
        EXPECT_FALSE(out.contains("\x07"));
        EXPECT_FALSE(out.contains("\x7f"));
        EXPECT_FALSE(out.contains("\xc2\x9b"));
        EXPECT_LE(out.count('\r'), 1); // the table's own return to the line's start
    }
    EXPECT_EQ(cli::Watch_Table({s}, 0).Text.count('\n'), 1);
    // JSON keeps the value, escaped.
    const QByteArray json = cli::Json_Terminal_Safe(QJsonDocument(QJsonObject{{"f", hostile}}).toJson());
    EXPECT_FALSE(json.contains("\x1b"));
    EXPECT_FALSE(json.contains("\xc2\x9b"));
    EXPECT_FALSE(json.contains("\x7f"));
    EXPECT_EQ(QJsonDocument::fromJson(json).object()["f"].toString(), hostile);
}

TEST(Cli_Status_Text, A_Two_Line_Alarm_Caption_Is_One_Line) {
    Controller_State s;
    s.Online = true;
    s.Kind = Machine_Activity::Alarm;
    s.State_Text = "X HARD LIMIT\nALARM";
    const QStringList lines = cli::Status_Text(s, QLocale::c()).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains("X HARD LIMIT ALARM")) << lines.join('|').toStdString();
    EXPECT_FALSE(lines.contains("ALARM"));
}

} // namespace
} // namespace talvo::test

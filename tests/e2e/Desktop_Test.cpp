// Telling the operator without being watched: notifications on a private session bus, the job
// log file, the tray's picture and tooltip, the switches in TALVO_Link.ini. The whole program,
// offscreen, against the simulated controller over loopback.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

#include "Desktop_Fixture.h"
#include "support/Push_Receiver.h"

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

class Desktop_Test : public Desktop_Fixture {
  protected:
    QString Status_Text() const { return Running->frmMain->lbl_Machine_Status->text(); }

    bool Wait_For_Notifications(std::size_t n) {
        return Wait_Until([&] { return Service.Shown.size() >= n; }, 10s);
    }

    QAction* Menu_Entry(const QString& text) {
        for (QAction* action : Running->Desktop->Tray_Menu().actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    QByteArray Job_Log() const {
        QFile file(Folder.filePath("TALVO_Jobs.csv"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::size_t Job_Log_Lines() const { return static_cast<std::size_t>(Job_Log().count("\r\n")); }

    // Starts a job and waits until the program has seen it machining.
    void Start_Job(std::chrono::milliseconds length) {
        // The simulator counts a finished job once its machine is next changed: settle it first.
        Sim.Update_Machine([](sim::Sim_Machine&) {});
        Sim.Start_Job({length, "BRACKET.NC"});
        ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machining"; }, 10s));
        // The window shows the first status that machines; events take it once a second one
        // agrees, so a job stopped before that would never have run for them.
        ASSERT_TRUE(Wait_For_Polls(2));
    }
};

// A colour at a point of the tray picture, within a little smoothing.
testing::AssertionResult Colour_Near(const QImage& image, QPoint at, QRgb expected) {
    const QRgb c = image.pixel(at);
    const int d = std::abs(qRed(c) - qRed(expected)) + std::abs(qGreen(c) - qGreen(expected)) +
                  std::abs(qBlue(c) - qBlue(expected));
    if (d <= 24)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "pixel " << at.x() << "," << at.y() << " is " << std::hex << c << ", expected " << expected;
}

} // namespace

TEST_F(Desktop_Test, OneNotificationPerEventAndNoneForASwitchedOffKind) {
    Sim.Set_Machine({0, 0, 255, 3, 1, 0, ""});
    Program& program = Start_Watching();
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    const QByteArray settings_before = File_Bytes();

    // A job to its end: the counter goes up.
    Sim.Start_Job({1500ms, "BRACKET.NC"});
    ASSERT_TRUE(Wait_For_Notifications(1));
    // An alarm, and its end.
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    ASSERT_TRUE(Wait_For_Notifications(2));
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    ASSERT_TRUE(Wait_For_Notifications(3));
    // A tool change.
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Tool_Change_Byte = 0; });
    ASSERT_TRUE(Wait_For_Notifications(4));

    // Tool changes switched off from the tray menu: the next one stays quiet.
    QAction* tool_switch = Menu_Entry("Notify: tool change");
    ASSERT_NE(tool_switch, nullptr);
    ASSERT_TRUE(tool_switch->isChecked());
    tool_switch->trigger();
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Tool_Change_Byte = 1; });
    ASSERT_TRUE(Wait_For_Polls(3));
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Tool_Change_Byte = 0; });
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Change Tool"; }, 10s));

    // A silent spell: the watchdog runs out, then the controller answers again.
    sim::Sim_Faults silent;
    silent.Silent = true;
    Sim.Set_Faults(silent);
    ASSERT_TRUE(Wait_Until([&] {
        return program.Health.Figures(std::chrono::steady_clock::now()).Seconds_Since_Reply.value_or(0) > 0.3;
    }));
    for (int i = 0; i <= 101 && Status_Text() != "Connecting..."; ++i)
        program.frmMain->tmr_Connection_TimeoutTimer();
    ASSERT_EQ(Status_Text(), "Connecting...");
    ASSERT_TRUE(Wait_For_Notifications(5));
    Sim.Set_Faults({});
    ASSERT_TRUE(Wait_For_Notifications(6));
    // A few more polls: nothing is said twice.
    ASSERT_TRUE(Wait_For_Polls(5));
    QCoreApplication::processEvents();

    const QString ip = QString::fromStdString(Sim.Address());
    struct Expected {
        const char* Summary;
        QString Body;
        int Urgency;
    };
    const std::vector<Expected> expected{
        {"Mill 3: job done", "File: BRACKET.NC\nJob Time: 0:0:1\nJobs: 4", 1},
        {"Mill 3: alarm", "SPINDLE ALARM", 2},
        {"Mill 3: alarm cleared", "SPINDLE ALARM is over", 1},
        {"Mill 3: change tool", "The machine waits for a tool change.", 1},
        {"Mill 3: link lost", "No answer from " + ip + " for 10 s. Trying to connect again.", 2},
        {"Mill 3: link back", ip + " answers again.", 1},
    };
    ASSERT_EQ(Service.Shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Service.Shown[i].App, "TALVO Link");
        EXPECT_EQ(Service.Shown[i].Summary, expected[i].Summary);
        EXPECT_EQ(Service.Shown[i].Body, expected[i].Body);
        EXPECT_EQ(Service.Shown[i].Urgency, expected[i].Urgency);
    }

    // The switch lives in TALVO_Link.ini; the settings file is untouched.
    QFile ini(Folder.filePath("TALVO_Link.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray ini_text = ini.readAll();
    EXPECT_TRUE(ini_text.contains("[Notifications]")) << ini_text.constData();
    EXPECT_TRUE(ini_text.contains("Tool_Change=false")) << ini_text.constData();
    EXPECT_TRUE(ini_text.contains("Alarm=true")) << ini_text.constData();
    EXPECT_EQ(File_Bytes(), settings_before);

    // The next run reads the switch back.
    Running.reset();
    Program& again = Start_Watching();
    EXPECT_FALSE(again.Desktop->Switches().Is_On(Event_Switch::Tool_Change));
    EXPECT_FALSE(Menu_Entry("Notify: tool change")->isChecked());
    EXPECT_TRUE(Menu_Entry("Notify: alarms")->isChecked());
}

TEST_F(Desktop_Test, JobLogRowsForDoneStoppedAlarmAndReset) {
    Sim.Set_Machine({0, 0, 255, 3, 1, 0, ""});
    Program& program = Start_Watching("Mill \"3\", east");
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    EXPECT_EQ(Job_Log(), QByteArray()); // nothing until a job ends

    Start_Job(1500ms); // runs to its end: done, 4
    ASSERT_TRUE(Wait_Until([&] { return Job_Log_Lines() == 2; }, 10s));
    Start_Job(60s);
    Sim.Update_Machine([](sim::Sim_Machine& m) {
        m.Machine_State = 0;
        m.Job_Time = 42;
    });
    ASSERT_TRUE(Wait_Until([&] { return Job_Log_Lines() == 3; }, 10s));
    Start_Job(60s);
    Sim.Update_Machine([](sim::Sim_Machine& m) {
        m.Machine_State = 0;
        m.Alarm_Code = 9;
        m.Job_Time = 7;
    });
    ASSERT_TRUE(Wait_Until([&] { return Job_Log_Lines() == 4; }, 10s));
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    Click(program.frmMain->Img_Button_Parts_Reset);
    ASSERT_TRUE(Wait_Until([&] { return Job_Log_Lines() == 5; }, 10s));

    const QString time = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    const QString who = QStringLiteral(R"("Mill ""3"", east",K4-4321,)");
    const QRegularExpression expected(
        "^Start,End,Machine,Controller,Program,Job Time \\(s\\),Result,Jobs After\r\n" + time + "," + time +
        "," + who + "BRACKET\\.NC,1,done,4\r\n" + time + "," + time + "," + who +
        "BRACKET\\.NC,42,stopped,4\r\n" + time + "," + time + "," + who +
        "BRACKET\\.NC,7,alarm 9 Z HARD LIMIT ALARM,4\r\n" + "(" + time + ")," + "\\1," + who +
        ",,reset,0\r\n$");
    const QString log = QString::fromUtf8(Job_Log());
    EXPECT_TRUE(expected.match(log).hasMatch()) << log.toStdString();
    // A stopped job's end is when the program saw it stop, after its start.
    const QStringList rows = log.split("\r\n");
    EXPECT_LE(rows[2].section(',', 0, 0), rows[2].section(',', 1, 1));
}

TEST_F(Desktop_Test, UnwritableJobLogGivesOnePopupAndTheProgramGoesOn) {
    ASSERT_TRUE(QDir(Folder.path()).mkdir("TALVO_Jobs.csv")); // a folder where the file would go
    Sim.Set_Machine({0, 0, 255, 3, 1, 0, ""});
    Program& program = Start_Watching();
    int jobs = 0;
    program.Events.Subscribe([&](const Machine_Event& e) { jobs += e.Kind == Event_Kind::Job_Finished; });
    // Said at start, before any job ends.
    ASSERT_TRUE(Wait_Until([&] { return program.frmMessage->isVisible(); }, 10s));
    EXPECT_EQ(program.frmMessage->lbl_Message->text(), "Unable to write the job log\nTALVO_Jobs.csv");
    Click(program.frmMessage->Img_Button_OK);
    ASSERT_FALSE(program.frmMessage->isVisible());
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    EXPECT_EQ(jobs, 0);

    Start_Job(60s);
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Machine_State = 0; });
    ASSERT_TRUE(Wait_Until([&] { return jobs == 1; }, 10s));
    Start_Job(60s);
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Machine_State = 0; });
    ASSERT_TRUE(Wait_Until([&] { return jobs == 2; }, 10s));
    EXPECT_FALSE(program.frmMessage->isVisible());
    ASSERT_TRUE(Wait_For_Notifications(2)); // the notifications went on
    EXPECT_EQ(Service.Shown[1].Summary, "Mill 3: job stopped");
    // Events come as the status arrives; the window draws it at its next tick.
    EXPECT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
}

TEST_F(Desktop_Test, TrayPictureAndTooltipPerState) {
    sim::Sim_Faults silent;
    silent.Silent = true;
    Sim.Set_Faults(silent);
    Sim.Set_Machine({37, 2, 255, 12, 1, 3599, "BRACKET.NC"});
    Program& program = Start_Watching();
    Desktop_Companion& desktop = *program.Desktop;
    auto picture = [&] {
        return desktop.Tray().icon().pixmap(Tray_Picture_Size, Tray_Picture_Size).toImage();
    };
    auto state_is = [&](std::optional<Machine_Activity> s) {
        return Wait_Until([&] { return desktop.Look().State == s; }, 10s);
    };
    const QPoint centre(32, 32), corner(41, 41), ring_60_degrees(57, 17), ring_left(3, 32);

    ASSERT_TRUE(state_is(Machine_Activity::Offline));
    EXPECT_TRUE(desktop.Tray().toolTip().startsWith("Mill 3\nConnecting...\nLink: -, - lost, no reply yet"))
        << desktop.Tray().toolTip().toStdString();
    EXPECT_TRUE(Colour_Near(picture(), centre, palette::Offline));
    EXPECT_TRUE(Colour_Near(picture(), ring_left, 0x65E2FC)); // a closed ring while connecting

    Sim.Set_Faults({});
    ASSERT_TRUE(state_is(Machine_Activity::Machining));
    ASSERT_TRUE(Wait_Until([&] { return desktop.Tray().toolTip().contains("last reply 0 s ago"); }, 10s));
    const QString tip = desktop.Tray().toolTip();
    EXPECT_TRUE(
        QRegularExpression("^Mill 3 \\(K4-4321\\)\nMachining\nProgress: 37%\nJobs: 12\nLink: \\d+\\.\\d ms, "
                           "\\d+ % lost, last reply 0 s ago$")
            .match(tip)
            .hasMatch())
        << tip.toStdString();
    EXPECT_TRUE(Colour_Near(picture(), centre, 0x64E168));
    EXPECT_TRUE(Colour_Near(picture(), ring_60_degrees, 0x65E2FC)); // 37 % of the ring
    EXPECT_TRUE(Colour_Near(picture(), ring_left, 0x58656A));
    // The same figures are the machine-state label's tooltip.
    EXPECT_TRUE(program.frmMain->lbl_Machine_Status->toolTip().startsWith("Link: "));

    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 12; });
    ASSERT_TRUE(state_is(Machine_Activity::Alarm));
    EXPECT_TRUE(desktop.Tray().toolTip().contains("\nSPINDLE COOLANT ALARM\n"));
    EXPECT_TRUE(Colour_Near(picture(), centre, 0xF43D42));
    EXPECT_TRUE(Colour_Near(picture(), corner, 0x23464E)); // a round mark

    Sim.Update_Machine([](sim::Sim_Machine& m) {
        m.Alarm_Code = 255;
        m.Tool_Change_Byte = 0;
    });
    ASSERT_TRUE(state_is(Machine_Activity::Tool_Change));
    EXPECT_TRUE(desktop.Tray().toolTip().contains("\nChange Tool\n"));
    EXPECT_TRUE(Colour_Near(picture(), corner, palette::Tool_Change)); // a square mark

    Sim.Update_Machine([](sim::Sim_Machine& m) {
        m.Tool_Change_Byte = 1;
        m.Machine_State = 0;
        m.Job_Progress = 0;
    });
    ASSERT_TRUE(state_is(Machine_Activity::Stopped));
    EXPECT_TRUE(desktop.Tray().toolTip().contains("\nMachine Stopped\nProgress: 0%\n"));
    EXPECT_TRUE(Colour_Near(picture(), centre, 0xDBC2C2));
    EXPECT_TRUE(Colour_Near(picture(), ring_60_degrees, 0x58656A));

    // Disconnected: no mark; the menu's Show brings the current view's window back.
    Click(program.frmMain->Img_Button_Disconnect);
    ASSERT_TRUE(state_is(std::nullopt));
    EXPECT_EQ(desktop.Tray().toolTip(), "Mill 3\nNot connected");
    EXPECT_TRUE(Colour_Near(picture(), centre, 0x23464E));
    program.frmConnect->hide();
    Menu_Entry("Show")->trigger();
    EXPECT_TRUE(program.frmConnect->isVisible());
    EXPECT_FALSE(program.frmMain->isVisible());
    Menu_Entry("Quit")->trigger();
    EXPECT_EQ(End_Program_Calls, 1);
}

TEST_F(Desktop_Test, PushFromTheIniFileReachesTheTargetAndTheTrayMenuSaysItIsOn) {
    Push_Receiver ntfy;
    ASSERT_TRUE(ntfy.Start());
    const QByteArray token = "tk_window-7d2a-secret";
    {
        QSettings ini(Folder.filePath("TALVO_Link.ini"), QSettings::IniFormat);
        ini.beginGroup("Push");
        ini.setValue("Targets", ntfy.Url("/mill-3"));
        ini.setValue("Format", "ntfy");
        ini.setValue("Token", QString::fromLatin1(token));
        ini.setValue("Tool_Change", false);
    }
    Sim.Set_Machine({0, 0, 255, 3, 1, 0, ""});
    Program& program = Start_Watching();
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    QAction* entry = Menu_Entry("Push: on (1 target)");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isEnabled());
    // Events start from two statuses that agree: an alarm before them would be the starting point.
    ASSERT_TRUE(Wait_For_Polls(3));

    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    ASSERT_TRUE(Wait_Until([&] { return ntfy.Messages().size() == 1; }, 10s));
    // Tool changes are switched off for push, not for the desktop notification.
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Tool_Change_Byte = 0; });
    ASSERT_TRUE(Wait_For_Notifications(2));
    ASSERT_TRUE(Wait_For_Polls(5));
    QCoreApplication::processEvents();

    // The target goes away: one popup says so, the next event adds none.
    ntfy.Stop();
    Sim.Update_Machine([](sim::Sim_Machine& m) {
        m.Alarm_Code = 255;
        m.Tool_Change_Byte = 1;
    });
    ASSERT_TRUE(Wait_Until([&] { return program.frmMessage->isVisible(); }, 10s));
    const QString said = program.frmMessage->lbl_Message->text();
    EXPECT_TRUE(said.contains("push to " + ntfy.Url("/mill-3") + ": cannot send")) << said.toStdString();
    EXPECT_FALSE(said.contains(QString::fromLatin1(token)));
    Click(program.frmMessage->Img_Button_OK);

    const auto got = ntfy.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Path, "/mill-3");
    EXPECT_EQ(got[0].Headers.at("title"), "Mill 3: alarm");
    EXPECT_EQ(got[0].Headers.at("priority"), "high");
    EXPECT_EQ(got[0].Headers.at("authorization"), "Bearer " + token);
    EXPECT_EQ(got[0].Body, "SPINDLE ALARM");
    EXPECT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
}

TEST_F(Desktop_Test, StateLogRowsChainFromStartToACleanEndAndPushCarriesTheState) {
    Push_Receiver hook;
    ASSERT_TRUE(hook.Start());
    {
        QSettings ini(Folder.filePath("TALVO_Link.ini"), QSettings::IniFormat);
        ini.setValue("Push/Targets", hook.Url("/hook"));
    }
    Sim.Set_Machine({0, 0, 255, 3, 1, 0, ""});
    Start_Watching();
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    Start_Job(60s);
    Sim.Update_Machine([](sim::Sim_Machine& m) {
        m.Machine_State = 0;
        m.Alarm_Code = 9;
    });
    ASSERT_TRUE(Wait_Until([&] { return Status_Text().contains("ALARM"); }, 10s));
    // The window shows the alarm at once; events take it once a second status agrees, with the
    // state of that moment: the alarm stays until then.
    ASSERT_TRUE(Wait_For_Polls(3));
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    ASSERT_TRUE(Wait_Until([&] { return !hook.Messages().empty(); }, 10s));
    // A clean end writes the state under way.
    Running.reset();

    QFile file(Folder.filePath("TALVO_States.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList rows = QString::fromUtf8(file.readAll()).split("\r\n");
    ASSERT_EQ(rows.takeLast(), "");
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], "Start,End,Machine,Controller,State,Seconds,Program");
    const QStringList states = {"stopped", "machining", "alarm 9", "stopped"};
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(',');
        ASSERT_EQ(f.size(), 7) << rows[i].toStdString();
        EXPECT_EQ(f[2], "Mill 3");
        EXPECT_EQ(f[3], "K4-4321");
        EXPECT_EQ(f[4], states[i - 1]);
        EXPECT_EQ(f[6], i == 2 ? "BRACKET.NC" : "");
        const QDateTime start = QDateTime::fromString(f[0], Qt::ISODateWithMs);
        const QDateTime end = QDateTime::fromString(f[1], Qt::ISODateWithMs);
        ASSERT_TRUE(start.isValid() && end.isValid()) << rows[i].toStdString();
        EXPECT_EQ(QString::number(static_cast<double>(start.msecsTo(end)) / 1000.0, 'f', 3), f[5]);
        if (i > 1) { // each row starts where the last ended
            EXPECT_EQ(f[0], rows[i - 1].section(',', 1, 1));
        }
    }

    // The web hook's message carries the controller's state at the event.
    const QJsonObject message = QJsonDocument::fromJson(hook.Messages()[0].Body).object();
    const QJsonObject state = message.value("state").toObject();
    EXPECT_EQ(state.value("controller").toString(), "K4-4321");
    EXPECT_EQ(state.value("state").toString(), "alarm");
    EXPECT_EQ(state.value("alarm_code").toInt(), 9);
}

TEST_F(Desktop_Test, DisconnectEndsTheStateIntervalWithoutAnOfflineRow) {
    Sim.Set_Machine({0, 0, 255, 3, 1, 0, ""});
    Program& program = Start_Watching();
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    Click(program.frmMain->Img_Button_Disconnect);
    ASSERT_TRUE(Wait_Until([&] { return !program.Core.State().Watching; }, 10s));
    Running.reset();

    QFile file(Folder.filePath("TALVO_States.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << rows.join('|').toStdString();
    EXPECT_EQ(rows[1].section(',', 4, 4), "stopped");
}

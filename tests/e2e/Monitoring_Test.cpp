// The whole program, real windows offscreen, against the simulated controller over loopback.
#include <gtest/gtest.h>

#include "sim/Controller_Simulator.h"
#include "support/Test_Support.h"
#include "ui/Ui_Fixture.h"
#include <QTest>

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

// Pairs the real program with a simulated controller, so a test drives the windows on one side and
// the machine on the other. The check for malformed requests follows the base teardown, so
// requests that reach the simulator up to that point are covered too.
class Monitoring_Test : public Ui_Fixture {
  protected:
    // A failed assertion here makes the framework skip the test body, so no test runs without a
    // listening simulator.
    void SetUp() override { ASSERT_TRUE(Sim.Start_On_Free_Loopback()); }
    void TearDown() override {
        Ui_Fixture::TearDown();
        Expect_No_Malformed_Requests(Sim);
    }

    // Types the simulator's address into the connection window and presses CONNECT.
    Program& Start_And_Connect() {
        // The settings have to be on disk before Start(), since the machine name is expected in
        // the main window afterwards.
        Write_Settings([](Settings_Structure& s) { s.Set_Machine_Name("Mill 3"); });
        Program& program = Start();
        // Calls the splash timer's handler directly, so the test does not wait for the timer
        // itself.
        program.frmStartup_Screen->tmrStartup_TimeTimer();
        const QStringList octets = QString::fromStdString(Sim.Address()).split('.');
        for (int i = 0; i < 4; ++i)
            program.frmConnect->Edit_IP[static_cast<std::size_t>(i)]->setText(octets[i]);
        Click(program.frmConnect->Img_Button_Connect);
        return program;
    }

    // Reads through Running, so a program must have been started first.
    QString Status_Text() const { return Running->frmMain->lbl_Machine_Status->text(); }

    // A caption's font size and text colour as drawn.
    static std::pair<int, QRgb> Style(const QLabel* label) {
        // rgb() carries an opaque alpha byte; the mask drops it, so 0xFF64E168 compares as
        // 0x64E168.
        return {label->font().pointSize(), label->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF};
    }

    sim::Controller_Simulator Sim;
};

} // namespace

// One long session whose steps build on each other: each starts from the state the previous one
// left, so they cannot be reordered.
TEST_F(Monitoring_Test, ConnectWatchAlarmResetReconnectAndDisconnect) {
    // The labels below derive from these values: 3599 seconds is 59 * 60 + 59, shown as 0:59:59,
    // and 255 in the alarm field means no alarm.
    Sim.Set_Machine({37, 2, 255, 12, 1, 3599, "BRACKET.NC"});
    Program& program = Start_And_Connect();
    TfrmMain& main = *program.frmMain;
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.lbl_Machine_Name->text(), "Mill 3");

    // Identity and live status.
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machining"; }, 5s));
    // The version uses the system's decimal sign, so it reads 2.50 or 2,50 depending on the
    // locale.
    EXPECT_EQ(main.lbl_TALVO_Info->text(), QStringLiteral("Serial No: K4-4321\nTALVO MILL\nCore Version: ") +
                                               "2" + QLocale::system().decimalPoint() + "50");
    EXPECT_EQ(main.lbl_Jobs->text(), "Jobs: 12");
    EXPECT_EQ(main.lbl_NC_File_Sent_Time->text(), "Job Time: 0:59:59");
    EXPECT_EQ(main.lbl_Progress_Bar_Percentage->text(), "37%");
    EXPECT_EQ(main.lbl_NC_File_Name->text(), "BRACKET.NC");
    EXPECT_EQ(Style(main.lbl_Machine_Status), std::make_pair(18, QRgb(0x64E168)));
    EXPECT_EQ(Style(main.lbl_NC_File_Name).second, QRgb(0x65E2FC));
    EXPECT_EQ(main.lbl_NC_File_Name->geometry(), QRect(17, 246, 234, 20));
    EXPECT_TRUE(main.tmr_Connection_Timeout->isActive());
    EXPECT_FALSE(main.tmr_Messgae_Blink->isActive());

    // An alarm blinks.
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "SPINDLE ALARM"; }, 5s));
    EXPECT_EQ(Style(main.lbl_Machine_Status), std::make_pair(11, QRgb(0xF43D42)));
    EXPECT_TRUE(main.tmr_Messgae_Blink->isActive());
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machining"; }, 5s));
    // The alarm may clear while the blinking label is in its hidden phase; it must be shown again
    // regardless.
    EXPECT_FALSE(main.lbl_Machine_Status->isHidden());

    // The job counter reset is acknowledged.
    Click(main.Img_Button_Parts_Reset);
    ASSERT_TRUE(Wait_Until([&] { return main.lbl_Jobs->text() == "Jobs: 0"; }, 5s));
    // The simulator's own count confirms that the reset reached the controller and was not only
    // drawn.
    EXPECT_EQ(Sim.Machine().Job_Count, 0);

    // Silence: the watchdog runs out and the connecting view returns; then the controller is back.
    sim::Sim_Faults silent;
    silent.Silent = true;
    Sim.Set_Faults(silent);
    // Answers already on their way arrive before this marker, which comes after them.
    Sim.Send_To_Client(sim::Controller_Simulator::Status_Reply({37, 2, 255, 4242, 1, 3599, "BRACKET.NC"}));
    // 4242 differs from the earlier counts of 12 and 0, so seeing it proves the older answers have
    // been handled and cannot revive the status view later.
    ASSERT_TRUE(Wait_Until([&] { return program.Controller_Status.Job_Count == 4242; }, 5s));
    // Runs the watchdog by hand instead of waiting in real time; the limit of 101 calls ends the
    // loop if the view never changes.
    for (int i = 0; i <= 100 && Status_Text() != "Connecting..."; ++i)
        main.tmr_Connection_TimeoutTimer();
    EXPECT_EQ(Status_Text(), "Connecting...");
    EXPECT_EQ(Style(main.lbl_Machine_Status), std::make_pair(12, QRgb(0x64E168)));
    // In this view the label holds two lines, so it grows from 20 to 30 pixels high and starts 4
    // pixels further up.
    EXPECT_EQ(main.lbl_NC_File_Name->geometry(), QRect(17, 242, 234, 30));
    EXPECT_TRUE(main.lbl_Jobs->isHidden());
    EXPECT_EQ(main.lbl_NC_File_Name->text(),
              "Trying to connect to\nIP: " + QString::fromStdString(Sim.Address()));
    // Default faults end the silence; the program must recover without a click.
    Sim.Set_Faults({});
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machining"; }, 5s));
    EXPECT_FALSE(main.lbl_Jobs->isHidden());

    // Disconnect: the connection window where the main window was, the link down, the view saved.
    main.move(150, 160);
    Click(main.Img_Button_Disconnect);
    EXPECT_TRUE(program.frmConnect->isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(program.frmConnect->pos(), QPoint(150, 160));
    EXPECT_FALSE(program.Controller_Link.Server_Thread_Running);
    EXPECT_EQ(File_Byte(47), 0);
    // Nothing is left that could send: no poll or watchdog timer, no send endpoint.
    EXPECT_FALSE(main.tmr_Get_TALVO_Info->isActive());
    EXPECT_FALSE(main.tmr_Connection_Timeout->isActive());
    EXPECT_FALSE(program.Controller_Link.Has_Send_Endpoint());
}

// With the connected state saved, the program skips the connection window: neither the splash
// handler nor CONNECT is used here.
TEST_F(Monitoring_Test, StartInTheConnectedViewConnectsAtOnce) {
    const QStringList octets = QString::fromStdString(Sim.Address()).split('.');
    Write_Settings([&](Settings_Structure& s) {
        s.Set_Was_Connected(true);
        // Only the last octet is taken from the simulator, so its address has to lie in 127.0.0.x.
        s.Set_IP_Address({127, 0, 0, static_cast<uint8_t>(octets[3].toInt())});
    });
    // Set before Start(), so the first identity answer already carries it; the number 7000 appears
    // as K5-7000.
    Sim.Set_Identity({7000, 3.1f, "K5 ROUTER"});
    Program& program = Start();
    EXPECT_EQ(program.frmMain->lbl_Machine_Status->text(), "Connecting...");
    // No machine name was written to the settings, so this is the caption shown in its place.
    EXPECT_EQ(program.frmMain->lbl_Machine_Name->text(), "TALVO");
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 5s));
    EXPECT_TRUE(program.frmMain->lbl_TALVO_Info->text().startsWith("Serial No: K5-7000\nK5 ROUTER\n"));
}

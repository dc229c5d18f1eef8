// The poll tick, the connection views, the watchdog and the blink against a recording view.
// Requests are checked as they leave the link; they go to 127.0.0.1:65535, where no controller listens.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>

#include "monitor/Display_Text.h"
#include "monitor/Poll_Tick.h"
#include "monitor/Reply_Decoder.h"
#include "sim/Controller_Simulator.h"
#include "support/Monitor_Stack.h"
#include "support/Sent_Requests.h"

using namespace talvo;
using sim::Controller_Simulator;
using talvo::test::Recording_Output;
using talvo::test::Text;

namespace {

class Poll_Tick_Test : public testing::Test, protected test::Monitor_Stack {
  protected:
    // The fixed clock lets the date/time request be compared byte by byte: 23:59:58 on 31.12.2025
    // leaves as 23, 59, 58, 31, 12, 25. The English locale fixes the decimal point in the core
    // version text.
    Poll_Tick_Test()
        : Monitor_Stack([] { return Local_Date_Time{23, 59, 58, 31, 12, 2025}; }, QLocale(QLocale::English)) {
        link.Network.Controller_IP = "127.0.0.1";
        link.Network.Local_Port = 11000;
    }
    // The receive thread may show datagrams to the tap: it ends before the tap goes.
    ~Poll_Tick_Test() override { link.Stop_Server_Thread(); }

    // Stands in for a datagram coming in. The reply is decoded first, then flagged for the tick,
    // then reported as accepted, which also restarts the watchdog count. Nothing is drawn here;
    // that takes a tick afterwards.
    void Reply(const std::vector<uint8_t>& d) {
        decoder.Decode_Reply(d);
        link.Reply_Received = true;
        decoder.Reply_Accepted(d);
    }

    // Runs the conversation up to status polling with the given machine.
    void Connect_And_Poll(const sim::Sim_Machine& machine) {
        // The order matters: a tick sends the identity request, the identity reply lets the next
        // tick send the date and time, and the acknowledgement of 3 moves the state to Polling.
        // Only then is a status reply drawn. On return the given machine has been drawn once, so
        // tests that count draws or captions must allow for it.
        session.Connect_To_Controller();
        tick.tmr_Get_TALVO_InfoTimer();
        Reply(Controller_Simulator::Identity_Reply({7000, 3.1f, "MILL"}));
        tick.tmr_Get_TALVO_InfoTimer();
        Reply(Controller_Simulator::Ack_Reply(3));
        Status(machine);
    }

    // One whole poll step: the reply arrives, then a single tick draws it and sends the next
    // status request. Calling it twice with the same machine shows what a repeated status does.
    void Status(const sim::Sim_Machine& machine) {
        Reply(Controller_Simulator::Status_Reply(machine));
        tick.tmr_Get_TALVO_InfoTimer();
    }

    Shown_Caption& Label() { return view.Picture.Machine_State; }

    // Keeps what leaves the link. In the requests checked here the command is at index 2, and any
    // values it carries follow it.
    test::Sent_Requests sent{link};
};

// The values are progress, machine state, alarm, job count, tool byte, job time and file name.
// Alarm 255 means no alarm, and tool byte 1 means no tool change is waiting.
sim::Sim_Machine Stopped() {
    return {0, 0, 255, 5, 1, 0, ""};
}
// Machine state 2 is machining. With the defaults there is no alarm and no tool change; a tool
// byte of 0 asks for one. Job count 5 matches Stopped(), so switching between the two leaves the
// jobs caption alone.
sim::Sim_Machine Running_Job(uint8_t alarm = 255, uint8_t tool_byte = 1) {
    return {40, 2, alarm, 5, tool_byte, 100, "JOB.NC"};
}

} // namespace

TEST(Display_Text, JobTimeHasNoLeadingZeros) {
    // Minutes and seconds are plain numbers without padding, and hours do not wrap at a day:
    // 360000 s is 100 hours and reads 100:0:0, while 3599 s is one second short of the first hour.
    const std::pair<int32_t, const char*> cases[] = {
        {3599, "Job Time: 0:59:59"}, {3600, "Job Time: 1:0:0"}, {2700, "Job Time: 0:45:0"},
        {61, "Job Time: 0:1:1"},     {0, "Job Time: 0:0:0"},    {360000, "Job Time: 100:0:0"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Job_Time_Text(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(Display_Text, TransferResultMessages) {
    const std::pair<int32_t, const char*> cases[] = {
        {1, "ERROR: No responce from TALVO"},
        {2, "No USB Flash drive connected\nto TALVO"},
        {3, "An error occurred while\ntransfering file"},
        {4, "File transfer canceled by\nuser on TALVO"},
        {5, "Unable to write file to USB"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(Transfer_Error_Message(code), QString::fromLatin1(text)) << code;
    // Codes on either side of 1 to 5 give an empty text, so 0, the value that means no error,
    // never yields a message.
    EXPECT_TRUE(Transfer_Error_Message(0).isEmpty());
    EXPECT_TRUE(Transfer_Error_Message(6).isEmpty());
}

TEST(Display_Text, IdentityUsesTheRegionalDecimalSeparator) {
    // The first argument chooses between the K5 and K4 prefix. The explicit length of 7 keeps the
    // three NULs in the std::string, as in a fixed-width name field; the text must end at the
    // first of them.
    EXPECT_EQ(Identity_Text(true, 7000, std::string("MILL\0\0\0", 7), 3.1f, QLocale(QLocale::English)),
              "Serial No: K5-7000\nMILL\nCore Version: 3.10");
    // Two decimals with the locale's separator: 12.345f is stored slightly above 12.345, so it
    // rounds up to 12,35.
    EXPECT_EQ(Identity_Text(false, 1234, "LATHE", 12.345f, QLocale(QLocale::German)),
              "Serial No: K4-1234\nLATHE\nCore Version: 12,35");
    // No digit grouping, whatever the locale does with large numbers.
    EXPECT_EQ(Identity_Text(false, 1, "", 1234.5f, QLocale(QLocale::English)),
              "Serial No: K4-1\n\nCore Version: 1234.50");
}

TEST(Display_Text, AlarmTableAndHalfEvenPercentages) {
    const std::map<int, std::string> table = {
        {0, "X MOTOR ALARM"},         {1, "Y MOTOR ALARM"},        {2, "Z MOTOR ALARM"},
        {3, "A MOTOR ALARM"},         {4, "B MOTOR ALARM"},        {5, "SPINDLE ALARM"},
        {7, "X HARD LIMIT\nALARM"},   {8, "Y HARD LIMIT\nALARM"},  {9, "Z HARD LIMIT\nALARM"},
        {10, "A HARD LIMIT\nALARM"},  {11, "B HARD LIMIT\nALARM"}, {12, "SPINDLE COOLANT\nALARM"},
        {20, "LUBRICANT LOW\nALARM"}, {21, "TORCH HIT\nALARM"},
    };
    // Walks every value a byte can hold, so the gaps are checked too: 6, 13 to 19 and everything
    // from 22 up must give no text at all rather than an empty or neighbouring one.
    for (int code = 0; code <= 255; ++code) {
        const auto text = Alarm_Text(static_cast<uint8_t>(code));
        const auto expected = table.find(code);
        if (expected == table.end())
            EXPECT_FALSE(text.has_value()) << code;
        else
            EXPECT_EQ(text.value_or(QString()), QString::fromStdString(expected->second)) << code;
    }

    // Of the 32 values, 4 and 12 are the telling ones: 4/32 is 12.5 and goes down to the even 12,
    // 12/32 is 37.5 and goes up to the even 38. The last, 31/32, is 96.875 and gives 97, so the
    // ring does not reach 100 while an item is still outstanding.
    std::vector<int> seen;
    for (int i = 0; i < 32; ++i)
        seen.push_back(Percent_Half_Even(i, 32));
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 5), (std::vector<int>{0, 3, 6, 9, 12}));
    EXPECT_EQ(seen[12], 38);
    EXPECT_EQ(seen.back(), 97);
    EXPECT_EQ(Percent_Half_Even(1, 8), 12); // 12.5 → 12
    EXPECT_EQ(Percent_Half_Even(3, 8), 38); // 37.5 → 38
    // Ordinary rounding away from a tie: 1449/3000 is 48.3 and gives 48, 2898/3000 is 96.6 and
    // gives 97.
    EXPECT_EQ(Percent_Half_Even(1449, 3000), 48);
    EXPECT_EQ(Percent_Half_Even(2898, 3000), 97);
}

TEST_F(Poll_Tick_Test, ConnectingViewThenIdentityThenDateTimeThenPolling) {
    settings.Settings.Set_Machine_Name("");
    session.Connect_To_Controller();
    EXPECT_EQ(status.Comm_State, Identify);
    EXPECT_EQ(Text(Label()), "Connecting...");
    EXPECT_EQ(Label().Look, Caption_Look::Busy);
    EXPECT_TRUE(view.Timer(Tick_Timer::Blink));
    EXPECT_TRUE(view.Timer(Tick_Timer::Poll));
    EXPECT_FALSE(view.Timer(Tick_Timer::Watchdog));
    EXPECT_EQ(Text(view.Picture.File_Name), "Trying to connect to\nIP: 127.0.0.1");
    EXPECT_EQ(view.Picture.File_Name_At, File_Name_Place::Connecting);
    EXPECT_EQ(Text(view.Picture.Machine_Name), "TALVO");
    EXPECT_FALSE(view.Picture.Jobs.Shown);
    EXPECT_FALSE(view.Picture.Progress_Shown);
    EXPECT_EQ(view.Picture.Progress, 100);
    EXPECT_EQ(view.Picture.Layout, Window_Layout::Narrow);

    // State 1: the identity request on every tick.
    tick.tmr_Get_TALVO_InfoTimer();
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(sent.Last().at(2), Cmd_Identity_Request);

    Reply(Controller_Simulator::Identity_Reply({7000, 3.1f, "MILL"}));
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(Text(view.Picture.Identity), "Serial No: K5-7000\nMILL\nCore Version: 3.10");
    EXPECT_EQ(view.Picture.Slider_Tools, 100);
    EXPECT_EQ(status.Comm_State, Send_Date_Time);
    EXPECT_TRUE(view.Picture.Jobs.Shown);
    EXPECT_EQ(view.Picture.File_Name_At, File_Name_Place::Connected);
    EXPECT_TRUE(Text(view.Picture.File_Name).isEmpty());
    EXPECT_TRUE(view.Timer(Tick_Timer::Watchdog));
    EXPECT_EQ(status.Link_Timeout, 10000);
    EXPECT_EQ(view.Picture.Layout, Window_Layout::As_Chosen);
    // The date/time request leaves in the same tick.
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, 3, 23, 59, 58, 31, 12, 25}));
    // "Connecting..." stays until the first machine state is drawn.
    EXPECT_EQ(Text(Label()), "Connecting...");

    Reply(Controller_Simulator::Ack_Reply(3));
    EXPECT_EQ(status.Comm_State, Polling);
    Status(Stopped());
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, Cmd_Status_Request}));
    EXPECT_EQ(Text(Label()), "Machine Stopped");
    EXPECT_EQ(Text(view.Picture.Jobs), "Jobs: 5");
    EXPECT_FALSE(view.Timer(Tick_Timer::Blink));
}

TEST_F(Poll_Tick_Test, CachesDrawOnlyChangesAndTheFirstJobCount255IsNotDrawn) {
    Connect_And_Poll({0, 0, 255, 255, 1, 0, ""});
    EXPECT_FALSE(view.Picture.Jobs.Text.has_value());      // 255 counts as drawn
    EXPECT_FALSE(view.Picture.File_Time.Text.has_value()); // job time 0 after start
    EXPECT_EQ(view.Picture.Progress, 0);
    // Drawn only on a change: a ring drawn over by others stays until the progress moves.
    view.Picture.Progress = 77;
    Status({0, 0, 255, 255, 1, 61, ""});
    EXPECT_EQ(view.Picture.Progress, 77);
    EXPECT_EQ(Text(view.Picture.File_Time), "Job Time: 0:1:1");
    Status({0, 0, 255, 3, 1, 61, ""});
    EXPECT_EQ(Text(view.Picture.Jobs), "Jobs: 3");
}

TEST_F(Poll_Tick_Test, MachiningAndStoppedStyles) {
    nc_file.File_Name = "Not a gcode file";
    Connect_And_Poll(Running_Job());
    EXPECT_EQ(Text(Label()), "Machining");
    EXPECT_EQ(Label().Look, Caption_Look::Running);
    EXPECT_FALSE(view.Picture.Accept_Drops);
    EXPECT_FALSE(view.Picture.Send_Shown);
    EXPECT_EQ(Text(view.Picture.File_Name), "JOB.NC");
    EXPECT_EQ(view.Picture.File_Name.Look, Caption_Look::File_Name);

    // Stopped with no file chosen: an earlier rejection text is wiped, the name turns red.
    view.Picture.Drop_Shown = false;
    Status(Stopped());
    EXPECT_EQ(Text(Label()), "Machine Stopped");
    EXPECT_EQ(Label().Look, Caption_Look::Stopped);
    EXPECT_TRUE(view.Picture.Accept_Drops);
    EXPECT_TRUE(view.Picture.Drop_Shown);
    EXPECT_TRUE(Text(view.Picture.File_Name).isEmpty());
    EXPECT_EQ(view.Picture.File_Name.Look, Caption_Look::Warning);
    EXPECT_TRUE(nc_file.File_Name.isEmpty());

    nc_file = {true, "PART.NC", "/tmp/PART.NC"};
    Status(Running_Job());
    Status(Stopped());
    EXPECT_EQ(Text(view.Picture.File_Name), "PART.NC");
    EXPECT_EQ(view.Picture.File_Name.Look, Caption_Look::File_Name);
}

TEST_F(Poll_Tick_Test, AlarmsRestyleBlinkAndClearAtOnce) {
    Connect_And_Poll(Running_Job());
    // A code without a text gets a neutral caption, restyled and blinking.
    Status(Running_Job(6));
    EXPECT_EQ(Text(Label()), "ALARM 6");
    EXPECT_EQ(Label().Look, Caption_Look::Alarm);
    EXPECT_TRUE(view.Timer(Tick_Timer::Blink));

    Status(Running_Job(9));
    EXPECT_EQ(Text(Label()), "Z HARD LIMIT\nALARM");
    // The label is in its hidden phase when the alarm clears: shown at once, blinking stops.
    tick.tmr_Messgae_BlinkTimer();
    EXPECT_FALSE(Label().Shown);
    Status(Running_Job());
    EXPECT_TRUE(Label().Shown);
    EXPECT_EQ(Text(Label()), "Machining");
    EXPECT_FALSE(view.Timer(Tick_Timer::Blink));
}

TEST_F(Poll_Tick_Test, ToolChangeDuringAnAlarmShowsAfterTheAlarm) {
    Connect_And_Poll(Running_Job());
    Status(Running_Job(5, 0));
    EXPECT_EQ(Text(Label()), "SPINDLE ALARM");
    EXPECT_FALSE(tick.Tool_Change_Shown());
    Status(Running_Job(255, 0));
    EXPECT_EQ(Text(Label()), "Change Tool");
    EXPECT_EQ(Label().Look, Caption_Look::Tool_Change);
    EXPECT_TRUE(view.Timer(Tick_Timer::Blink));

    // Already shown when an alarm comes: not brought back after it.
    Status(Running_Job(5, 0));
    Status(Running_Job(255, 0));
    EXPECT_EQ(Text(Label()), "Machining");
    EXPECT_FALSE(view.Timer(Tick_Timer::Blink));

    // Cleared: blinking stops now, the machine state comes back on the next tick.
    Status(Running_Job(255, 1));
    EXPECT_FALSE(view.Timer(Tick_Timer::Blink));
    EXPECT_FALSE(tick.Tool_Change_Shown());
    Label().Text.reset(); // drawn anew at the next tick, whatever it held
    Status(Running_Job(255, 1));
    EXPECT_EQ(Text(Label()), "Machining");
}

TEST_F(Poll_Tick_Test, MachineStateChangeReplacesChangeTool) {
    Connect_And_Poll(Running_Job(255, 0));
    EXPECT_EQ(Text(Label()), "Change Tool");
    Status({0, 0, 255, 5, 0, 100, ""});
    EXPECT_EQ(Text(Label()), "Machine Stopped");
    EXPECT_FALSE(view.Timer(Tick_Timer::Blink));
    Status({0, 0, 255, 5, 0, 100, ""});
    EXPECT_EQ(Text(Label()), "Machine Stopped");
}

TEST_F(Poll_Tick_Test, ResetClickIsRefusedWhileSendingOrFetching) {
    struct Case {
        int32_t Before;
        int32_t After;
    };
    // The state is set directly, so no connection is needed. A click is taken while polling or
    // sending the date and time, changes nothing when a reset is already under way, and must not
    // break into a file transfer or a tool fetch, whose progress is held in the same state
    // variable.
    for (const Case c : {Case{Polling, Reset_Job_Count}, Case{Send_Date_Time, Reset_Job_Count},
                         Case{Reset_Job_Count, Reset_Job_Count}, Case{Sending_File, Sending_File},
                         Case{Fetching_Tools, Fetching_Tools}}) {
        status.Comm_State = c.Before;
        tick.Img_Button_Parts_ResetClick();
        EXPECT_EQ(status.Comm_State, c.After) << c.Before;
    }
}

TEST_F(Poll_Tick_Test, ResetRequestRepeatsUntilAcknowledgedAndFreezesTheDisplay) {
    Connect_And_Poll(Stopped());
    tick.Img_Button_Parts_ResetClick();
    Reply(Controller_Simulator::Status_Reply({0, 0, 255, 9, 1, 0, ""}));
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, Cmd_Job_Count_Reset_Request}));
    EXPECT_FALSE(link.Reply_Received);
    EXPECT_EQ(Text(view.Picture.Jobs), "Jobs: 5");
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(status.Comm_State, Reset_Job_Count);
    Reply(Controller_Simulator::Ack_Reply(5));
    Status({0, 0, 255, 0, 1, 0, ""});
    EXPECT_EQ(Text(view.Picture.Jobs), "Jobs: 0");
}

TEST_F(Poll_Tick_Test, TransferResultsAndProgressReachTheWindow) {
    Connect_And_Poll(Stopped());
    status.Comm_State = Sending_File;
    transfer.Transfer_Percent = 48;
    Label().Text = QStringLiteral("Sending File...");
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(view.Picture.Progress, 48);
    EXPECT_EQ(view.Interval, 10);
    EXPECT_EQ(Text(Label()), "Sending File...");

    // Success: the time-since-sending display starts and polling resumes in the same tick.
    status.Comm_State = File_Sent;
    const std::size_t sends = sent.Count();
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_TRUE(view.Timer(Tick_Timer::File_Time));
    EXPECT_EQ(status.Comm_State, Polling);
    EXPECT_EQ(view.Interval, 200);
    EXPECT_GT(sent.Count(), sends);
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, Cmd_Status_Request}));

    // A failure is shown once, whatever the state.
    status.Transfer_Error = 2;
    view.Picture.File_Time.Shown = false;
    tick.tmr_Get_TALVO_InfoTimer();
    tick.tmr_Get_TALVO_InfoTimer();
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0], "No USB Flash drive connected\nto TALVO");
    EXPECT_EQ(status.Transfer_Error, 0);
    EXPECT_TRUE(view.Picture.File_Time.Shown);
}

TEST_F(Poll_Tick_Test, WatchdogReconnectsOnThe101stSilentTick) {
    Connect_And_Poll(Stopped());
    ASSERT_EQ(status.Link_Timeout, 10000);
    for (int i = 0; i < 100; ++i)
        session.tmr_Connection_TimeoutTimer();
    EXPECT_EQ(status.Link_Timeout, 0);
    EXPECT_EQ(status.Comm_State, Polling);
    session.tmr_Connection_TimeoutTimer();
    EXPECT_EQ(status.Comm_State, Identify);
    EXPECT_EQ(Text(Label()), "Connecting...");
    EXPECT_FALSE(view.Timer(Tick_Timer::Watchdog));
    EXPECT_TRUE(view.Timer(Tick_Timer::Poll));
    // Any accepted datagram starts the count again.
    Reply({0, 0, 99});
    EXPECT_EQ(status.Link_Timeout, 10000);
}

TEST_F(Poll_Tick_Test, ToolFetchRepeatsAfter100msAndShowsProgress) {
    Connect_And_Poll(Stopped());
    status.Comm_State = Fetching_Tools;
    status.Tool_Count = 32;
    status.Tool_Fetch_Index = 4;
    status.Tool_Fetch_Wait = 0;
    view.Interval = 10;
    for (int i = 0; i < 10; ++i)
        tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(status.Tool_Fetch_Wait, 100);
    EXPECT_NE(sent.Last().at(2), Cmd_Tool_Request);
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(status.Tool_Fetch_Wait, 0);
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, Cmd_Tool_Request, 4}));
    EXPECT_EQ(view.Picture.Progress, 12);

    status.Comm_State = Tools_Fetched;
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(status.Comm_State, Polling);
    EXPECT_EQ(view.Tool_Lists_From_Top, 1);
    // The fetch drew over the machine state and the ring: the next status draws both again,
    // unchanged as they are.
    Label().Text = QStringLiteral("Getting Tools\nData");
    Status(Stopped());
    EXPECT_EQ(Text(Label()), "Machine Stopped");
    EXPECT_EQ(view.Picture.Progress, 0);
}

TEST_F(Poll_Tick_Test, AfterATransferTheMachineStateAndTheRingAreDrawnAgain) {
    Connect_And_Poll(Stopped());
    const std::optional<int> ring = view.Picture.Progress;
    // The send worker's caption and ring drawn over the status: an unchanged status leaves them.
    Label().Text = QStringLiteral("Sending File...");
    view.Picture.Progress = 100;
    Status(Stopped());
    EXPECT_EQ(Text(Label()), "Sending File...");
    // Once the worker has ended, the next status draws both again.
    transfer.Transfers_Ended.fetch_add(1);
    Status(Stopped());
    EXPECT_EQ(Text(Label()), "Machine Stopped");
    EXPECT_EQ(view.Picture.Progress, ring);
}

TEST_F(Poll_Tick_Test, TheIntervalIsSetOnlyWhenItChanges) {
    // A running timer restarts whenever its interval is set: steady ticks must leave it alone.
    view.Interval = 10; // as a tool fetch or transfer left it
    // The first polling tick changes 10 to 200. All the later ones find 200 already there and must
    // not set it, which keeps the count at 1.
    Connect_And_Poll(Stopped());
    for (int i = 0; i < 5; ++i)
        Status(Stopped());
    EXPECT_EQ(view.Interval, 200);
    EXPECT_EQ(view.Interval_Sets, 1);

    // Five ticks in the new state add one more set, and so does the return to polling below: 3 in
    // all.
    status.Comm_State = Sending_File;
    for (int i = 0; i < 5; ++i)
        tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(view.Interval, 10);
    EXPECT_EQ(view.Interval_Sets, 2);

    status.Comm_State = Polling;
    for (int i = 0; i < 5; ++i)
        Status(Stopped());
    EXPECT_EQ(view.Interval, 200);
    EXPECT_EQ(view.Interval_Sets, 3);
}

// The address is derived and compared as text only: no link or socket exists here.
TEST(Controller_Address, OwnNetworkOrTheOctetsWithoutLeadingZeros) {
    Settings_Structure s;
    // The four octets are joined as plain numbers, with no padding to three digits.
    s.Set_IP_Address({10, 0, 0, 5});
    EXPECT_EQ(Controller_Address(s), "10.0.0.5");
    s.Set_IP_Address({0, 0, 0, 0});
    // With the controller's own network chosen, the fixed address is used and the stored octets,
    // all zero here, play no part.
    s.Set_My_TALVO_Network(true);
    EXPECT_EQ(Controller_Address(s), "192.168.4.1");
}

TEST_F(Poll_Tick_Test, EveryAlarmCodeAndProgressByteIsDrawnByTheRules) {
    Connect_And_Poll(Running_Job());
    for (int code = 0; code <= 255; ++code) {
        const auto alarm = static_cast<uint8_t>(code);
        Status(Running_Job()); // back to a plain "Machining"
        Status(Running_Job(alarm));
        // A code without a text of its own gets a neutral caption, never the one before it.
        EXPECT_EQ(Text(Label()), code == 255 ? QStringLiteral("Machining") : Alarm_Caption(alarm)) << code;
        if (code != 255) {
            EXPECT_EQ(Label().Look, Caption_Look::Alarm) << code;
            EXPECT_TRUE(view.Timer(Tick_Timer::Blink)) << code;
        }
    }
    // Progress bytes reach the ring as received; the window decides what it can draw.
    for (int progress = 0; progress <= 255; ++progress) {
        sim::Sim_Machine m = Running_Job();
        m.Job_Progress = static_cast<uint8_t>(progress);
        Status(m);
        EXPECT_EQ(view.Picture.Progress, progress);
    }
}

TEST_F(Poll_Tick_Test, NothingIsDrawnBeforeAStatusReplyOfThisConnection) {
    // Identified and polling, no status reply yet: the record still reads zeros, alarm 0 among them.
    session.Connect_To_Controller();
    tick.tmr_Get_TALVO_InfoTimer();
    Reply(Controller_Simulator::Identity_Reply({7000, 3.1f, "MILL"}));
    tick.tmr_Get_TALVO_InfoTimer();
    Reply(Controller_Simulator::Ack_Reply(3));
    tick.tmr_Get_TALVO_InfoTimer();
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(Text(Label()), "Connecting...");
    EXPECT_FALSE(tick.Status_Shown());
    Status(Stopped());
    EXPECT_EQ(Text(Label()), "Machine Stopped");
    EXPECT_TRUE(tick.Status_Shown());

    // A quick reconnection: the record keeps the last connection's values, and a late status reply
    // of the last connection comes in while identifying. Neither is this connection's status.
    Status(Running_Job(5));
    session.Connect_To_Controller();
    EXPECT_FALSE(tick.Status_Shown());
    tick.tmr_Get_TALVO_InfoTimer();
    Reply(Controller_Simulator::Status_Reply(Running_Job(21)));
    Reply(Controller_Simulator::Identity_Reply({7001, 3.1f, "MILL"}));
    tick.tmr_Get_TALVO_InfoTimer();
    Reply(Controller_Simulator::Ack_Reply(3));
    tick.tmr_Get_TALVO_InfoTimer();
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_FALSE(tick.Status_Shown());
    EXPECT_EQ(Text(Label()), "Connecting...");
    Status(Stopped());
    EXPECT_TRUE(tick.Status_Shown());
    EXPECT_EQ(Text(Label()), "Machine Stopped");
}

TEST_F(Poll_Tick_Test, AnAlarmWithoutATextNeverShowsAnotherAlarmsText) {
    Connect_And_Poll(Running_Job(5));
    EXPECT_EQ(Text(Label()), "SPINDLE ALARM");
    Status(Running_Job(6));
    EXPECT_EQ(Text(Label()), "ALARM 6");
    EXPECT_EQ(Alarm_Caption(0), "X MOTOR ALARM");
    EXPECT_EQ(Alarm_Caption(200), "ALARM 200");
}

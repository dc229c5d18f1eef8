// The session and the poll tick against the simulated controller: timer handlers are called
// directly, replies travel over loopback UDP.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "monitor/Poll_Tick.h"
#include "monitor/Reply_Decoder.h"
#include "sim/Controller_Simulator.h"
#include "support/Monitor_Stack.h"
#include "support/Test_Support.h"

using namespace talvo;
using talvo::test::Text;
using namespace std::chrono_literals;
using talvo::test::Wait_Until;

namespace {

// Connects a session to a simulated controller on loopback and checks polling, reconnecting, job
// resets and disconnecting when answers are late, missing or unreadable. The test body plays the
// timers by calling the poll tick and the watchdog handler itself, while the link's receive thread
// takes the replies in and updates the shared status. As both sides run at once, the tests wait
// for a condition or send a marker before they count requests or start a countdown.
sim::Sim_Faults Silent() {
    sim::Sim_Faults f;
    f.Silent = true;
    return f;
}

class Monitor_Test : public testing::Test, protected test::Monitor_Stack {
  protected:
    void TearDown() override { test::Expect_No_Malformed_Requests(Sim); }
    void SetUp() override {
        ASSERT_TRUE(Sim.Start_On_Free_Loopback());
        const auto ip = Sim.Address();
        const int last = std::stoi(ip.substr(ip.rfind('.') + 1));
        settings.Settings.Set_IP_Address({127, 0, 0, static_cast<uint8_t>(last)});
    }

    // One poll tick, then a moment for the controller's answer to arrive.
    void Tick() {
        tick.tmr_Get_TALVO_InfoTimer();
        std::this_thread::sleep_for(5ms);
    }
    // The condition is checked before each tick, so one that already holds sends nothing, and once
    // more after the last.
    bool Tick_Until(const std::function<bool()>& condition, int max_ticks = 200) {
        for (int i = 0; i < max_ticks; ++i) {
            if (condition())
                return true;
            Tick();
        }
        return condition();
    }
    void Connect() {
        session.Start_Link();
        ASSERT_TRUE(Wait_Until([&] { return link.Server_Thread_Running.load(); }));
        ASSERT_TRUE(Tick_Until([&] { return status.Comm_State == Polling; }));
    }

    // Counted on the simulator's thread: declared before it, so it outlives that thread.
    int Resets_Seen = 0;
    sim::Controller_Simulator Sim;
};

} // namespace

TEST_F(Monitor_Test, NeverAnsweringControllerIsAskedOnEveryTickWithoutReconnecting) {
    Sim.Set_Faults(Silent());
    session.Start_Link();
    ASSERT_TRUE(Wait_Until([&] { return link.Server_Thread_Running.load(); }));
    // A minute of ticks at 200 ms, with the watchdog timer as it stands.
    for (int i = 0; i < 300; ++i) {
        tick.tmr_Get_TALVO_InfoTimer();
        if (view.Timer(Tick_Timer::Watchdog))
            session.tmr_Connection_TimeoutTimer();
        std::this_thread::sleep_for(1ms); // ticks are far apart in life; a burst would overrun the socket
    }
    EXPECT_TRUE(Sim.Wait_For_Command(Cmd_Identity_Request, 5s, 300));
    EXPECT_EQ(Sim.Requests().size(), 300u);
    EXPECT_EQ(status.Comm_State, Identify);
    EXPECT_EQ(Text(view.Picture.Machine_State), "Connecting...");
    EXPECT_FALSE(view.Timer(Tick_Timer::Watchdog));
}

TEST_F(Monitor_Test, AnsweredTickAsksTwiceUnansweredOnce) {
    Connect();
    Tick();
    ASSERT_TRUE(Wait_Until([&] { return link.Reply_Received.load(); }));
    // The tick's second request may still be on its way: a marker after it, then the count
    // starts.
    Send_Reset_Request(link);
    ASSERT_TRUE(Sim.Wait_For_Command(Cmd_Job_Count_Reset_Request, 2s));
    // The next tick must find Reply_Received set, the case that asks twice. The tick after it
    // finds no answer from the silent controller and asks once, which makes 2 + 1 = 3.
    ASSERT_TRUE(Wait_Until([&] { return link.Reply_Received.load(); }));
    Sim.Clear_Requests();
    Sim.Set_Faults(Silent());
    tick.tmr_Get_TALVO_InfoTimer();
    ASSERT_TRUE(Sim.Wait_For_Command(Cmd_Status_Request, 2s, 2));
    tick.tmr_Get_TALVO_InfoTimer();
    ASSERT_TRUE(Sim.Wait_For_Command(Cmd_Status_Request, 2s, 3));
    // A marker request after them: once it is in, every request before it is too.
    Send_Reset_Request(link);
    ASSERT_TRUE(Sim.Wait_For_Command(Cmd_Job_Count_Reset_Request, 2s));
    EXPECT_EQ(Sim.Requests_Of(Cmd_Status_Request).size(), 3u);
}

TEST_F(Monitor_Test, SilenceReconnectsAndTheSameThreadComesBack) {
    Connect();
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 41; });
    ASSERT_TRUE(Tick_Until([&] { return Text(view.Picture.Jobs) == "Jobs: 41"; }));
    const int port = link.Network.Local_Port;

    Sim.Set_Faults(Silent());
    // Answers already on their way arrive before this marker, which comes after them.
    Sim.Send_To_Client(sim::Controller_Simulator::Status_Reply({0, 0, 255, 4242, 1, 0, ""}));
    ASSERT_TRUE(Wait_Until([&] { return status.Job_Count == 4242; }));
    status.Link_Timeout = 10000;
    for (int i = 0; i < 100; ++i) {
        session.tmr_Connection_TimeoutTimer();
        tick.tmr_Get_TALVO_InfoTimer();
    }
    EXPECT_EQ(status.Comm_State, Polling);
    session.tmr_Connection_TimeoutTimer();
    EXPECT_EQ(status.Comm_State, Identify);
    EXPECT_EQ(Text(view.Picture.Machine_State), "Connecting...");

    Sim.Set_Faults({});
    ASSERT_TRUE(Tick_Until([&] { return status.Comm_State == Polling; }));
    EXPECT_TRUE(view.Timer(Tick_Timer::Watchdog));
    EXPECT_EQ(link.Network.Local_Port, port);
    EXPECT_TRUE(link.Server_Thread_Running);
    ASSERT_TRUE(Tick_Until([&] { return Text(view.Picture.Jobs) == "Jobs: 41"; }));
}

TEST_F(Monitor_Test, UndecodedRepliesKeepTheLinkAlive) {
    Connect();
    Sim.Set_Command_Handler(Cmd_Status_Request, [](const sim::Sim_Request&, sim::Reply_Sink& out) {
        out.Reply({0, 0, 99, 1, 2, 3});
    });
    // 150 calls are more than the 100 that use up a countdown of 10000, so the state stays at
    // Polling only if these replies refill it.
    for (int i = 0; i < 150; ++i) {
        session.tmr_Connection_TimeoutTimer();
        Tick();
    }
    EXPECT_EQ(status.Comm_State, Polling);
    EXPECT_GT(status.Link_Timeout, 9000);
}

TEST_F(Monitor_Test, ResetIsRepeatedUntilAcknowledged) {
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 7; });
    Connect();
    ASSERT_TRUE(Tick_Until([&] { return Text(view.Picture.Jobs) == "Jobs: 7"; }));
    // The controller loses the first two reset requests.
    Sim.Set_Command_Handler(Cmd_Job_Count_Reset_Request, [&](const sim::Sim_Request&, sim::Reply_Sink& out) {
        if (++Resets_Seen <= 2)
            return;
        Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 0; });
        out.Reply(sim::Controller_Simulator::Ack_Reply(5));
    });
    tick.Img_Button_Parts_ResetClick();
    ASSERT_TRUE(Tick_Until([&] { return status.Comm_State == Polling; }));
    EXPECT_GE(Sim.Requests_Of(Cmd_Job_Count_Reset_Request).size(), 3u);
    ASSERT_TRUE(Tick_Until([&] { return Text(view.Picture.Jobs) == "Jobs: 0"; }));
}

TEST_F(Monitor_Test, DisconnectWhileConnectingThenConnectAgainBindsTheSamePort) {
    Sim.Set_Faults(Silent());
    session.Start_Link();
    ASSERT_TRUE(Wait_Until([&] { return link.Server_Thread_Running.load(); }));
    const int port = link.Network.Local_Port;
    Tick();
    session.Stop_Link();
    EXPECT_FALSE(link.Server_Thread_Running);
    EXPECT_FALSE(link.Has_Send_Endpoint());
    EXPECT_FALSE(view.Timer(Tick_Timer::Poll));

    Sim.Set_Faults({});
    session.Start_Link();
    ASSERT_TRUE(Wait_Until([&] { return link.Server_Thread_Running.load(); }));
    EXPECT_EQ(link.Network.Local_Port, port);
    ASSERT_TRUE(Tick_Until([&] { return status.Comm_State == Polling; }));
}

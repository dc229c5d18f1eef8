// The machine events and the link figures as the poll tick and the session feed them, against
// the simulated controller over loopback. Timer handlers are called directly.
#include <gtest/gtest.h>

#include <atomic>

#include "monitor/Link_Health.h"
#include "monitor/Machine_Events.h"
#include "sim/Controller_Simulator.h"
#include "support/Monitor_Stack.h"
#include "support/Test_Support.h"

using namespace talvo;
using namespace std::chrono_literals;
using talvo::test::Wait_Until;

namespace {

class Watch_Link_Test : public testing::Test, protected test::Monitor_Stack {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Sim.Start_On_Free_Loopback());
        const auto ip = Sim.Address();
        settings.Settings.Set_IP_Address(
            {127, 0, 0, static_cast<uint8_t>(std::stoi(ip.substr(ip.rfind('.') + 1)))});
        session.Events = &events;
        session.Health = &health;
        decoder.Health = &health;
        events.Subscribe([this](const Machine_Event& e) { Seen.push_back(e.Kind); });
    }
    // The receive thread and the session use the watchers, which go before the stack does.
    void TearDown() override { session.Stop_Link(); }

    void Tick(std::chrono::milliseconds pause = 5ms) {
        tick.tmr_Get_TALVO_InfoTimer();
        std::this_thread::sleep_for(pause);
    }
    bool Tick_Until(const std::function<bool()>& condition, int max_ticks = 400) {
        for (int i = 0; i < max_ticks && !condition(); ++i)
            Tick();
        return condition();
    }
    void Connect() {
        session.Start_Link();
        ASSERT_TRUE(Wait_Until([&] { return link.Server_Thread_Running.load(); }));
        ASSERT_TRUE(Tick_Until([&] { return status.Comm_State == Polling && events.Last_Status(); }));
    }
    std::size_t Count(Event_Kind kind) const { return std::count(Seen.begin(), Seen.end(), kind); }

    sim::Controller_Simulator Sim;
    Machine_Events events;
    Link_Health health;
    std::vector<Event_Kind> Seen;
};

} // namespace

TEST_F(Watch_Link_Test, LinkFiguresFromAControllerThatLosesAQuarterAndAnswersLate) {
    // Every fourth status reply is lost; every reply leaves 30 ms late.
    std::atomic<int> asked{0};
    Sim.Set_Command_Handler(1, [&](const sim::Sim_Request&, sim::Reply_Sink& sink) {
        if (++asked % 4 != 0)
            sink.Reply(sim::Controller_Simulator::Status_Reply(Sim.Machine()));
    });
    sim::Sim_Faults late;
    late.Delay_Ms = 30;
    Sim.Set_Faults(late);
    Connect();
    // The ticks come further apart than the delay, as the real 200 ms tick does.
    for (int i = 0; health.Figures(std::chrono::steady_clock::now()).Settled < 100; ++i) {
        ASSERT_LT(i, 400);
        Tick(70ms);
    }
    const auto f = health.Figures(std::chrono::steady_clock::now());
    ASSERT_TRUE(f.Round_Trip_Ms && f.Loss_Percent && f.Seconds_Since_Reply);
    EXPECT_GE(*f.Round_Trip_Ms, 30.0);
    EXPECT_LT(*f.Round_Trip_Ms, 60.0);
    EXPECT_NEAR(*f.Loss_Percent, 25.0, 2.0);
    EXPECT_LT(*f.Seconds_Since_Reply, 1.0);
}

TEST_F(Watch_Link_Test, PollTickAndSessionRaiseEachEventOnce) {
    Sim.Set_Machine({0, 0, 5, 3, 1, 0, ""}); // already in alarm: the starting point, not an event
    Connect();
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    ASSERT_TRUE(Tick_Until([&] { return Count(Event_Kind::Alarm_Cleared) == 1; }));
    Sim.Start_Job({300ms, "RUN.NC"});
    ASSERT_TRUE(Tick_Until([&] { return Count(Event_Kind::Job_Finished) == 1; }));
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Tool_Change_Byte = 0; });
    ASSERT_TRUE(Tick_Until([&] { return Count(Event_Kind::Tool_Change) == 1; }));

    // Silence until the watchdog runs out, then the controller answers again.
    sim::Sim_Faults silent;
    silent.Silent = true;
    Sim.Set_Faults(silent);
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i <= 101; ++i)
        session.tmr_Connection_TimeoutTimer();
    EXPECT_EQ(Count(Event_Kind::Link_Lost), 1u);
    Sim.Set_Faults({});
    ASSERT_TRUE(Tick_Until([&] { return Count(Event_Kind::Link_Back) == 1; }));
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(Seen, (std::vector<Event_Kind>{Event_Kind::Alarm_Cleared, Event_Kind::Job_Finished,
                                             Event_Kind::Tool_Change, Event_Kind::Link_Lost,
                                             Event_Kind::Link_Back}));
}

TEST_F(Watch_Link_Test, TransferResultsBecomeEventsOnce) {
    std::vector<Machine_Event> ended;
    events.Subscribe([&](const Machine_Event& e) {
        if (e.Kind == Event_Kind::Transfer_Ended)
            ended.push_back(e);
    });
    Connect();
    nc_file.File_Name = QStringLiteral("BRACKET.NC");
    status.Comm_State = File_Sent;
    Tick();
    status.Transfer_Error = 2;
    Tick();
    Tick();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_TRUE(ended[0].Transfer_Ok);
    EXPECT_EQ(ended[0].Transfer_Message, "File sent: BRACKET.NC");
    EXPECT_FALSE(ended[1].Transfer_Ok);
    EXPECT_EQ(ended[1].Transfer_Message, "No USB Flash drive connected\nto TALVO");
}

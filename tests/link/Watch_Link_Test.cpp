// The machine events and the link figures as the poll tick and the session feed them, against
// the simulated controller over loopback. Timer handlers are called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>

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
    bool Tick_Until(const std::function<bool()>& condition, int max_ticks = 400,
                    std::chrono::milliseconds pause = 5ms) {
        for (int i = 0; i < max_ticks && !condition(); ++i)
            Tick(pause);
        return condition();
    }
    // pause: the time between ticks, 200 ms as the program's when replies come late.
    void Connect(std::chrono::milliseconds pause = 5ms) {
        session.Start_Link();
        ASSERT_TRUE(Wait_Until([&] { return link.Server_Thread_Running.load(); }));
        ASSERT_TRUE(Tick_Until([&] { return status.Comm_State == Polling && events.Last_Status(); },
                               static_cast<int>(20s / pause), pause));
    }
    Link_Health_Figures Figures() const { return health.Figures(std::chrono::steady_clock::now()); }
    std::size_t Count(Event_Kind kind) const { return std::count(Seen.begin(), Seen.end(), kind); }

    // Counted on the simulator's thread: declared before it, so it outlives that thread.
    std::atomic<int> Asked{0};
    sim::Controller_Simulator Sim;
    Machine_Events events;
    Link_Health health;
    std::vector<Event_Kind> Seen;
};

} // namespace

TEST_F(Watch_Link_Test, LinkFiguresFromAControllerThatLosesAQuarterAndAnswersLate) {
    // Every fourth status reply is lost; every reply leaves 30 ms late.
    Sim.Set_Command_Handler(1, [&](const sim::Sim_Request&, sim::Reply_Sink& sink) {
        if (++Asked % 4 != 0)
            sink.Reply(sim::Controller_Simulator::Status_Reply(Sim.Machine()));
    });
    sim::Sim_Faults late;
    late.Delay_Ms = 30;
    Sim.Set_Faults(late);
    Connect();
    // The real 200 ms tick: a reply held up on a busy machine must be late by 150 ms before it
    // could be taken for the next tick's.
    for (int i = 0; health.Figures(std::chrono::steady_clock::now()).Settled < 100; ++i) {
        ASSERT_LT(i, 400);
        Tick(200ms);
    }
    const auto f = health.Figures(std::chrono::steady_clock::now());
    ASSERT_TRUE(f.Round_Trip_Ms && f.Loss_Percent && f.Seconds_Since_Reply);
    // Never shorter than the delay, and short of a tick (200 ms) more, which a reply paired with
    // the tick before's request would be off by; load may only lengthen it within that.
    EXPECT_GE(*f.Round_Trip_Ms, 30.0 - 1.0);
    EXPECT_LT(*f.Round_Trip_Ms, 30.0 + 200.0);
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

TEST_F(Watch_Link_Test, NoLossOnALoopbackLinkWithoutDelay) {
    Connect();
    // Replies come back within microseconds: before the tick that asked has gone on.
    const auto asked_before = Sim.Requests_Of(1).size();
    while (Sim.Requests_Of(1).size() < asked_before + 300) {
        Tick(1ms);
        const auto f = Figures();
        if (f.Loss_Percent) {
            ASSERT_EQ(*f.Loss_Percent, 0.0) << f.Settled << " settled";
        }
    }
    std::this_thread::sleep_for(1100ms);
    const auto f = Figures();
    ASSERT_TRUE(f.Loss_Percent);
    EXPECT_EQ(*f.Loss_Percent, 0.0);
    EXPECT_EQ(f.Settled, 100);
}

TEST_F(Watch_Link_Test, RoundTripOfASlowControllerAtEveryDelayUpToTheReplyTimeout) {
    // Delays up to the program's 1 s reply time-out, with a time-out of 3 s here: a reply held up
    // on a loaded machine by the last 100 ms would count as lost, which is right but not what
    // this test looks at. Nor is the rule that pairs a reply with a request whose round trip
    // fits the recent ones (within a tolerance, for links that lose replies): a reply held up by
    // about a tick on a loaded machine fits the next tick's request, and the request before it
    // counts as lost. Nothing is lost here, so each reply answers the oldest waiting request;
    // with no tolerance the fitting rule never applies and the figures stay exact under load.
    Link_Health patient(Link_Health::Timing{3000ms, 0ms});
    session.Health = &patient;
    decoder.Health = &patient;
    for (const int delay : {0, 5, 100, 300, 900}) {
        SCOPED_TRACE(delay);
        sim::Sim_Faults late;
        late.Delay_Ms = delay;
        Sim.Set_Faults(late);
        Connect(200ms);
        for (int i = 0; i < 14; ++i)
            Tick(200ms);
        const auto f = patient.Figures(std::chrono::steady_clock::now());
        ASSERT_TRUE(f.Round_Trip_Ms && f.Loss_Percent);
        // The median of replies paired with their own requests: never shorter than the delay, and
        // short of one poll interval (200 ms) more, which a reply paired with another tick's
        // request would be off by (earlier requests make it longer, later ones shorter).
        EXPECT_GE(*f.Round_Trip_Ms, delay - 1.0);
        EXPECT_LT(*f.Round_Trip_Ms, delay + 200.0);
        EXPECT_EQ(*f.Loss_Percent, 0.0);
        EXPECT_GE(f.Settled, 14);
        session.Stop_Link();
        // Replies still on their way must not reach the next connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay + 100));
    }
    session.Health = &health;
    decoder.Health = &health;
}

TEST_F(Watch_Link_Test, LossOfASlowControllerThatDropsReplies) {
    for (const int percent : {20, 50}) {
        SCOPED_TRACE(percent);
        std::mutex guard;
        std::vector<bool> dropped;
        std::mt19937 random(static_cast<unsigned>(percent));
        Sim.Set_Command_Handler(1, [&](const sim::Sim_Request&, sim::Reply_Sink& sink) {
            std::lock_guard lock(guard);
            // The first reply of a connection anchors the pairing: it is let through.
            dropped.push_back(!dropped.empty() && static_cast<int>(random() % 100) < percent);
            if (!dropped.back())
                sink.Reply(sim::Controller_Simulator::Status_Reply(Sim.Machine()));
        });
        sim::Sim_Faults late;
        late.Delay_Ms = 230; // requests of three ticks in flight
        Sim.Set_Faults(late);
        Connect(100ms);
        while (Sim.Requests_Of(1).size() < 130)
            Tick(100ms);
        std::this_thread::sleep_for(1100ms); // every request settled
        const auto f = Figures();
        ASSERT_TRUE(f.Round_Trip_Ms && f.Loss_Percent);
        std::lock_guard lock(guard);
        ASSERT_GE(dropped.size(), 100u);
        const auto truth = static_cast<double>(std::count(dropped.end() - 100, dropped.end(), true));
        EXPECT_NEAR(*f.Loss_Percent, truth, 3.0);
        // Paired with its own request: at least the delay, and short of the 100 ms a pairing with
        // a neighbouring tick's request would be off by.
        EXPECT_GE(*f.Round_Trip_Ms, 230.0 - 1.0);
        EXPECT_LT(*f.Round_Trip_Ms, 230.0 + 100.0);
        session.Stop_Link();
        Sim.Clear_Requests();
        std::this_thread::sleep_for(200ms);
    }
}

TEST_F(Watch_Link_Test, BackToBackJobsGiveOneFinishedJobPerCount) {
    std::vector<Machine_Event> rows;
    events.Subscribe([&](const Machine_Event& e) {
        if (e.Kind == Event_Kind::Job_Finished)
            rows.push_back(e);
    });
    // Jobs longer than the poll interval, and jobs so short that several end between two statuses.
    for (const auto job : {1200ms, 90ms}) {
        SCOPED_TRACE(job.count());
        rows.clear();
        Sim.Start_Job({job, "LOOP.NC", true});
        Connect();
        const int32_t first = events.Last_Status()->Job_Count;
        for (int i = 0; i < 20; ++i)
            Tick(200ms);
        Sim.Update_Machine([](sim::Sim_Machine& m) { m.Machine_State = 0; }); // the last job cut short
        const int32_t last = Sim.Machine().Job_Count;
        ASSERT_TRUE(Tick_Until([&] { return events.Last_Status()->Machine_State == 0; }));
        for (int i = 0; i < 3; ++i)
            Tick();
        ASSERT_GT(last - first, 2);
        // One row per count, in order; the job cut short is a stopped row of its own where the
        // statuses show it (its job time fell back), none where they cannot (jobs under a second).
        ASSERT_GE(rows.size(), static_cast<std::size_t>(last - first));
        for (int32_t i = 0; i < last - first; ++i) {
            EXPECT_EQ(rows[static_cast<std::size_t>(i)].Result, Job_Result::Done);
            EXPECT_EQ(rows[static_cast<std::size_t>(i)].Job_Count, first + i + 1);
        }
        ASSERT_LE(rows.size(), static_cast<std::size_t>(last - first + 1));
        if (rows.size() > static_cast<std::size_t>(last - first)) {
            EXPECT_EQ(rows.back().Result, Job_Result::Stopped);
        }
        session.Stop_Link();
    }
}

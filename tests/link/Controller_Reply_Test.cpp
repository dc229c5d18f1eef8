// A headless controller against the simulator over loopback: what its readers are told when a
// status reply arrives between two poll ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller/Controller.h"
#include "monitor/Requests.h"
#include "sim/Controller_Simulator.h"
#include "support/Test_Support.h"

using namespace talvo;
using namespace std::chrono_literals;
using talvo::test::Wait_Until;

#if !defined(__SANITIZE_THREAD__) // that build tells states at the tick only

TEST(Controller_Reply, A_State_Told_Between_Ticks_Is_One_The_Machine_Events_Saw) {
    sim::Controller_Simulator sim;
    ASSERT_TRUE(sim.Start_On_Free_Loopback());
    Controller_Options options;
    options.Timing = test::Test_Link_Timing();
    Controller core(options);
    const std::string ip = sim.Address();
    core.Aim_At({127, 0, 0, static_cast<uint8_t>(std::stoi(ip.substr(ip.rfind('.') + 1)))});
    std::vector<Event_Kind> events;
    std::vector<Machine_Kind> states;
    core.Subscribe([&](const Controller_Event& told) {
        if (told.Kind == Controller_Event_Kind::Machine)
            events.push_back(told.Machine.Kind);
        else if (told.Kind == Controller_Event_Kind::State_Changed)
            states.push_back(told.State.Kind);
    });
    core.Start();
    ASSERT_TRUE(Wait_Until([&] { return !states.empty() && states.back() == Machine_Kind::Stopped; }, 10s));

    // No tick from here on: each reply below arrives and is superseded before any tick could
    // look at it, as an alarm shorter than a tick is.
    core.View.Poll_Timer.stop();
    const auto ask = [&](uint8_t alarm, Machine_Kind expected) {
        sim.Update_Machine([alarm](sim::Sim_Machine& m) { m.Alarm_Code = alarm; });
        Send_Status_Request(core.Controller_Link, false);
        return Wait_Until([&] { return states.back() == expected; }, 5s);
    };
    ASSERT_TRUE(ask(5, Machine_Kind::Alarm));
    ASSERT_TRUE(ask(255, Machine_Kind::Stopped));

    const auto count = [&](Event_Kind kind) { return std::count(events.begin(), events.end(), kind); };
    EXPECT_EQ(count(Event_Kind::Alarm_Raised), 1);
    EXPECT_EQ(count(Event_Kind::Alarm_Cleared), 1);
    core.Stop();
}

#endif

// What the window shows, as the controller tells it with no window at all: the connecting view,
// the connected one, an alarm's blink, and nothing told while nothing changes.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "cli/Option_Groups.h"
#include "controller/Controller.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

struct Told {
    Controller_Event_Kind Kind;
    Window_Picture Picture;
    Controller_State State;
};

TEST(Controller_Picture, Told_On_Each_Change_And_Before_The_Controller_Is_Called_Online) {
    Sim_Controller c;
    sim::Sim_Machine m;
    m.Job_Count = 9;
    c.Sim.Set_Machine(m);
    Controller core;
    std::vector<Told> told;
    const Controller_Subscription subscription = core.Subscribe([&](const Controller_Event& e) {
        if (e.Kind == Controller_Event_Kind::Picture || e.Kind == Controller_Event_Kind::State_Changed ||
            e.Kind == Controller_Event_Kind::Polled)
            told.push_back({e.Kind, e.Picture, e.State});
    });
    const auto pictures = [&] {
        std::vector<Window_Picture> seen;
        for (const Told& t : told)
            if (t.Kind == Controller_Event_Kind::Picture)
                seen.push_back(t.Picture);
        return seen;
    };
    cli::Aim_At_Address(core, c.Address().toStdString());
    core.Start();

    // The connecting view comes first, told as the link starts.
    ASSERT_FALSE(pictures().empty());
    const Window_Picture connecting = pictures().front();
    EXPECT_EQ(connecting.Machine_State.Text, QStringLiteral("Connecting..."));
    EXPECT_EQ(connecting.Machine_State.Look, Caption_Look::Busy);
    EXPECT_EQ(connecting.File_Name.Text, QStringLiteral("Trying to connect to\nIP: ") + c.Address());
    EXPECT_EQ(connecting.File_Name_At, File_Name_Place::Connecting);
    EXPECT_EQ(connecting.Layout, Window_Layout::Narrow);
    EXPECT_FALSE(connecting.Jobs.Shown);
    EXPECT_FALSE(connecting.Send_Shown);

    ASSERT_TRUE(Wait_Until([&] { return core.Online(); }, 10s));
    // The first state that calls the machine online (a status drawn) comes after the picture that
    // shows that status: online means the window shows it.
    bool shown = false;
    bool stated = false;
    for (const Told& t : told) {
        if (t.Kind == Controller_Event_Kind::Picture && t.Picture.Jobs.Text == QStringLiteral("Jobs: 9") &&
            t.Picture.Machine_State.Text == QStringLiteral("Machine Stopped"))
            shown = true;
        if (t.Kind == Controller_Event_Kind::State_Changed && t.State.Online) {
            EXPECT_TRUE(shown);
            stated = true;
            break;
        }
    }
    EXPECT_TRUE(stated);
    const Window_Picture connected = core.Picture();
    EXPECT_EQ(connected.Layout, Window_Layout::As_Chosen);
    EXPECT_EQ(connected.File_Name_At, File_Name_Place::Connected);
    EXPECT_TRUE(connected.Jobs.Shown && connected.Send_Shown && connected.Drop_Shown &&
                connected.Accept_Drops);
    EXPECT_EQ(connected.Machine_State.Look, Caption_Look::Stopped);

    // Ticks that change nothing tell no picture.
    const auto polled = [&] {
        return std::count_if(told.begin(), told.end(),
                             [](const Told& t) { return t.Kind == Controller_Event_Kind::Polled; });
    };
    const std::size_t before = pictures().size();
    const auto ticks = polled();
    ASSERT_TRUE(Wait_Until([&] { return polled() >= ticks + 10; }, 10s));
    EXPECT_EQ(pictures().size(), before);

    // An alarm: its caption and look, then the blink's hidden phase, each told as a picture.
    m.Alarm_Code = 5;
    c.Sim.Set_Machine(m);
    ASSERT_TRUE(Wait_Until(
        [&] { return core.Picture().Machine_State.Text == QStringLiteral("SPINDLE ALARM"); }, 10s));
    EXPECT_EQ(core.Picture().Machine_State.Look, Caption_Look::Alarm);
    ASSERT_TRUE(Wait_Until([&] { return !pictures().back().Machine_State.Shown; }, 10s));
    m.Alarm_Code = 255;
    c.Sim.Set_Machine(m);
    ASSERT_TRUE(Wait_Until(
        [&] {
            const Window_Picture last = pictures().back();
            return last.Machine_State.Text == QStringLiteral("Machine Stopped") && last.Machine_State.Shown;
        },
        10s));
    EXPECT_EQ(pictures().back(), core.Picture());
    core.Stop();
}

} // namespace
} // namespace talvo::test

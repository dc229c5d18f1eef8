// The controller's state value against the window: through a run of status replies, the state's
// text is the caption the poll tick has drawn, and its kind follows the same record.
#include <gtest/gtest.h>

#include <QLocale>

#include "controller/Controller_State.h"
#include "sim/Controller_Simulator.h"
#include "support/Monitor_Stack.h"

using namespace talvo;
using sim::Controller_Simulator;
using talvo::test::Text;

namespace {

class Controller_State_Test : public testing::Test, protected test::Monitor_Stack {
  protected:
    Controller_State_Test()
        : Monitor_Stack([] { return Local_Date_Time{12, 0, 0, 1, 6, 2026}; }, QLocale(QLocale::English)) {
        link.Network.Controller_IP = "127.0.0.1";
    }

    void Reply(const std::vector<uint8_t>& d) {
        decoder.Decode_Reply(d);
        link.Reply_Received = true;
        decoder.Reply_Accepted(d);
    }

    // The state as the controller makes it once this connection has drawn a status.
    Controller_State State() const {
        Controller_State_Source source;
        source.Connected = true;
        source.Status_Drawn = true;
        source.Tool_Change_Shown = tick.Tool_Change_Shown();
        return Make_Controller_State(status, source);
    }
};

} // namespace

TEST_F(Controller_State_Test, TextIsTheCaptionThePollTickDrewAndKindFollowsTheRecord) {
    session.Connect_To_Controller();
    tick.tmr_Get_TALVO_InfoTimer();
    Reply(Controller_Simulator::Identity_Reply({7000, 3.1f, "MILL"}));
    tick.tmr_Get_TALVO_InfoTimer();
    Reply(Controller_Simulator::Ack_Reply(3));

    struct Step {
        const char* What;
        sim::Sim_Machine Machine;
        Machine_Activity Kind;
        const char* Text;
    };
    const Step steps[] = {
        {"stopped", {0, 0, 255, 5, 1, 0, ""}, Machine_Activity::Stopped, "Machine Stopped"},
        {"machining", {40, 2, 255, 5, 1, 100, "JOB.NC"}, Machine_Activity::Machining, "Machining"},
        {"spindle alarm", {40, 2, 5, 5, 1, 100, "JOB.NC"}, Machine_Activity::Alarm, "SPINDLE ALARM"},
        {"alarm gone", {40, 2, 255, 5, 1, 100, "JOB.NC"}, Machine_Activity::Machining, "Machining"},
        {"tool change", {40, 2, 255, 5, 0, 100, "JOB.NC"}, Machine_Activity::Tool_Change, "Change Tool"},
        {"limit alarm over a tool change",
         {40, 2, 7, 5, 0, 100, "JOB.NC"},
         Machine_Activity::Alarm,
         "X HARD LIMIT\nALARM"},
        {"stopped after the job", {100, 0, 255, 6, 1, 120, ""}, Machine_Activity::Stopped, "Machine Stopped"},
    };
    for (const Step& s : steps) {
        Reply(Controller_Simulator::Status_Reply(s.Machine));
        // Two ticks: the one that draws the reply, and one that clears an alert it ended.
        tick.tmr_Get_TALVO_InfoTimer();
        tick.tmr_Get_TALVO_InfoTimer();
        const Controller_State state = State();
        EXPECT_EQ(Text(view.Picture.Machine_State), Machine_Status_Text(status, tick.Tool_Change_Shown()))
            << s.What;
        EXPECT_EQ(state.State_Text, QString::fromUtf8(s.Text)) << s.What;
        EXPECT_EQ(state.Kind, s.Kind) << s.What;
        EXPECT_EQ(state.Running_File,
                  s.Machine.Machine_State == Machining ? QStringLiteral("JOB.NC") : QString())
            << s.What;
    }
}

TEST_F(Controller_State_Test, NothingOfTheRecordShowsBeforeThisConnectionDrewAStatus) {
    status.Machine_State = Machining;
    status.Alarm_Code = 5;
    Controller_State_Source source;
    source.Connected = true; // identified, but no status drawn yet
    const Controller_State state = Make_Controller_State(status, source);
    EXPECT_FALSE(state.Online);
    EXPECT_EQ(state.Kind, Machine_Activity::Offline);
    EXPECT_EQ(state.State_Text, QStringLiteral("Connecting..."));
}

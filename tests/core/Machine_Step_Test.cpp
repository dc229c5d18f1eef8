// The machine-event step without sockets, widgets or clocks: tables of input sequences as the
// controller's status replies, the watchdog and the session feed them, with the events each step raises; and
// seeded random sequences that must keep the step's invariants.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/Machine_Step_Check.h"
#include "monitor/Machine_Step.h"
#include "support/Event_Letters.h"

using namespace talvo;

namespace {

using K = Machine_Input_Kind;

// A status: machine state, alarm, job count, tool change pending, job time, serial, and the
// connection it was decoded on (0 not known).
struct St {
    uint8_t State = 0;
    uint8_t Alarm = No_Alarm;
    int32_t Count = 7;
    bool Tool = false;
    int32_t Time = 0;
    int32_t Serial = 1234;
    uint32_t Connection = 0;
};

struct In {
    K Kind;
    St Status = {};
    int Ms = 200;            // since the input before
    uint32_t Connection = 0; // a start or a loss: the connection that follows
};

const In Start{K::Link_Started, {}, 0};
const In Up{K::Link_Up, {}, 0};
const In Lost{K::Link_Lost, {}, 10'000};
const In Stop{K::Link_Stopped, {}, 0};
In Poll(St s) {
    return {K::Status_Polled, s};
}
In Received(St s) {
    return {K::Status_Received, s};
}
// The link started on, or the watchdog's new attempt at, connection c.
In Start_On(uint32_t c) {
    return {K::Link_Started, {}, 0, c};
}
In Lost_Then(uint32_t c) {
    return {K::Link_Lost, {}, 10'000, c};
}
// A status decoded on connection c.
St On(uint32_t c, St s) {
    s.Connection = c;
    return s;
}

struct Run {
    QString Steps; // the letters of each step, '|' between steps
    Machine_Model Model;
};

Run Feed(const std::vector<In>& inputs) {
    Run run;
    QDateTime at(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const In& in = inputs[i];
        at = at.addMSecs(in.Ms);
        Machine_Input input;
        input.Kind = in.Kind;
        input.Time = at;
        input.Connection = in.Connection;
        input.Status.Machine_State = in.Status.State;
        input.Status.Alarm_Code = in.Status.Alarm;
        input.Status.Job_Count = in.Status.Count;
        input.Status.Tool_Change_Pending = in.Status.Tool;
        input.Status.Job_Time = in.Status.Time;
        input.Status.Serial_Number = in.Status.Serial;
        input.Status.Connection = in.Status.Connection;
        input.Status.Running_File_Name = QStringLiteral("PART.NC");
        Machine_Step_Result result = Machine_Step(run.Model, input);
        EXPECT_EQ(fuzzing::Broken_Invariant(run.Model, input, result).toStdString(), "");
        if (i > 0)
            run.Steps += '|';
        run.Steps += test::Event_Letters(result.Events);
        run.Model = std::move(result.Next);
    }
    return run;
}

struct Case {
    const char* Name;
    std::vector<In> Inputs;
    const char* Steps;
};

} // namespace

TEST(Machine_Step_Test, EachInputSequenceRaisesItsEventsAtTheStepThatExplainsThem) {
    const St stopped{0}, machining{2}, counted{0, No_Alarm, 8}, alarm{0, 5};
    const std::vector<Case> cases{
        {"connecting: nothing before the first status", {Start, Up}, "|"},
        // The first status is the starting point; a polled status counts once the next agrees.
        {"first status", {Start, Up, Poll(stopped), Poll(stopped), Poll(stopped)}, "||||"},
        {"machining, then stopped with the counter risen",
         {Start, Up, Poll(stopped), Poll(stopped), Poll(machining), Poll(machining), Poll(counted),
          Poll(counted)},
         "|||||||Jd"},
        {"back-to-back jobs: the counter rises while machining",
         {Start, Up, Poll({2, No_Alarm, 7, false, 50}), Poll({2, No_Alarm, 7, false, 51}),
          Poll({2, No_Alarm, 8, false, 1}), Poll({2, No_Alarm, 8, false, 2}),
          Poll({2, No_Alarm, 9, false, 1}), Poll({2, No_Alarm, 9, false, 2})},
         "|||||Jd||Jd"},
        // Anything on the network can send one datagram from the controller's address: an alarm
        // in one status only is not told, to any reader; in two it is raised and cleared.
        {"an alarm in one status only",
         {Start, Up, Poll(stopped), Poll(stopped), Poll(alarm), Poll(stopped), Poll(stopped)},
         "||||||"},
        {"an alarm in two statuses (one tick's two replies, or two ticks)",
         {Start, Up, Poll(stopped), Poll(stopped), Poll(alarm), Poll(alarm), Poll(stopped), Poll(stopped)},
         "|||||A||C"},
        {"tool change pending",
         {Start, Up, Poll(machining), Poll(machining), Poll({2, No_Alarm, 7, true}),
          Poll({2, No_Alarm, 7, true}), Poll({2, No_Alarm, 7, true})},
         "|||||T|"},
        {"silence, watchdog, reconnection: the job ended meanwhile is told on answering",
         {Start, Up, Poll(machining), Poll(machining), Lost, Poll(machining), Up, Poll(counted),
          Poll(counted)},
         "||||L||B||Jd"},
        {"another controller answers: a new baseline",
         {Start, Up, Poll(stopped), Poll(stopped), Poll({0, No_Alarm, 90, false, 0, 77}),
          Poll({0, No_Alarm, 90, false, 0, 77})},
         "|||||"},
        {"a counter that jumps by millions is one row",
         {Start, Up, Poll(stopped), Poll(stopped), Poll({0, No_Alarm, 2'000'000}),
          Poll({0, No_Alarm, 2'000'000})},
         "|||||S"},
        {"stopped by hand",
         {Start, Up, Poll(machining), Poll(machining), Poll(stopped), Poll(stopped)},
         "|||||Js"},
        {"a transfer's end", {Start, Up, {K::Transfer_Ended}}, "||X"},
        // Replies of an earlier connection decoded after the link started again (two of one tick,
        // and one taken as it is) are not the starting point: the new connection's first status
        // is, and the job machined on it is told.
        {"a reply of the old connection after a new start",
         {Start_On(2), Up, Poll(On(2, stopped)), Poll(On(2, stopped)), Start_On(3), Up,
          Poll(On(2, machining)), Poll(On(2, machining)), Received(On(2, machining)), Poll(On(3, counted)),
          Poll(On(3, counted)), Poll(On(3, {2, No_Alarm, 8})), Poll(On(3, {2, No_Alarm, 8})),
          Poll(On(3, {0, No_Alarm, 9})), Poll(On(3, {0, No_Alarm, 9}))},
         "||||||||||||||Jd"},
        // Nor a change: the status kept across the watchdog's new attempt is compared with the new
        // connection's statuses only.
        {"a late reply of the lost connection after the watchdog's new attempt",
         {Start_On(2), Up, Poll(On(2, machining)), Poll(On(2, machining)), Lost_Then(3), Poll(On(2, counted)),
          Poll(On(2, counted)), Received(On(2, alarm)), Lost_Then(4), Poll(On(3, counted)), Up,
          Poll(On(4, machining)), Poll(On(4, machining)), Poll(On(4, counted)), Poll(On(4, counted))},
         "||||L||||||B||||Jd"},
        // Until the caller tells the connection, every status counts as before.
        {"a new attempt of no known number: every status counts",
         {Start_On(2), Up, Poll(On(2, machining)), Poll(On(2, machining)), Lost, Poll(On(3, counted)),
          Poll(On(3, counted))},
         "||||L||Jd"},
        {"a status of no known connection counts",
         {Start_On(2), Up, Poll(machining), Poll(On(2, machining)), Poll(counted), Poll(counted)},
         "|||||Jd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Feed(c.Inputs).Steps.toStdString(), c.Steps);
    }
}

// Random sequences from fixed seeds: link changes, statuses with counters that jump anywhere,
// other controllers, transfers, times that stand still or leap by hours. Each step keeps the
// invariants, and the step is a function: the same sequence gives the same events.
TEST(Machine_Step_Test, RandomSequencesKeepTheInvariantsAndRepeatExactly) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(60'000);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        std::vector<QString> first;
        for (int pass = 0; pass < 2; ++pass) {
            fuzzing::Byte_Source in(bytes);
            Machine_Model model;
            Machine_Input last;
            last.Time = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
            std::size_t step = 0;
            while (!in.Empty()) {
                const Machine_Input input = fuzzing::Next_Input(in, last);
                Machine_Step_Result result = Machine_Step(model, input);
                const QString broken = fuzzing::Broken_Invariant(model, input, result);
                ASSERT_EQ(broken.toStdString(), "") << "step " << step;
                const QString letters = test::Event_Letters(result.Events);
                if (pass == 0)
                    first.push_back(letters);
                else
                    ASSERT_EQ(letters.toStdString(), first[step].toStdString()) << "step " << step;
                model = std::move(result.Next);
                last = input;
                ++step;
            }
        }
    }
}

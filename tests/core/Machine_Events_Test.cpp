// Machine events from tables of status sequences: what each sequence raises, and nothing twice.
#include <gtest/gtest.h>

#include <vector>

#include "monitor/Machine_Events.h"
#include "monitor/Reply_Decoder.h"
#include "sim/Controller_Simulator.h"
#include "support/Event_Letters.h"
#include "support/Test_Support.h"

using namespace talvo;

namespace {

// A status step: machine state, alarm, job count, tool change pending, job time, file.
struct Step {
    uint8_t State;
    uint8_t Alarm = No_Alarm;
    int32_t Count = 7;
    bool Tool = false;
    int32_t Time = 0;
    const char* File = "PART.NC";
};

Status_Snapshot Snapshot(const Step& s, int32_t serial = 1234) {
    Status_Snapshot out;
    out.Machine_State = s.State;
    out.Alarm_Code = s.Alarm;
    out.Job_Count = s.Count;
    out.Tool_Change_Pending = s.Tool;
    out.Job_Time = s.Time;
    out.Running_File_Name = QString::fromUtf8(s.File);
    out.Serial_Number = serial;
    return out;
}

struct Fixture {
    QDateTime Clock{QDate(2026, 3, 5), QTime(14, 0, 0), Qt::OffsetFromUTC, 3600};
    Machine_Events Events{[this] { return Clock; }};
    std::vector<Machine_Event> Seen;
    Fixture() {
        Events.Subscribe([this](const Machine_Event& e) { Seen.push_back(e); });
        Events.Link_Started();
        Events.Link_Up();
    }
    void Feed(const std::vector<Step>& steps, int seconds_apart = 10) {
        for (const Step& s : steps) {
            Events.Status_Received(Snapshot(s));
            Clock = Clock.addSecs(seconds_apart);
        }
    }
    // As the poll tick hands them over: a change counts once the next status agrees.
    void Poll(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            Events.Status_Polled(Snapshot(s));
            Clock = Clock.addMSecs(200);
        }
    }
};

struct Sequence_Case {
    const char* Name;
    std::vector<Step> Steps;
    const char* Expected;
};

void Check_Sequences(const std::vector<Sequence_Case>& cases) {
    for (const Sequence_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        f.Feed(c.Steps);
        // The poll goes on: a job that stopped uncounted is told with the next status.
        f.Feed({c.Steps.back()});
        EXPECT_EQ(test::Event_Letters(f.Seen), QString::fromLatin1(c.Expected));
    }
}

} // namespace

TEST(Machine_Events_Test, StatusSequencesRaiseEachEventOnce) {
    const std::vector<Sequence_Case> cases{
        {"idle, nothing changes", {{0}, {0}, {0}}, ""},
        {"job counted up: done", {{0}, {2}, {2}, {0, No_Alarm, 8}, {0, No_Alarm, 8}}, "Jd"},
        {"counter goes up on the tick after the stop: done", {{0}, {2}, {0}, {0, No_Alarm, 8}}, "Jd"},
        {"stopped by hand", {{0}, {2}, {0}}, "Js"},
        {"alarm ends the job", {{0}, {2}, {2, 5}, {0, 5}, {0, 5}}, "AJa"},
        {"alarm and stop in one status", {{0}, {2}, {0, 12}}, "AJa"},
        {"alarm raised and cleared while stopped", {{0}, {0, 7}, {0, 7}, {0}}, "AC"},
        {"one alarm follows another", {{0}, {0, 5}, {0, 6}, {0}}, "AAC"},
        {"tool change raised once",
         {{2}, {2, No_Alarm, 7, true}, {2, No_Alarm, 7, true}, {2}, {2, No_Alarm, 7, true}},
         "TT"},
        {"counter reset", {{0, No_Alarm, 40}, {0, No_Alarm, 0}, {0, No_Alarm, 0}}, "R"},
        {"baseline in alarm raises nothing", {{0, 5}, {0, 5}}, ""},
        {"baseline alarm clearing is a change", {{0, 5}, {0}}, "C"},
        {"baseline machining ends counted", {{2, No_Alarm, 3}, {2, No_Alarm, 3}, {0, No_Alarm, 4}}, "Jd"},
        {"baseline tool change raises nothing", {{0, No_Alarm, 7, true}, {0, No_Alarm, 7, true}}, ""},
        {"machine state other than 2 is stopped", {{1}, {3}, {2}, {4}}, "Js"},
    };
    Check_Sequences(cases);
}

TEST(Machine_Events_Test, FinishedJobCarriesItsValues) {
    Fixture f;
    f.Feed({{0, No_Alarm, 7, false, 0, ""}});
    const QDateTime start = f.Clock;
    f.Feed({{2, No_Alarm, 7, false, 0, "BRACKET.NC"}, {2, No_Alarm, 7, false, 65, "BRACKET.NC"}});
    const QDateTime end = f.Clock;
    // The controller may clear the file name when it stops: the running job's name is kept.
    f.Feed({{0, 5, 7, false, 70, ""}, {0, 5, 7, false, 70, ""}});
    ASSERT_EQ(test::Event_Letters(f.Seen), "AJa");
    const Machine_Event& job = f.Seen[1];
    EXPECT_EQ(job.Job_Start, start);
    EXPECT_EQ(job.Time, end);
    EXPECT_EQ(job.File_Name, "BRACKET.NC");
    EXPECT_EQ(job.Job_Time, 70);
    EXPECT_EQ(job.Job_Count, 7);
    EXPECT_EQ(job.Alarm_Code, 5);
    EXPECT_EQ(job.Alarm_Text, "SPINDLE ALARM");
    EXPECT_EQ(job.Controller, "K4-1234");
    EXPECT_EQ(f.Seen[0].Alarm_Text, "SPINDLE ALARM");
}

TEST(Machine_Events_Test, JobRunningAtTheBaselineStartsAtItsJobTime) {
    Fixture f;
    const QDateTime first = f.Clock;
    f.Feed({{2, No_Alarm, 1, false, 120}, {0, No_Alarm, 2, false, 130}});
    ASSERT_EQ(test::Event_Letters(f.Seen), "Jd");
    EXPECT_EQ(f.Seen[0].Job_Start, first.addSecs(-120));
}

TEST(Machine_Events_Test, AlarmTextIsOnOneLineAndNeutralWithoutText) {
    Fixture f;
    f.Feed({{0}, {0, 9}, {0, 13}, {0}});
    ASSERT_EQ(test::Event_Letters(f.Seen), "AAC");
    EXPECT_EQ(f.Seen[0].Alarm_Text, "Z HARD LIMIT ALARM");
    EXPECT_EQ(f.Seen[1].Alarm_Code, 13);
    EXPECT_EQ(f.Seen[1].Alarm_Text, "ALARM 13"); // never another alarm's text
    EXPECT_EQ(f.Seen[2].Alarm_Code, 13);
}

TEST(Machine_Events_Test, LinkLostAndBackOncePerSilence) {
    Fixture f;
    f.Feed({{2}});
    f.Events.Link_Lost();
    f.Events.Link_Lost(); // the watchdog keeps reconnecting while the controller is silent
    EXPECT_FALSE(f.Events.Connected());
    f.Events.Link_Up();
    f.Events.Link_Up();
    EXPECT_EQ(test::Event_Letters(f.Seen), "LB");
    // The job that ended during the silence is reported when the controller answers again.
    f.Feed({{0, No_Alarm, 8}});
    EXPECT_EQ(test::Event_Letters(f.Seen), "LBJd");
}

TEST(Machine_Events_Test, NewConnectionIsANewBaseline) {
    Fixture f;
    f.Feed({{2}});
    f.Events.Link_Stopped();
    EXPECT_FALSE(f.Events.Watching());
    f.Events.Link_Lost(); // nothing watched after a stop
    f.Events.Link_Started();
    f.Events.Link_Up(); // the first connection is not "back"
    f.Feed({{0, 5}});
    EXPECT_EQ(test::Event_Letters(f.Seen), "");
    // A different controller answering after a watchdog reconnection is a new baseline too.
    f.Feed({{0}});
    f.Events.Status_Received(Snapshot({0, 7}, 9999));
    EXPECT_EQ(test::Event_Letters(f.Seen), "C");
}

// As the session starts the link: the events are told the connection the attempt opens, then
// the record's connection is raised. A reply decoded before polling resumes is left marked with
// the last connection, and its snapshot says so.
TEST(Machine_Events_Test, LateReplyOfTheLastConnectionIsNoStartingPoint) {
    TALVO_Status_Structure record;
    Machine_Events events;
    std::vector<Machine_Event> seen;
    events.Subscribe([&](const Machine_Event& e) { seen.push_back(e); });
    const auto connect = [&] {
        events.Link_Started(record.Connection + 1);
        record.Comm_State = Identify;
        record.Connection.fetch_add(1);
    };
    const auto decode = [&](uint8_t state, int32_t count) {
        sim::Sim_Machine machine;
        machine.Machine_State = state;
        machine.Job_Count = count;
        Decode_Status_Reply(sim::Controller_Simulator::Status_Reply(machine), record);
        events.Status_Received(Take_Status_Snapshot(record));
    };
    connect();
    record.Comm_State = Polling;
    decode(Machining, 7);
    ASSERT_TRUE(events.Last_Status());
    EXPECT_EQ(events.Last_Status()->Connection, record.Connection.load());

    connect();
    decode(Machining, 7); // late: still machining on the last connection
    EXPECT_EQ(Take_Status_Snapshot(record).Connection, record.Connection - 1);
    EXPECT_FALSE(events.Last_Status());
    record.Comm_State = Polling;
    decode(0, 8); // the new connection's first status: the starting point, not a finished job
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(events.Last_Status());
    EXPECT_EQ(events.Last_Status()->Job_Count, 8);
    EXPECT_EQ(events.Last_Status()->Connection, record.Connection.load());
}

TEST(Machine_Events_Test, TransferEndedCarriesTheResultAndItsMessage) {
    Fixture f;
    f.Events.Transfer_Ended(4, QStringLiteral("Unable to write file to USB"));
    ASSERT_EQ(test::Event_Letters(f.Seen), "X");
    EXPECT_FALSE(f.Seen[0].Transfer_Ok);
    EXPECT_EQ(f.Seen[0].Transfer_Result, 4);
    EXPECT_EQ(f.Seen[0].Transfer_Message, "Unable to write file to USB");
}

TEST(Machine_Events_Test, EveryJobCountedBetweenTwoStatusesHasItsOwnRow) {
    const std::vector<Sequence_Case> cases{
        {"counter rises while machining", {{2, No_Alarm, 7, false, 3}, {2, No_Alarm, 8, false, 1}}, "Jd"},
        {"three jobs between two statuses",
         {{2, No_Alarm, 7, false, 3}, {2, No_Alarm, 10, false, 2}},
         "JdJdJd"},
        {"job time falls back, nothing counted",
         {{2, No_Alarm, 7, false, 30}, {2, No_Alarm, 7, false, 2}},
         "Js"},
        {"another program", {{2, No_Alarm, 7, false, 30, "A.NC"}, {2, No_Alarm, 7, false, 31, "B.NC"}}, "Js"},
        {"stopped with two jobs counted", {{2, No_Alarm, 7, false, 3}, {0, No_Alarm, 9, false, 5}}, "JdJd"},
        {"two counted, a third cut short",
         {{2, No_Alarm, 7, false, 3}, {0, No_Alarm, 9, false, 1}},
         "JdJdJs"},
        {"jobs counted while stopped", {{0, No_Alarm, 7}, {0, No_Alarm, 9}}, "JdJd"},
        {"one job, counted one status late", {{2}, {0}, {0, No_Alarm, 8}, {0, No_Alarm, 8}}, "Jd"},
    };
    Check_Sequences(cases);

    // What each row of three jobs in one poll interval holds.
    Fixture f;
    const QDateTime first = f.Clock;
    f.Feed({{2, No_Alarm, 7, false, 3, "LOOP.NC"}});
    const QDateTime second = f.Clock;
    f.Feed({{2, No_Alarm, 10, false, 2, "LOOP.NC"}, {0, No_Alarm, 11, false, 6, "LOOP.NC"}});
    ASSERT_EQ(test::Event_Letters(f.Seen), "JdJdJdJd");
    // The job watched running: its start, program and the last job time seen.
    EXPECT_EQ(f.Seen[0].Job_Start, first.addSecs(-3));
    EXPECT_EQ(f.Seen[0].File_Name, "LOOP.NC");
    EXPECT_EQ(f.Seen[0].Job_Time, 3);
    EXPECT_TRUE(f.Seen[0].Job_Time_Known);
    // Jobs that started and ended unseen: their end and count only.
    for (int i : {1, 2}) {
        EXPECT_FALSE(f.Seen[i].Job_Start.isValid());
        EXPECT_TRUE(f.Seen[i].File_Name.isEmpty());
        EXPECT_FALSE(f.Seen[i].Job_Time_Known);
        EXPECT_EQ(f.Seen[i].Time, second);
    }
    // The job running at the second status started 2 s before it, and ended with the third.
    EXPECT_EQ(f.Seen[3].Job_Start, second.addSecs(-2));
    EXPECT_EQ(f.Seen[3].Job_Time, 6);
    std::vector<int32_t> counts;
    for (const Machine_Event& e : f.Seen)
        counts.push_back(e.Job_Count);
    EXPECT_EQ(counts, (std::vector<int32_t>{8, 9, 10, 11}));
}

// A counter that jumps (set on the controller's panel, or a reply that is not the controller's)
// is one row, whatever the jump; work per status does not grow with it.
TEST(Machine_Events_Test, CounterJumpIsOneRowNotARowPerCount) {
    struct Jump_Case {
        const char* Name;
        std::vector<Step> Steps;
        int Seconds_Apart;
        const char* Expected;
    };
    const std::vector<Jump_Case> cases{
        {"stopped, set to two million, then to eight million",
         {{0, No_Alarm, 7}, {0, No_Alarm, 2000000}, {0, No_Alarm, 8000001}},
         1,
         "SS"},
        {"full range up and back down",
         {{0, No_Alarm, INT32_MIN}, {0, No_Alarm, INT32_MAX}, {0, No_Alarm, 7}},
         1,
         "SR"},
        {"set while machining: the job goes on and is counted once",
         {{2, No_Alarm, 7, false, 3}, {2, No_Alarm, 900000, false, 4}, {0, No_Alarm, 900001, false, 9}},
         1,
         "SJd"},
        {"eleven within one status cannot be jobs", {{0, No_Alarm, 7}, {0, No_Alarm, 18}}, 0, "S"},
        {"ten within one status are rows each",
         {{0, No_Alarm, 7}, {0, No_Alarm, 17}},
         0,
         "JdJdJdJdJdJdJdJdJdJd"},
        {"forty after a minute's silence: the job watched and one row for the rest",
         {{2, No_Alarm, 7, false, 3}, {2, No_Alarm, 47, false, 1}},
         60,
         "JdJu"},
        {"fifty while stopped over a minute: one row", {{0, No_Alarm, 7}, {0, No_Alarm, 57}}, 60, "Ju"},
    };
    for (const Jump_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        f.Feed(c.Steps, c.Seconds_Apart);
        f.Feed({c.Steps.back()}, c.Seconds_Apart);
        EXPECT_EQ(test::Event_Letters(f.Seen), QString::fromLatin1(c.Expected));
    }

    // What the rows hold: the count after, and how many jobs the unobserved row stands for.
    Fixture f;
    const QDateTime start = f.Clock;
    f.Feed({{2, No_Alarm, 7, false, 3, "LOOP.NC"}, {2, No_Alarm, 47, false, 1, "LOOP.NC"}}, 60);
    ASSERT_EQ(test::Event_Letters(f.Seen), "JdJu");
    EXPECT_EQ(f.Seen[0].Job_Count, 8);
    EXPECT_EQ(f.Seen[0].Job_Start, start.addSecs(-3));
    EXPECT_EQ(f.Seen[0].File_Name, "LOOP.NC");
    EXPECT_EQ(f.Seen[1].Job_Count, 47);
    EXPECT_EQ(f.Seen[1].Unobserved_Jobs, 39);
    EXPECT_FALSE(f.Seen[1].Job_Time_Known);
    Fixture set;
    set.Feed({{0, No_Alarm, 7}, {0, No_Alarm, 2000000}});
    ASSERT_EQ(test::Event_Letters(set.Seen), "S");
    EXPECT_EQ(set.Seen[0].Job_Count, 2000000);
}

// A stray status between two true ones raises nothing; a true change is raised once the next
// status agrees with it.
TEST(Machine_Events_Test, PolledChangeCountsOnceTheNextStatusAgrees) {
    const std::vector<Sequence_Case> cases{
        {"stray alarm and counter between true statuses",
         {{0}, {0}, {0, 77, 123456789}, {0}, {0}, {0, 3, -5, true, -9, "X"}, {0}},
         ""},
        {"stray machining status", {{0}, {0}, {2, No_Alarm, 7, false, 0, "JUNK"}, {0}, {0}}, ""},
        {"true alarm raised and cleared", {{0}, {0}, {0, 5}, {0, 5}, {0, 5}, {0}, {0}}, "AC"},
        {"true job counted", {{0}, {0}, {2}, {2}, {0, No_Alarm, 8}, {0, No_Alarm, 8}}, "Jd"},
        {"a stray status first is no baseline", {{0, 77, 999}, {0}, {0}, {0}}, ""},
    };
    for (const Sequence_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        f.Poll(c.Steps);
        EXPECT_EQ(test::Event_Letters(f.Seen), QString::fromLatin1(c.Expected));
    }
}

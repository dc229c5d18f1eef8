// `talvo watch --record` of a scripted simulator session, played back by the replay to
// `talvo watch --json`: the same states in the same order, at the recorded times.

#include <optional>
#include <thread>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "link/Recording_Format.h"
#include "sim/Controller_Replay.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

struct Step {
    std::function<void(sim::Controller_Simulator&)> Apply;
    std::chrono::milliseconds Hold;
};

struct Session {
    QList<QJsonObject> States;
    Recording Exchange; // what the watch recorded of this session
};

std::string Text(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

struct Shown {
    std::vector<std::string> States;
    // Milliseconds from the program's first request, where the replay's clock starts; none
    // before the first status drawn, which the program's own start-up decides.
    std::vector<std::optional<double>> Times;
};

// The state objects without what differs between two runs by nature: the time, the controller's
// address and the link health measured on this machine. While connecting, the counters are not
// shown and may or may not have taken the first status yet (a race inside the program, decided
// within a millisecond), so a connecting state is compared without them.
Shown Comparable(const Session& s) {
    Shown out;
    double first_request_ms = 0;
    for (const Recorded_Datagram& d : s.Exchange.Datagrams)
        if (d.Direction == Tap_Direction::To_Controller) {
            first_request_ms = double(s.Exchange.Start_Utc_Us + int64_t(d.Time_Us)) / 1000;
            break;
        }
    double first_ms = -1;
    for (QJsonObject o : s.States) {
        const auto at =
            double(QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch());
        if (first_ms < 0 && o["online"].toBool())
            first_ms = at;
        for (const char* key : {"time", "address", "link"})
            o.remove(key);
        if (!o["online"].toBool())
            for (const char* key : {"jobs", "job_time", "job_time_text", "progress"})
                o.remove(key);
        // Likewise whether the identification reply is drawn before the first status: at speed
        // ten both come within a millisecond, so the identified-but-connecting state may or may
        // not be shown. The identity itself is compared in every online state.
        if (first_ms < 0 && !o["online"].toBool())
            for (const char* key : {"controller", "model", "serial_number", "software", "core_version"})
                o.remove(key);
        // A status that arrives between two ticks is told at once with its own tool-change flag,
        // while the state word is the one drawn at the last tick: a mix that lasts less than a
        // tick, seen or not depending on where the reply lands between ticks.
        const QString state = o["state"].toString();
        const bool flag = o["tool_change"].toBool();
        if ((flag && (state == "machining" || state == "stopped")) || (!flag && state == "tool_change"))
            continue;
        const std::string text = Text(o);
        if (!out.States.empty() && out.States.back() == text)
            continue;
        out.States.push_back(text);
        out.Times.push_back(first_ms < 0 ? std::nullopt : std::optional(at - first_request_ms));
    }
    return out;
}

// Starts `talvo watch address --json --record file`, runs while `during` runs, then ends it.
Session Watch(const QString& address, const QString& file,
              const std::function<void(Json_Line_Reader&)>& during) {
    auto watch = Start_Talvo({"watch", address, "--json", "--record", file});
    Json_Line_Reader lines(*watch);
    during(lines);
    Terminate(*watch);
    lines.Wait_For([](const QJsonObject&) { return false; }, 50ms);
    EXPECT_EQ(watch->exitCode(), 0) << watch->readAllStandardError().toStdString();
    Session s{lines.Lines(), Read_Recording(file.toStdString())};
    EXPECT_TRUE(s.Exchange.Problems.empty());
    EXPECT_FALSE(s.Exchange.Datagrams.empty());
    return s;
}

Session Record(const QString& file, const std::vector<Step>& steps) {
    Sim_Controller a;
    a.Sim.Set_Machine({0, 0, 255, 3, 1, 0, ""});
    return Watch(a.Address(), file, [&](Json_Line_Reader& lines) {
        EXPECT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"].toString() == "stopped"; }));
        for (const Step& step : steps) {
            step.Apply(a.Sim);
            std::this_thread::sleep_for(step.Hold);
        }
    });
}

Session Replay(const QString& recording, const QString& file, double speed) {
    sim::Controller_Simulator sim;
    sim::Controller_Replay replay(sim, Read_Recording(recording.toStdString()).Datagrams, {speed, false});
    EXPECT_TRUE(sim.Start_On_Free_Loopback());
    return Watch(QString::fromStdString(sim.Address()), file,
                 [&](Json_Line_Reader&) { EXPECT_TRUE(Wait_Until([&] { return replay.Played(); }, 120s)); });
}

void Set(sim::Controller_Simulator& s, uint8_t progress, uint8_t state, uint8_t alarm, int32_t jobs,
         uint8_t tool_change, const char* file) {
    s.Set_Machine({progress, state, alarm, jobs, tool_change, 61, file});
}

// A job, an alarm, a tool change, a finished job; each held for `hold`.
std::vector<Step> Shop_Floor(std::chrono::milliseconds hold) {
    return {
        {[](auto&) {}, hold},
        {[](auto& s) { Set(s, 20, 2, 255, 3, 1, "BRACKET.NC"); }, hold},
        {[](auto& s) { Set(s, 45, 2, 5, 3, 1, "BRACKET.NC"); }, hold},
        {[](auto& s) { Set(s, 45, 2, 255, 3, 0, "BRACKET.NC"); }, hold},
        {[](auto& s) { Set(s, 80, 2, 255, 3, 1, "BRACKET.NC"); }, hold},
        {[](auto& s) { Set(s, 100, 0, 255, 4, 1, ""); }, hold},
    };
}

TEST(Record_Replay, At_Speed_One_The_Same_States_Follow_At_The_Recorded_Times_Silence_Included) {
    QTemporaryDir dir;
    constexpr auto hold = 1200ms;
    std::vector<Step> steps = Shop_Floor(hold);
    // Silent past the 10 s watchdog, then back. The replayed program takes the silence as
    // connection lost only if its own watchdog fires before the recorded answers resume; a
    // watchdog that fires late in either run (a loaded machine) takes from that, and once the
    // answers resume, a program still online simply goes on. So the silence outlasts the
    // watchdog by more than any lateness seen, not by a tick or two.
    steps.push_back({[](auto& s) {
                         sim::Sim_Faults silent;
                         silent.Silent = true;
                         s.Set_Faults(silent);
                     },
                     14000ms});
    steps.push_back({[](auto& s) { s.Set_Faults({}); }, 1500ms});
    const Session recorded = Record(dir.filePath("shop.rec"), steps);
    const Session replayed = Replay(dir.filePath("shop.rec"), dir.filePath("replay.rec"), 1.0);

    const Shown expected = Comparable(recorded);
    const Shown shown = Comparable(replayed);
    ASSERT_EQ(shown.States, expected.States);
    // Connecting (identified or not), stopped, the five steps, the silence and the return.
    EXPECT_GE(expected.States.size(), 9u);
    EXPECT_TRUE(std::any_of(recorded.States.begin() + 3, recorded.States.end(),
                            [](const QJsonObject& o) { return !o["online"].toBool(); }));
    // The replay's clock starts with the program's first request, as the recording's did, and a
    // state can only be shown at one of the program's own poll ticks. Where a request kind goes
    // from unanswered to answered (the end of the silence, for the identification and then for
    // the status), the replay may answer one tick later than the recording did, plus its allowance
    // for timer jitter, and the two runs' ticks keep phases of their own. So a state may land
    // some ticks away; it must stay within half the time between two steps of the session (so it
    // cannot be taken for its neighbour), while a wrong pace, a silence cut short or a reply held
    // back would be seconds off.
    double worst = 0;
    std::size_t timed = 0;
    for (std::size_t i = 0; i < expected.Times.size(); ++i) {
        ASSERT_EQ(shown.Times[i].has_value(), expected.Times[i].has_value()) << "state " << i;
        if (!expected.Times[i])
            continue;
        ++timed;
        const double offset = *shown.Times[i] - *expected.Times[i];
        EXPECT_LT(std::abs(offset), double(hold.count()) / 2) << "state " << i << ": " << expected.States[i];
        worst = std::max(worst, std::abs(offset));
    }
    EXPECT_GE(timed, 8u);
    std::printf("%zu timed states; replayed at most %.0f ms from the recorded times\n", timed, worst);
}

TEST(Record_Replay, At_Speed_Ten_The_Same_States_Follow_In_The_Same_Order) {
    QTemporaryDir dir;
    std::vector<Step> steps = Shop_Floor(5000ms);
    // The first state also covers the replayed watch's start, which a loaded machine slows most.
    steps.front().Hold = 10000ms;
    const auto recording_started = std::chrono::steady_clock::now();
    const Session recorded = Record(dir.filePath("shop.rec"), steps);
    const auto recording_took = std::chrono::steady_clock::now() - recording_started;
    const auto started = std::chrono::steady_clock::now();
    const Session replayed = Replay(dir.filePath("shop.rec"), dir.filePath("replay.rec"), 10.0);
    EXPECT_EQ(Comparable(replayed).States, Comparable(recorded).States);
    // Ten times as fast leaves room for the program's start and end on a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, recording_took / 2);
}

// A recording spoiled after its machining part: talvo-sim says where, plays the good part, and
// ends once it has played it.
TEST(Record_Replay, A_Damaged_Or_Cut_Off_Recording_Is_Named_With_Its_Byte_And_Its_Good_Part_Played) {
    QTemporaryDir dir;
    const QString file = dir.filePath("shop.rec");
    const std::vector<Step> steps = {{[](auto&) {}, 1000ms},
                                     {[](auto& s) { Set(s, 20, 2, 255, 3, 1, "BRACKET.NC"); }, 1500ms}};
    const Session recorded = Record(file, steps);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray whole = in.readAll();
    // Where the third last record begins: the machining replies are all before it.
    std::vector<qsizetype> offsets;
    qsizetype at = static_cast<qsizetype>(Recording_Header_Length);
    for (const auto& d : recorded.Exchange.Datagrams) {
        offsets.push_back(at);
        at += static_cast<qsizetype>(Record_Overhead + d.Data.size());
    }
    ASSERT_EQ(at, whole.size());
    ASSERT_GT(offsets.size(), 20u);
    const qsizetype spoiled = offsets[offsets.size() - 3];
    const std::size_t good = offsets.size() - 3;

    struct Case {
        const char* Name;
        QByteArray Bytes;
        std::string Message;
    };
    QByteArray flipped = whole;
    flipped[spoiled + 12] = static_cast<char>(flipped[spoiled + 12] ^ 0x10);
    const std::vector<Case> cases = {
        {"damaged", flipped, "damaged record (checksum does not match) at byte "},
        {"cut off", whole.left(spoiled + 7), "cut-off record at byte "},
    };
    for (const Case& c : cases) {
        const QString spoilt = dir.filePath(QString::fromLatin1(c.Name) + ".rec");
        QFile out(spoilt);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.Bytes);
        out.close();

        std::string address;
        {
            sim::Controller_Simulator probe; // a free loopback address for the program to take
            ASSERT_TRUE(probe.Start_On_Free_Loopback());
            address = probe.Address();
        }
        QProcess replay;
        End_With_Test_Process(replay);
        replay.start(QStringLiteral(TALVO_SIM_PATH),
                     {"--address", QString::fromStdString(address), "--replay", spoilt});
        ASSERT_TRUE(replay.waitForStarted());
        ASSERT_TRUE(replay.waitForReadyRead(5000)) << c.Name;
        const std::string err = replay.readAllStandardError().toStdString();
        EXPECT_EQ(err, "talvo-sim: " + spoilt.toStdString() + ": " + c.Message + std::to_string(spoiled) +
                           "; the " + std::to_string(good) + " datagrams before it are played\n")
            << c.Name;

        auto watch = Start_Talvo({"watch", QString::fromStdString(address), "--json"});
        Json_Line_Reader lines(*watch);
        EXPECT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"].toString() == "machining"; }))
            << c.Name;
        EXPECT_TRUE(replay.waitForFinished(10000)) << c.Name;
        EXPECT_EQ(replay.exitCode(), 0) << c.Name;
        EXPECT_TRUE(replay.readAllStandardOutput().contains("talvo-sim: the recording has been played"));
        Terminate(*watch);
    }
}

} // namespace
} // namespace talvo::test

// Every status the controller sends is a step of the machine events, not only the last one before
// a poll tick: an alarm that comes and goes between two ticks reaches every reader of `talvo
// watch` (its state lines, push, the job log and the state log) or none of them.

#include <mutex>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "link/Command_Codes.h"
#include "support/Push_Receiver.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

QStringList Pushed_Events(const std::vector<Received>& messages) {
    QStringList out;
    for (const Received& r : messages)
        out << QJsonDocument::fromJson(r.Body).object()["event"].toString();
    return out;
}

QList<QByteArray> File_Rows(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}

TEST(Cli_Short_Alarm, Two_Replies_Between_Ticks_Reach_The_Lines_Push_And_Both_Logs) {
    Push_Receiver hook;
    ASSERT_TRUE(hook.Start());
    Sim_Controller c;
    c.Sim.Set_Identity({1001, 2.5f, "A"});
    QTemporaryDir dir;
    const QString jobs = dir.filePath("jobs.csv");
    const QString states = dir.filePath("states.csv");

    // The controller answers the next `alarmed` status requests with an alarm: two replies are
    // one tick's two requests or the last of one tick and the first of the next, less than a
    // tick either way. The lock keeps a reply from mixing the machine before and after a change.
    std::mutex guard;
    int alarmed = 0;
    c.Sim.Set_Command_Handler(Cmd_Status_Request, [&](const sim::Sim_Request&, sim::Reply_Sink& out) {
        std::lock_guard lock(guard);
        sim::Sim_Machine m = c.Sim.Machine();
        if (alarmed > 0) {
            --alarmed;
            m.Alarm_Code = 5;
        }
        out.Reply(sim::Controller_Simulator::Status_Reply(m));
    });

    auto watch = Start_Talvo({"watch", c.Address(), "--json", "--push", hook.Url("/hook"), "--job-log", jobs,
                              "--state-log", states});
    Json_Line_Reader lines(*watch);
    auto state_is = [](const char* state) {
        return [state](const QJsonObject& o) { return o["state"].toString() == state; };
    };
    ASSERT_TRUE(lines.Wait_For(state_is("stopped"), 10s, true));
    c.Sim.Start_Job({60s, "JOB-A.NC"});
    // Machining for more than one status (the first machining line comes with the first): a
    // status seen once only is not taken for a job.
    ASSERT_TRUE(lines.Wait_For(
        [](const QJsonObject& o) {
            return o["state"].toString() == "machining" && o["progress"].toInt() >= 2;
        },
        10s));

    // The job stops on the alarm, which is over two replies later.
    {
        std::lock_guard lock(guard);
        c.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Machine_State = 0; });
        alarmed = 2;
    }
    ASSERT_TRUE(hook.Wait_For(3, 10s)) << Pushed_Events(hook.Messages()).join(' ').toStdString();
    EXPECT_FALSE(hook.Wait_For(4, 1500ms));
    EXPECT_EQ(Pushed_Events(hook.Messages()), (QStringList{"alarm_raised", "job_finished", "alarm_cleared"}));
    EXPECT_TRUE(lines.Wait_For(state_is("stopped"), 5s));
    Terminate(*watch);

    // The state lines: machining, the alarm, stopped again, in that order.
    QStringList said;
    for (const QJsonObject& o : lines.Lines())
        if (said.isEmpty() || said.back() != o["state"].toString())
            said << o["state"].toString();
    EXPECT_EQ(said, (QStringList{"connecting", "stopped", "machining", "alarm", "stopped"}));
    for (const QJsonObject& o : lines.Lines())
        EXPECT_EQ(o["alarm_code"].toInt(255), o["state"].toString() == "alarm" ? 5 : 255);

    const QList<QByteArray> job_rows = File_Rows(jobs);
    ASSERT_GE(job_rows.size(), 2);
    EXPECT_TRUE(job_rows[1].contains(",JOB-A.NC,")) << job_rows[1].toStdString();
    EXPECT_TRUE(job_rows[1].contains(",alarm 5 SPINDLE ALARM,")) << job_rows[1].toStdString();
    int alarm_intervals = 0;
    for (const QByteArray& row : File_Rows(states))
        alarm_intervals += row.contains(",alarm 5,");
    EXPECT_EQ(alarm_intervals, 1);
}

} // namespace
} // namespace talvo::test

// `talvo watch` when the controller's counter jumps and when stray datagrams come from its
// address: polling goes on at its tick, the true counter is followed, and the job log, MQTT,
// push and notifications get a handful of rows, not one per count.

#include <thread>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "Mqtt_Broker.h"
#include "link/Command_Codes.h"
#include "support/Push_Receiver.h"
#include "support/Stray_Datagrams.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

QStringList Log_Rows(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList rows = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!rows.isEmpty())
        rows.removeFirst(); // the header
    return rows;
}

bool Wait_For_Rows(const QString& path, qsizetype count, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Log_Rows(path).size() < count && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    return Log_Rows(path).size() >= count;
}

auto Jobs_Are(qint64 jobs) {
    return [jobs](const QJsonObject& o) { return o["jobs"].toInteger() == jobs && o["online"].toBool(); };
}

TEST(Cli_Counter_Jump, Jumps_And_Stray_Datagrams_Keep_The_Tick_And_Add_A_Handful_Of_Rows) {
    Push_Receiver hook;
    ASSERT_TRUE(hook.Start());
    Broker broker;
    ASSERT_TRUE(broker.Start());
    QProcess jobs_topic;
    End_With_Test_Process(jobs_topic);
    jobs_topic.start(QStringLiteral(MOSQUITTO_SUB_PATH),
                     {"-h", "127.0.0.1", "-p", QString::number(broker.Port), "-t", "+/+/jobs", "-v"});
    ASSERT_TRUE(jobs_topic.waitForStarted());
    Sim_Controller a;
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 7; });
    QTemporaryDir dir;
    const QString log = dir.filePath("jobs.csv");

    auto watch = Start_Talvo({"watch", a.Address(), "--json", "--job-log", log, "--push", hook.Url("/hook"),
                              "--mqtt", broker.Address()});
    Json_Line_Reader lines(*watch);
    ASSERT_TRUE(lines.Wait_For(Jobs_Are(7), 10s, true));
    // Events start from two statuses that agree: a jump before them would be the starting point.
    const std::size_t polled = a.Sim.Requests_Of(Cmd_Status_Request).size();
    ASSERT_TRUE(Wait_Until([&] { return a.Sim.Requests_Of(Cmd_Status_Request).size() >= polled + 3; }, 10s));

    // Set on the controller's panel: one row each, whatever the jump.
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 2000000; });
    ASSERT_TRUE(lines.Wait_For(Jobs_Are(2000000)));
    ASSERT_TRUE(Wait_For_Rows(log, 1, 5s));
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 8000001; });
    ASSERT_TRUE(lines.Wait_For(Jobs_Are(8000001)));
    ASSERT_TRUE(Wait_For_Rows(log, 2, 5s));
    QStringList rows = Log_Rows(log);
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows[0].contains(",counter set,2000000,")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(",counter set,8000001,")) << rows[1].toStdString();

    // 20 000 datagrams from the controller's address over 20 s.
    const uint16_t port = Announced_Receive_Port(a.Sim);
    ASSERT_NE(port, 0);
    a.Sim.Clear_Requests();
    const auto from = sim::Clock::now();
    int sent = 0;
    std::thread sender(
        [&] { sent = Send_Stray_Datagrams(a.Sim.Address(), "127.0.0.1", port, 20000, 20s, 29); });
    // Its output is read meanwhile, as a pipe's reader would.
    (void)lines.Wait_For([](const QJsonObject&) { return false; }, 21s);
    sender.join();
    const auto to = sim::Clock::now();
    EXPECT_EQ(sent, 20000);

    // The status was asked for in every second of it.
    const auto status = a.Sim.Requests_Of(Cmd_Status_Request);
    for (auto second = from; second + 1s <= to; second += 1s) {
        const bool asked = std::any_of(status.begin(), status.end(), [&](const sim::Sim_Request& r) {
            return r.Time >= second && r.Time < second + 1s;
        });
        EXPECT_TRUE(asked) << "no status request in second "
                           << std::chrono::duration_cast<std::chrono::seconds>(second - from).count();
    }
    // The true counter is followed afterwards: a job done is one row with its count.
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 8000002; });
    EXPECT_TRUE(lines.Wait_For(Jobs_Are(8000002)));
    EXPECT_TRUE(hook.Wait_For(1, 10s));
    std::this_thread::sleep_for(1s);
    Terminate(*watch);

    rows = Log_Rows(log);
    EXPECT_LE(rows.size(), 5) << rows.join('\n').toStdString();
    ASSERT_GE(rows.size(), 3);
    EXPECT_TRUE(rows.last().contains(",done,8000002,")) << rows.last().toStdString();
    EXPECT_LE(hook.Messages().size(), 3u);
    jobs_topic.terminate();
    jobs_topic.waitForFinished(3000);
    const QByteArray published = jobs_topic.readAllStandardOutput();
    EXPECT_GE(published.count("\"result\":\"counter set\""), 2) << published.toStdString();
    EXPECT_LE(published.count('\n'), 5) << published.toStdString();
}

} // namespace
} // namespace talvo::test

// The current shift on the board (`talvo watch --http --shift ...`): its utilisation and done jobs
// against `talvo report --by shift` over the same state and job logs, and as the tile, the
// header and the machine page say them.

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "Web_Fixture.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

QJsonObject Machine_Shift(quint16 port) {
    return QJsonDocument::fromJson(Http_Request(port, "/api/machines/K4-3701").Body)
        .object()["controller"]
        .toObject()["shift"]
        .toObject();
}

// The current shift's window, as the machine's timeline gives it.
QJsonObject Shift_Window(quint16 port) {
    return QJsonDocument::fromJson(Http_Request(port, "/api/machines/K4-3701").Body)
        .object()["timeline"]
        .toObject()["shift"]
        .toObject();
}

TEST(Web_Shift, Current_Shift_Matches_The_Report_Over_The_Same_Logs) {
    Browser browser;
    REQUIRE_BROWSER(browser);
    Sim_Controller a;
    a.Sim.Set_Identity({3701, 2.5f, "S"});
    QTemporaryDir dir;
    // The shift began three hours ago (to the minute) and ends in one; the other one is the rest of
    // the day. The log's rows reach back before the shift, so the report splits the first one.
    const QDateTime now = QDateTime::currentDateTime();
    const QTime start = QTime(now.addSecs(-3 * 3600).time().hour(), now.addSecs(-3 * 3600).time().minute());
    const QTime end = QTime(now.addSecs(3600).time().hour(), now.addSecs(3600).time().minute());
    const QString shift = start.toString("HH:mm") + "-" + end.toString("HH:mm");
    const QString rest = end.toString("HH:mm") + "-" + start.toString("HH:mm");
    const QString states = State_Log(dir, a.Address(), "K4-3701",
                                     {{4, "machining"},
                                      {2.9, "stopped"},
                                      {2.5, "alarm 5"},
                                      {2.2, "machining"},
                                      {0.7, "tool_change"},
                                      {0.6, "machining"}},
                                     0.05);
    const QString jobs = dir.filePath("jobs.csv");
    Served watch = Start_Served({"watch", a.Address(), "--json", "--http", "127.0.0.1:0", "--shift", rest,
                                 "--shift", shift, "--state-log", states, "--job-log", jobs});
    ASSERT_NE(watch.Port, 0);
    ASSERT_TRUE(Wait_Until([&] { return !Machine_Shift(watch.Port).isEmpty(); }, 15s));
    EXPECT_EQ(Shift_Window(watch.Port)["label"], start.toString("HH:mm") + "–" + end.toString("HH:mm"));
    // A job done in the shift.
    a.Sim.Start_Job({1000ms, "DONE.NC"});
    ASSERT_TRUE(Wait_Until([&] { return Machine_Shift(watch.Port)["jobs_done"].toInt() == 1; }, 15s));

    // The board: the tile, the floor's total in the header, and the machine page say the same.
    ASSERT_EQ(browser.Open("b", watch.Url(), 1366, 768), 200);
    ASSERT_TRUE(browser.Wait("b", State_Is(a.Address(), "stopped"), 10s).toBool());
    const QJsonObject seen = Machine_Shift(watch.Port);
    EXPECT_EQ(seen["jobs_done"].toInt(), 1);
    const QString figure = QStringLiteral("Shift %1: %2\u00a0% machining · 1\u00a0job done")
                               .arg(Shift_Window(watch.Port)["label"].toString())
                               .arg(qRound(100 * seen["machining"].toDouble() / seen["observed"].toDouble()));
    EXPECT_EQ(browser.Eval("b", Text_Of(a.Address(), ".shift")).toString(), figure);
    EXPECT_EQ(browser.Eval("b", "document.getElementById('floor-shift').textContent").toString(),
              "Floor: " + figure);
    ASSERT_EQ(browser.Open("m", watch.Url() + "machines/K4-3701", 1366, 768), 200);
    EXPECT_TRUE(
        browser
            .Wait("m",
                  QStringLiteral(
                      "[...document.querySelectorAll('#utilisation li')].some(li => li.textContent === '%1')")
                      .arg(figure),
                  10s)
            .toBool());

    // The truth: the report over the logs this watch read and wrote, once it has written its last rows.
    const QJsonObject last = Machine_Shift(watch.Port);
    const QJsonObject window = Shift_Window(watch.Port);
    Terminate(*watch.Process);
    const Run_Result report = Run_Talvo({"report", "--states", states, "--jobs", jobs, "--by", "shift",
                                         "--shift", shift, "--shift", rest, "--format", "json"});
    ASSERT_EQ(report.Exit_Code, 0) << report.Err.toStdString();
    const QDateTime shift_start = QDateTime::fromString(window["start"].toString(), Qt::ISODateWithMs);
    QJsonObject period;
    for (const QJsonValue p : QJsonDocument::fromJson(report.Out)
                                  .object()["machines"]
                                  .toArray()[0]
                                  .toObject()["periods"]
                                  .toArray())
        if (QDateTime::fromString(p.toObject()["start"].toString(), Qt::ISODate) == shift_start)
            period = p.toObject();
    ASSERT_FALSE(period.isEmpty()) << report.Out.toStdString();
    EXPECT_NEAR(last["utilisation"].toDouble(), period["utilisation"].toDouble(), 0.001);
    EXPECT_NEAR(last["observed"].toDouble(), period["observed_seconds"].toDouble(),
                0.001 * period["observed_seconds"].toDouble());
    EXPECT_EQ(last["jobs_done"].toInt(), period["jobs"].toObject()["done"].toInt());
}

} // namespace
} // namespace talvo::test

// The dashboard's model alone, on a clock of the test's own: time in each state, offline since,
// the job rows kept, and the metrics built from them.

#include <QJsonArray>
#include <gtest/gtest.h>

#include "web/Dashboard_Model.h"

namespace talvo::web {
namespace {

const QDateTime Start = QDateTime::fromString(QStringLiteral("2026-03-05T14:00:00.000Z"), Qt::ISODateWithMs);

QJsonObject State(const QString& kind, bool online, const QDateTime& time) {
    return {{"time", time.toString(Qt::ISODateWithMs)},
            {"address", "127.0.0.9"},
            {"online", online},
            {"controller", "K4-77"},
            {"state", kind},
            {"jobs", 3},
            {"progress", 40}};
}

TEST(Dashboard_Model, Time_In_States_Offline_Since_And_Metrics) {
    QDateTime now = Start;
    Dashboard_Model model([&] { return now; });
    int changes = 0;
    QObject::connect(&model, &Dashboard_Model::Changed,
                     [&](const QString&, const QJsonObject&) { ++changes; });

    model.Update("K4-77", State("stopped", true, now));
    now = now.addSecs(10);
    model.Update("K4-77", State("machining", true, now));
    now = now.addSecs(4);
    // Only the link moved: the state began 4 s ago still.
    model.Update("K4-77", State("machining", true, now));
    now = now.addSecs(1);
    QJsonObject entry = *model.Controller("K4-77");
    EXPECT_EQ(entry["state_since"], Start.addSecs(10).toString(Qt::ISODateWithMs));
    EXPECT_TRUE(entry["offline_since"].isNull());
    EXPECT_EQ(changes, 3);

    QByteArray metrics = model.Metrics();
    const QByteArray labels = "controller=\"K4-77\",address=\"127.0.0.9\"";
    EXPECT_TRUE(
        metrics.contains("talvo_controller_state_seconds_total{" + labels + ",state=\"stopped\"} 10\n"))
        << metrics.toStdString();
    EXPECT_TRUE(
        metrics.contains("talvo_controller_state_seconds_total{" + labels + ",state=\"machining\"} 5\n"));
    EXPECT_TRUE(metrics.contains("talvo_controller_progress_ratio{" + labels + "} 0.4\n"));
    EXPECT_TRUE(metrics.contains("talvo_controller_state{" + labels + ",state=\"machining\"} 1\n"));

    // The publisher's last will: offline (counted as connecting) since now, the rest as it was.
    model.Set_Offline("K4-77");
    entry = *model.Controller("127.0.0.9");
    EXPECT_FALSE(entry["online"].toBool());
    EXPECT_EQ(entry["offline_since"], now.toString(Qt::ISODateWithMs));
    EXPECT_EQ(entry["progress"], 40);
    now = now.addSecs(2);
    metrics = model.Metrics();
    EXPECT_TRUE(metrics.contains("talvo_controller_online{" + labels + "} 0\n"));
    EXPECT_TRUE(metrics.contains("talvo_controller_state{" + labels + ",state=\"connecting\"} 1\n"));
    EXPECT_TRUE(
        metrics.contains("talvo_controller_state_seconds_total{" + labels + ",state=\"connecting\"} 2\n"));

    // A state dated in the future (a clock ahead) or before the last change keeps time's order.
    model.Update("K4-77", State("alarm", true, now.addSecs(3600)));
    EXPECT_EQ(model.Controller("K4-77")->value("state_since"), now.toString(Qt::ISODateWithMs));
    model.Update("K4-77", State("stopped", true, Start));
    EXPECT_EQ(model.Controller("K4-77")->value("state_since"), now.toString(Qt::ISODateWithMs));
    EXPECT_FALSE(model.Controller("K4-78"));
}

TEST(Dashboard_Model, Job_Rows_Newest_First_Bounded_And_Filtered) {
    Dashboard_Model model;
    for (int i = 0; i < 1005; ++i)
        model.Add_Job({{"end", Start.addSecs(i).toOffsetFromUtc(3600).toString(Qt::ISODate)},
                       {"controller", "K4-77"},
                       {"result", i % 2 ? "done" : "reset"},
                       {"jobs_after", i}});
    const QJsonArray all = model.Jobs({});
    ASSERT_EQ(all.size(), 1000);
    EXPECT_EQ(all.first()["jobs_after"], 1004);
    EXPECT_EQ(all.last()["jobs_after"], 5);
    const QJsonArray recent = model.Jobs(Start.addSecs(1000));
    ASSERT_EQ(recent.size(), 5);
    EXPECT_EQ(recent.last()["jobs_after"], 1000);
    // Resets are not finished jobs.
    model.Update("K4-77", State("stopped", true, Start));
    EXPECT_TRUE(model.Metrics().contains(
        "talvo_controller_jobs_finished_total{controller=\"K4-77\",address=\"127.0.0.9\"} 502\n"));
}

} // namespace
} // namespace talvo::web

// What the dashboard's model says of a floor it cannot fully see, on a clock of the test's own:
// when a controller went offline or never answered, a state that goes on across a restart of its
// watch or publisher, a publisher that died, a whole day of a busy controller, and machine names
// in the metrics.

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/Test_Support.h"
#include "web/Dashboard_Model.h"

namespace talvo::web {
namespace {

const QDateTime T0 = QDateTime::fromString(QStringLiteral("2026-03-05T14:00:00.000Z"), Qt::ISODateWithMs);

QString Iso(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// A state object as a watch publishes it; reply_age: seconds since the last reply (null: none).
QJsonObject Floor_State(const QString& kind, bool online, const QDateTime& time, QJsonValue reply_age = 0.2) {
    return {{"time", Iso(time)}, {"address", "127.0.0.9"},
            {"online", online},  {"controller", "K4-77"},
            {"state", kind},     {"link", QJsonObject{{"seconds_since_reply", reply_age}}}};
}

TEST(Dashboard_Floor, Offline_Since_The_Last_Reply_And_No_Answer_Yet) {
    QDateTime now = T0;
    Dashboard_Model model([&] { return now; }, QTimeZone::utc());
    // Never answered: no "offline since" the watch's start, but the API says so.
    QJsonObject never = Floor_State("connecting", false, now, QJsonValue::Null);
    never.insert("controller", QJsonValue::Null);
    model.Update("127.0.0.9", never);
    now = now.addSecs(30);
    model.Update("127.0.0.9", never);
    QJsonObject e = *model.Controller("127.0.0.9");
    EXPECT_TRUE(e["offline_since"].isNull());
    EXPECT_TRUE(e["no_answer_yet"].toBool());

    model.Update("127.0.0.9", Floor_State("stopped", true, now));
    EXPECT_FALSE(model.Controller("127.0.0.9")->value("no_answer_yet").toBool());
    // The watchdog gives up 10 s after the last reply: offline since that reply, and it stays so.
    now = now.addSecs(60);
    model.Update("127.0.0.9", Floor_State("connecting", false, now, 10.0));
    now = now.addSecs(2);
    model.Update("127.0.0.9", Floor_State("connecting", false, now, 12.1));
    e = *model.Controller("127.0.0.9");
    EXPECT_EQ(e["offline_since"], Iso(now.addSecs(-12)));
    EXPECT_FALSE(e["no_answer_yet"].toBool());
    EXPECT_TRUE(e["monitor_down_since"].isNull());
}

TEST(Dashboard_Floor, Time_In_State_Goes_On_Across_A_Restart) {
    struct Case {
        const char* Name;
        const char* Logged; // the log's last row before the restart
        qint64 Gap_S;       // from its end to the first state of the restart
        const char* Now_In;
        bool Resumed;
    };
    const std::vector<Case> cases = {
        {"the same state goes on from the row's start", "alarm 5", 4, "alarm", true},
        {"another state begins now", "stopped", 4, "alarm", false},
        {"a gap longer than a restart was not watched", "alarm 5", 16 * 60, "alarm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QDateTime start = T0.addSecs(-40 * 60);
        const QDateTime end = T0.addSecs(-c.Gap_S);
        QDateTime now = T0;
        Dashboard_Model model([&] { return now; }, QTimeZone::utc());
        // Two rows of one alarm (the watch restarted before too), then the restart's first states.
        model.Add_Interval("127.0.0.9", start.addSecs(-60), start, c.Logged);
        model.Add_Interval("127.0.0.9", start.addSecs(1), end, c.Logged);
        QJsonObject connecting = Floor_State("connecting", false, now, QJsonValue::Null);
        connecting.insert("controller", QJsonValue::Null);
        model.Update("127.0.0.9", connecting);
        now = now.addSecs(1);
        model.Update("127.0.0.9", Floor_State(c.Now_In, true, now));
        now = now.addSecs(5);
        EXPECT_EQ(model.Controller("127.0.0.9")->value("state_since"),
                  Iso(c.Resumed ? start.addSecs(-60) : now.addSecs(-5)));
    }
}

TEST(Dashboard_Floor, A_Dead_Publisher_Is_A_Monitor_Down_Not_A_Machine_Offline) {
    QDateTime now = T0;
    Dashboard_Model model([&] { return now; }, QTimeZone::utc());
    model.Add_Interval("K4-77", now.addSecs(-3600), now.addSecs(-1800), "stopped");
    model.Update("K4-77", Floor_State("machining", true, now.addSecs(-1800)));
    // Killed: the broker's last will says offline on the online topic; the retained state does not.
    model.Set_Offline("K4-77");
    const QDateTime died = now;
    now = now.addSecs(600);
    QJsonObject e = *model.Controller("K4-77");
    EXPECT_EQ(e["monitor_down_since"], Iso(died));
    EXPECT_TRUE(e["offline_since"].isNull());
    EXPECT_FALSE(e["no_answer_yet"].toBool());
    EXPECT_EQ(e["state"], "machining");
    // History and today's figure as they were when it died: 30 min machining of 60 observed.
    EXPECT_EQ(e["current_interval"],
              QJsonObject({{"start", Iso(died.addSecs(-1800))}, {"end", Iso(died)}, {"state", "machining"}}));
    EXPECT_DOUBLE_EQ(e["utilisation_today"].toDouble(), 0.5);
    EXPECT_EQ(model.Timeline("K4-77")->value("intervals").toArray().size(), 2);

    // Back with the same state (its restart publishes a new retained state): it goes on.
    model.Update("K4-77", Floor_State("machining", true, now));
    e = *model.Controller("K4-77");
    EXPECT_TRUE(e["monitor_down_since"].isNull());
    EXPECT_EQ(e["state_since"], Iso(died.addSecs(-1800)));

    // A clean end says the last state once more with online false: also the monitor, not the machine.
    now = now.addSecs(60);
    QJsonObject last_word = Floor_State("machining", false, now);
    model.Update("K4-77", last_word);
    model.Set_Offline("K4-77");
    e = *model.Controller("K4-77");
    EXPECT_EQ(e["monitor_down_since"], Iso(now));
    EXPECT_TRUE(e["offline_since"].isNull());
    // Back in another state: the one before ends where the monitor went down.
    now = now.addSecs(60);
    model.Update("K4-77", Floor_State("stopped", true, now));
    const QJsonArray kept = model.Timeline("K4-77")->value("intervals").toArray();
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[1]["end"], Iso(now.addSecs(-60)));
    EXPECT_EQ(kept[1]["state"], "machining");
    EXPECT_EQ(kept[2]["start"], Iso(now));

    // A machine that goes offline: its publisher says the online flag first, then the state.
    now = now.addSecs(60);
    model.Set_Offline("K4-77");
    model.Update("K4-77", Floor_State("connecting", false, now, 10.0));
    e = *model.Controller("K4-77");
    EXPECT_TRUE(e["monitor_down_since"].isNull());
    EXPECT_EQ(e["offline_since"], Iso(now.addSecs(-10)));
}

TEST(Dashboard_Floor, Todays_Utilisation_Covers_The_Day_Beyond_The_Kept_Intervals) {
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-05T20:00:00.000Z"), Qt::ISODateWithMs);
    Dashboard_Model model([&] { return now; }, QTimeZone::utc());
    // From midnight: 1000 s machining, then 2000 short intervals half machining.
    QDateTime t = now.date().startOfDay(QTimeZone::utc());
    model.Add_Interval("K4-77", t, t.addSecs(1000), "machining");
    t = t.addSecs(1000);
    for (int i = 0; i < 2 * static_cast<int>(Dashboard_Model::Interval_Limit); ++i, t = t.addSecs(1))
        model.Add_Interval("K4-77", t, t.addSecs(1), i % 2 ? "machining" : "stopped");
    model.Update("K4-77", Floor_State("stopped", true, t));
    now = t;
    const double expected = (1000.0 + 2000.0) / (1000.0 + 4000.0);
    EXPECT_DOUBLE_EQ(model.Controller("K4-77")->value("utilisation_today").toDouble(), expected);
    EXPECT_DOUBLE_EQ(model.Timeline("K4-77")->value("utilisation_today").toDouble(), expected);
    EXPECT_EQ(model.Controller("K4-77")->value("today_seconds"),
              QJsonObject({{"observed", 5000.0}, {"machining", 3000.0}}));
    // The next day counts from its own midnight.
    now = now.addDays(1).date().startOfDay(QTimeZone::utc()).addSecs(100);
    EXPECT_DOUBLE_EQ(model.Controller("K4-77")->value("utilisation_today").toDouble(), 0.0);
}

TEST(Dashboard_Floor, Metrics_Carry_The_Machine_Name_Escaped) {
    Dashboard_Model model([] { return T0; });
    QJsonObject named = Floor_State("stopped", true, T0);
    named.insert("machine", "Mill \"3\"\\left\nbay");
    model.Update("127.0.0.9", named);
    const QByteArray metrics = model.Metrics();
    EXPECT_TRUE(metrics.contains("talvo_controller_online{controller=\"K4-77\",address=\"127.0.0.9\","
                                 "machine=\"Mill \\\"3\\\"\\\\left\\nbay\"} 1\n"))
        << metrics.toStdString();
    ASSERT_FALSE(QStringLiteral(PROMTOOL_PATH).isEmpty()) << "promtool (package prometheus) is missing";
    QProcess promtool;
    test::End_With_Test_Process(promtool);
    promtool.start(QStringLiteral(PROMTOOL_PATH), {"check", "metrics"});
    promtool.write(metrics);
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(20000));
    EXPECT_EQ(promtool.exitCode(), 0);
    EXPECT_EQ(promtool.readAllStandardOutput() + promtool.readAllStandardError(), QByteArray());
}

} // namespace
} // namespace talvo::web

// The dashboard's model alone, on a clock of the test's own: time in each state, offline since,
// the job rows kept, the metrics built from them, and the 24-hour timelines with today's utilisation.

#include <cmath>
#include <vector>

#include <QJsonArray>
#include <gtest/gtest.h>

#include "web/Dashboard_Model.h"

namespace talvo::web {
namespace {

// Feeds a dashboard model states, finished intervals and job rows, then reads back its JSON
// entries, timelines and metrics text. State messages enter through Update, finished intervals
// through Add_Interval, and a publisher's last will through Set_Offline. Where the time matters,
// the model's clock is a lambda that reads a local variable, so a test moves time on by assigning
// it. The timeline tests also fix the zone at UTC+1, because the day's start, and with it today's
// utilisation, depends on it. The last test compares the model's time text with Qt's.
const QDateTime Start = QDateTime::fromString(QStringLiteral("2026-03-05T14:00:00.000Z"), Qt::ISODateWithMs);

// The time keeps the offset it came with: Start is written in UTC, times from At() with +01:00,
// and Update has to read both. Progress is a percentage here; the metrics give 40 as the ratio
// 0.4.
QJsonObject State(const QString& kind, bool online, const QDateTime& time) {
    return {{"time", time.toString(Qt::ISODateWithMs)},
            {"address", "127.0.0.9"},
            {"online", online},
            {"controller", "K4-77"},
            {"state", kind},
            {"jobs", 3},
            {"progress", 40}};
}

// The steps share one clock and build on each other: 10 s stopped, 5 s machining, then 2 s with
// the monitor down. A step added or moved changes the sums expected after it.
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
    // The repeated machining state is signalled too, although state_since did not move.
    EXPECT_EQ(changes, 3);

    QByteArray metrics = model.Metrics();
    const QByteArray labels = "controller=\"K4-77\",address=\"127.0.0.9\"";
    EXPECT_TRUE(
        metrics.contains("talvo_controller_state_seconds_total{" + labels + ",state=\"stopped\"} 10\n"))
        << metrics.toStdString();
    // The state still running counts up to the clock: 4 s until the repeated message and 1 s since
    // it.
    EXPECT_TRUE(
        metrics.contains("talvo_controller_state_seconds_total{" + labels + ",state=\"machining\"} 5\n"));
    EXPECT_TRUE(metrics.contains("talvo_controller_progress_ratio{" + labels + "} 0.4\n"));
    EXPECT_TRUE(metrics.contains("talvo_controller_state{" + labels + ",state=\"machining\"} 1\n"));

    // The publisher's last will: its monitor is down since now, the state as it was up to then.
    model.Set_Offline("K4-77");
    // The entry was stored under the controller's name; its address finds the same one.
    entry = *model.Controller("127.0.0.9");
    EXPECT_FALSE(entry["online"].toBool());
    EXPECT_EQ(entry["monitor_down_since"], now.toString(Qt::ISODateWithMs));
    EXPECT_TRUE(entry["offline_since"].isNull());
    EXPECT_EQ(entry["progress"], 40);
    now = now.addSecs(2);
    metrics = model.Metrics();
    EXPECT_TRUE(metrics.contains("talvo_controller_monitor_up{" + labels + "} 0\n"));
    // With the monitor down these series are left out instead of reported as 0. The label text has
    // no closing brace, so a line for any state would match.
    EXPECT_FALSE(metrics.contains("talvo_controller_online{" + labels));
    EXPECT_FALSE(metrics.contains("talvo_controller_state{" + labels));
    // The 2 s since the last will add nothing: the total stays at 5, because nobody watched the
    // machine then.
    EXPECT_TRUE(
        metrics.contains("talvo_controller_state_seconds_total{" + labels + ",state=\"machining\"} 5\n"));

    // A state dated in the future (a clock ahead) or before the last change keeps time's order.
    model.Update("K4-77", State("alarm", true, now.addSecs(3600)));
    // The message claims a start one hour ahead; the model takes its own clock's time instead.
    EXPECT_EQ(model.Controller("K4-77")->value("state_since"), now.toString(Qt::ISODateWithMs));
    model.Update("K4-77", State("stopped", true, Start));
    // Start lies 17 s back, before the alarm began, so the new state begins where the alarm did
    // and no interval gets a negative length.
    EXPECT_EQ(model.Controller("K4-77")->value("state_since"), now.toString(Qt::ISODateWithMs));
    EXPECT_FALSE(model.Controller("K4-78"));
}

TEST(Dashboard_Model, Job_Rows_Newest_First_Bounded_And_Filtered) {
    Dashboard_Model model;
    // The end times are written at UTC+1 while the filter below is in UTC, so rows must be
    // compared as instants, not as text.
    for (int i = 0; i < 1005; ++i)
        model.Add_Job({{"end", Start.addSecs(i).toOffsetFromUtc(3600).toString(Qt::ISODate)},
                       {"controller", "K4-77"},
                       {"result", i % 2 ? "done" : "reset"},
                       {"jobs_after", i}});
    const QJsonArray all = model.Jobs({});
    // Rows 0 to 4 were dropped, leaving 5 to 1004.
    ASSERT_EQ(all.size(), 1000);
    EXPECT_EQ(all.first()["jobs_after"], 1004);
    EXPECT_EQ(all.last()["jobs_after"], 5);
    const QJsonArray recent = model.Jobs(Start.addSecs(1000));
    // The limit is inclusive: the row ending exactly at second 1000 is returned, with the four
    // after it.
    ASSERT_EQ(recent.size(), 5);
    EXPECT_EQ(recent.last()["jobs_after"], 1000);
    // Resets are not finished jobs.
    model.Update("K4-77", State("stopped", true, Start));
    // The odd numbers from 1 to 1003 are 502 finished jobs. Two of them, 1 and 3, are no longer
    // among the kept rows, so the counter must not be computed from those.
    EXPECT_TRUE(model.Metrics().contains(
        "talvo_controller_jobs_finished_total{controller=\"K4-77\",address=\"127.0.0.9\"} 502\n"));
}

// Local times at UTC+1, where the timeline tests' day begins.
QDateTime At(const char* local) {
    // The text must stop at the minutes, as seconds and offset are appended. A malformed one gives
    // an invalid time, which Add_Interval refuses; the timeline loop ignores that result, so a
    // typo would show up as a wrong count.
    return QDateTime::fromString(QString::fromLatin1(local) + QStringLiteral(":00+01:00"), Qt::ISODate);
}

// One row of the timeline test. Kept is what remains after intervals outside the window are
// dropped and adjoining ones of the same state are joined, so it can be less than the size of
// Finished.
struct Timeline_Case {
    const char* Name;
    std::vector<std::tuple<const char*, const char*, const char*>> Finished; // start, end, state
    const char* Open_State;                                                  // nullptr: never seen
    const char* Open_Since;
    bool Publisher_Gone;
    double Utilisation; // NaN: nothing observed today
    int Kept;           // finished intervals in the timeline
};

TEST(Dashboard_Model, Timeline_Window_And_Todays_Utilisation) {
    const QDateTime now = At("2026-03-05T10:00");
    const double none = std::nan("");
    // Utilisation is machining time over observed time since midnight. In the first case that is 1
    // h after midnight plus 1 h still open, over those 2 h and 2 h stopped: 0.5. The gap from
    // 03:00 to 09:00 is in neither sum. In the last case it is 30 min of 60.
    const std::vector<Timeline_Case> cases = {
        {"an interval across midnight counts from midnight; unobserved hours count for nothing",
         {{"2026-03-04T22:00", "2026-03-05T01:00", "machining"},
          {"2026-03-05T01:00", "2026-03-05T03:00", "stopped"}},
         "machining",
         "2026-03-05T09:00",
         false,
         0.5,
         2},
        {"the window is the last 24 h; yesterday alone is no utilisation today",
         {{"2026-03-04T08:00", "2026-03-04T09:59", "machining"},
          {"2026-03-04T09:00", "2026-03-04T10:30", "stopped"}},
         nullptr,
         nullptr,
         false,
         none,
         1},
        {"offline is observed time",
         {{"2026-03-05T08:00", "2026-03-05T09:00", "offline"}},
         "machining",
         "2026-03-05T09:00",
         false,
         0.5,
         1},
        {"after the publisher's last will the open interval ends with it",
         {{"2026-03-05T06:00", "2026-03-05T08:00", "machining"}},
         "stopped",
         "2026-03-05T08:00",
         true,
         0.5,
         1},
        {"a new program joins the interval before; an alarm with its code is an alarm",
         {{"2026-03-05T09:00", "2026-03-05T09:20", "machining"},
          {"2026-03-05T09:20", "2026-03-05T09:30", "machining"},
          {"2026-03-05T09:30", "2026-03-05T09:40", "alarm 5"}},
         "stopped",
         "2026-03-05T09:40",
         false,
         0.5,
         2},
    };
    for (const Timeline_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Dashboard_Model model([&] { return now; }, QTimeZone(3600));
        for (const auto& [start, end, state] : c.Finished)
            model.Add_Interval("K4-77", At(start), At(end), state);
        if (c.Open_State) {
            model.Update("K4-77", State(c.Open_State, true, At(c.Open_Since)));
        } else {
            // A controller that has not answered yet has an entry but no open interval, so the
            // timeline can be asked for and holds finished intervals alone.
            QJsonObject unseen = State("connecting", false, now);
            unseen.insert("controller", QJsonValue::Null);
            model.Update("K4-77", unseen);
        }
        if (c.Publisher_Gone)
            model.Set_Offline("K4-77");
        const QJsonObject t = *model.Timeline("K4-77");
        // Midnight at UTC+1 is 23:00 UTC of the day before.
        EXPECT_EQ(t["day_start"].toString(), "2026-03-04T23:00:00.000Z");
        EXPECT_EQ(t["from"].toString(), now.addDays(-1).toUTC().toString(Qt::ISODateWithMs));
        const QJsonArray intervals = t["intervals"].toArray();
        const bool open = c.Open_State;
        ASSERT_EQ(intervals.size(), c.Kept + (open ? 1 : 0));
        const QJsonValue current = model.Controller("K4-77")->value("current_interval");
        if (open) {
            EXPECT_EQ(intervals.last()["state"], c.Open_State);
            // The clock stands still in this test, so the last will comes at now and closes the
            // interval there.
            if (c.Publisher_Gone)
                EXPECT_EQ(intervals.last()["end"], now.toUTC().toString(Qt::ISODateWithMs));
            else
                EXPECT_TRUE(intervals.last()["end"].isNull());
            EXPECT_EQ(current, intervals.last());
        } else {
            EXPECT_TRUE(current.isNull());
        }
        for (const QJsonValue& i : intervals)
            EXPECT_NE(i["state"], "alarm 5") << "states are the five the page draws";
        const QJsonValue u = model.Controller("K4-77")->value("utilisation_today");
        EXPECT_EQ(t["utilisation_today"], u);
        // NaN equals nothing, itself included, so it needs its own branch; the model reports null
        // for it.
        if (std::isnan(c.Utilisation))
            EXPECT_TRUE(u.isNull()) << u.toDouble();
        else
            EXPECT_DOUBLE_EQ(u.toDouble(), c.Utilisation);
    }
}

TEST(Dashboard_Model, Intervals_Checked_Once_Each_And_Bounded) {
    QDateTime now = At("2026-03-05T10:00");
    Dashboard_Model model([&] { return now; }, QTimeZone(3600));
    int told = 0;
    QObject::connect(&model, &Dashboard_Model::Interval_Added,
                     [&](const QString& key, const QJsonObject&) { told += key == "K4-77"; });
    const QDateTime nine = At("2026-03-05T09:00");
    EXPECT_FALSE(model.Add_Interval("K4-77", nine, nine.addSecs(60), "warp"));
    EXPECT_FALSE(model.Add_Interval("K4-77", nine, nine.addSecs(60), "<b>machining</b>"));
    EXPECT_FALSE(model.Add_Interval("K4-77", nine, nine.addSecs(-1), "stopped"));
    EXPECT_FALSE(model.Add_Interval("K4-77", QDateTime(), nine, "stopped"));
    // This one ended a second before the 24-hour window opened.
    EXPECT_FALSE(model.Add_Interval("K4-77", now.addDays(-2), now.addDays(-1).addSecs(-1), "stopped"));
    EXPECT_TRUE(model.Add_Interval("K4-77", nine, nine.addSecs(60), "alarm 7"));
    // The same interval again (a message delivered twice): kept once.
    EXPECT_FALSE(model.Add_Interval("K4-77", nine, nine.addSecs(60), "alarm 7"));
    // Refused and repeated intervals are not signalled, only the one accepted.
    EXPECT_EQ(told, 1);
    model.Update("K4-77", State("stopped", true, nine.addSecs(60)));
    EXPECT_EQ(model.Timeline("K4-77")->value("intervals").toArray().first()["state"], "alarm");
    EXPECT_FALSE(model.Timeline("K4-78"));

    // A busy machine: the oldest go first.
    const std::size_t extra = 5;
    // One-second intervals with one-second gaps and alternating states, so none are joined. The
    // last ends a second before nine: they arrive after the alarm but are older, and the model
    // must drop by time, not by arrival.
    const QDateTime start = nine.addSecs(-2 * static_cast<qint64>(Dashboard_Model::Interval_Limit + extra));
    for (std::size_t i = 0; i < Dashboard_Model::Interval_Limit + extra; ++i)
        model.Add_Interval("K4-77", start.addSecs(2 * static_cast<qint64>(i)),
                           start.addSecs(2 * static_cast<qint64>(i) + 1), i % 2 ? "machining" : "stopped");
    const QJsonArray kept = model.Timeline("K4-77")->value("intervals").toArray();
    ASSERT_EQ(kept.size(), static_cast<qsizetype>(Dashboard_Model::Interval_Limit) + 1); // and the open one
    // The alarm is the newest of them: six burst intervals went.
    EXPECT_EQ(kept.first()["start"].toString(),
              start.addSecs(2 * (1 + static_cast<qint64>(extra))).toUTC().toString(Qt::ISODateWithMs));

    // A day later the timeline has moved on; intervals that end before it are forgotten.
    now = now.addDays(1);
    // The window now opens at 10:00 on the day before, after the old intervals ended. What remains
    // is this new one and the stopped state, open since 09:01.
    model.Add_Interval("K4-77", now.addSecs(-60), now.addSecs(-30), "machining");
    EXPECT_EQ(model.Timeline("K4-77")->value("intervals").toArray().size(), 2);
}

} // namespace
} // namespace talvo::web

namespace talvo::web {

TEST(Dashboard_Model, Utc_Text_Writes_Times_As_Qt_Does) {
    const qint64 day = 24LL * 3600 * 1000;
    // Negative values need division that rounds down: rounding toward zero would put -1 in 1970.
    const qint64 cases[] = {0,
                            999,
                            -1,              // the last millisecond of 1969
                            951782400000LL,  // 2000-02-29, a leap day
                            1798761599999LL, // the last millisecond of 2026
                            1798761600000LL, // and the first of 2027
                            1798761600000LL - day / 2 + 12345,
                            253402300799999LL,  // 9999-12-31T23:59:59.999
                            -30610224000000LL,  // 1000-01-01
                            -30610224000001LL,  // before 1000: Qt writes it
                            253402300800000LL}; // 10000: Qt writes it
    for (const qint64 ms : cases)
        EXPECT_EQ(Dashboard_Model::Utc_Text(ms),
                  QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toUTC().toString(Qt::ISODateWithMs))
            << ms;
}

} // namespace talvo::web

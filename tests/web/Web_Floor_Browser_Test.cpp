// What the page says when it cannot see everything, in headless chromium: `talvo dashboard` fed
// with crafted retained states through mosquitto (a controller in alarm at 100 %, one that never
// answered, one offline, one whose watch died), then its own server killed.

#include <thread>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "Mqtt_Broker.h"
#include "Web_Fixture.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

QByteArray State(const QString& controller, const QString& kind, bool online, const QDateTime& time,
                 const QJsonValue& reply_age) {
    const QJsonObject o{{"time", time.toUTC().toString(Qt::ISODateWithMs)},
                        {"address", "127.0.0.9"},
                        {"online", online},
                        {"controller", controller},
                        {"state", kind},
                        {"state_text", kind == "alarm" ? "SPINDLE ALARM" : kind.toUpper()},
                        {"progress", 100},
                        {"job_time", 13 * 60 + 3},
                        {"job_time_text", "0:13:3"},
                        {"jobs", 4},
                        {"link", QJsonObject{{"round_trip_ms", 1.5}, {"seconds_since_reply", reply_age}}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The ring's text inside the inner edge of its stroke (radius 30, stroke 8: 26).
constexpr const char* Percent_Inside_Ring = R"js((() => {
  const b = document.querySelector('.tile[data-key="K4-1"] .ring text').getBBox();
  const corner = Math.hypot(Math.max(Math.abs(b.x - 38), Math.abs(b.x + b.width - 38)),
                            Math.max(Math.abs(b.y - 38), Math.abs(b.y + b.height - 38)));
  return corner <= 26 ? 'inside' : 'corner at ' + corner.toFixed(1);
})())js";

TEST(Web_Floor_Browser, What_A_Tile_Says_When_It_Cannot_See_Everything) {
    if (!Browser::Missing().isEmpty())
        GTEST_SKIP() << Browser::Missing().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ready());
    Plant_Dashboard plant;
    ASSERT_TRUE(plant.Start());
    Broker& broker = plant.Mqtt;
    Served& dashboard = plant.Dashboard;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(broker.Publish("plant/K4-1/state", State("K4-1", "alarm", true, now, 0.1), true));
    ASSERT_TRUE(
        broker.Publish("plant/K4-2/state", State("K4-2", "connecting", false, now, QJsonValue::Null), true));
    ASSERT_TRUE(broker.Publish("plant/K4-3/state", State("K4-3", "connecting", false, now, 50.0), true));
    ASSERT_TRUE(
        broker.Publish("plant/K4-4/state", State("K4-4", "machining", true, now.addSecs(-600), 0.1), true));
    ASSERT_TRUE(broker.Publish("plant/K4-4/online", "true", true));

    ASSERT_EQ(browser.Open("d", dashboard.Url()), 200);
    ASSERT_TRUE(browser.Wait("d", "document.querySelectorAll('.tile').length === 4", 20s).toBool());
    ASSERT_TRUE(browser.Wait("d", Tile("K4-4") + ".dataset.state === 'machining'", 20s).toBool());

    // The watch of K4-4 dies: the broker's last will says false on its online topic.
    ASSERT_TRUE(broker.Publish("plant/K4-4/online", "false", true));
    EXPECT_TRUE(browser.Wait("d", Tile("K4-4") + ".dataset.state === 'monitor_down'", 10s).toBool());
    EXPECT_TRUE(browser.Eval("d", Text_Of("K4-4", ".state")).toString().startsWith("Monitor down since "));
    EXPECT_EQ(browser.Eval("d", Text_Of("K4-4", ".today")), "Today: 100\u00a0% machining");
    EXPECT_EQ(browser.Eval("d", "document.getElementById('count-monitor_down').textContent"), "1");
    EXPECT_EQ(browser.Eval("d", "document.getElementById('count-offline').textContent"), "2");

    // Offline since the last reply, 50 s before the state; one that never answered says so.
    const Http_Reply api = Http_Request(dashboard.Port, "/api/controllers/K4-3");
    EXPECT_EQ(QJsonDocument::fromJson(api.Body).object()["offline_since"],
              now.addSecs(-50).toString(Qt::ISODateWithMs));
    EXPECT_TRUE(browser.Eval("d", Text_Of("K4-3", ".since")).toString().startsWith("Offline since "));
    EXPECT_EQ(browser.Eval("d", Text_Of("K4-2", ".since")), "No answer yet – check the address");

    // The alarm blinks its tile, never its words; 100 % fits the ring; job time as a clock reads.
    EXPECT_EQ(browser.Eval("d", Blink_Check("K4-1")).toString().toStdString(), "ok");
    EXPECT_EQ(browser.Eval("d", Text_Of("K4-1", ".ring text")), "100%");
    EXPECT_EQ(browser.Eval("d", Percent_Inside_Ring), "inside");
    EXPECT_EQ(browser.Eval("d", Text_Of("K4-1", "dl dd:nth-of-type(2)")), "0:13:03");
    // No number parts from its unit at a line's end ("(50 s)", "1.5 ms", "100 % machining").
    EXPECT_EQ(browser.Eval("d", "[...document.querySelectorAll('.tile')].map(t => t.textContent)"
                                ".filter(t => /\\d (s|min|h|ms|%)(\\W|$)/.test(t)).join('|')"),
              "");

    // The page's own server goes: every tile grey, the clocks stand still, "data as of".
    dashboard.Process->kill();
    dashboard.Process->waitForFinished();
    EXPECT_TRUE(browser.Wait("d", "document.body.dataset.live === 'lost'", 10s).toBool());
    const QJsonValue since = browser.Eval("d", Text_Of("K4-1", ".since"));
    const QJsonValue offline_since = browser.Eval("d", Text_Of("K4-3", ".since"));
    EXPECT_TRUE(browser.Eval("d", "document.getElementById('link-banner').textContent")
                    .toString()
                    .contains(QRegularExpression("data as of \\d\\d:\\d\\d:\\d\\d")));
    EXPECT_EQ(browser.Eval("d", "[...document.querySelectorAll('.tile')]"
                                ".every(t => getComputedStyle(t).filter.includes('grayscale'))"),
              true);
    std::this_thread::sleep_for(2500ms); // two turns of the page's clock
    EXPECT_EQ(browser.Eval("d", Text_Of("K4-1", ".since")), since);
    EXPECT_EQ(browser.Eval("d", Text_Of("K4-3", ".since")), offline_since);
}

} // namespace
} // namespace talvo::test

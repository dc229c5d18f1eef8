// The wall (/?view=wall) in headless chromium: `talvo dashboard` fed through mosquitto with the
// retained states of 60 controllers, at the four screen sizes; and groups (--group) as sections
// of the board and as a board of their own (?group=).

#include <vector>

#include <QDateTime>
#include <QDir>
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

QByteArray Wall_State(int i, const QString& kind, const QDateTime& time, const QString& machine = {}) {
    const bool online = kind != "connecting";
    const QString text = kind == "alarm"         ? QStringLiteral("SPINDLE OVERLOAD ALARM")
                         : kind == "machining"   ? QStringLiteral("Machining")
                         : kind == "tool_change" ? QStringLiteral("Change Tool")
                                                 : QStringLiteral("Machine Stopped");
    const QJsonObject o{{"time", time.toUTC().toString(Qt::ISODateWithMs)},
                        {"address", QStringLiteral("127.0.1.%1").arg(i)},
                        {"online", online},
                        {"controller", QStringLiteral("K4-%1").arg(5000 + i)},
                        {"state", kind},
                        {"state_text", text},
                        {"progress", online ? QJsonValue(i % 101) : QJsonValue(QJsonValue::Null)},
                        {"job_time", 600 + i},
                        {"jobs", i},
                        {"link", QJsonObject{{"round_trip_ms", 1.5}, {"seconds_since_reply", 0.1}}}};
    QJsonObject named = o;
    if (!machine.isEmpty())
        named.insert("machine", machine);
    return QJsonDocument(named).toJson(QJsonDocument::Compact);
}

const char* Kind_Of(int i) {
    return i == 17       ? "alarm"
           : i == 30     ? "tool_change"
           : i % 23 == 5 ? "connecting"
           : i % 3 == 0  ? "stopped"
                         : "machining";
}

// Every tile that should show (all, or those of the page) on screen, none overlapping another,
// its name, state words (24 px at least, none cut off), time in state and progress inside it, no
// link details, and nothing to scroll. "ok", or the first faults.
constexpr const char* Wall_Check = R"js(((all) => {
  const tiles = [...document.querySelectorAll('.tile')];
  const shown = tiles.filter(t => getComputedStyle(t).display !== 'none');
  const bad = [];
  if (all && shown.length !== tiles.length) bad.push(`${shown.length} of ${tiles.length} shown`);
  const rects = shown.map(t => t.getBoundingClientRect());
  rects.forEach((r, i) => {
    if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) bad.push(`${shown[i].dataset.key} off screen`);
    for (let j = 0; j < i; j += 1) {
      const q = rects[j];
      if (r.left < q.right && q.left < r.right && r.top < q.bottom && q.top < r.bottom) bad.push(`${shown[i].dataset.key} overlaps ${shown[j].dataset.key}`);
    }
  });
  shown.forEach((t, i) => {
    for (const part of ['.name', '.state', '.in-state', '.progress']) {
      const e = t.querySelector(part);
      const b = e.getBoundingClientRect();
      if (b.height === 0 || e.textContent === '' || b.bottom > rects[i].bottom + 0.5 || b.right > rects[i].right + 0.5)
        bad.push(`${t.dataset.key} ${part} not shown`);
    }
    const words = t.querySelector('.state');
    if (parseFloat(getComputedStyle(words).fontSize) < 24) bad.push(`${t.dataset.key} state words below 24 px`);
    if (words.scrollHeight > words.clientHeight + 1) bad.push(`${t.dataset.key} state words cut off`);
    if (getComputedStyle(t.querySelector('dl')).display !== 'none') bad.push(`${t.dataset.key} link details`);
  });
  if (document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth) bad.push('scrolls');
  return bad.length ? bad.slice(0, 6).join('; ') : 'ok';
}))js";

QString Shown_Keys() {
    return QStringLiteral(
        "[...document.querySelectorAll('.tile')].filter(t => getComputedStyle(t).display !== 'none')"
        ".map(t => t.dataset.key)");
}

TEST(Web_Wall_Browser, Sixty_Machines_On_One_Screen_Pages_For_More_Clock_And_Sound) {
    Browser browser;
    REQUIRE_BROWSER(browser);
    Plant_Dashboard plant;
    ASSERT_TRUE(plant.Start());
    Broker& broker = plant.Mqtt;
    Served& dashboard = plant.Dashboard;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(broker.Publish(QStringLiteral("plant/K4-%1/state").arg(5000 + i),
                                   Wall_State(i, Kind_Of(i), now.addSecs(-60 * i)), true));
    const QString all_there = "document.querySelectorAll('.tile[data-controller^=\"K4-\"]').length === 60";

    ASSERT_EQ(browser.Open("w", dashboard.Url() + "?view=wall", 1920, 1080), 200);
    ASSERT_TRUE(browser.Wait("w", all_there, 20s).toBool());
    EXPECT_EQ(browser.Eval("w", "document.body.dataset.view"), "wall");
    EXPECT_EQ(browser.Eval("w", QStringLiteral("%1(true)").arg(Wall_Check)).toString().toStdString(), "ok");
    EXPECT_EQ(browser.Eval("w", "document.getElementById('wall-page').hidden"), true);
    EXPECT_EQ(browser.Eval("w", Tile_Order() + "[0]"), "K4-5017");
    EXPECT_EQ(browser.Eval("w", Blink_Check("K4-5017")), "ok");
    EXPECT_TRUE(browser.Eval("w", "document.getElementById('clock').textContent")
                    .toString()
                    .contains(QRegularExpression("^\\d\\d:\\d\\d")));

    // The sound: off until switched on here; then each new alarm sounds, once.
    EXPECT_EQ(browser.Eval("w", "document.getElementById('sound').getAttribute('aria-pressed')"), "false");
    ASSERT_EQ(browser.Open("quiet", dashboard.Url() + "?view=wall", 1366, 768), 200);
    ASSERT_TRUE(browser.Wait("quiet", all_there, 20s).toBool());
    EXPECT_EQ(browser.Eval("w",
                           "(() => { document.getElementById('sound').click();"
                           " return document.getElementById('sound').getAttribute('aria-pressed'); })()"),
              "true");
    ASSERT_TRUE(
        broker.Publish("plant/K4-5001/state", Wall_State(1, "alarm", QDateTime::currentDateTimeUtc()), true));
    EXPECT_EQ(browser.Wait("w", "document.getElementById('sound').dataset.sounded", 10s), "1");
    // Behind the one in alarm for longer.
    EXPECT_EQ(browser.Wait("w", Tile_Order() + ".slice(0, 2).join(' ')", 10s), "K4-5017 K4-5001");
    EXPECT_TRUE(browser.Wait("quiet", State_Is("K4-5001", "alarm"), 10s).toBool());
    EXPECT_EQ(browser.Eval("quiet", "document.getElementById('sound').dataset.sounded === undefined"), true);

    // 60 machines do not fit a laptop at the smallest tile: pages, the needs-you ones first, the
    // rest on the next, turned by a click and every 15 s by themselves.
    EXPECT_EQ(browser.Eval("quiet", QStringLiteral("%1(false)").arg(Wall_Check)).toString().toStdString(),
              "ok");
    const QString page_text = "document.getElementById('wall-page').textContent";
    // The page may have turned by itself already: a click turns it and starts its 15 s again, and
    // the walk goes on from the page that shows then.
    browser.Eval("quiet", "document.getElementById('wall-page').click()");
    const QStringList shown =
        browser.Eval("quiet", page_text + ".match(/^Page (\\d+) of (\\d+)$/).slice(1).join(' ')")
            .toString()
            .split(' ');
    ASSERT_EQ(shown.size(), 2);
    const int first = shown[0].toInt();
    const int pages = shown[1].toInt();
    ASSERT_GE(pages, 2);
    ASSERT_LE(pages, 30);
    ASSERT_TRUE(first >= 1 && first <= pages);
    std::vector<QJsonArray> on_page(static_cast<std::size_t>(pages) + 1);
    for (int i = 0; i < pages; ++i) {
        const int p = (first - 1 + i) % pages + 1;
        EXPECT_EQ(browser.Eval("quiet", page_text).toString(),
                  QStringLiteral("Page %1 of %2").arg(p).arg(pages));
        EXPECT_EQ(browser.Eval("quiet", QStringLiteral("%1(false)").arg(Wall_Check)).toString().toStdString(),
                  "ok")
            << p;
        on_page[static_cast<std::size_t>(p)] = browser.Eval("quiet", Shown_Keys()).toArray();
        browser.Eval("quiet", "document.getElementById('wall-page').click()");
    }
    QJsonArray seen;
    for (int p = 1; p <= pages; ++p)
        for (const QJsonValue key : on_page[static_cast<std::size_t>(p)])
            seen.append(key);
    EXPECT_EQ(seen.first(), "K4-5017");
    EXPECT_EQ(
        browser.Eval("quiet", QStringLiteral("JSON.stringify(%1) === JSON.stringify(%2)")
                                  .arg(QJsonDocument(seen).toJson(QJsonDocument::Compact), Tile_Order())),
        true);
    EXPECT_EQ(browser.Eval("quiet", page_text).toString(),
              QStringLiteral("Page %1 of %2").arg(first).arg(pages));
    // And by itself, 15 s after the last click (waited for as long as a loaded machine may need).
    EXPECT_TRUE(
        browser
            .Wait("quiet",
                  page_text + QStringLiteral(" === 'Page %1 of %2'").arg(first % pages + 1).arg(pages), 60s)
            .toBool());

    // Switched from the board, the page goes on (no reload) as the wall; the order switch hides.
    ASSERT_EQ(browser.Open("switch", dashboard.Url(), 1920, 1080), 200);
    ASSERT_TRUE(browser.Wait("switch", all_there, 20s).toBool());
    EXPECT_EQ(
        browser.Eval(
            "switch",
            "(() => { window.stayed = true; document.querySelector('#views a[data-view=\"wall\"]').click();"
            " return location.search + ' ' + window.stayed + ' ' + document.body.dataset.view; })()"),
        "?view=wall true wall");
    EXPECT_EQ(browser.Eval("switch", QStringLiteral("%1(true)").arg(Wall_Check)).toString().toStdString(),
              "ok");

    // Every screen: all 60 (the largest) or a page of them fitted, as above.
    browser.Screenshots("wall", dashboard.Url() + "?view=wall",
                        QStringLiteral("%1 && %2(innerWidth === 1920) === 'ok'").arg(all_there, Wall_Check),
                        {1920, 1080});
    Terminate(*dashboard.Process);
}

TEST(Web_Wall_Browser, Groups_Are_Sections_And_A_Board_Of_Their_Own) {
    Browser browser;
    REQUIRE_BROWSER(browser);
    // By controller name, and by address (K4-5007's is 127.0.1.7); a slash in a name is the name's.
    Plant_Dashboard plant;
    ASSERT_TRUE(plant.Start({"--group", "Cell A=K4-5000,K4-5001,K4-5002", "--group",
                             "Cell B=K4-5003, K4-5004", "--group", "Cell A=127.0.1.7"}));
    Broker& broker = plant.Mqtt;
    Served& dashboard = plant.Dashboard;
    struct Machine {
        const char* Given; // the machine name as the user gave it
        const char* Kind;
        const char* Name;  // on its tile
        const char* Group; // "" for none
    };
    const std::vector<Machine> machines = {
        {"Mill 1", "machining", "Mill 1", "Cell A"},     {"Mill 2", "alarm", "Mill 2", "Cell A"},
        {"Mill 9", "machining", "Mill 9", "Cell A"},     {"Lathe 1", "stopped", "Lathe 1", "Cell B"},
        {"Lathe 2", "tool_change", "Lathe 2", "Cell B"}, {"Saw", "stopped", "Saw", ""},
        {"Cell C/Saw 2", "stopped", "Cell C/Saw 2", ""}, {"Drill", "machining", "Drill", "Cell A"},
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (std::size_t i = 0; i < machines.size(); ++i)
        ASSERT_TRUE(broker.Publish(QStringLiteral("plant/K4-%1/state").arg(5000 + i),
                                   Wall_State(static_cast<int>(i), machines[i].Kind,
                                              now.addSecs(-60 * static_cast<int>(i)), machines[i].Given),
                                   true));
    const QString sections = "[...document.querySelectorAll('#tiles > .group')]";
    ASSERT_EQ(browser.Open("g", dashboard.Url(), 1366, 768), 200);
    ASSERT_TRUE(browser.Wait("g", "document.querySelectorAll('.tile').length === 8", 20s).toBool());
    for (std::size_t i = 0; i < machines.size(); ++i) {
        const QString key = QStringLiteral("K4-%1").arg(5000 + i);
        EXPECT_EQ(browser.Eval("g", Text_Of(key, ".name")).toString(), machines[i].Name) << machines[i].Given;
        EXPECT_EQ(browser.Eval("g", Tile(key) + ".closest('.group').dataset.group").toString(),
                  machines[i].Group)
            << machines[i].Given;
    }
    // Sections by name, those without a group last; each says its machines by state.
    EXPECT_EQ(
        browser.Eval("g", sections + ".map(s => s.querySelector('h2').textContent).join(' | ')").toString(),
        "Cell A · 4 machines: 1 alarm, 3 machining | Cell B · 2 machines: 1 tool change, 1 stopped"
        " | Other machines · 2 machines: 2 stopped");
    // Within a section, needs-you first.
    EXPECT_EQ(browser.Eval("g", sections + "[0].querySelector('.tile').dataset.key"), "K4-5001");
    EXPECT_EQ(browser.Eval("g", sections + "[1].querySelector('.tile').dataset.key"), "K4-5004");
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    EXPECT_TRUE(browser.Screenshot("g", QStringLiteral(SCREENSHOT_DIR "/board-groups-1366x768.png")));

    // The section's heading opens the group alone: its tiles, counts, strip and title only.
    browser.Eval("g", sections + "[0].querySelector('h2 a').click()");
    ASSERT_TRUE(
        browser
            .Wait("g",
                  "location.search === '?group=Cell+A' && document.querySelectorAll('.tile').length === 4",
                  10s)
            .toBool());
    EXPECT_EQ(browser.Eval("g", "document.getElementById('group-title').textContent"), "Cell A");
    EXPECT_EQ(browser.Eval("g", "document.getElementById('count-alarm').textContent + "
                                "document.getElementById('count-stopped').textContent"),
              "10");
    EXPECT_EQ(
        browser.Eval("g", "[...document.querySelectorAll('#needs-you .who')].map(w => w.textContent).join()"),
        "Mill 2");
    // One wall screen per cell.
    ASSERT_EQ(browser.Open("w", dashboard.Url() + "?group=Cell%20B&view=wall", 1920, 1080), 200);
    ASSERT_TRUE(browser.Wait("w", "document.querySelectorAll('.tile').length === 2", 20s).toBool());
    EXPECT_EQ(browser.Eval("w", QStringLiteral("%1(true)").arg(Wall_Check)).toString().toStdString(), "ok");
    EXPECT_EQ(browser.Eval("w", Tile_Order() + ".join()"), "K4-5004,K4-5003");
    ASSERT_EQ(browser.Open("n", dashboard.Url() + "?group=Nope", 1366, 768), 200);
    EXPECT_TRUE(browser.Wait("n", "!document.getElementById('empty').hidden", 10s).toBool());
    EXPECT_EQ(browser.Eval("n", "document.getElementById('empty').textContent"),
              "No machine in the group “Nope” yet.");
    EXPECT_EQ(browser.Eval("n", "document.querySelectorAll('.tile').length"), 0);
    Terminate(*dashboard.Process);
}

} // namespace
} // namespace talvo::test

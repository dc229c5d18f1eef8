// The board in headless chromium against `talvo watch --http` on twelve simulated controllers:
// needs-you first (and the orders the address keeps), the whole alarm tile and its blink, the
// needs-you strip, and the board at the four screen sizes.

#include <algorithm>
#include <array>
#include <tuple>

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "Web_Fixture.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// The names given on the command line, in that order: "by name" sorts them as a person reads
// numbers ("Mill 2" before "Mill 10").
const std::array<QString, 12> Names = {"Mill 10",  "Mill 2", "Lathe 1", "Mill 1", "Saw",     "Mill 11",
                                       "Lathe 12", "Drill",  "Mill 3",  "Router", "Lathe 2", "Grinder"};

QString Key_List(const std::vector<QString>& keys) {
    QStringList quoted;
    for (const QString& k : keys)
        quoted << QStringLiteral("'%1'").arg(k);
    return QStringLiteral("[%1]").arg(quoted.join(','));
}

TEST(Web_Board_Browser, Needs_You_First_Whole_Alarm_Tile_Strip_And_Orders_The_Address_Keeps) {
    Browser browser;
    REQUIRE_BROWSER(browser);
    std::array<Sim_Controller, 12> sims;
    QStringList args{"watch"};
    for (std::size_t i = 0; i < sims.size(); ++i) {
        sims[i].Sim.Set_Identity({static_cast<int32_t>(3401 + i), 2.5f, "B"});
        args << Names[i] + "=" + sims[i].Address();
    }
    args << "--json"
         << "--http"
         << "127.0.0.1:0";
    Served watch = Start_Served(args);
    ASSERT_NE(watch.Port, 0);
    ASSERT_EQ(browser.Open("b", watch.Url(), 1920, 1080), 200);
    ASSERT_TRUE(
        browser.Wait("b", "document.getElementById('count-stopped').textContent === '12'", 20s).toBool());
    const auto key = [&](std::size_t i) { return sims[i].Address(); };

    // One goes silent (offline after the watchdog); two start machining one after the other; one
    // waits for a tool; the last one goes into alarm.
    sim::Sim_Faults silent;
    silent.Silent = true;
    sims[9].Sim.Set_Faults(silent);
    for (std::size_t i : {2, 5}) {
        sims[i].Sim.Update_Machine([](sim::Sim_Machine& m) { m.Machine_State = 2; });
        ASSERT_TRUE(browser.Wait("b", State_Is(key(i), "machining"), 5s).toBool());
    }
    sims[7].Sim.Update_Machine([](sim::Sim_Machine& m) { m.Tool_Change_Byte = 0; });
    ASSERT_TRUE(browser.Wait("b", State_Is(key(7), "tool_change"), 5s).toBool());
    ASSERT_TRUE(browser.Wait("b", State_Is(key(9), "offline"), 20s).toBool());
    sims[11].Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    // The alarm is the first tile in the very turn its state shows.
    EXPECT_EQ(
        browser.Wait("b", QStringLiteral("%1 && %2[0]").arg(State_Is(key(11), "alarm"), Tile_Order()), 5s),
        key(11));

    // The whole order against the API's truth: the urgency of each state, then the longest in it.
    const QJsonArray api = QJsonDocument::fromJson(Http_Request(watch.Port, "/api/controllers").Body).array();
    ASSERT_EQ(api.size(), 12);
    std::vector<std::size_t> order(12);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto rank = [&](std::size_t i) {
        const QJsonObject o = api[static_cast<int>(i)].toObject();
        const QString s = o["online"].toBool() ? o["state"].toString() : QStringLiteral("offline");
        const QStringList urgency{"alarm", "tool_change", "offline", "stopped", "machining"};
        const QString since =
            o["online"].toBool() ? o["state_since"].toString() : o["offline_since"].toString();
        return std::pair{urgency.indexOf(s), QDateTime::fromString(since, Qt::ISODateWithMs)};
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    std::vector<QString> expected;
    for (std::size_t i : order)
        expected.push_back(key(i));
    ASSERT_EQ(expected[0], key(11));
    ASSERT_EQ(std::vector<QString>({expected[1], expected[2]}), std::vector<QString>({key(7), key(9)}));
    // Within machining, the one that started first.
    ASSERT_EQ(std::vector<QString>({expected[10], expected[11]}), std::vector<QString>({key(2), key(5)}));
    EXPECT_EQ(browser.Eval("b", QStringLiteral("JSON.stringify(%1) === JSON.stringify(%2)")
                                    .arg(Tile_Order(), Key_List(expected))),
              true)
        << browser.Eval("b", Tile_Order() + ".join(' ')").toString().toStdString();

    // The strip names who needs someone, in the same order, with the time in that state.
    EXPECT_EQ(
        browser.Eval(
            "b",
            "[...document.querySelectorAll('#needs-you li')]"
            ".map(li => li.querySelector('.who').textContent + ': ' + li.querySelector('.what').textContent)"
            ".join(' | ')"),
        "Grinder: alarm | Drill: tool change | Router: offline");
    EXPECT_EQ(browser.Eval("b", "[...document.querySelectorAll('#needs-you .when')].every(w => "
                                "/^\\d+\\u00a0(s|min)/.test(w.textContent))"),
              true);
    EXPECT_EQ(browser.Eval("b", "document.querySelector('#needs-you .none').hidden"), true);
    // Every state has a name for a screen reader.
    EXPECT_EQ(browser.Eval("b", "[...new Set([...document.querySelectorAll('.tile')].map(t => "
                                "t.getAttribute('aria-label').split(': ')[1]))].sort().join(',')"),
              "alarm,machining,offline,stopped,tool change");

    // Alarm and tool change colour the whole tile; the blink never takes the words away.
    EXPECT_EQ(browser.Eval("b", Blink_Check(key(11))), "ok");
    EXPECT_EQ(browser.Eval("b", Blink_Check(key(7))), "ok");

    // The other orders, picked on the page and kept in the address.
    std::vector<QString> given, by_name;
    for (std::size_t i = 0; i < sims.size(); ++i)
        given.push_back(key(i));
    for (const char* name : {"Drill", "Grinder", "Lathe 1", "Lathe 2", "Lathe 12", "Mill 1", "Mill 2",
                             "Mill 3", "Mill 10", "Mill 11", "Router", "Saw"})
        by_name.push_back(
            key(static_cast<std::size_t>(std::find(Names.begin(), Names.end(), name) - Names.begin())));
    const QString same = QStringLiteral("JSON.stringify(%1) === JSON.stringify(%2)");
    EXPECT_EQ(browser.Eval("b", "(() => { const s = document.getElementById('sort'); s.value = 'name';"
                                " s.dispatchEvent(new Event('change')); return location.search; })()"),
              "?sort=name");
    EXPECT_EQ(browser.Eval("b", same.arg(Tile_Order(), Key_List(by_name))), true);
    for (const auto& [sort, keys] :
         {std::pair{QStringLiteral("given"), given}, std::pair{QStringLiteral("name"), by_name}}) {
        ASSERT_EQ(browser.Open("o", watch.Url() + "?sort=" + sort, 1366, 768), 200);
        EXPECT_TRUE(
            browser
                .Wait("o", "document.querySelectorAll('.tile[data-controller^=\"K4-\"]').length === 12", 10s)
                .toBool());
        EXPECT_EQ(browser.Eval("o", "document.getElementById('sort').value"), sort);
        EXPECT_EQ(browser.Eval("o", same.arg(Tile_Order(), Key_List(keys))), true) << sort.toStdString();
        // A new alarm does not move a tile in an order the user picked.
        sims[4].Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 7; });
        EXPECT_TRUE(browser.Wait("o", State_Is(key(4), "alarm"), 5s).toBool());
        EXPECT_EQ(browser.Eval("o", same.arg(Tile_Order(), Key_List(keys))), true) << sort.toStdString();
        sims[4].Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
        EXPECT_TRUE(browser.Wait("o", State_Is(key(4), "stopped"), 5s).toBool());
    }

    // The list: on a phone by itself, elsewhere on request; one compact row per machine, needs-you
    // first, with its name, state, time in it and progress, and the whole row opens the machine.
    const QString shown = QStringLiteral("[...%1.children].filter(c => getComputedStyle(c).display !== "
                                         "'none').map(c => c.getAttribute('class')).join(',')");
    const QString row_opens = QStringLiteral(
        "(() => { const r = %1.getBoundingClientRect(); const hit = document.elementFromPoint(r.right - 4, "
        "r.bottom - 4);"
        " return hit && hit.closest('a') ? new URL(hit.closest('a').href).pathname : 'nothing'; })()");
    for (const auto& [url, width, height] :
         {std::tuple{watch.Url(), 390, 844}, std::tuple{watch.Url() + "?view=list", 1366, 768}}) {
        ASSERT_EQ(browser.Open("l", url, width, height), 200);
        ASSERT_TRUE(browser.Wait("l", State_Is(key(11), "alarm"), 10s).toBool());
        EXPECT_EQ(browser.Eval("l", "document.body.dataset.view"), "list");
        EXPECT_EQ(browser.Eval("l", Tile_Order() + "[0]"), key(11));
        EXPECT_EQ(browser.Eval("l", shown.arg(Tile(key(11)))), "name,state,in-state,progress") << width;
        EXPECT_EQ(browser.Eval("l", Text_Of(key(11), ".progress")), "0\u00a0%");
        EXPECT_TRUE(browser.Eval("l", Text_Of(key(11), ".in-state"))
                        .toString()
                        .contains(QRegularExpression("^\\d+\\x{a0}s")));
        EXPECT_EQ(browser.Eval("l", Text_Of(key(9), ".state")), "Offline");
        EXPECT_EQ(browser.Eval("l", QStringLiteral("[...document.querySelectorAll('.tile')].every(t => "
                                                   "t.getBoundingClientRect().height <= 72)")),
                  true)
            << width;
        EXPECT_EQ(browser.Eval("l", row_opens.arg(Tile(key(11)))), "/machines/K4-3412");
        EXPECT_EQ(browser.Eval("l", QStringLiteral("document.documentElement.scrollWidth <= %1").arg(width)),
                  true);
    }
    // Asked for, the tiles stay on a phone; the view switch keeps the order.
    ASSERT_EQ(browser.Open("l", watch.Url() + "?view=board&sort=name", 390, 844), 200);
    ASSERT_TRUE(browser.Wait("l", State_Is(key(11), "alarm"), 10s).toBool());
    EXPECT_EQ(browser.Eval("l", shown.arg(Tile(key(11))) + ".split(',').includes('ring')"), true);
    EXPECT_EQ(
        browser.Eval("l", "document.querySelector('#views a[data-view=\"list\"]').getAttribute('href')"),
        "/?view=list&sort=name");

    // Every screen: the alarm above the fold, nothing wider than the screen, no errors.
    const QString alarm_in_sight = QStringLiteral("%1 && %2.getBoundingClientRect().bottom <= innerHeight")
                                       .arg(State_Is(key(11), "alarm"), Tile(key(11)));
    browser.Screenshots("board", watch.Url(), alarm_in_sight, {1366, 768});
    browser.Screenshots("list", watch.Url() + "?view=list", alarm_in_sight, {390, 844});
    Terminate(*watch.Process);
}

} // namespace
} // namespace talvo::test

// The dashboard page in headless chromium against `talvo watch --http` (and `talvo dashboard`
// through mosquitto) and simulated controllers on loopback.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "Mqtt_Broker.h"
#include "Web_Fixture.h"
#include "monitor/Machine_Activity.h"
#include "monitor/State_Log.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Generous waits: the bounds of the page's timing are measured by bench/web_bench, not here.
constexpr auto Change_Wait = 5s;

TEST(Web_Browser, Floor_Of_Three_Live_Alarm_Silence_Escaping_Layout_And_Reconnect) {
    Browser browser;
    REQUIRE_BROWSER(browser);
    Sim_Controller a, b, c;
    a.Sim.Set_Identity({2001, 2.5f, "A"});
    b.Sim.Set_Identity({2002, 2.5f, "B"});
    c.Sim.Set_Identity({2003, 2.5f, "C"});
    const QString evil = QStringLiteral("<img src=x onerror=alert(1)>.nc");
    c.Sim.Start_Job({600s, evil.toStdString()});
    // The day before this run: the third machine's timeline, from its state log.
    QTemporaryDir dir;
    const QString log = State_Log(dir, c.Address(), "K4-2003",
                                  {{20, "machining"},
                                   {14, "alarm 5"},
                                   {13, "stopped"},
                                   {12, "tool_change"},
                                   {11.5, "machining"},
                                   {6, "offline"}},
                                  5);
    // The second machine named by the user, in characters that would be markup.
    const QString named = QStringLiteral("Mill <b>3</b>");
    Served watch = Start_Served({"watch", a.Address(), named + "=" + b.Address(), c.Address(), "--json",
                                 "--http", "127.0.0.1:0", "--state-log", log});
    ASSERT_NE(watch.Port, 0);

    ASSERT_EQ(browser.Open("desk", watch.Url(), 1280, 800), 200);
    ASSERT_TRUE(
        browser
            .Wait("desk",
                  QStringLiteral("document.querySelectorAll('.tile[data-controller^=\"K4-\"]').length === 3"),
                  15s)
            .toBool());
    EXPECT_TRUE(browser.Wait("desk", State_Is(c.Address(), "machining"), Change_Wait).toBool());
    // The other two may still be connecting when the third tile appears.
    EXPECT_TRUE(browser
                    .Wait("desk",
                          QStringLiteral("document.getElementById('count-stopped').textContent === '2'"),
                          Change_Wait)
                    .toBool());
    EXPECT_EQ(browser.Eval("desk", "document.getElementById('count-machining').textContent"), "1");
    EXPECT_EQ(browser.Eval("desk", Text_Of(a.Address(), ".name")), "K4-2001");
    EXPECT_EQ(browser.Eval("desk", Text_Of(b.Address(), ".name")), named);
    EXPECT_EQ(browser.Eval("desk", Text_Of(b.Address(), ".address")), "K4-2002 · " + b.Address());
    EXPECT_EQ(browser.Eval("desk", "document.querySelectorAll('#tiles b').length"), 0);

    // The running file is shown as those characters, and nothing of it runs.
    EXPECT_EQ(browser.Eval("desk", Text_Of(c.Address(), "dd")), evil);
    EXPECT_EQ(browser.Eval("desk", "document.querySelectorAll('#tiles img').length"), 0);

    // A state change, an alarm (blinking) and a tool change reach the tiles by themselves.
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Machine_State = 2; });
    EXPECT_TRUE(browser.Wait("desk", State_Is(a.Address(), "machining"), Change_Wait).toBool());
    b.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    EXPECT_TRUE(browser.Wait("desk", State_Is(b.Address(), "alarm"), Change_Wait).toBool());
    EXPECT_EQ(browser.Eval("desk", Text_Of(b.Address(), ".state")), "SPINDLE ALARM");
    const QString blink = QStringLiteral("getComputedStyle(%1).animationName");
    EXPECT_EQ(browser.Eval("desk", blink.arg(Tile(b.Address()))), "blink");
    EXPECT_EQ(browser.Eval("desk", blink.arg(Tile(a.Address()))), "none");
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Tool_Change_Byte = 0; });
    EXPECT_TRUE(browser.Wait("desk", State_Is(a.Address(), "tool_change"), Change_Wait).toBool());
    EXPECT_EQ(browser.Eval("desk", blink.arg(Tile(a.Address()))), "blink");
    EXPECT_EQ(browser.Eval("desk", "document.getElementById('count-alarm').textContent"), "1");

    // The timelines: the day before from the log, in the readers' colours (the page's are the
    // core's palette), each where it happened, the hours not observed left empty; this run's
    // intervals as they end.
    const QString rects = QStringLiteral("[...%1.querySelectorAll('.timeline rect[data-state=\"%2\"]')]");
    const QString fill = QStringLiteral("%1.map(r => getComputedStyle(r).fill).filter(f => f !== 'none')[0]");
    for (const Machine_Activity activity : All_Activities) {
        const uint32_t rgb = Activity_Colour(activity);
        const QString colour =
            QStringLiteral("rgb(%1, %2, %3)").arg(rgb >> 16).arg((rgb >> 8) & 0xFF).arg(rgb & 0xFF);
        const QString state = Activity_Log_Name(activity);
        EXPECT_EQ(browser.Wait("desk", fill.arg(rects.arg(Tile(c.Address()), state))), colour)
            << state.toStdString();
    }
    // Where a point of the bar falls: fraction 0 is 24 h ago, 1 is now.
    const QString at = QStringLiteral(
        "(() => { const bar = %1.querySelector('.timeline'); const box = bar.getBoundingClientRect();"
        " const hit = document.elementFromPoint(box.left + box.width * %2, box.top + box.height / 2);"
        " return hit === bar ? 'empty' : hit.getAttribute('data-state'); })()");
    EXPECT_EQ(browser.Eval("desk", at.arg(Tile(c.Address())).arg(10.5 / 24)), "alarm");
    EXPECT_EQ(browser.Eval("desk", at.arg(Tile(c.Address())).arg(17.0 / 24)), "machining");
    EXPECT_EQ(browser.Eval("desk", at.arg(Tile(c.Address())).arg(21.0 / 24)), "empty");
    // The open interval, growing from this run's start.
    EXPECT_EQ(
        browser.Eval(
            "desk",
            QStringLiteral("(() => { const r = [...%1.querySelectorAll('.timeline rect')].pop();"
                           " return r.getAttribute('data-state') + ' ' + (r.getAttribute('width') > 0); })()")
                .arg(Tile(c.Address()))),
        "machining true");
    EXPECT_TRUE(browser.Eval("desk", Text_Of(c.Address(), ".today"))
                    .toString()
                    .contains(QRegularExpression(QStringLiteral("^Today: \\d+\\x{a0}% machining$"))));
    EXPECT_EQ(browser.Eval("desk", rects.arg(Tile(a.Address()), "machining") + ".length"), 1);

    // A silent controller: offline after the 10 s watchdog, saying since when.
    sim::Sim_Faults silent;
    silent.Silent = true;
    b.Sim.Set_Faults(silent);
    EXPECT_TRUE(browser.Wait("desk", State_Is(b.Address(), "offline"), 20s).toBool());
    EXPECT_TRUE(browser.Eval("desk", Text_Of(b.Address(), ".since")).toString().startsWith("Offline since "));
    EXPECT_EQ(browser.Eval("desk", "document.getElementById('count-offline').textContent"), "1");

    // Desktop: the three tiles side by side; phone: one column. Both pictures go to the build folder.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    const QString columns = QStringLiteral(
        "new Set([...document.querySelectorAll('.tile')].map(t => t.getBoundingClientRect().left)).size");
    EXPECT_EQ(browser.Eval("desk", columns), 3);
    EXPECT_TRUE(browser.Screenshot("desk", QStringLiteral(SCREENSHOT_DIR "/dashboard-desktop.png")));
    ASSERT_EQ(browser.Open("phone", watch.Url(), 390, 844), 200);
    ASSERT_TRUE(browser.Wait("phone", QStringLiteral("document.querySelectorAll('.tile').length === 3"), 10s)
                    .toBool());
    EXPECT_EQ(browser.Eval("phone", columns), 1);
    EXPECT_EQ(browser.Eval("phone", "document.documentElement.scrollWidth <= 390"), true);
    EXPECT_TRUE(browser.Screenshot("phone", QStringLiteral(SCREENSHOT_DIR "/dashboard-phone.png")));

    const QJsonObject events = browser.Events("desk");
    EXPECT_TRUE(events["dialogs"].toArray().isEmpty());
    EXPECT_TRUE(events["errors"].toArray().isEmpty()) << QJsonDocument(events).toJson().toStdString();
    EXPECT_TRUE(events["foreign"].toArray().isEmpty());

    // The server goes away: the page says so; it comes back: the page reconnects by itself.
    const quint16 port = watch.Port;
    Terminate(*watch.Process);
    EXPECT_TRUE(browser.Wait("desk", "!document.getElementById('link-banner').hidden", 5s).toBool());
    b.Sim.Set_Faults({});
    Served again = Start_Served({"watch", a.Address(), b.Address(), c.Address(), "--json", "--http",
                                 QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_EQ(again.Port, port);
    EXPECT_TRUE(browser.Wait("desk", "document.getElementById('link-banner').hidden", 15s).toBool());
    EXPECT_TRUE(browser.Wait("desk", State_Is(b.Address(), "alarm"), 15s).toBool());
    Terminate(*again.Process);
}

TEST(Web_Browser, Token_Once_In_The_Address_Then_A_Cookie) {
    Browser browser;
    REQUIRE_BROWSER(browser);
    Sim_Controller a;
    a.Sim.Set_Identity({2101, 2.5f, "A"});
    QTemporaryDir dir;
    const QByteArray token = "shop-floor-token-9876543210";
    QFile file(dir.filePath("token"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(token);
    // Closed by hand because file stays in scope: the token has to be on disk before talvo starts
    // and reads it.
    file.close();
    Served watch = Start_Served(
        {"watch", a.Address(), "--json", "--http", "127.0.0.1:0", "--http-token", file.fileName()});
    ASSERT_NE(watch.Port, 0);

    // Without the token the load gives 401 and a bare text, with no tile on the page.
    EXPECT_EQ(browser.Open("p", watch.Url(), 1024, 700), 401);
    EXPECT_EQ(browser.Eval("p", "document.body.innerText.trim()"), "Unauthorized.");
    EXPECT_EQ(browser.Eval("p", "document.querySelectorAll('.tile').length"), 0);

    EXPECT_EQ(browser.Open("p", watch.Url() + "?token=" + token, 1024, 700), 200);
    // The token must be gone from the address once the page has loaded, so it does not stay in the
    // address bar.
    EXPECT_EQ(browser.Eval("p", "location.href"), watch.Url());
    // document.cookie leaves out HttpOnly cookies. Empty here, with the fetch below still answered
    // by 200, means the page is let in by something its scripts cannot read.
    EXPECT_EQ(browser.Eval("p", "document.cookie"), "");
    ASSERT_TRUE(browser.Wait("p", State_Is(a.Address(), "stopped"), 15s).toBool());
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    EXPECT_TRUE(browser.Wait("p", State_Is(a.Address(), "alarm"), Change_Wait).toBool());
    // The address carries no token; a fetch to the page's own origin sends its cookies by default.
    // Eval gives the value the promise resolves to.
    EXPECT_EQ(browser.Eval("p", "fetch('/api/controllers').then(r => r.status)"), 200);
    Terminate(*watch.Process);
}

TEST(Web_Browser_Mqtt, Two_Watches_One_Dashboard_Every_Controller_On_One_Page) {
    Browser browser;
    REQUIRE_BROWSER(browser);
    Broker broker;
    ASSERT_TRUE(broker.Start());
    const QString mqtt = QStringLiteral("127.0.0.1:%1").arg(broker.Port);
    Sim_Controller a, b, c;
    a.Sim.Set_Identity({2201, 2.5f, "A"});
    b.Sim.Set_Identity({2202, 2.5f, "B"});
    c.Sim.Set_Identity({2203, 2.5f, "C"});
    // The watches serve no page, so there is no address line to wait for and Start_Talvo is
    // enough. The third machine gets a process of its own, so that killing it later takes away
    // just that one.
    auto first =
        Start_Talvo({"watch", a.Address(), b.Address(), "--json", "--mqtt", mqtt, "--topic", "plant"});
    auto second = Start_Talvo({"watch", c.Address(), "--json", "--mqtt", mqtt, "--topic", "plant"});
    Served dashboard =
        Start_Served({"dashboard", "--mqtt", mqtt, "--topic", "plant", "--http", "127.0.0.1:0"});
    ASSERT_NE(dashboard.Port, 0);

    ASSERT_EQ(browser.Open("d", dashboard.Url()), 200);
    // Tiles on this page are keyed by controller name, not by address as under watch. The wait is
    // long because nothing so far has waited for the watches to connect.
    for (const char* name : {"K4-2201", "K4-2202", "K4-2203"})
        EXPECT_TRUE(browser.Wait("d", State_Is(name, "stopped"), 20s).toBool()) << name;
    c.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    EXPECT_TRUE(browser.Wait("d", State_Is("K4-2203", "alarm"), Change_Wait).toBool());

    // A watch process that dies: its broker's last will says its monitor is down, not the machine.
    second->kill();
    second->waitForFinished();
    EXPECT_TRUE(browser.Wait("d", State_Is("K4-2203", "monitor_down"), 20s).toBool());
    EXPECT_TRUE(browser.Eval("d", Text_Of("K4-2203", ".state")).toString().startsWith("Monitor down since "));
    // The first watch still runs, so its machines must keep their state.
    EXPECT_TRUE(browser.Eval("d", State_Is("K4-2201", "stopped")).toBool());
    const Http_Reply api = Http_Request(dashboard.Port, "/api/controllers/K4-2202");
    EXPECT_EQ(QJsonDocument::fromJson(api.Body).object()["address"], b.Address());
    Terminate(*first);
    Terminate(*dashboard.Process);
}

} // namespace
} // namespace talvo::test

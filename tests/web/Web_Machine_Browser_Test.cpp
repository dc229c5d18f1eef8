// A machine's page (/machines/<controller>) and its JSON (/api/machines/<controller>): opened from
// the phone's list, its jobs against the job log `talvo watch` wrote, its alarms and day against
// the state log it began with and what it saw; hostile names in the path.

#include <map>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "Web_Fixture.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Runs one served `talvo watch` against a simulated controller and compares three accounts of the
// same machine: the JSON API, the page in a real browser and the job log on disk. Machine_Json
// fetches the API's account afresh on each call, and a reply that is not JSON becomes an empty
// object, so a polling caller just keeps waiting. Job_Log_Rows turns the CSV into rows in the
// order the page lists them. The single test drives the simulator, waits for each change to
// arrive, then compares; later counts build on the jobs and alarms made earlier.
QJsonObject Machine_Json(quint16 port, const QByteArray& name) {
    return QJsonDocument::fromJson(Http_Request(port, "/api/machines/" + name).Body).object();
}

// The job log's rows, newest first, as {column: value}; no field of these holds a comma.
std::vector<std::map<QString, QString>> Job_Log_Rows(const QString& path) {
    QFile file(path);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. If the
    // open fails, the rows come back empty and the caller's size check stops the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // value(0) gives an empty string for an empty file where an index would assert; trimmed() also
    // drops a carriage return left by the split on '\n'.
    const QStringList header = lines.value(0).trimmed().split(',');
    std::vector<std::map<QString, QString>> rows;
    for (qsizetype i = lines.size() - 1; i >= 1; --i) {
        const QStringList fields = lines[i].trimmed().split(',');
        std::map<QString, QString> row;
        for (qsizetype c = 0; c < header.size(); ++c)
            row[header[c]] = fields.value(c);
        rows.push_back(row);
    }
    return rows;
}

// The steps depend on each other: two jobs must be finished before the page opens, and the live
// alarm must have ended before the alarm rows are counted and indexed.
TEST(Web_Machine_Browser, Opened_From_The_Phone_List_Its_Jobs_Match_The_Job_Log) {
    Browser browser;
    REQUIRE_BROWSER(browser);
    Sim_Controller a;
    a.Sim.Set_Identity({3601, 2.5f, "M"});
    QTemporaryDir dir;
    // An alarm of 20 min three hours ago, between machining.
    const QString states = State_Log(dir, a.Address(), "K4-3601",
                                     {{6, "machining"}, {3, "alarm 5"}, {2 + 40.0 / 60, "machining"}}, 1);
    const QString jobs = dir.filePath("jobs.csv");
    // Named in characters that would be markup, in a group given by its address.
    const QString named = QStringLiteral("Mill <b>7</b>");
    Served watch =
        Start_Served({"watch", named + "=" + a.Address(), "--json", "--http", "127.0.0.1:0", "--group",
                      "Cell 1=" + a.Address(), "--state-log", states, "--job-log", jobs});
    // Port 0 on the command line lets the system pick a free one; watch.Port holds the port
    // actually bound, which every request below uses.
    ASSERT_NE(watch.Port, 0);
    ASSERT_TRUE(Wait_Until(
        [&] { return Machine_Json(watch.Port, "K4-3601")["controller"].toObject()["state"] == "stopped"; },
        15s));

    // Two jobs, one with a program name that would be markup, and an alarm while the page is open.
    const auto jobs_seen = [&] { return Machine_Json(watch.Port, "K4-3601")["jobs"].toArray().size(); };
    a.Sim.Start_Job({1000ms, "JOB-1.NC"});
    // Waiting for the first job to be listed before starting the second fixes their order, so
    // JOB-2 is the newest and sits at index 0 in both the log and the API.
    ASSERT_TRUE(Wait_Until([&] { return jobs_seen() == 1; }, 15s));
    a.Sim.Start_Job({1500ms, "<i>JOB-2</i>.NC"});
    ASSERT_TRUE(Wait_Until([&] { return jobs_seen() == 2; }, 15s));

    // On the phone, the list; its row opens the machine's page.
    ASSERT_EQ(browser.Open("p", watch.Url(), 390, 844), 200);
    ASSERT_TRUE(browser.Wait("p", State_Is(a.Address(), "stopped"), 10s).toBool());
    ASSERT_EQ(browser.Eval("p", "document.body.dataset.view"), "list");
    // Clicks 4 px inside the tile's lower right corner, away from its text, so the link has to
    // cover the whole row. With no link under that point, closest('a') is null and the click
    // throws.
    browser.Eval("p", QStringLiteral(
                          "(() => { const r = %1.getBoundingClientRect();"
                          " document.elementFromPoint(r.right - 4, r.bottom - 4).closest('a').click(); })()")
                          .arg(Tile(a.Address())));
    ASSERT_TRUE(browser
                    .Wait("p",
                          "location.pathname === '/machines/K4-3601' && document.querySelectorAll('#jobs "
                          "tbody tr').length === 2",
                          10s)
                    .toBool());
    // textContent keeps the literal <b> only if the name was inserted as text; parsed as HTML it
    // would read "Mill 7".
    EXPECT_EQ(browser.Eval("p", "document.getElementById('machine-name').textContent"), named);
    EXPECT_EQ(browser.Eval("p", "document.querySelector('#machine-tile .address').textContent"),
              "Cell 1 · K4-3601 · " + a.Address());
    EXPECT_EQ(browser.Eval("p", "document.querySelectorAll('main b, main i').length"), 0);

    // The jobs, newest first, as the job log has them: start, end, program, job time, result.
    const auto logged = Job_Log_Rows(jobs);
    ASSERT_EQ(logged.size(), 2u);
    const QJsonArray api_jobs = Machine_Json(watch.Port, "K4-3601")["jobs"].toArray();
    // %1 is the row and %2 the column, both counted from 1 as nth-child does.
    const QString cell =
        QStringLiteral("document.querySelector('#jobs tbody tr:nth-child(%1) td:nth-child(%2)').textContent");
    // The browser itself formats the expected time, so its locale and time zone match those the
    // page uses.
    const QString clock = QStringLiteral(
        "new Date('%1').toLocaleTimeString([], {hour: '2-digit', minute: '2-digit', second: '2-digit'})");
    for (std::size_t i = 0; i < logged.size(); ++i) {
        const auto& row = logged[i];
        const int n = static_cast<int>(i) + 1;
        SCOPED_TRACE(row.at("Program").toStdString());
        EXPECT_EQ(api_jobs[n - 1].toObject()["start"], row.at("Start"));
        EXPECT_EQ(api_jobs[n - 1].toObject()["end"], row.at("End"));
        EXPECT_EQ(browser.Eval("p", cell.arg(n).arg(1)), browser.Eval("p", clock.arg(row.at("Start"))));
        EXPECT_EQ(browser.Eval("p", cell.arg(n).arg(2)), browser.Eval("p", clock.arg(row.at("End"))));
        EXPECT_EQ(browser.Eval("p", cell.arg(n).arg(3)), row.at("Program"));
        const int seconds = row.at("Job Time (s)").toInt();
        // Hours are unpadded, minutes and seconds take two digits: 3725 s gives 3725/3600 = 1, 62
        // % 60 = 2 and 3725 % 60 = 5, so "1:02:05".
        EXPECT_EQ(browser.Eval("p", cell.arg(n).arg(4)), QStringLiteral("%1:%2:%3")
                                                             .arg(seconds / 3600)
                                                             .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                                                             .arg(seconds % 60, 2, 10, QChar('0')));
        EXPECT_EQ(browser.Eval("p", cell.arg(n).arg(5)), row.at("Result"));
    }
    EXPECT_EQ(logged[0].at("Program"), "<i>JOB-2</i>.NC");

    // An alarm now: the table gains it, still going, above the log's 20 minutes.
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    EXPECT_TRUE(browser
                    .Wait("p",
                          "document.querySelector('#alarms tbody tr td:nth-child(2)')?.textContent === "
                          "'still in alarm'",
                          10s)
                    .toBool());
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    // The count must stay at 2: the ended alarm closes its own row instead of adding a third.
    ASSERT_TRUE(
        browser
            .Wait(
                "p",
                "document.querySelectorAll('#alarms tbody tr').length === 2 && "
                "document.querySelector('#alarms tbody tr td:nth-child(2)').textContent !== 'still in alarm'",
                10s)
            .toBool());
    const QJsonArray alarms = Machine_Json(watch.Port, "K4-3601")["alarms"].toArray();
    ASSERT_EQ(alarms.size(), 2);
    // Index 1 is the older alarm, from the log: it ran from 3 h to 2 h 40 min ago, so 1200 s.
    EXPECT_EQ(alarms[1].toObject()["seconds"].toDouble(), 20 * 60);
    EXPECT_EQ(browser.Eval(
                  "p", "document.querySelector('#alarms tbody tr:nth-child(2) td:nth-child(3)').textContent"),
              "20\u00a0min 0\u00a0s");
    const QDateTime live_start =
        QDateTime::fromString(alarms[0].toObject()["start"].toString(), Qt::ISODateWithMs);
    const QDateTime live_end =
        QDateTime::fromString(alarms[0].toObject()["end"].toString(), Qt::ISODateWithMs);
    // Half a millisecond of tolerance absorbs floating-point rounding only; the duration must
    // agree with its own start and end to the millisecond.
    EXPECT_NEAR(alarms[0].toObject()["seconds"].toDouble(),
                static_cast<double>(live_start.msecsTo(live_end)) / 1000.0, 0.0005);

    // The day: the log's alarm where it happened (3 h ago: 21/24 of the bar), a tick per hour.
    const QString at = QStringLiteral(
        "(() => { const bar = document.getElementById('day-bar'); const box = bar.getBoundingClientRect();"
        " const hit = document.elementFromPoint(box.left + box.width * %1, box.top + box.height / 2);"
        " return hit === bar ? 'empty' : hit.getAttribute('data-state'); })()");
    // The bar covers 24 h ending now, so x hours ago lies at (24 - x)/24. The extra 0.1 h lands 6
    // minutes into the 20-minute alarm, clear of its edge.
    EXPECT_EQ(browser.Eval("p", at.arg(21.0 / 24 + 0.1 / 24)), "alarm");
    // Four hours ago, within the machining that began six hours ago.
    EXPECT_EQ(browser.Eval("p", at.arg(20.0 / 24)), "machining");
    // Fourteen hours ago, before the log's first row, so the point hits the bare bar.
    EXPECT_EQ(browser.Eval("p", at.arg(10.0 / 24)), "empty");
    EXPECT_EQ(browser.Eval("p", "document.querySelectorAll('#day-ticks span').length"), 24);
    // Only 8 of the 24 ticks carry an hour label, one in three.
    EXPECT_EQ(browser.Eval("p", "[...document.querySelectorAll('#day-ticks span')].filter(s => "
                                "/^\\d\\d:00$/.test(s.textContent)).length"),
              8);
    EXPECT_TRUE(browser.Eval("p", "document.getElementById('utilisation').textContent")
                    .toString()
                    .startsWith("Today: "));
    // 390 is the width the page was opened with; anything wider would make the phone scroll
    // sideways.
    EXPECT_EQ(browser.Eval("p", "document.documentElement.scrollWidth <= 390"), true);

    // Back to the board.
    browser.Eval("p", "document.getElementById('back').click()");
    EXPECT_TRUE(
        browser.Wait("p", "location.pathname === '/' && document.querySelectorAll('.tile').length === 1", 10s)
            .toBool());

    browser.Screenshots("machine", watch.Url() + "machines/K4-3601",
                        "document.querySelectorAll('#jobs tbody tr').length === 2", {1366, 768});

    // By address too; anything else a clear 404, a name past any real one 400, before any search.
    EXPECT_EQ(Machine_Json(watch.Port, a.Address().toUtf8())["controller"].toObject()["controller"],
              "K4-3601");
    const QByteArray huge(5000, 'A');
    // The encoded slashes, markup and NUL must count as part of an unknown name, giving 404 like
    // K4-9999.
    for (const auto& [path, status] :
         std::vector<std::pair<QByteArray, int>>{{"/machines/K4-3601", 200},
                                                 {"/machines/" + huge, 400},
                                                 {"/api/machines/" + huge, 400},
                                                 {"/machines/", 404},
                                                 {"/api/machines/", 404},
                                                 {"/machines/K4-9999", 404},
                                                 {"/machines/K4-3601/jobs", 404},
                                                 {"/machines/%3Cscript%3Ealert(1)%3C%2Fscript%3E", 404},
                                                 {"/machines/%00", 404},
                                                 {"/machines/..%2F..%2Fetc%2Fpasswd", 404}}) {
        const Http_Reply reply = Http_Request(watch.Port, path);
        EXPECT_EQ(reply.Status, status) << path.left(60).toStdString();
        if (status != 200) {
            // Plain text keeps a browser from rendering markup from the path, should an error
            // repeat it.
            EXPECT_EQ(reply.Header("Content-Type"), "text/plain; charset=utf-8");
        }
    }
    Terminate(*watch.Process);
}

} // namespace
} // namespace talvo::test

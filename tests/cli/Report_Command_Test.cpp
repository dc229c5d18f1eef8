// The state log of `talvo watch` against a scripted controller, and `talvo report` on the command
// line: its usage errors, its bad files, and its HTML form in a real browser.

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "monitor/Log_Reader.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Now, as the state log's times count: ms since the epoch.
int64_t Wall_Ms() {
    return QDateTime::currentMSecsSinceEpoch();
}

struct Logged {
    QString State;
    int64_t Start = 0, End = 0; // ms since the epoch
};

std::vector<Logged> Read_State_Log(const QString& path) {
    std::vector<Logged> out;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    EXPECT_EQ(rows.value(0), "Start,End,Machine,Controller,State,Seconds,Program,Address\r");
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows[i].isEmpty())
            continue;
        const QList<QByteArray> f = rows[i].split(',');
        Logged row;
        EXPECT_TRUE(logs::Parse_Iso_Time(QString::fromLatin1(f[0]), row.Start)) << rows[i].toStdString();
        EXPECT_TRUE(logs::Parse_Iso_Time(QString::fromLatin1(f[1]), row.End)) << rows[i].toStdString();
        row.State = QString::fromLatin1(f[4]);
        out.push_back(row);
    }
    return out;
}

TEST(Cli_State_Log, Intervals_Follow_A_Scripted_Controller_And_Add_Up_Exactly) {
    Sim_Controller sim;
    sim.Sim.Set_Identity({4321, 2.5f, "S"});
    QTemporaryDir dir;
    const QString log = dir.filePath("states.csv");
    auto watch = Start_Talvo({"watch", sim.Address(), "--json", "--state-log", log});
    Json_Line_Reader lines(*watch);
    ASSERT_TRUE(
        lines.Wait_For([](const QJsonObject& o) { return o["state"].toString() == "stopped"; }, 10s, true));

    // The schedule: a 3 s job, a stop, an alarm, a stop, a tool change, a stop; when each began.
    std::vector<int64_t> began;
    began.push_back(Wall_Ms());
    sim.Sim.Start_Job({3000ms, "JOB-A.NC"});
    began.push_back(began.back() + 3000);
    QThread::msleep(4000);
    began.push_back(Wall_Ms());
    sim.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    QThread::msleep(1500);
    began.push_back(Wall_Ms());
    sim.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    QThread::msleep(1000);
    began.push_back(Wall_Ms());
    sim.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Tool_Change_Byte = 0; });
    QThread::msleep(1000);
    began.push_back(Wall_Ms());
    sim.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Tool_Change_Byte = 1; });
    QThread::msleep(500);
    lines.Wait_For([](const QJsonObject&) { return false; }, 300ms); // reads what is left
    Terminate(*watch);
    ASSERT_EQ(watch->exitCode(), 0);

    const std::vector<Logged> rows = Read_State_Log(log);
    std::vector<QString> states;
    for (const Logged& r : rows)
        states.push_back(r.State);
    ASSERT_EQ(states, (std::vector<QString>{"stopped", "machining", "stopped", "alarm 5", "stopped",
                                            "tool_change", "stopped"}));
    // Each change is logged at the poll tick that sees it, the tick that also prints its line...
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const QString kind = rows[i].State.section(QLatin1Char(' '), 0, 0);
        bool printed = false;
        for (const QJsonObject& o : lines.Lines()) {
            const int64_t at =
                QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
            // The same tick: less than a poll interval apart (the next tick is 200 ms on); the
            // two clock readings of one tick are milliseconds apart, more on a loaded machine.
            printed = printed || (o["state"].toString() == kind && std::abs(at - rows[i].Start) < 200);
        }
        EXPECT_TRUE(printed) << rows[i].State.toStdString();
        // ...which comes within a poll tick (200 ms) of the change, and the processes' latency.
        const int64_t late = rows[i].Start - began[i - 1];
        EXPECT_GE(late, -50) << rows[i].State.toStdString();
        EXPECT_LE(late, 200 + 300) << rows[i].State.toStdString();
    }
    // One interval starts where the last ended: together they are exactly the time observed.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].Start, rows[i - 1].End) << i;

    // The report reads it back: the job's time as machining.
    const Run_Result r = Run_Talvo({"report", "--states", log, "--format", "json"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    const QJsonObject period = QJsonDocument::fromJson(r.Out)["machines"][0]["periods"][0].toObject();
    EXPECT_NEAR(period["seconds"]["machining"].toDouble(), 3.0, 0.25);
    EXPECT_EQ(period["tool_changes"].toInt(), 1);
    EXPECT_EQ(period["alarms"][0]["count"].toInt(), 1);
    EXPECT_EQ(period["alarms"][0]["text"].toString(), "5 SPINDLE ALARM");
}

TEST(Cli_Report, Usage_Errors_Bad_Files_And_Damaged_Rows) {
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString good =
        write("good.csv", "Start,End,Machine,Controller,State,Seconds,Program\r\n"
                          "2026-03-05T08:00:00+01:00,2026-03-05T09:00:00+01:00,Mill,K4-1,machining,3600,A\r\n"
                          "2026-03-05T09:00:00+01:00,2026-03-05T09:30:00+01:00,Mill,K4-1\r\n"
                          "2026-03-05T09:30:00+01:00,2026-03-05T10:00:00+01:00,Mill,K4-1,stopped,1800,\r\n");
    const QString other = write("other.csv", "id,name\r\n1,x\r\n");
    struct Case {
        QStringList Args;
        int Code;
        const char* Err;
    };
    const std::vector<Case> cases = {
        // The other usage errors are tested in process (Command_Table_Test.cpp).
        {{"report", "--states", good, "--format", "pdf"}, 64, "not text, csv, json or html"},
        {{"report", "--states", other}, 65, "other.csv:1: is not a TALVO Link state log"},
        {{"report", "--jobs", good}, 65, "good.csv:1: is not a TALVO Link job log"},
        {{"report", "--states", dir.filePath("missing.csv")}, 66, "missing.csv: cannot be read"},
        {{"report", "--states", good}, 0, "good.csv:3: damaged row"},
    };
    for (const Case& c : cases) {
        const Run_Result r = Run_Talvo(c.Args);
        EXPECT_EQ(r.Exit_Code, c.Code) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.toStdString();
        if (c.Code == 0)
            EXPECT_TRUE(r.Out.contains(QByteArray("1:00:00   66.7 % of observed"))) << r.Out.toStdString();
        else
            EXPECT_TRUE(r.Out.isEmpty());
    }
}

TEST(Cli_Report, A_Row_Of_Year_One_Is_Skipped_And_A_Span_Over_Twenty_Years_Refused) {
    QTemporaryDir dir;
    // 50 machines, one row each, one of them dated in year 1: about 3 KB.
    QByteArray rows = "Start,End,Machine,Controller,State,Seconds,Program\r\n";
    for (int m = 0; m < 50; ++m)
        rows += (m == 7 ? QByteArray("0001-01-01T08:00:00+00:00,0001-01-01T09:00:00+00:00")
                        : QByteArray("2026-03-05T08:00:00+01:00,2026-03-05T09:00:00+01:00")) +
                ",Mill,K4-" + QByteArray::number(m) + ",machining,3600,\r\n";
    const QString year_one = dir.filePath("year-one.csv");
    QFile f(year_one);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rows);
    f.close();
    const Run_Result r = Run_Talvo({"report", "--states", year_one, "--format", "json"});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(
        r.Err.contains("year-one.csv:9: row dated before 1970 (starts 0001-01-01T08:00:00+00:00), skipped"))
        << r.Err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.Out)["machines"].toArray().size(), 49);

    // A row of 1995 beside those of 2026: refused, with the reason, and nothing on standard output.
    rows.replace("0001-01-01", "1995-01-01");
    const QString wide = dir.filePath("wide.csv");
    QFile w(wide);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(rows);
    w.close();
    const Run_Result refused = Run_Talvo({"report", "--states", wide});
    EXPECT_EQ(refused.Exit_Code, 65);
    EXPECT_TRUE(
        refused.Err.contains("report: the report would span 1995-01-01 to 2026-03-05, more than 20 years"))
        << refused.Err.toStdString();
    EXPECT_TRUE(refused.Out.isEmpty());
    const Run_Result asked =
        Run_Talvo({"report", "--states", wide, "--from", "1990-01-01", "--to", "2026-01-01"});
    EXPECT_EQ(asked.Exit_Code, 64);
    EXPECT_TRUE(asked.Err.contains("spans more than 20 years")) << asked.Err.toStdString();
}

TEST(Cli_Report, Html_Report_Is_One_File_That_A_Browser_Draws) {
    QTemporaryDir dir;
    const QString log = dir.filePath("states.csv");
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray rows = "Start,End,Machine,Controller,State,Seconds,Program\r\n";
        const char* states[] = {"machining", "stopped", "alarm 5", "tool_change", "offline", "machining"};
        QDateTime t(QDate(2026, 3, 2), QTime(6, 0), Qt::OffsetFromUTC, 3600);
        for (int i = 0; i < 60; ++i) {
            const int length = 1800 + (i * 977) % 5400;
            const QDateTime end = t.addSecs(length);
            rows += (t.toString(Qt::ISODate) + ',' + end.toString(Qt::ISODate)).toLatin1() +
                    ",<img src=x onerror=alert(1)>,K4-1," + states[i % 6] + ',' + QByteArray::number(length) +
                    ",\r\n";
            t = end;
        }
        f.write(rows);
    }
    const Run_Result r = Run_Talvo({"report", "--states", log, "--format", "html", "--by", "day"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    const QByteArray html = r.Out;
    // Self-contained: nothing to fetch, nothing to run, the machine name as text.
    for (const char* forbidden :
         {"<script", " src=\"", " href=\"", "url(", "@import", "http:", "https:", "<img"})
        EXPECT_FALSE(html.contains(forbidden)) << forbidden;
    EXPECT_TRUE(html.contains("&lt;img src=x onerror=alert(1)&gt;"));
    EXPECT_TRUE(html.contains("Content-Security-Policy\" content=\"default-src 'none'"));

    // Drawn by headless Chromium; the picture goes to the build folder to be looked at.
    const QString page = dir.filePath("report.html");
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    }
    const QString shot = QFileInfo(QStringLiteral("report-html.png")).absoluteFilePath();
    QFile::remove(shot);
    QProcess chromium;
    chromium.start(QStringLiteral("chromium"),
                   {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    "--user-data-dir=" + dir.filePath("profile"),
                    // The browser's own background requests go nowhere: no name resolves, no proxy answers.
                    "--disable-background-networking", "--disable-component-update",
                    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1",
                    "--proxy-server=127.0.0.1:9", "--window-size=1000,1400", "--screenshot=" + shot,
                    QUrl::fromLocalFile(page).toString()});
    ASSERT_TRUE(chromium.waitForFinished(60000));
    ASSERT_TRUE(QFileInfo::exists(shot));
    EXPECT_GT(QFileInfo(shot).size(), 20000);
}

} // namespace
} // namespace talvo::test

// `talvo watch --http --job-log` started again: the machine pages go on with the jobs the job log
// already holds (read back within a bound, damaged rows left out and said), then the new ones.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "Web_Fixture.h"
#include "monitor/Job_Log.h"
#include "monitor/Log_Csv.h"
#include "support/Test_Support.h"
#include "web/Job_History.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using web::Job_History;
using web::Read_Job_History;

QJsonArray Logged_Jobs_Of(quint16 port, const QByteArray& controller) {
    const QJsonObject page =
        QJsonDocument::fromJson(Http_Request(port, "/api/machines/" + controller).Body).object();
    return page.value(QStringLiteral("jobs")).toArray();
}

TEST(Web_Job_History, A_Dashboard_Started_Again_Shows_The_Logged_Jobs_And_Then_New_Ones) {
    Sim_Controller c;
    c.Sim.Set_Identity({1001, 2.5f, "A"});
    QTemporaryDir dir;
    const QString path = dir.filePath("jobs.csv");
    const QString address = c.Address();
    QByteArray log = Csv_Row_With_Field(Job_Log_Header(), QString::fromLatin1(Address_Column)).toUtf8();
    // Old rows of another machine first, more than the part of the file that is read back.
    const QByteArray old_row = Csv_Row({"2026-01-02T08:00:00+01:00", "2026-01-02T08:10:00+01:00", "",
                                        "K4-9999", "OLD.NC", "600", "done", "1", "127.0.0.9"})
                                   .toUtf8();
    while (log.size() < Job_History::Tail_Bytes + 512 * 1024)
        log += old_row;
    // Then this machine's: a program a spreadsheet would run, one with a comma, a job seen only
    // ending, an alarm; between them a damaged row.
    log += Csv_Row({"2026-03-05T08:00:00+01:00", "2026-03-05T08:30:00+01:00", "Mill 1", "K4-1001",
                    "=HYPERLINK(\"x\")", "1800", "done", "7", address})
               .toUtf8();
    log += "this is, no row\r\n";
    log += Csv_Row({"2026-03-05T09:00:00+01:00", "2026-03-05T09:05:00+01:00", "Mill 1", "K4-1001", "A,B.NC",
                    "300", "alarm 5 SPINDLE ALARM", "8", address})
               .toUtf8();
    log += Csv_Row({"", "2026-03-05T09:06:00+01:00", "Mill 1", "K4-1001", "", "", "done", "9", address})
               .toUtf8();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(log), log.size());
    }

    Served watch =
        Start_Served({"watch", "Mill 1=" + address, "--json", "--http", "127.0.0.1:0", "--job-log", path});
    ASSERT_NE(watch.Port, 0);
    ASSERT_TRUE(Wait_Until([&] { return Logged_Jobs_Of(watch.Port, "K4-1001").size() == 3; }, 10s));
    const QJsonArray logged = Logged_Jobs_Of(watch.Port, "K4-1001");
    // Newest first, each as a job this process would have seen end.
    EXPECT_EQ(logged[0].toObject(), (QJsonObject{{"start", QJsonValue::Null},
                                                 {"end", "2026-03-05T09:06:00+01:00"},
                                                 {"controller", "K4-1001"},
                                                 {"address", address},
                                                 {"machine", "Mill 1"},
                                                 {"program", QJsonValue::Null},
                                                 {"job_time", QJsonValue::Null},
                                                 {"result", "done"},
                                                 {"jobs_after", 9}}));
    EXPECT_EQ(logged[1].toObject()["program"], "A,B.NC");
    EXPECT_EQ(logged[1].toObject()["result"], "alarm 5 SPINDLE ALARM");
    EXPECT_EQ(logged[1].toObject()["job_time"], 300);
    EXPECT_EQ(logged[2].toObject()["program"], "=HYPERLINK(\"x\")");
    EXPECT_EQ(logged[2].toObject()["start"], "2026-03-05T08:00:00+01:00");

    // A job now: first on the page, the logged ones after it; the log's rows are read once.
    c.Sim.Start_Job({1000ms, "NEW.NC"});
    ASSERT_TRUE(Wait_Until([&] { return Logged_Jobs_Of(watch.Port, "K4-1001").size() == 4; }, 15s));
    const QJsonArray now = Logged_Jobs_Of(watch.Port, "K4-1001");
    EXPECT_EQ(now[0].toObject()["program"], "NEW.NC");
    EXPECT_EQ(now[1].toObject(), logged[0].toObject());
    Terminate(*watch.Process);
    const QByteArray err = watch.Err + watch.Process->readAllStandardError();
    EXPECT_TRUE(err.contains(": 1 damaged row(s) left out of the machine pages")) << err.toStdString();
}

TEST(Web_Job_History, What_Is_No_Job_Log_Or_Not_There_Gives_No_Jobs) {
    QTemporaryDir dir;
    EXPECT_TRUE(Read_Job_History(dir.filePath("none.csv"), 10).Jobs.empty());
    EXPECT_TRUE(Read_Job_History(dir.filePath("none.csv"), 10).Problem.isEmpty());
    const QString states = dir.filePath("states.csv");
    QFile file(states);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Start,End,Machine,Controller,State,Seconds,Program\r\n");
    file.close();
    const Job_History not_a_log = Read_Job_History(states, 10);
    EXPECT_EQ(not_a_log.Problem, "is not a job log");
    EXPECT_TRUE(not_a_log.Jobs.empty());
    // A row cut off at its end, or one that never ends, is damaged; only the last rows asked for stay.
    const QString jobs = dir.filePath("jobs.csv");
    QFile log(jobs);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(Job_Log_Header().toUtf8());
    for (int i = 1; i <= 5; ++i)
        log.write(Csv_Row({"", "2026-03-05T09:06:00+01:00", "", "K4-1", "", "", "done", QString::number(i)})
                      .toUtf8());
    log.write("\"" + QByteArray(Job_History::Longest_Record + 10, 'x') + "\r\n");
    log.write("2026-03-05T09:00:00+01:00,2026-03-05T09:01:00+01:00,,K4-1,,,done,9");
    log.close();
    const Job_History tail = Read_Job_History(jobs, 3);
    EXPECT_EQ(tail.Damaged, 2);
    ASSERT_EQ(tail.Jobs.size(), 3u);
    EXPECT_EQ(tail.Jobs.front()["jobs_after"], 3);
    EXPECT_EQ(tail.Jobs.back()["jobs_after"], 5);
}

} // namespace
} // namespace talvo::test

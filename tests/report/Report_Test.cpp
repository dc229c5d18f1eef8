// Utilisation arithmetic on small hand-written logs: splits at period, shift, midnight and
// daylight-saving boundaries, two machines, overlapping files, and the logs' bad rows.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "report/Report_Output.h"

using namespace talvo::report;

namespace {

const QTimeZone Berlin("Europe/Berlin");

struct Row {
    const char* Start;
    const char* End;
    const char* Controller;
    const char* State;
};

QByteArray State_Log(const std::vector<Row>& rows) {
    QByteArray out = "Start,End,Machine,Controller,State,Seconds,Program\r\n";
    for (const Row& r : rows) {
        Epoch a = 0, b = 0;
        EXPECT_TRUE(Parse_Iso_Time(QString::fromLatin1(r.Start), a) &&
                    Parse_Iso_Time(QString::fromLatin1(r.End), b));
        out += QByteArray(r.Start) + ',' + r.End + ",Mill," + r.Controller + ',' + r.State + ',' +
               QByteArray::number((b - a) / 1000) + ",\r\n";
    }
    return out;
}

class Report_Test : public ::testing::Test {
  protected:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    std::vector<Log_Problem> Read(Log_Collector& logs, const QString& path,
                                  Log_Kind kind = Log_Kind::States) {
        std::vector<Log_Problem> problems;
        logs.Read(path, kind, [&](const Log_Problem& p) { problems.push_back(p); });
        return problems;
    }
    static Read_Options Now() {
        Read_Options o;
        o.Now = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        return o;
    }
    QTemporaryDir Dir;
};

// What a case expects of one machine's period.
struct Expect {
    const char* Controller;
    const char* Period;
    int64_t Calendar;
    int64_t Machining, Stopped, Alarm, Tool_Change, Offline;
};

struct Case {
    const char* Name;
    std::vector<Row> Rows;
    Period_By By = Period_By::Day;
    std::vector<Shift> Shifts;
    std::vector<Expect> Expected;
    // The days asked for; by default the logs' own days.
    std::optional<QDate> From = std::nullopt;
    std::optional<QDate> To = std::nullopt;
};

} // namespace

TEST_F(Report_Test, IntervalsAreSplitExactlyOverPeriods) {
    const int64_t day = 86400;
    const std::vector<Case> cases = {
        {"midnight",
         {{"2026-03-05T22:00:00+01:00", "2026-03-06T02:00:00+01:00", "K4-1", "stopped"}},
         Period_By::Day,
         {},
         {{"K4-1", "2026-03-05", day, 0, 7200, 0, 0, 0}, {"K4-1", "2026-03-06", day, 0, 7200, 0, 0, 0}}},
        {"week boundary is Monday 00:00",
         {{"2026-03-08T23:00:00+01:00", "2026-03-09T01:30:00+01:00", "K4-1", "machining"}},
         Period_By::Week,
         {},
         {{"K4-1", "2026-W10 (2026-03-02 to 2026-03-08)", 7 * day, 3600, 0, 0, 0, 0},
          {"K4-1", "2026-W11 (2026-03-09 to 2026-03-15)", 7 * day, 5400, 0, 0, 0, 0}},
         QDate(2026, 3, 2),
         QDate(2026, 3, 15)},
        {"the calendar is the days asked for, by default the logs' days",
         {{"2026-03-08T23:00:00+01:00", "2026-03-09T01:30:00+01:00", "K4-1", "machining"}},
         Period_By::Week,
         {},
         {{"K4-1", "2026-W10 (2026-03-02 to 2026-03-08)", day, 3600, 0, 0, 0, 0},
          {"K4-1", "2026-W11 (2026-03-09 to 2026-03-15)", day, 5400, 0, 0, 0, 0}}},
        {"shifts split an interval and leave out the hours between them",
         {{"2026-03-05T13:00:00+01:00", "2026-03-05T23:00:00+01:00", "K4-1", "machining"}},
         Period_By::Shift,
         {{QTime(6, 0), QTime(14, 0)}, {QTime(14, 0), QTime(22, 0)}},
         {{"K4-1", "2026-03-05 06:00-14:00", 8 * 3600, 3600, 0, 0, 0, 0},
          {"K4-1", "2026-03-05 14:00-22:00", 8 * 3600, 8 * 3600, 0, 0, 0, 0}}},
        {"a night shift belongs to the day it starts",
         {{"2026-03-05T21:00:00+01:00", "2026-03-06T07:00:00+01:00", "K4-1", "alarm 5"}},
         Period_By::Shift,
         {{QTime(22, 0), QTime(6, 0)}},
         {{"K4-1", "2026-03-05 22:00-06:00", 8 * 3600, 0, 0, 8 * 3600, 0, 0}}},
        {"a 23 hour day",
         {{"2026-03-29T00:00:00+01:00", "2026-03-30T00:00:00+02:00", "K4-1", "machining"}},
         Period_By::Day,
         {},
         {{"K4-1", "2026-03-29", 23 * 3600, 23 * 3600, 0, 0, 0, 0}}},
        {"a 25 hour day, with shifts across the change",
         {{"2026-10-25T00:00:00+02:00", "2026-10-26T00:00:00+01:00", "K4-1", "tool_change"}},
         Period_By::Day,
         {{QTime(0, 0), QTime(6, 0)}},
         {{"K4-1", "2026-10-25", 7 * 3600, 0, 0, 0, 7 * 3600, 0}}},
        {"two machines and an open end",
         {{"2026-03-05T08:00:00+01:00", "2026-03-05T09:00:00+01:00", "K4-1", "machining"},
          {"2026-03-05T09:00:00+01:00", "2026-03-05T09:30:00+01:00", "K4-1", "offline"},
          {"2026-03-05T08:30:00+01:00", "2026-03-05T10:00:00+01:00", "K5-2", "stopped"}},
         Period_By::Day,
         {},
         {{"K4-1", "2026-03-05", day, 3600, 0, 0, 0, 1800}, {"K5-2", "2026-03-05", day, 0, 5400, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log_Collector logs(Now());
        EXPECT_TRUE(Read(logs, Write(QStringLiteral("s.csv"), State_Log(c.Rows))).empty());
        Report_Options options;
        options.By = c.By;
        options.Shifts = c.Shifts;
        options.Zone = Berlin;
        options.From = c.From;
        options.To = c.To;
        const Utilisation_Report r = Build_Report(logs.Rows(), options);
        ASSERT_EQ(r.Figures.size(), c.Expected.size());
        for (std::size_t i = 0; i < c.Expected.size(); ++i) {
            const Period_Figures& f = r.Figures[i];
            const Expect& e = c.Expected[i];
            EXPECT_EQ(logs.Rows().Machines[static_cast<std::size_t>(f.Machine)].Controller,
                      QString::fromLatin1(e.Controller));
            EXPECT_EQ(r.Periods[static_cast<std::size_t>(f.Period)].Label, QString::fromLatin1(e.Period));
            // Expected in seconds, figured in milliseconds.
            EXPECT_EQ(f.Calendar, e.Calendar * 1000);
            const std::array<int64_t, State_Kinds> ms = {e.Machining * 1000, e.Stopped * 1000, e.Alarm * 1000,
                                                         e.Tool_Change * 1000, e.Offline * 1000};
            EXPECT_EQ(f.Seconds, ms) << i;
        }
    }
}

TEST_F(Report_Test, JobsAlarmsAndToolChangesAreCountedOnceEvenFromOverlappingFiles) {
    const QByteArray states = State_Log({
        {"2026-03-05T08:00:00+01:00", "2026-03-05T08:10:00+01:00", "K4-1", "machining"},
        {"2026-03-05T08:10:00+01:00", "2026-03-05T08:12:00+01:00", "K4-1", "alarm 5"},
        {"2026-03-05T08:12:00+01:00", "2026-03-05T08:13:00+01:00", "K4-1", "tool_change"},
        {"2026-03-05T08:13:00+01:00", "2026-03-05T08:14:00+01:00", "K4-1", "alarm 5"},
        {"2026-03-05T23:59:00+01:00", "2026-03-06T00:01:00+01:00", "K4-1", "alarm 6"},
    });
    const QByteArray jobs =
        "Start,End,Machine,Controller,Program,Job Time (s),Result,Jobs After,Address\r\n"
        "2026-03-05T07:00:00+01:00,2026-03-05T07:10:00+01:00,,K4-1,A.NC,600,done,1,127.0.0.1\r\n"
        "2026-03-05T07:10:00+01:00,2026-03-05T07:15:00+01:00,,K4-1,A.NC,240,done,2,127.0.0.1\r\n"
        "2026-03-05T07:15:00+01:00,2026-03-05T07:20:00+01:00,,K4-1,A.NC,300,done,3,127.0.0.1\r\n"
        "2026-03-05T07:20:00+01:00,2026-03-05T07:25:00+01:00,,K4-1,A.NC,100,stopped,3,127.0.0.1\r\n"
        "2026-03-05T08:00:00+01:00,2026-03-05T08:10:00+01:00,,K4-1,B.NC,600,alarm 5 SPINDLE "
        "ALARM,3,127.0.0.1\r\n"
        "2026-03-05T09:00:00+01:00,2026-03-05T09:00:00+01:00,,K4-1,,,reset,0,127.0.0.1\r\n";
    Log_Collector logs(Now());
    const QString s = Write(QStringLiteral("s.csv"), states);
    const QString j = Write(QStringLiteral("j.csv"), jobs);
    // The same files twice, and a copy under another name: every row still counts once.
    for (const QString& path : {s, s, Write(QStringLiteral("copy.csv"), states)})
        EXPECT_TRUE(Read(logs, path).empty());
    EXPECT_TRUE(Read(logs, j, Log_Kind::Jobs).empty());
    EXPECT_TRUE(Read(logs, j, Log_Kind::Jobs).empty());
    Report_Options options;
    options.Zone = Berlin;
    const Utilisation_Report r = Build_Report(logs.Rows(), options);
    ASSERT_EQ(r.Figures.size(), 2u);
    const Period_Figures& f = r.Figures[0];
    EXPECT_EQ(f.Seconds[State_Row::Machining], 600000);
    EXPECT_EQ(f.Seconds[State_Row::Alarm], (180 + 60) * 1000);
    EXPECT_EQ(f.Jobs_Done, 3);
    EXPECT_EQ(f.Jobs_Stopped, 1);
    EXPECT_EQ(f.Jobs_Alarm, 1);
    EXPECT_DOUBLE_EQ(f.Mean_Job_Time(), 380.0);
    EXPECT_DOUBLE_EQ(f.Median_Job_Time(), 300.0);
    EXPECT_EQ(f.Tool_Changes, 1);
    ASSERT_EQ(f.Alarms.size(), 2u);
    EXPECT_EQ(f.Alarms.at(5).Count, 2);
    EXPECT_EQ(f.Alarms.at(5).Seconds, 180000);
    // The alarm across midnight counts once, where it began, and its time on both days.
    EXPECT_EQ(f.Alarms.at(6).Count, 1);
    EXPECT_EQ(f.Alarms.at(6).Seconds, 60000);
    EXPECT_EQ(r.Figures[1].Alarms.at(6).Count, 0);
    EXPECT_EQ(r.Figures[1].Alarms.at(6).Seconds, 60000);
    EXPECT_EQ(r.Machining_Seconds, std::vector<int64_t>{600000});

    const QString text = QString::fromUtf8(Report_Text({logs.Rows(), r, options}));
    EXPECT_TRUE(text.contains(
        QStringLiteral("jobs         3 done, 1 stopped, 1 by alarm; job time mean 0:06:20, median 0:05:00")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mill (K4-1)")));
    EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("0.2 h")));
}

TEST_F(Report_Test, BadRowsAreSaidWithTheirLineAndTheRestIsCounted) {
    QByteArray bytes =
        State_Log({{"2026-03-05T08:00:00+01:00", "2026-03-05T09:00:00+01:00", "K4-1", "machining"}});
    bytes += "2026-03-05T09:00:00+01:00,2026-03-05T09:10,Mill,K4-1,stopped,600,\r\n";     // line 3: bad time
    bytes += "2026-03-05T09:00:00+01:00,2026-03-05T09:10:00+01:00,Mill,K4-1,stopped\r\n"; // line 4: short
    bytes += "2026-03-05T09:00:00+01:00,2026-03-05T09:10:00+01:00,Mill,K4-1,dancing,600,\r\n"; // line 5
    bytes += "2026-03-05T09:00:00+01:00,2026-03-05T09:10:00+01:00,Mill,K4-1,stopped,601,\r\n"; // line 6
    bytes +=
        "2099-03-05T09:00:00+01:00,2099-03-05T09:10:00+01:00,Mill,K4-1,stopped,600,\r\n"; // line 7: future
    bytes +=
        "2026-03-05T10:00:00+01:00,2026-03-05T10:30:00+01:00,\"Mill\nB\",K4-1,stopped,1800,\r\n"; // lines 8-9
    bytes += "2026-03-05T10:30:00+01:00,2026-03-05T10:40:00+01:00,\"Mill"; // line 10: torn
    Log_Collector logs(Now());
    const auto problems = Read(logs, Write(QStringLiteral("s.csv"), bytes));
    std::vector<int64_t> lines;
    for (const auto& p : problems) {
        EXPECT_FALSE(p.Fatal);
        lines.push_back(p.Line);
    }
    EXPECT_EQ(lines, (std::vector<int64_t>{3, 4, 5, 6, 7, 10}));
    EXPECT_TRUE(problems[4].What.contains(QStringLiteral("future")));
    ASSERT_EQ(logs.Rows().States.size(), 2u);
    EXPECT_EQ(logs.Rows().Machines[0].Name, QStringLiteral("Mill\nB"));
}

TEST_F(Report_Test, AFileThatIsNoLogIsRefusedAtItsFirstLine) {
    // A job log given as a state log, another program's CSV, and 2 GB without a line break.
    QFile huge(Dir.filePath(QStringLiteral("huge.csv")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(int64_t{2} << 30));
    huge.close();
    for (const QString& path :
         {Write(QStringLiteral("jobs.csv"),
                "Start,End,Machine,Controller,Program,Job Time (s),Result,Jobs After\r\n"),
          Write(QStringLiteral("other.csv"), "id,name\r\n1,x\r\n"), huge.fileName()}) {
        Log_Collector logs(Now());
        const auto problems = Read(logs, path);
        ASSERT_EQ(problems.size(), 1u) << path.toStdString();
        EXPECT_TRUE(problems[0].Fatal);
        EXPECT_EQ(problems[0].Line, 1);
        EXPECT_TRUE(problems[0].What.contains(QStringLiteral("is not a TALVO Link state log")));
    }
}

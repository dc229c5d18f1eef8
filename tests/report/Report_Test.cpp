// Utilisation arithmetic on small hand-written logs: splits at period, shift, midnight and
// daylight-saving boundaries, two machines, overlapping files, and the logs' bad rows.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "report/Report_Output.h"

using namespace talvo::report;
using talvo::Index;
using talvo::Machine_Activity;

namespace {

// Each test writes small CSV logs into a temporary directory, reads them through a Log_Collector
// and checks the problems reported, the rows kept, or the report built from them as figures, text,
// CSV or JSON. The fixture supplies the file writing, the reading and a fixed present time, so
// results do not depend on the day the tests run. A collector gathers rows over several reads, so
// a test that needs a clean start makes a new one. Expected days, weeks and shifts are in Berlin
// time, which has both a 23 hour and a 25 hour day in 2026.
const QTimeZone Berlin("Europe/Berlin");

struct Row {
    const char* Start;
    const char* End;
    const char* Controller;
    const char* State;
};

// Builds a whole state log, header included. The Seconds column is worked out from the two times,
// because the reader reports a row whose seconds disagree with them: 08:00 to 09:00 gives 3600.
// The division drops fractions, so a row with milliseconds has to be written by hand.
QByteArray State_Log(const std::vector<Row>& rows) {
    QByteArray out = "Start,End,Machine,Controller,State,Seconds,Program\r\n";
    for (const Row& r : rows) {
        Epoch a = 0, b = 0;
        // A mistyped time in a table fails here, rather than as a puzzling figure later.
        EXPECT_TRUE(Parse_Iso_Time(QString::fromLatin1(r.Start), a) &&
                    Parse_Iso_Time(QString::fromLatin1(r.End), b));
        // Every machine is named Mill, so only the controller tells two machines apart.
        out += QByteArray(r.Start) + ',' + r.End + ",Mill," + r.Controller + ',' + r.State + ',' +
               QByteArray::number((b - a) / 1000) + ",\r\n";
    }
    return out;
}

// GoogleTest makes a new fixture for each test, so each has its own empty directory, removed again
// with the fixture.
class Report_Test : public ::testing::Test {
  protected:
    // Opening with WriteOnly empties an existing file, so a loop may reuse one name. The file is
    // closed when f goes out of scope, before the caller gets to read the path.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Returns the problems of this one read, in the order they were reported, while the rows stay
    // in the caller's collector. Reading several files into the same collector is how the tests
    // check overlapping logs.
    std::vector<Log_Problem> Read(Log_Collector& logs, const QString& path,
                                  Log_Kind kind = Log_Kind::States) {
        std::vector<Log_Problem> problems;
        logs.Read(path, kind, [&](const Log_Problem& p) { problems.push_back(p); });
        return problems;
    }
    static Read_Options Now() {
        Read_Options o;
        // Later than every row that should be accepted and earlier than the 2099 row that must be
        // refused as lying in the future.
        o.Now = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        return o;
    }
    QTemporaryDir Dir;
};

// What a case expects of one machine's period.
struct Expect {
    const char* Controller;
    // The label as the report prints it, which for a week or a shift includes its days or hours.
    const char* Period;
    int64_t Calendar;
    // Seconds per state, in the order the comparison array lists them.
    int64_t Machining, Stopped, Alarm, Tool_Change, Offline;
};

struct Case {
    const char* Name;
    std::vector<Row> Rows;
    Period_By By = Period_By::Day;
    // When given, only hours inside a shift count towards the calendar, even if the periods are
    // whole days.
    std::vector<Shift> Shifts;
    std::vector<Expect> Expected;
    // The days asked for; by default the logs' own days.
    std::optional<QDate> From = std::nullopt;
    // The last day is included: a To of 15 March gives the week from 9 March its full seven days.
    std::optional<QDate> To = std::nullopt;
};

} // namespace

// Each case cuts intervals at period borders and checks every state's share. Sunday 23:00 to
// Monday 01:30, for example, gives 3600 s to the first week and 5400 s to the second. For the
// night shift, the hours 21:00 to 22:00 and 06:00 to 07:00 fall outside and are dropped, leaving 8
// hours under the day it began. On 25 October the shift from 00:00 to 06:00 lasts 7 hours, since
// the clock goes back inside it.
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
        // A new collector for each case, or the rows of earlier cases would be counted as well.
        Log_Collector logs(Now());
        EXPECT_TRUE(Read(logs, Write(QStringLiteral("s.csv"), State_Log(c.Rows))).empty());
        Report_Options options;
        options.By = c.By;
        options.Shifts = c.Shifts;
        options.Zone = Berlin;
        options.From = c.From;
        options.To = c.To;
        const Utilisation_Report r = Build_Report(logs.Rows(), options);
        // Must stop the test on a mismatch, because the loop below indexes the figures by the
        // expected entries.
        ASSERT_EQ(r.Figures.size(), c.Expected.size());
        for (std::size_t i = 0; i < c.Expected.size(); ++i) {
            const Period_Figures& f = r.Figures[i];
            const Expect& e = c.Expected[i];
            // A figure refers to its machine and its period by index into the report's lists, not
            // by its own position among the figures.
            EXPECT_EQ(logs.Rows().Machines[static_cast<std::size_t>(f.Machine)].Controller,
                      QString::fromLatin1(e.Controller));
            EXPECT_EQ(r.Periods[static_cast<std::size_t>(f.Period)].Label, QString::fromLatin1(e.Period));
            // Expected in seconds, figured in milliseconds.
            EXPECT_EQ(f.Calendar, e.Calendar * 1000);
            const std::array<int64_t, State_Kinds> ms = {e.Machining * 1000, e.Stopped * 1000, e.Alarm * 1000,
                                                         e.Tool_Change * 1000, e.Offline * 1000};
            // Compares all the states at once, so time booked under a wrong state fails even when
            // the total is right.
            EXPECT_EQ(f.Seconds, ms) << i;
        }
    }
}

// Reads the same logs several times and expects the figures of a single read. Jobs, alarms and
// tool changes are events with a count, while alarms also have a duration, and the two are split
// differently at midnight.
TEST_F(Report_Test, JobsAlarmsAndToolChangesAreCountedOnceEvenFromOverlappingFiles) {
    const QByteArray states = State_Log({
        {"2026-03-05T08:00:00+01:00", "2026-03-05T08:10:00+01:00", "K4-1", "machining"},
        {"2026-03-05T08:10:00+01:00", "2026-03-05T08:12:00+01:00", "K4-1", "alarm 5"},
        {"2026-03-05T08:12:00+01:00", "2026-03-05T08:13:00+01:00", "K4-1", "tool_change"},
        {"2026-03-05T08:13:00+01:00", "2026-03-05T08:14:00+01:00", "K4-1", "alarm 5"},
        {"2026-03-05T23:59:00+01:00", "2026-03-06T00:01:00+01:00", "K4-1", "alarm 6"},
    });
    // The Machine column is empty here. The name Mill comes from the state log, joined through the
    // controller K4-1.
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
    // One figure for each day, as the last alarm runs a minute past midnight.
    ASSERT_EQ(r.Figures.size(), 2u);
    const Period_Figures& f = r.Figures[0];
    EXPECT_EQ(f.Seconds[Index(Machine_Activity::Machining)], 600000);
    // Alarm 5 lasted 2 + 1 minutes, and alarm 6 had one minute before midnight.
    EXPECT_EQ(f.Seconds[Index(Machine_Activity::Alarm)], (180 + 60) * 1000);
    EXPECT_EQ(f.Jobs_Done, 3);
    EXPECT_EQ(f.Jobs_Stopped, 1);
    EXPECT_EQ(f.Jobs_Alarm, 1);
    // Only finished jobs enter: (600 + 240 + 300) / 3. With the stopped job's 100 s the mean would
    // be 310.
    EXPECT_DOUBLE_EQ(f.Mean_Job_Time(), 380.0);
    EXPECT_DOUBLE_EQ(f.Median_Job_Time(), 300.0);
    EXPECT_EQ(f.Tool_Changes, 1);
    ASSERT_EQ(f.Alarms.size(), 2u);
    // The tool change lies between the two intervals, so they are two alarms and not one long one.
    EXPECT_EQ(f.Alarms.at(5).Count, 2);
    EXPECT_EQ(f.Alarms.at(5).Seconds, 180000);
    // The alarm across midnight counts once, where it began, and its time on both days.
    EXPECT_EQ(f.Alarms.at(6).Count, 1);
    EXPECT_EQ(f.Alarms.at(6).Seconds, 60000);
    // The second day still has an entry for the code, with time but no count.
    EXPECT_EQ(r.Figures[1].Alarms.at(6).Count, 0);
    EXPECT_EQ(r.Figures[1].Alarms.at(6).Seconds, 60000);
    EXPECT_EQ(r.Machining_Seconds, std::vector<int64_t>{600000});

    const QString text = QString::fromUtf8(Report_Text({logs.Rows(), r, options}));
    EXPECT_TRUE(text.contains(
        QStringLiteral("jobs         3 done, 1 stopped, 1 by alarm; job time mean 0:06:20, median 0:05:00")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mill (K4-1)")));
    // The text ends with the machine hours: 600 s are 0.17 h, rounded to 0.2.
    EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("0.2 h")));
}

// Damages one row after another in a different way. Each must be reported with its own line and
// skipped, without losing the good rows around it.
TEST_F(Report_Test, BadRowsAreSaidWithTheirLineAndTheRestIsCounted) {
    QByteArray bytes =
        State_Log({{"2026-03-05T08:00:00+01:00", "2026-03-05T09:00:00+01:00", "K4-1", "machining"}});
    bytes += "2026-03-05T09:00:00+01:00,2026-03-05T09:10,Mill,K4-1,stopped,600,\r\n";     // line 3: bad time
    bytes += "2026-03-05T09:00:00+01:00,2026-03-05T09:10:00+01:00,Mill,K4-1,stopped\r\n"; // line 4: short
    bytes += "2026-03-05T09:00:00+01:00,2026-03-05T09:10:00+01:00,Mill,K4-1,dancing,600,\r\n"; // line 5
    // The times are 600 s apart, so a difference of one second is enough to reject the row.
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
        // Fatal is for a file refused as a whole; a bad row is only skipped.
        EXPECT_FALSE(p.Fatal);
        lines.push_back(p.Line);
    }
    EXPECT_EQ(lines, (std::vector<int64_t>{3, 4, 5, 6, 7, 10}));
    EXPECT_TRUE(problems[4].What.contains(QStringLiteral("future")));
    ASSERT_EQ(logs.Rows().States.size(), 2u);
    // Both good rows belong to K4-1, which makes one machine, bearing the name from the later row.
    EXPECT_EQ(logs.Rows().Machines[0].Name, QStringLiteral("Mill\nB"));
}

TEST_F(Report_Test, AFileThatIsNoLogIsRefusedAtItsFirstLine) {
    // A job log given as a state log, another program's CSV, and 2 GB without a line break.
    QFile huge(Dir.filePath(QStringLiteral("huge.csv")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Growing the file fills it with zero bytes, so it holds no line break at all. The 64-bit type
    // is needed, as 2 << 30 does not fit a 32-bit int.
    ASSERT_TRUE(huge.resize(int64_t{2} << 30));
    huge.close();
    for (const QString& path :
         {Write(QStringLiteral("jobs.csv"),
                "Start,End,Machine,Controller,Program,Job Time (s),Result,Jobs After\r\n"),
          Write(QStringLiteral("other.csv"), "id,name\r\n1,x\r\n"), huge.fileName()}) {
        Log_Collector logs(Now());
        const auto problems = Read(logs, path);
        // Exactly one problem: after the refusal no row of the file is reported on its own.
        ASSERT_EQ(problems.size(), 1u) << path.toStdString();
        EXPECT_TRUE(problems[0].Fatal);
        EXPECT_EQ(problems[0].Line, 1);
        EXPECT_TRUE(problems[0].What.contains(QStringLiteral("is not a TALVO Link state log")));
    }
}

namespace {

// Without the Address column, which the job log in an earlier test has; both headers are accepted.
const QByteArray Job_Header = "Start,End,Machine,Controller,Program,Job Time (s),Result,Jobs After\r\n";

} // namespace

// Checks which rows make a job and which are the same job read again. Jobs 4 and 5 differ in Jobs
// After alone and must both count. The two rows with Jobs After 1 differ in their times, so both
// count too.
TEST_F(Report_Test, EveryDocumentedJobRowCountsAndJobsApartByJobsAfterStayApart) {
    const QByteArray jobs =
        Job_Header +
        // The job seen running, then two that started and ended unseen between two statuses.
        "2026-03-05T08:00:00+01:00,2026-03-05T08:00:10+01:00,Mill,K4-1,A.NC,10,done,1\r\n"
        ",2026-03-05T08:00:10+01:00,Mill,K4-1,,,done,2\r\n"
        ",2026-03-05T08:00:10+01:00,Mill,K4-1,,,done,3\r\n"
        // Two jobs ending in the same second with the same job time.
        "2026-03-05T08:01:00+01:00,2026-03-05T08:01:10+01:00,Mill,K4-1,A.NC,10,done,4\r\n"
        "2026-03-05T08:01:00+01:00,2026-03-05T08:01:10+01:00,Mill,K4-1,A.NC,10,done,5\r\n"
        // A job whose time was not known, and one stopped without a time.
        "2026-03-05T08:02:00+01:00,2026-03-05T08:03:00+01:00,Mill,K4-1,A.NC,,done,6\r\n"
        "2026-03-05T08:03:00+01:00,2026-03-05T08:04:00+01:00,Mill,K4-1,A.NC,,stopped,6\r\n"
        // Four jobs while nobody watched, then a counter set by hand: no job.
        ",2026-03-05T09:00:00+01:00,Mill,K4-1,,,unobserved 4,10\r\n"
        "2026-03-05T09:10:00+01:00,2026-03-05T09:10:00+01:00,Mill,K4-1,,,counter set,2000000\r\n"
        "2026-03-05T09:20:00+01:00,2026-03-05T09:20:00+01:00,Mill,K4-1,,,reset,0\r\n"
        // After the reset Jobs After begins again: a new job, not the first one again.
        "2026-03-05T09:30:00+01:00,2026-03-05T09:30:10+01:00,Mill,K4-1,A.NC,10,done,1\r\n"
        // Damaged, each its own way (lines 13 to 18).
        ",2026-03-05T10:00:00+01:00,Mill,K4-1,,,unobserved many,11\r\n"
        ",2026-03-05T10:00:00+01:00,Mill,K4-1,,,unobserved 0,11\r\n"
        ",2026-03-05T10:00:00+01:00,Mill,K4-1,,,done,\r\n"
        ",2026-03-05T10:00:00+01:00,Mill,K4-1,,-5,done,12\r\n"
        ",2026-03-05T10:00:00+01:00,Mill,K4-1,,,counted,12\r\n"
        ",,Mill,K4-1,,,done,12\r\n";
    const QString path = Write(QStringLiteral("j.csv"), jobs);
    Log_Collector logs(Now());
    std::vector<int64_t> lines;
    // The second read must add no jobs, yet it reports the damaged rows again, which is why each
    // line is expected twice.
    for (const QString& p : {path, path})
        for (const Log_Problem& problem : Read(logs, p, Log_Kind::Jobs)) {
            EXPECT_FALSE(problem.Fatal);
            lines.push_back(problem.Line);
        }
    EXPECT_EQ(lines, (std::vector<int64_t>{13, 14, 15, 16, 17, 18, 13, 14, 15, 16, 17, 18}));
    Report_Options options;
    options.Zone = Berlin;
    const Utilisation_Report r = Build_Report(logs.Rows(), options);
    ASSERT_EQ(r.Figures.size(), 1u);
    const Period_Figures& f = r.Figures[0];
    // 6 seen or unseen, 4 unobserved and 1 after the reset; the file read twice counts once.
    EXPECT_EQ(f.Jobs_Done, 11);
    // The stopped job counts although its time is empty. Its Jobs After is still 6, the value the
    // finished job before it left.
    EXPECT_EQ(f.Jobs_Stopped, 1);
    // Only the jobs with a time have one in the figures.
    EXPECT_EQ(f.Done_Job_Times, (std::vector<int64_t>{10, 10, 10, 10}));
}

// A job time beyond a year is treated as damage, up to the largest 64-bit number, which could not
// be turned into milliseconds or summed without overflowing.
TEST_F(Report_Test, AbsurdJobTimesAreNamedAndSkipped) {
    const QByteArray jobs =
        Job_Header +
        "2026-03-05T08:00:00+01:00,2026-03-05T08:00:10+01:00,Mill,K4-1,A.NC,10,done,1\r\n"
        "2026-03-05T08:00:00+01:00,2026-03-05T08:00:20+01:00,Mill,K4-1,A.NC,9223372036854775807,done,2\r\n"
        "2026-03-05T08:00:00+01:00,2026-03-05T08:00:30+01:00,Mill,K4-1,A.NC,99999999999,stopped,2\r\n"
        "2026-03-05T08:00:00+01:00,2026-03-05T08:00:40+01:00,Mill,K4-1,A.NC,30,done,3\r\n";
    Log_Collector logs(Now());
    const auto problems = Read(logs, Write(QStringLiteral("j.csv"), jobs), Log_Kind::Jobs);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].Line, 3);
    EXPECT_TRUE(
        problems[0].What.contains(QStringLiteral("job time 9223372036854775807 s is longer than a year")))
        << problems[0].What.toStdString();
    // The stopped job is skipped as a whole, not merely its time, so the text below says 0
    // stopped.
    EXPECT_EQ(problems[1].Line, 4);
    Report_Options options;
    options.Zone = Berlin;
    const Utilisation_Report r = Build_Report(logs.Rows(), options);
    const QString text = QString::fromUtf8(Report_Text({logs.Rows(), r, options}));
    // The two jobs left took 10 and 30 s. Their mean is 20, and so is the median, taken halfway
    // between the two middle values.
    EXPECT_TRUE(
        text.contains(QStringLiteral("2 done, 0 stopped, 0 by alarm; job time mean 0:00:20, median 0:00:20")))
        << text.toStdString();
}

// Follows a fraction of a second through the CSV, JSON and text, and checks that a machine without
// state rows shows its utilisation as unknown in each of them.
TEST_F(Report_Test, SecondsColumnsHoldSecondsAndAnUnobservedUtilisationIsNotZero) {
    // K4-1 observed for 90 s; K4-2 has jobs only: its utilisation is unknown.
    const QByteArray states =
        State_Log({{"2026-03-05T08:00:00+01:00", "2026-03-05T08:01:00+01:00", "K4-1", "machining"}}) +
        "2026-03-05T08:01:00+01:00,2026-03-05T08:01:30.250+01:00,Mill,K4-1,alarm 6,30.250,\r\n";
    const QByteArray jobs =
        Job_Header + "2026-03-05T08:00:00+01:00,2026-03-05T08:01:00+01:00,Lathe,K4-2,A.NC,60,alarm 6,1\r\n";
    Log_Collector logs(Now());
    EXPECT_TRUE(Read(logs, Write(QStringLiteral("s.csv"), states)).empty());
    EXPECT_TRUE(Read(logs, Write(QStringLiteral("j.csv"), jobs), Log_Kind::Jobs).empty());
    Report_Options options;
    options.Zone = Berlin;
    const Utilisation_Report r = Build_Report(logs.Rows(), options);
    const Report_Input in{logs.Rows(), r, options};

    const QList<QByteArray> csv = Report_Csv(in).split('\n');
    // The header, two machines, and the empty piece after the last line break.
    ASSERT_EQ(csv.size(), 4) << Report_Csv(in).toStdString();
    const QList<QByteArray> header = csv[0].trimmed().split(',');
    // Looks a cell up by its column title, so the order of columns may change. Row 0 is the
    // header. The split knows no quoting, so the cells must not contain commas.
    auto cell = [&](int row, const char* column) {
        return csv[row].trimmed().split(',').value(header.indexOf(column)).toStdString();
    };
    // Lathe comes first by name; it observed nothing.
    EXPECT_EQ(cell(1, "Machine"), "Lathe");
    EXPECT_EQ(cell(1, "Calendar (s)"), "86400");
    EXPECT_EQ(cell(1, "Observed (s)"), "0");
    EXPECT_EQ(cell(1, "Utilisation"), "");
    // Its only job ended by alarm, and the mean is taken over finished jobs.
    EXPECT_EQ(cell(1, "Mean Job Time (s)"), "");
    EXPECT_EQ(cell(2, "Observed (s)"), "90.25");
    EXPECT_EQ(cell(2, "alarm (s)"), "30.25");
    EXPECT_EQ(cell(2, "Alarm Time (s)"), "30.25");
    // 60 s of machining out of 90.25 s observed, to four decimals.
    EXPECT_EQ(cell(2, "Utilisation"), "0.6648");

    const QJsonDocument json = QJsonDocument::fromJson(Report_Json(in));
    const QJsonObject lathe = json["machines"][0]["periods"][0].toObject();
    // An explicit null is required: a key left out would read as undefined, for which isNull() is
    // false.
    EXPECT_TRUE(lathe["utilisation"].isNull());
    EXPECT_TRUE(lathe["share_of_observed"]["machining"].isNull());
    EXPECT_EQ(lathe["calendar_seconds"].toDouble(), 86400.0);
    EXPECT_DOUBLE_EQ(json["machines"][1]["periods"][0]["utilisation"].toDouble(), 0.6648);

    const QString text = QString::fromUtf8(Report_Text(in));
    // The observed share is a real 0 %, since the calendar is known. Only ratios that divide by
    // the observed time have no value.
    EXPECT_TRUE(text.contains(
        QStringLiteral("Lathe (K4-2)\n  2026-03-05\n    calendar 24:00:00, observed 0:00:00 (0.0 %)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("    utilisation  -\n")));
    // A code without a text of its own is said once.
    EXPECT_TRUE(text.contains(QStringLiteral("    alarm        6: 1 times, 0:00:30\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ALARM 6")));
}

// The names are chosen so that a case-sensitive sort would put alpha last. The machine without a
// name sorts and prints by its controller, K4-0.
TEST_F(Report_Test, MachinesComeByNameAndALongNameKeepsTheHoursInTheirColumn) {
    const QByteArray states =
        "Start,End,Machine,Controller,State,Seconds,Program\r\n"
        "2026-03-05T08:00:00+01:00,2026-03-05T09:00:00+01:00,Zeta,K4-1,machining,3600,\r\n"
        "2026-03-05T08:00:00+01:00,2026-03-05T08:30:00+01:00,,K4-0,machining,1800,\r\n"
        "2026-03-05T08:00:00+01:00,2026-03-05T08:06:00+01:00,alpha,K4-2,machining,360,\r\n" +
        QByteArray("2026-03-05T08:00:00+01:00,2026-03-05T08:12:00+01:00,") + QByteArray(60, 'L') +
        ",K4-3,machining,720,\r\n";
    Log_Collector logs(Now());
    EXPECT_TRUE(Read(logs, Write(QStringLiteral("s.csv"), states)).empty());
    Report_Options options;
    options.Zone = Berlin;
    const Utilisation_Report r = Build_Report(logs.Rows(), options);
    const QString text = QString::fromUtf8(Report_Text({logs.Rows(), r, options}));
    const qsizetype hours = text.indexOf(QStringLiteral("Machine hours"));
    ASSERT_GT(hours, 0);
    QStringList names, ends;
    // Skips the heading and takes the four machine lines below it.
    for (const QString& line : text.mid(hours).split(QLatin1Char('\n')).mid(1, 4)) {
        names << line.trimmed().section(QLatin1Char(' '), 0, 0);
        // The position of the unit marks where the number ends, so equal positions mean an aligned
        // column, even beside a name of 60 letters.
        ends << QString::number(line.indexOf(QStringLiteral(" h")));
    }
    EXPECT_EQ(names, (QStringList{"alpha", "K4-0", QString(60, QLatin1Char('L')), "Zeta"}))
        << text.toStdString();
    EXPECT_EQ(ends.size(), 4);
    EXPECT_EQ(ends.count(ends[0]), 4) << text.toStdString();
    // The periods come in the same order.
    EXPECT_TRUE(text.indexOf(QStringLiteral("alpha (K4-2)\n")) < text.indexOf(QStringLiteral("K4-0\n")));
    EXPECT_TRUE(text.indexOf(QStringLiteral("K4-0\n")) < text.indexOf(QStringLiteral("Zeta (K4-1)\n")));
}

// Two guards against absurd dates: a row before 1970 is dropped by the reader, while valid rows
// too far apart make Build_Report refuse the whole calendar.
TEST_F(Report_Test, RowsBefore1970AreSkippedAndACalendarOverTwentyYearsIsRefused) {
    QByteArray states =
        State_Log({{"2026-03-05T08:00:00+01:00", "2026-03-05T09:00:00+01:00", "K4-1", "machining"}});
    states += "0001-01-01T00:00:00+00:00,0001-01-01T00:01:00+00:00,Mill,K4-2,stopped,60,\r\n";
    Log_Collector logs(Now());
    const auto problems = Read(logs, Write(QStringLiteral("s.csv"), states));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].Line, 3);
    EXPECT_TRUE(problems[0].What.contains(
        QStringLiteral("row dated before 1970 (starts 0001-01-01T00:00:00+00:00)")));
    Report_Options options;
    options.Zone = Berlin;
    // The skipped row leaves no figure for K4-2.
    EXPECT_EQ(Build_Report(logs.Rows(), options).Figures.size(), 1u);

    // Rows 1971 and 2026 apart: no report of 20 000 days, a reason instead.
    Log_Collector wide(Now());
    // Keeps the header and the good row, cutting off the year 1 row. The new row from 1971 is
    // valid in itself, so the reader reports nothing.
    EXPECT_TRUE(
        Read(wide, Write(QStringLiteral("w.csv"),
                         states.left(states.indexOf("0001-01-01")) +
                             "1971-01-01T00:00:00+00:00,1971-01-01T00:01:00+00:00,Mill,K4-2,stopped,60,\r\n"))
            .empty());
    const Utilisation_Report refused = Build_Report(wide.Rows(), options);
    // A refused report is empty and carries its reason in Refused, so callers must look there
    // before taking no figures to mean no data.
    EXPECT_TRUE(refused.Figures.empty());
    EXPECT_TRUE(refused.Periods.empty());
    EXPECT_TRUE(refused.Refused.contains(QStringLiteral("1971-01-01 to 2026-03-05, more than 20 years")))
        << refused.Refused.toStdString();
    // Within the limit, a long calendar of few rows has figures only where there are rows.
    options.From = QDate(2007, 1, 1);
    // Exactly twenty years with both ends included, so the longest span still accepted from that
    // first day.
    options.To = QDate(2026, 12, 31);
    const Utilisation_Report r = Build_Report(logs.Rows(), options);
    EXPECT_TRUE(r.Refused.isEmpty());
    ASSERT_EQ(r.Figures.size(), 1u);
    // The label is reached through the figure's period index, as the calendar is far longer than
    // the list of figures.
    EXPECT_EQ(r.Periods[static_cast<std::size_t>(r.Figures[0].Period)].Label, QStringLiteral("2026-03-05"));
}

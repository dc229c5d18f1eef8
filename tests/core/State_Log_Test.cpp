// State intervals from observations, and their rows in the state log.
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "monitor/State_Log.h"

using namespace talvo;

namespace {

// Drives State_Intervals with hand-made observations and checks the intervals it closes, then
// checks the CSV rows State_Log_Writer makes of such intervals. Time enters only through the
// arguments, as milliseconds after Log_Start, so no test waits or reads a clock. An interval comes
// out when a later observation differs from it or when Stop ends it, so the last one is lost
// unless Stop is called. Write answers with a bool, while failures and recoveries reach the caller
// through callbacks. The start has a fixed offset of one hour, so the expected +01:00 holds in any
// time zone.
const QDateTime Log_Start(QDate(2026, 3, 5), QTime(14, 0, 0), Qt::OffsetFromUTC, 3600);

// An offline observation carries no controller, even though the parameter has a default. The
// controller expected in an offline row must therefore come from what State_Intervals remembers.
State_Observation See(int ms, bool online, const QString& state = {}, const QString& program = {},
                      const QString& controller = QStringLiteral("K4-1234")) {
    return {Log_Start.addMSecs(ms), online, online ? controller : QString(), state, program};
}

} // namespace

TEST(State_Log_Test, IntervalsChainAndAddUpToTheObservedTime) {
    State_Intervals intervals;
    std::vector<State_Interval> rows;
    const std::vector<State_Observation> seen = {
        See(0, false),                                  // connecting: nothing seen yet
        See(400, true, "stopped"),                      // first status: starts at 14:00:00
        See(2600, true, "stopped"),                     // no change
        See(5900, true, "machining", "A.NC"),           // 14:00:05
        See(9100, true, "machining", "B.NC"),           // another program: a new interval
        See(12000, true, "alarm 5"),                    // 14:00:12
        See(15500, false),                              // silent: offline from 14:00:15
        See(16000, false),                              // still offline, no row
        See(20200, true, "tool_change"),                // back at 14:00:20
        See(21000, true, "tool_change", {}, "K5-7000"), // another controller answers
    };
    // Observe hands back the interval that has just ended, not the one that begins. The status at
    // 400 ms gives no row; the change at 5900 ms returns 400 to 5900.
    for (const auto& o : seen)
        if (auto row = intervals.Observe(o))
            rows.push_back(*row);
    // The interval open since 21000 ms has no later observation to end it, so Stop closes it at
    // 30000 ms.
    if (auto row = intervals.Stop(Log_Start.addSecs(30)))
        rows.push_back(*row);

    struct Expected {
        int start, end; // ms after Log_Start
        const char* state;
        const char* program;
        const char* controller;
    };
    // Ten observations and one Stop give seven rows. Those at 0, 400, 2600 and 16000 ms end
    // nothing, the other six each end one interval, and Stop ends the seventh.
    const std::vector<Expected> expected = {
        {400, 5900, "stopped", "", "K4-1234"},         {5900, 9100, "machining", "A.NC", "K4-1234"},
        {9100, 12000, "machining", "B.NC", "K4-1234"}, {12000, 15500, "alarm 5", "", "K4-1234"},
        {15500, 20200, "offline", "", "K4-1234"},      {20200, 21000, "tool_change", "", "K4-1234"},
        {21000, 30000, "tool_change", "", "K5-7000"},
    };
    // Must abort on a mismatch, because the loop indexes both lists by the size of rows.
    ASSERT_EQ(rows.size(), expected.size());
    qint64 total = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Log_Start.msecsTo(rows[i].Start), expected[i].start) << i;
        EXPECT_EQ(Log_Start.msecsTo(rows[i].End), expected[i].end) << i;
        EXPECT_EQ(rows[i].State, QString::fromLatin1(expected[i].state)) << i;
        EXPECT_EQ(rows[i].Program, QString::fromLatin1(expected[i].program)) << i;
        EXPECT_EQ(rows[i].Controller, QString::fromLatin1(expected[i].controller)) << i;
        if (i > 0) {
            EXPECT_EQ(rows[i].Start, rows[i - 1].End) << i;
        }
        total += rows[i].Milliseconds();
    }
    // The 400 ms before the first status belong to no row, so the sum is 29600 ms.
    EXPECT_EQ(total, 30000 - 400);
}

TEST(State_Log_Test, NothingIsInventedBeforeTheControllerWasSeenOrAfterAStop) {
    State_Intervals intervals;
    EXPECT_FALSE(intervals.Observe(See(0, false)));
    EXPECT_FALSE(intervals.Observe(See(60000, false)));
    // With no controller seen there is no open interval, so Stop has nothing to return.
    EXPECT_FALSE(intervals.Stop(Log_Start.addSecs(70)));
    EXPECT_FALSE(intervals.Observe(See(80000, true, "stopped")));
    const auto row = intervals.Stop(Log_Start.addSecs(90));
    ASSERT_TRUE(row);
    EXPECT_EQ(Log_Start.msecsTo(row->Start), 80000);
    // After a stop the next start begins afresh: the gap is not offline.
    EXPECT_FALSE(intervals.Observe(See(200000, true, "stopped")));
    // The row starts at 200000 ms, not at the stop at 90000 ms, although the state is "stopped" on
    // both sides of the gap.
    const auto next = intervals.Stop(Log_Start.addSecs(210));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->State, QStringLiteral("stopped"));
    EXPECT_EQ(Log_Start.msecsTo(next->Start), 200000);
}

TEST(State_Log_Test, RowsAreAppendedUnderOneHeaderAndAFailureIsSaidOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TALVO_States.csv"));
    // A comma and quotes in the machine name force quoting: the field is wrapped in quotes and
    // each inner quote is doubled.
    State_Log_Writer writer(path, [] { return QStringLiteral("Mill, \"3\""); });
    const State_Interval a{Log_Start, Log_Start.addMSecs(5250), QStringLiteral("K4-1234"),
                           QStringLiteral("machining"), QStringLiteral("A.NC")};
    ASSERT_TRUE(writer.Write(a));
    // The same interval again gives a second identical row, but no second header.
    ASSERT_TRUE(writer.Write(a));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 5250 ms are written as seconds with three decimals, 5.250, and the row ends in CR LF.
    const QByteArray row = "2026-03-05T14:00:00.000+01:00,2026-03-05T14:00:05.250+01:00,\"Mill, \"\"3\"\"\","
                           "K4-1234,machining,5.250,A.NC\r\n";
    EXPECT_EQ(f.readAll(), "Start,End,Machine,Controller,State,Seconds,Program\r\n" + row + row);

    int failures = 0;
    State_Log_Writer broken(dir.filePath(QStringLiteral("no/such/folder/x.csv")), {},
                            [&](const QString&) { ++failures; });
    // The parent folders are missing and are not created, so both writes fail, yet the callback
    // runs once.
    EXPECT_FALSE(broken.Write(a));
    EXPECT_FALSE(broken.Write(a));
    EXPECT_EQ(failures, 1);

    // The texts of others a spreadsheet would run; our seconds and times stay figures.
    const QString formulas = dir.filePath(QStringLiteral("formulas.csv"));
    State_Log_Writer named(
        formulas, [] { return QStringLiteral("+Mill"); }, {}, true);
    // The second argument of Write ends up in a column after the program. With the last
    // constructor argument true, texts starting with +, -, @ or = get a leading apostrophe and
    // quotes, while "machining" stays bare.
    ASSERT_TRUE(named.Write({Log_Start, Log_Start.addMSecs(1000), QStringLiteral("-K4"),
                             QStringLiteral("machining"), QStringLiteral("@A.NC")},
                            QStringLiteral("=1+1")));
    QFile g(formulas);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_TRUE(g.readAll().endsWith("2026-03-05T14:00:01.000+01:00,\"'+Mill\",\"'-K4\",machining,1.000,"
                                     "\"'@A.NC\",\"'=1+1\"\r\n"));
}

// `talvo watch` says every spell of failures, with its reason, and its end.
TEST(State_Log_Test, EverySpellOfFailuresAndItsEndAreSaid) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    std::vector<QString> said;
    State_Log_Writer writer(folder + QStringLiteral("/TALVO_States.csv"), {},
                            [&](const QString& error) { said.push_back("failed: " + error); });
    writer.Say_Every_Failure([&](const QString& recovery) { said.push_back("again: " + recovery); });
    const State_Interval a{
        Log_Start, Log_Start.addMSecs(1000), QStringLiteral("K4-1234"), QStringLiteral("stopped"), {}};
    // Each round fails twice, then succeeds once the folder exists. Removing the folder afterwards
    // starts the second spell with the same writer.
    for (int spell = 0; spell < 2; ++spell) {
        EXPECT_FALSE(writer.Write(a));
        EXPECT_FALSE(writer.Write(a));
        ASSERT_TRUE(QDir().mkdir(folder));
        EXPECT_TRUE(writer.Write(a));
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
    // The reason is the system's text for ENOENT, taken from the library here because its wording
    // depends on the platform.
    const QString failed = "failed: " + QString::fromStdString(std::generic_category().message(ENOENT));
    // Of the two failures in a spell only the first is said. The write that succeeds also brings
    // out the two rows held back, and the count leaves out its own row.
    EXPECT_EQ(said, (std::vector<QString>{failed, "again: 2 rows that waited written", failed,
                                          "again: 2 rows that waited written"}));
}

// A report made while `talvo watch` still logs, or after it died: the intervals not ended yet
// count up to the log's last row, and the report says which machines' last state is open.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "monitor/State_Log.h"
#include "report/Report_Output.h"

using namespace talvo::report;
using talvo::Index;
using talvo::Machine_Activity;

namespace {

// Writes a state log with the real writer, checks its raw rows, then reads it back through a
// collector and builds a report from it. Rows that share a controller and a start are one
// interval, of which the report must count only the last end logged. The same four machines are
// then followed through the figures, the text and the JSON. Times are minutes of one day at a
// fixed offset of +01:00, which is also Berlin's offset on that date.
QDateTime At(int h, int m) {
    return QDateTime(QDate(2026, 3, 5), QTime(h, m), Qt::OffsetFromUTC, 3600);
}

talvo::State_Interval Interval(QDateTime start, QDateTime end, const char* controller, const char* state) {
    return {start, end, QString::fromLatin1(controller), QString::fromLatin1(state), QString()};
}

TEST(Open_Interval_Test, OpenIntervalsCountUpToTheLastRowAndAreSaid) {
    QTemporaryDir dir;
    const QString path = dir.filePath("states.csv");
    {
        // Written as the watch writes them: ended intervals, and every minute the open ones.
        talvo::State_Log_Writer log(
            path, [] { return QStringLiteral("Mill"); }, {}, true);
        talvo::State_Intervals running;
        // One observation opens the interval, and Current(t) gives it again with its end at t. The
        // three rows below thus all start at 06:00, and the report must show 120 minutes, not 1 +
        // 30 + 120.
        running.Observe({At(6, 0), true, "K4-2", "machining", "a.nc"});
        for (const QDateTime& t : {At(6, 1), At(6, 30), At(8, 0)})
            log.Write_Open(*running.Current(t), "127.0.0.2", "Lathe");
        // Ended and then open again: the ended row replaces the open ones of its interval.
        log.Write_Open(Interval(At(6, 0), At(6, 30), "K4-1", "machining"), "127.0.0.1");
        // Counted once with the open row above it, this gives 60 minutes of machining, not 30 +
        // 60.
        log.Write(Interval(At(6, 0), At(7, 0), "K4-1", "machining"), "127.0.0.1");
        log.Write_Open(Interval(At(7, 0), At(7, 1), "K4-1", "alarm 5"), "127.0.0.1");
        // Repeats the interval that began at 07:00 with a later end, so the alarm lasts 2 minutes,
        // not 1 + 2.
        log.Write_Open(Interval(At(7, 0), At(7, 2), "K4-1", "alarm 5"), "127.0.0.1");
        // A machine that died: offline since 07:00, which the open row tells.
        log.Write(Interval(At(6, 0), At(7, 0), "K4-3", "machining"), "127.0.0.3", "Saw");
        log.Write_Open(Interval(At(7, 0), At(7, 10), "K4-3", "offline"), "127.0.0.3", "Saw");
        // Ended rows keep their form: an older reader reads them as before.
        log.Write(Interval(At(7, 0), At(7, 0), "K4-4", "stopped"), "127.0.0.4", "Drill");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The mark for an open interval is part of the state column, so the number of columns stays
    // the same.
    EXPECT_TRUE(bytes.contains("2026-03-05T07:00:00.000+01:00,2026-03-05T07:10:00.000+01:00,Saw,K4-3,"
                               "offline (open),600.000,,127.0.0.3\r\n"))
        << bytes.toStdString();
    // Written without a machine name, so the name comes from the function given to the writer.
    EXPECT_TRUE(bytes.contains("2026-03-05T06:00:00.000+01:00,2026-03-05T07:00:00.000+01:00,Mill,K4-1,"
                               "machining,3600.000,,127.0.0.1\r\n"));

    Read_Options read;
    // Later than the last row on purpose: K4-2 must still count up to 08:00, not up to this time.
    read.Now = At(9, 0).toMSecsSinceEpoch();
    Log_Collector logs(read);
    std::vector<Log_Problem> problems;
    ASSERT_TRUE(logs.Read(path, Log_Kind::States, [&](const Log_Problem& p) { problems.push_back(p); }));
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front().What.toStdString();
    const Log_Set& set = logs.Rows();

    Report_Options options;
    options.Zone = QTimeZone("Europe/Berlin");
    const Utilisation_Report r = Build_Report(set, options);
    struct Want {
        const char* Controller;
        int64_t Machining, Alarm, Offline; // minutes
        std::optional<Machine_Activity> Open_State;
        QDateTime Since, Until;
    };
    // In order of machine name, not controller: Drill, Lathe, Mill, Saw. The loop below pairs
    // machines and figures with this table by position.
    const std::vector<Want> wants = {
        {"K4-4", 0, 0, 0, std::nullopt, {}, {}},
        {"K4-2", 120, 0, 0, Machine_Activity::Machining, At(6, 0), At(8, 0)},
        {"K4-1", 60, 2, 0, Machine_Activity::Alarm, At(7, 0), At(7, 2)},
        {"K4-3", 60, 0, 10, Machine_Activity::Offline, At(7, 0), At(7, 10)},
    };
    ASSERT_EQ(set.Machines.size(), wants.size());
    ASSERT_EQ(r.Figures.size(), wants.size());
    for (std::size_t i = 0; i < wants.size(); ++i) {
        const Want& w = wants[i];
        SCOPED_TRACE(w.Controller);
        const Machine& m = set.Machines[i];
        const Period_Figures& f = r.Figures[i];
        EXPECT_EQ(m.Controller, QString::fromLatin1(w.Controller));
        // Seconds holds milliseconds, so a minute is 60000.
        EXPECT_EQ(f.Seconds[Index(Machine_Activity::Machining)], w.Machining * 60000);
        EXPECT_EQ(f.Seconds[Index(Machine_Activity::Alarm)], w.Alarm * 60000);
        EXPECT_EQ(f.Seconds[Index(Machine_Activity::Offline)], w.Offline * 60000);
        EXPECT_EQ(m.Open_State, w.Open_State);
        if (w.Open_State) {
            EXPECT_EQ(m.Open_Since, w.Since.toMSecsSinceEpoch());
            EXPECT_EQ(m.Open_Until, w.Until.toMSecsSinceEpoch());
        }
    }
    EXPECT_EQ(r.Figures[1].Jobs_Done, 0);

    const Report_Input in{set, r, options};
    const QString text = QString::fromUtf8(Report_Text(in));
    EXPECT_TRUE(text.contains(QStringLiteral("Last state still open (counted up to the log's last row)\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "Lathe (K4-2)  machining since 2026-03-05T06:00:00+01:00, logged up to 2026-03-05T08:00:00+01:00\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Saw (K4-3)  offline since 2026-03-05T07:00:00+01:00")));
    // Takes what follows the heading. Drill's last row is an ended one, so it must not be listed
    // there.
    EXPECT_FALSE(text.section(QStringLiteral("Last state still open"), 1).contains(QStringLiteral("Drill")));
    const QJsonArray machines =
        QJsonDocument::fromJson(Report_Json(in)).object()[QStringLiteral("machines")].toArray();
    ASSERT_EQ(machines.size(), 4);
    EXPECT_TRUE(machines[0].toObject()[QStringLiteral("open_state")].isNull());
    // Index 2 is the Mill, whose alarm 5 is given here as plain "alarm", without its code.
    const QJsonObject open = machines[2].toObject()[QStringLiteral("open_state")].toObject();
    EXPECT_EQ(open[QStringLiteral("state")].toString(), QStringLiteral("alarm"));
    EXPECT_EQ(open[QStringLiteral("logged_until")].toString(), QStringLiteral("2026-03-05T07:02:00+01:00"));
}

} // namespace

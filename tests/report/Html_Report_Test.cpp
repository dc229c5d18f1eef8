// The HTML report's figures beside its charts, on a day of 23 hours with short changes.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "report/Report_Output.h"

using namespace talvo::report;

namespace {

TEST(Html_Report_Test, FiguresTicksTrueDayLengthsAndMixedSegmentsAreShown) {
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    // (start, end, state, seconds) on 2026-03-29, when Berlin's clocks go forward at 02:00.
    const char* const rows[][4] = {
        {"2026-03-29T00:00:00+01:00", "2026-03-29T08:00:00+02:00", "stopped", "25200"},
        {"2026-03-29T08:00:00+02:00", "2026-03-29T14:00:00+02:00", "machining", "21600"},
        {"2026-03-29T14:00:00+02:00", "2026-03-29T14:30:00+02:00", "alarm 5", "1800"},
        // Three changes within two minutes: one "mixed" segment.
        {"2026-03-29T14:30:00+02:00", "2026-03-29T14:31:00+02:00", "machining", "60"},
        {"2026-03-29T14:31:00+02:00", "2026-03-29T14:31:30+02:00", "stopped", "30"},
        {"2026-03-29T14:31:30+02:00", "2026-03-29T14:32:00+02:00", "tool_change", "30"},
        {"2026-03-29T14:32:00+02:00", "2026-03-29T15:00:00+02:00", "machining", "1680"},
        {"2026-03-29T15:00:00+02:00", "2026-03-29T15:15:00+02:00", "alarm 5", "900"},
        {"2026-03-29T15:15:00+02:00", "2026-03-29T16:00:00+02:00", "stopped", "2700"},
        {"2026-03-30T00:00:00+02:00", "2026-03-30T01:00:00+02:00", "machining", "3600"},
    };
    QByteArray states = "Start,End,Machine,Controller,State,Seconds,Program\r\n";
    for (const auto& r : rows)
        states += QByteArray(r[0]) + ',' + r[1] + ",Mill <b>,K4-1," + r[2] + ',' + r[3] + ",\r\n";
    QByteArray jobs = "Start,End,Machine,Controller,Program,Job Time (s),Result,Jobs After\r\n";
    for (int i = 1; i <= 3; ++i)
        jobs += "2026-03-29T09:0" + QByteArray::number(i) + ":00+02:00,2026-03-29T09:0" +
                QByteArray::number(i) + ":30+02:00,Mill <b>,K4-1,A.NC,30,done," + QByteArray::number(i) +
                "\r\n";

    Read_Options read;
    read.Now = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    Log_Collector logs(read);
    auto fail = [](const Log_Problem& p) { ADD_FAILURE() << p.What.toStdString(); };
    ASSERT_TRUE(logs.Read(write("s.csv", states), Log_Kind::States, fail));
    ASSERT_TRUE(logs.Read(write("j.csv", jobs), Log_Kind::Jobs, fail));
    Report_Options options;
    options.Zone = QTimeZone("Europe/Berlin");
    const Utilisation_Report report = Build_Report(logs.Rows(), options);
    const QString html = QString::fromUtf8(Report_Html({logs.Rows(), report, options}));
    const std::string page = html.toStdString();

    // Per period: utilisation, hours per state, jobs.
    EXPECT_TRUE(html.contains(
        QStringLiteral("<tr><td>2026-03-29</td><td class=\"n\">43.2\u00A0%</td><td class=\"n\">6:29:00</td>"
                       "<td class=\"n\">7:45:30</td><td class=\"n\">0:45:00</td><td class=\"n\">0:00:30</td>"
                       "<td class=\"n\">0:00:00</td><td class=\"n\">3</td><td class=\"n\">0</td><td "
                       "class=\"n\">0</td></tr>")))
        << page;
    // Alarms by code with count and total time; the longest stops, longest first.
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"n\">2</td><td class=\"n\">0:45:00</td></tr>")))
        << page;
    const qsizetype first = html.indexOf(
        QStringLiteral("<tr><td>Stopped</td><td>Sun 2026-03-29 00:00</td><td class=\"n\">7:00:00</td></tr>"));
    const qsizetype second = html.indexOf(
        QStringLiteral("<tr><td>Stopped</td><td>Sun 2026-03-29 15:15</td><td class=\"n\">0:45:00</td></tr>"));
    const qsizetype third =
        html.indexOf(QStringLiteral("<td>Sun 2026-03-29 14:00</td><td class=\"n\">0:30:00</td>"));
    EXPECT_TRUE(first >= 0 && first < second && second < third) << page;
    // True day lengths, and hour labels where the hours fall: 06:00 is 5 h into a 23-hour day.
    EXPECT_TRUE(html.contains(QStringLiteral("Sun 2026-03-29 (23 h, clock change)")));
    EXPECT_TRUE(html.contains(QStringLiteral("Mon 2026-03-30 (24 h)")));
    EXPECT_FALSE(html.contains(QStringLiteral("00-24 h")));
    EXPECT_TRUE(html.contains(QStringLiteral("<span style=\"left:21.7%\">06</span>"))) << page;
    EXPECT_TRUE(html.contains(QStringLiteral("<span style=\"left:25.0%\">06</span>"))) << page;
    // The short changes are one segment in the legend's "mixed" colour.
    EXPECT_TRUE(html.contains(QStringLiteral("Mixed (changes under 2 min)")));
    EXPECT_EQ(html.count(QStringLiteral("fill=\"#6A4C93\"")), 1) << page;
    // Kept in the build folder, to be looked at in a browser at a desk's and a phone's width.
    QFile kept(QStringLiteral("report-figures.html"));
    if (kept.open(QIODevice::WriteOnly))
        kept.write(html.toUtf8());
    // The machine's name stays text.
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Mill &lt;b&gt; (K4-1)")));
}

} // namespace

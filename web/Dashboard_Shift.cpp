// The current shift's figures of each controller (the day's without shifts): its machining share
// of the time observed in the shift so far and its done jobs, counted as `talvo report --shift`
// counts them.
#include <algorithm>
#include <cmath>

#include "web/Dashboard_Model.h"

namespace talvo::web {

namespace {

// Disjoint ranges give a negative difference, which the lower bound turns into 0. An interval
// 05:00–07:00 against a shift 06:00–14:00 gives one hour.
qint64 Overlap_Ms(qint64 start, qint64 end, qint64 from, qint64 to) {
    return std::max<qint64>(0, std::min(end, to) - std::max(start, from));
}

// Done jobs in a job row's result, as the report counts them: "unobserved N" are N done jobs.
qint64 Done_Jobs(const QString& result) {
    if (result == QLatin1String("done"))
        return 1;
    const QLatin1String unobserved("unobserved ");
    if (!result.startsWith(unobserved))
        return 0;
    bool ok = false;
    // "unobserved 3" gives 3. A rest that is no number leaves ok false, and that or a count below
    // 1 gives 0.
    const qint64 n = QStringView(result).mid(unobserved.size()).toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

qint64 End_Ms(const QJsonObject& job) {
    const QDateTime end =
        QDateTime::fromString(job.value(QStringLiteral("end")).toString(), Qt::ISODateWithMs);
    // A missing or unreadable end gives -1, which lies before the start of a present-day window,
    // so the range checks of both callers drop the row.
    return end.isValid() ? end.toMSecsSinceEpoch() : -1;
}

QString Hm(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm"));
}

} // namespace

void Dashboard_Model::Set_Shifts(std::vector<talvo::Shift> shifts) {
    Shifts = std::move(shifts);
    // The cached window came from the old shifts. An empty cache has Until below From, so the next
    // call works the window out again.
    Shift_Now = {};
}

std::optional<Dashboard_Model::Window> Dashboard_Model::Current_Window(qint64 now) const {
    // The cache also holds the answer "between shifts". It is valid from From up to but not
    // including Until, so a clock set back before From leads to a new search.
    if (now >= Shift_Now.From && now < Shift_Now.Until)
        return Shift_Now.Current;
    if (Shifts.empty()) {
        // Day_Start_Ms has to run before Today.Next is read, since it is what brings both
        // midnights up to date.
        const qint64 day = Day_Start_Ms(now);
        Shift_Now = {day, Today.Next, Window{day, Today.Next, QStringLiteral("today")}};
        return Shift_Now.Current;
    }
    // A shift that began yesterday may still run; the next may begin tomorrow.
    const QDate today = QDateTime::fromMSecsSinceEpoch(now, Zone).date();
    std::optional<Window> current;
    qint64 next = now + 2 * Timeline_Ms;
    // At 02:00 a shift 22:00–06:00 is found on yesterday's turn of the loop. The same loop
    // collects the nearest start after now, which limits how long "between shifts" may be cached.
    for (int d = -1; d <= 1; ++d) {
        const QDate day = today.addDays(d);
        for (const talvo::Shift& s : Shifts) {
            const qint64 start = QDateTime(day, s.Start, Zone).toMSecsSinceEpoch();
            // An end not after the start lies on the next day, so equal times make a shift that
            // runs round the clock. Building both from date and time in Zone keeps them right when
            // the clocks change.
            const qint64 end =
                QDateTime(s.End <= s.Start ? day.addDays(1) : day, s.End, Zone).toMSecsSinceEpoch();
            if (start <= now && now < end)
                current = Window{start, end, Hm(s.Start) + QStringLiteral("–") + Hm(s.End)};
            else if (start > now)
                next = std::min(next, start);
        }
    }
    Shift_Now =
        current ? Window_Cache{current->Start, current->End, current} : Window_Cache{now, next, std::nullopt};
    return current;
}

void Dashboard_Model::Count_Shift(const QString& key, const Span& span) {
    if (Shifts.empty())
        return; // the day's totals are Today's
    const auto window = Current_Window(Now().toMSecsSinceEpoch());
    if (!window)
        return;
    Shift_Totals& t = Shift_Time[key];
    if (t.Start != window->Start) {
        // Add_Interval has put the interval among the kept ones before this call, so the recount
        // in Shift_Json will include it. Adding it here too would count it twice.
        t = {-1, 0, 0}; // counted from the kept intervals when next asked
        return;
    }
    const qint64 part = Overlap_Ms(span.Start, span.End, window->Start, window->End);
    t.Observed += part;
    if (span.State == Activity_Log_Name(Machine_Activity::Machining))
        t.Machining += part;
}

void Dashboard_Model::Count_Shift_Job(const QJsonObject& job) {
    const auto window = Current_Window(Now().toMSecsSinceEpoch());
    const qint64 end = End_Ms(job);
    // A job that ends exactly at 14:00 belongs to the shift that starts then, not to the one that
    // ends. Without shifts the window is the day, so jobs are counted here in that case too.
    if (!window || end < window->Start || end >= window->End)
        return;
    Shift_Count& c = Shift_Jobs[job.value(QStringLiteral("controller")).toString()];
    if (c.Start == window->Start)
        c.Done += Done_Jobs(job.value(QStringLiteral("result")).toString());
    else
        c = {-1, 0}; // counted from the kept rows when next asked
}

QJsonValue Dashboard_Model::Shift_Json(const Entry& e, qint64 now, std::pair<qint64, qint64> today) const {
    const auto window = Current_Window(now);
    if (!window)
        return QJsonValue(QJsonValue::Null);
    // Without shifts the window is the day, and the figures passed in are already the right ones.
    auto [observed, machining] = today;
    if (!Shifts.empty()) {
        Shift_Totals& t = Shift_Time[e.Key];
        // The first request in a new shift counts the kept intervals once. From then on
        // Count_Shift adds to the same totals, which therefore survive the cap on the intervals.
        if (t.Start != window->Start) {
            t = {window->Start, 0, 0};
            if (const auto kept = Timelines.find(e.Key); kept != Timelines.end())
                for (const Span& s : kept->second) {
                    const qint64 part = Overlap_Ms(s.Start, s.End, window->Start, window->End);
                    t.Observed += part;
                    if (s.State == Activity_Log_Name(Machine_Activity::Machining))
                        t.Machining += part;
                }
        }
        observed = t.Observed;
        machining = t.Machining;
        // The unfinished interval goes into the local sums, not into the stored totals. It grows
        // with every request and comes in through Count_Shift once finished, so storing it would
        // count it twice.
        if (const auto open = Open_Span(e, now)) {
            const qint64 part = Overlap_Ms(open->Start, open->End, window->Start, now);
            observed += part;
            if (open->State == Activity_Log_Name(Machine_Activity::Machining))
                machining += part;
        }
    }
    const QString controller = e.State.value(QStringLiteral("controller")).toString();
    // Job rows name their controller and not the key, so this count goes by name while the times
    // above go by key.
    Shift_Count& c = Shift_Jobs[controller];
    if (c.Start != window->Start) {
        c = {window->Start, 0};
        for (const QJsonObject& row : Job_Rows)
            if (row.value(QStringLiteral("controller")).toString() == controller) {
                const qint64 end = End_Ms(row);
                if (end >= window->Start && end < window->End)
                    c.Done += Done_Jobs(row.value(QStringLiteral("result")).toString());
            }
    }
    // Rounded to four decimals: 2400 s machining of 7200 s observed gives 0.3333. With nothing
    // observed the share is null, which is different from 0, observed but never machining.
    const QJsonValue utilisation = observed > 0
                                       ? QJsonValue(std::round(static_cast<double>(machining) /
                                                               static_cast<double>(observed) * 10000.0) /
                                                    10000.0)
                                       : QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("observed"), static_cast<double>(observed) / 1000.0},
                       {QStringLiteral("machining"), static_cast<double>(machining) / 1000.0},
                       {QStringLiteral("utilisation"), utilisation},
                       {QStringLiteral("jobs_done"), c.Done}};
}

QJsonValue Dashboard_Model::Shift() const {
    const auto window = Current_Window(Now().toMSecsSinceEpoch());
    if (!window)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("label"), window->Label},
                       {QStringLiteral("start"), Utc_Text(window->Start)},
                       {QStringLiteral("end"), Utc_Text(window->End)}};
}

} // namespace talvo::web

/*
 * Splits logged states and jobs over days, weeks or shifts and sums them per machine. Build_Report
 * fixes the range, lays out its windows in time order, each tied to a period, then fills one
 * figures record per machine and period, first from the states, then from the jobs. The windows
 * are found by binary search, so shifts must not overlap; Check_Shifts tests that and has to be
 * called beforehand, as Build_Report does not call it. Mean, median and observed time are worked
 * out from the filled record on each call.
 */
#include "report/Utilisation.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include <QDateTime>

namespace talvo::report {

namespace {

// One stretch of time that counts, and the period it belongs to.
struct Window {
    Epoch Start = 0;
    Epoch End = 0;
    int Period = 0;
};

// Going through local time gives each day its real length: one that loses an hour to a clock
// change has 82800000 ms.
Epoch At(const QDate& day, const QTime& time, const QTimeZone& zone) {
    return QDateTime(day, time, zone).toMSecsSinceEpoch();
}

QDate Local_Date(Epoch t, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(t, zone).date();
}

QString Hm(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm"));
}

int Minutes(const QTime& t) {
    return t.hour() * 60 + t.minute();
}

} // namespace

int64_t Period_Figures::Observed() const {
    // The int64_t start value sets the type of the sum; as an int it would overflow after about
    // 24.8 days of milliseconds.
    return std::accumulate(Seconds.begin(), Seconds.end(), int64_t{0});
}

double Period_Figures::Mean_Job_Time() const {
    if (Done_Job_Times.empty())
        return 0;
    return static_cast<double>(std::accumulate(Done_Job_Times.begin(), Done_Job_Times.end(), int64_t{0})) /
           static_cast<double>(Done_Job_Times.size());
}

double Period_Figures::Median_Job_Time() const {
    if (Done_Job_Times.empty())
        return 0;
    std::vector<int64_t> t = Done_Job_Times;
    std::sort(t.begin(), t.end());
    const std::size_t n = t.size();
    // Sorted 10, 20, 40 gives 20; 10, 20, 30, 50 gives the mean of the middle two, 25.
    return n % 2 ? static_cast<double>(t[n / 2])
                 : (static_cast<double>(t[n / 2 - 1]) + static_cast<double>(t[n / 2])) / 2;
}

QString Check_Shifts(const std::vector<Shift>& shifts) {
    std::vector<bool> taken(1440, false);
    for (const Shift& s : shifts) {
        const int start = Minutes(s.Start);
        // An end at or before the start runs past midnight: 22:00-06:00 gives 360 - 1320 = -960,
        // then 480 minutes. Equal times mean the full 1440. The end minute is not taken, so
        // 06:00-14:00 and 14:00-22:00 go together.
        int length = Minutes(s.End) - start;
        if (length <= 0)
            length += 1440;
        for (int m = 0; m < length; ++m) {
            const auto minute = static_cast<std::size_t>((start + m) % 1440);
            if (taken[minute])
                return QStringLiteral("--shift: shifts %1 overlap another shift")
                    .arg(Hm(s.Start) + QLatin1Char('-') + Hm(s.End));
            taken[minute] = true;
        }
    }
    return {};
}

QString Duration_Text(int64_t ms) {
    const bool negative = ms < 0;
    // The sign is off before rounding, so both signs round alike: 1500 gives 0:00:02 and -1500
    // gives -0:00:02.
    const int64_t s = ((negative ? -ms : ms) + 500) / 1000;
    return QStringLiteral("%1%2:%3:%4")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

Utilisation_Report Build_Report(const Log_Set& logs, const Report_Options& options) {
    Utilisation_Report out;
    // Sized before the early returns: Report_Text and Report_Json read an entry for each machine
    // whatever happened here.
    out.Machining_Seconds.assign(logs.Machines.size(), 0);
    if (logs.States.empty() && logs.Jobs.empty())
        return out;
    const QTimeZone& zone = options.Zone;
    // The range: whole days, from the first day asked for (or seen) to the last.
    Epoch first = INT64_MAX, last = INT64_MIN;
    for (const State_Row& r : logs.States) {
        first = std::min(first, r.Start);
        last = std::max(last, r.End);
    }
    for (const Job_Row& j : logs.Jobs) {
        first = std::min(first, j.End);
        last = std::max(last, j.End);
    }
    const QDate from = options.From ? *options.From : Local_Date(first, zone);
    const QDate to = options.To ? *options.To : Local_Date(last, zone);
    // Every day of the calendar is a period: its length bounds the work, whatever the rows say.
    if (from.daysTo(to) >= Longest_Span_Days) {
        // daysTo does not count the last day itself, so 7305 days still pass and 7306 are refused.
        out.Refused = QStringLiteral("the report would span %1 to %2, more than 20 years; "
                                     "name the days with --from and --to")
                          .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
        return out;
    }
    out.Range_Start = At(from, QTime(0, 0), zone);
    out.Range_End = At(to.addDays(1), QTime(0, 0), zone);
    if (out.Range_End <= out.Range_Start)
        return out;

    // The windows that count, in order, each with its period.
    std::vector<Window> windows;
    std::map<QDate, int> period_of_day;
    // Returns an index, as a reference into Periods might not survive the next push_back. Each
    // shift is a period of its own; a day or week is made once and then widened by its later
    // windows, so its start and end can enclose time that does not count.
    auto period_for = [&](const QDate& day, Epoch start, Epoch end, const QString& shift_label) {
        if (options.By == Period_By::Shift) {
            out.Periods.push_back(
                {start, end, day, day.toString(Qt::ISODate) + QLatin1Char(' ') + shift_label});
            return static_cast<int>(out.Periods.size()) - 1;
        }
        // Back to Monday: Thursday 2026-03-05 moves 4 - 1 = 3 days to 2026-03-02, labelled
        // 2026-W10.
        const QDate key = options.By == Period_By::Week ? day.addDays(1 - day.dayOfWeek()) : day;
        auto [it, added] = period_of_day.emplace(key, static_cast<int>(out.Periods.size()));
        if (added) {
            int week_year = 0;
            const int week = key.weekNumber(&week_year);
            const QString label =
                options.By == Period_By::Week
                    ? QStringLiteral("%1-W%2 (%3 to %4)")
                          .arg(week_year)
                          .arg(week, 2, 10, QLatin1Char('0'))
                          .arg(key.toString(Qt::ISODate), key.addDays(6).toString(Qt::ISODate))
                    : key.toString(Qt::ISODate);
            out.Periods.push_back({start, end, key, label});
        }
        Period& p = out.Periods[static_cast<std::size_t>(it->second)];
        p.Start = std::min(p.Start, start);
        p.End = std::max(p.End, end);
        return it->second;
    };
    std::vector<Shift> shifts = options.Shifts;
    std::sort(shifts.begin(), shifts.end(), [](const Shift& a, const Shift& b) { return a.Start < b.Start; });
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        if (shifts.empty()) {
            const Epoch start = At(day, QTime(0, 0), zone), end = At(day.addDays(1), QTime(0, 0), zone);
            windows.push_back({start, end, period_for(day, start, end, {})});
            continue;
        }
        for (const Shift& s : shifts) {
            const Epoch start = At(day, s.Start, zone);
            const Epoch end = At(s.End <= s.Start ? day.addDays(1) : day, s.End, zone);
            // A night shift on the last day stops at the range's end: 22:00-06:00 counts its two
            // hours before midnight.
            const Epoch a = std::max(start, out.Range_Start), b = std::min(end, out.Range_End);
            if (b > a)
                windows.push_back({a, b, period_for(day, a, b, Hm(s.Start) + QLatin1Char('-') + Hm(s.End))});
        }
    }

    const std::size_t periods = out.Periods.size();
    // Only the machine's periods with data have figures: a long calendar of few rows stays small.
    std::unordered_map<uint64_t, std::size_t> cells;
    std::vector<int64_t> calendar(periods, 0);
    for (const Window& w : windows)
        calendar[static_cast<std::size_t>(w.Period)] += w.End - w.Start;
    // The key is unique because period is below periods: machine 2, period 5 of 7 gives 19. The
    // reference holds only until the next call, which may grow Figures.
    auto cell = [&](int machine, int period) -> Period_Figures& {
        const uint64_t key = static_cast<uint64_t>(machine) * periods + static_cast<uint64_t>(period);
        auto [it, added] = cells.emplace(key, out.Figures.size());
        if (added) {
            Period_Figures& f = out.Figures.emplace_back();
            f.Machine = machine;
            f.Period = period;
            f.Calendar = calendar[static_cast<std::size_t>(period)];
        }
        return out.Figures[it->second];
    };
    // The first window that ends after t.
    auto first_window = [&](Epoch t) {
        // Needs the window ends in ascending order. A time equal to an end belongs to the next
        // window.
        return std::upper_bound(windows.begin(), windows.end(), t,
                                [](Epoch v, const Window& w) { return v < w.End; });
    };

    for (const State_Row& r : logs.States) {
        bool counted = false;
        for (auto w = first_window(r.Start); w != windows.end() && w->Start < r.End; ++w) {
            // A state from 05:30 to 06:30 adds 1800000 ms to a shift starting at 06:00. A
            // zero-length state within a window passes with 0, so a momentary alarm is still
            // counted.
            const int64_t part = std::min(r.End, w->End) - std::max(r.Start, w->Start);
            if (part < 0)
                continue;
            Period_Figures& f = cell(r.Machine, w->Period);
            f.Seconds[Index(r.State)] += part;
            if (r.State == Machine_Activity::Machining)
                out.Machining_Seconds[static_cast<std::size_t>(r.Machine)] += part;
            if (r.State == Machine_Activity::Alarm)
                f.Alarms[r.Alarm_Code].Seconds += part;
            // An alarm or a tool change counts once, in the period where it is first seen.
            if (!counted &&
                (r.State == Machine_Activity::Alarm || r.State == Machine_Activity::Tool_Change)) {
                counted = true;
                if (r.State == Machine_Activity::Alarm)
                    ++f.Alarms[r.Alarm_Code].Count;
                else
                    ++f.Tool_Changes;
            }
        }
    }
    for (const Job_Row& j : logs.Jobs) {
        // One millisecond back, so a job ending at 14:00 sharp falls in the shift that closes
        // then, not in the next.
        const auto w = first_window(j.End - 1);
        if (w == windows.end() || w->Start >= j.End)
            continue; // ended outside the range or outside every shift
        Period_Figures& f = cell(j.Machine, w->Period);
        if (j.Outcome == Job_Row::Done) {
            // A done row can stand for several jobs but brings one job time at most; a negative
            // time is left out of the mean and median.
            f.Jobs_Done += j.Count;
            if (j.Job_Time >= 0)
                f.Done_Job_Times.push_back(j.Job_Time);
        } else if (j.Outcome == Job_Row::Stopped) {
            ++f.Jobs_Stopped;
        } else {
            ++f.Jobs_Alarm;
        }
    }
    // Report_Text relies on this order. The indexes in cells no longer fit afterwards, so sorting
    // has to come last.
    std::sort(out.Figures.begin(), out.Figures.end(), [](const Period_Figures& a, const Period_Figures& b) {
        return std::tie(a.Machine, a.Period) < std::tie(b.Machine, b.Period);
    });
    return out;
}

} // namespace talvo::report

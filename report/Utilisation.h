#pragma once
// Utilisation arithmetic: state intervals and jobs split exactly over calendar periods (days,
// ISO weeks or shifts, in a time zone with its daylight-saving changes) and summed per machine.

#include <array>
#include <map>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include "monitor/Log_Reader.h"
#include "monitor/Shift.h"

namespace talvo::report {

// The logs' rows are the report's own words.
using namespace logs;

enum class Period_By { Day, Week, Shift };

// The shifts are the core's, so that the dashboard counts the same hours.
using talvo::Shift;

struct Report_Options {
    Period_By By = Period_By::Day;
    std::vector<Shift> Shifts; // none: the whole day counts
    std::optional<QDate> From; // first day, inclusive
    std::optional<QDate> To;   // last day, inclusive
    QTimeZone Zone = QTimeZone::systemTimeZone();
};

struct Alarm_Figures {
    int Count = 0;
    int64_t Seconds = 0;
};

struct Period_Figures {
    int Machine = 0;
    int Period = 0;
    // Milliseconds, as all times here.
    int64_t Calendar = 0; // of the period that count (inside the range and the shifts)
    std::array<int64_t, State_Kinds> Seconds{};
    int64_t Jobs_Done = 0, Jobs_Stopped = 0, Jobs_Alarm = 0;
    std::vector<int64_t> Done_Job_Times; // seconds, of the done jobs whose time the log gives
    std::map<int, Alarm_Figures> Alarms;
    int Tool_Changes = 0;

    int64_t Observed() const;
    double Mean_Job_Time() const;   // 0 without job times
    double Median_Job_Time() const; // 0 without job times
};

struct Period {
    Epoch Start = 0; // of its first window
    Epoch End = 0;   // of its last window
    QDate Day;       // the day (or first day of the week) it belongs to
    QString Label;
};

struct Utilisation_Report {
    Epoch Range_Start = 0;
    Epoch Range_End = 0;
    std::vector<Period> Periods;
    std::vector<Period_Figures> Figures;    // by machine, then period; only periods with data
    std::vector<int64_t> Machining_Seconds; // ms per machine, over the whole range
    // Why no report was made (the calendar spans more than Longest_Span_Days), or empty.
    QString Refused;
};

// About 20 years: a longer calendar is a clock that was wrong, not a shop's history.
inline constexpr int64_t Longest_Span_Days = 7305;

// The shifts as a usage error, or an empty text: shifts may not overlap.
QString Check_Shifts(const std::vector<Shift>& shifts);

Utilisation_Report Build_Report(const Log_Set& logs, const Report_Options& options);

// "1:02:03" (hours unbounded) for milliseconds, to the nearest second.
QString Duration_Text(int64_t ms);

} // namespace talvo::report

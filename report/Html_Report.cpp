// The HTML report: one file with its styles and SVG charts inline, no scripts and nothing to
// fetch, one printed page per week.
#include <algorithm>
#include <cmath>
#include <map>

#include <QDateTime>

#include "report/Report_Output.h"

namespace talvo::report {

namespace {

// The states in the readers' palette; pale for unobserved.
QString State_Colour(int k) {
    // k is a state's index from 0 to State_Kinds - 1; Mixed lies outside that range and is dealt
    // with in Colour.
    return Colour_Hex(Activity_Colour(All_Activities[static_cast<std::size_t>(k)]));
}
const char* const Unobserved_Colour = "#EFEFEF";
// Changes shorter than a strip can show (two minutes) drawn as one segment of their own colour.
const char* const Mixed_Colour = "#6A4C93";
// One past the last state index, so a segment's State can hold either a real state or this mark
// without a clash.
constexpr int Mixed = State_Kinds;
// In strip units: on a 24 h day one unit is 1440 / 720 = 2 minutes.
constexpr double Smallest_Segment = 1.0;
// Indexed by the same k as All_Activities and Period_Figures::Seconds; a change of order in one
// has to be made in the others, or times appear under the wrong heading.
const char* const State_Headings[State_Kinds] = {"Machining", "Stopped", "Alarm", "Tool change", "Offline"};
constexpr double Strip_Width = 720; // 24 h, two minutes a unit

QString Esc(const QString& text) {
    // Double quotes are escaped as well, so the result can also stand inside an attribute such as
    // aria-label.
    return text.toHtmlEscaped();
}

// QString::number ignores the locale and writes a point, which SVG and CSS need; a decimal comma
// would break the coordinates.
QString Num(double v) {
    return QString::number(v, 'f', 1);
}

// A coloured stretch of a strip, placed in the units of the SVG's viewBox (0 to Strip_Width).
struct Segment {
    double X = 0, W = 0;
    int State = 0; // or Mixed
    // Set while the segment may still take in short changes of other states.
    bool Small = false;
};

// One machine's day, from midnight to midnight (23 or 25 h on a daylight-saving change).
struct Day_Strip {
    // End stays 0 until Report_Html has given the strip its two midnights; Add_Segment divides by
    // their difference, so they have to be set first.
    Epoch Start = 0, End = 0;
    std::vector<Segment> Segments;
};

// Expects a and b inside the strip and the calls in time order, since only the last segment is
// looked at for merging. On a 24 h day 08:00 to 08:30 becomes x = 240 and w = 15.
void Add_Segment(Day_Strip& strip, Epoch a, Epoch b, int state) {
    const double scale = Strip_Width / static_cast<double>(strip.End - strip.Start);
    const double x = static_cast<double>(a - strip.Start) * scale;
    const double w = static_cast<double>(b - a) * scale;
    const bool small = w < Smallest_Segment;
    // Neighbours of one colour become one rectangle: the file stays small for busy days. Short
    // changes side by side become one "mixed" segment rather than a blend of thin slivers.
    if (!strip.Segments.empty()) {
        Segment& last = strip.Segments.back();
        // Gaps under 0.05 units, 6 seconds on a 24 h day, count as touching; a longer gap starts a
        // new segment and shows as unobserved.
        const bool touching = x - (last.X + last.W) < 0.05;
        // Two touching changes of 40 s in different states are 0.33 units each: both are small, so
        // they become one mixed segment of 0.67.
        if (touching && (last.State == state || (small && last.Small))) {
            if (last.State != state)
                last.State = Mixed;
            // Measured to the new end rather than summed, so a tiny gap between the two is closed
            // as well.
            last.W = x + w - last.X;
            // A run of short changes stops growing once it reaches 4 units (8 minutes on a 24 h
            // day); the next short change of another state then opens a segment of its own. A
            // segment that began long never becomes small.
            last.Small = last.Small && last.W < Smallest_Segment * 4;
            return;
        }
    }
    strip.Segments.push_back({x, w, state, small});
}

// v with a fixed number of decimals, whatever the locale; the strips hold most of a year's numbers.
void Append_Fixed(QByteArray& out, double v, int decimals) {
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The value is handled as a rounded whole number of its last decimal: 12.34 with one decimal
    // becomes 123, whose digits are stored as 3, 2, 1 and written back to front as 12.3.
    int64_t n = std::llround(v * static_cast<double>(scale));
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char digits[24];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        // Running on until there are more digits than decimals gives small values their leading
        // zeros: 0.05 with two decimals is n = 5, stored as 5, 0, 0 and written as 0.05.
        n /= 10;
    } while (n > 0 || len <= decimals);
    while (len > 0) {
        out += digits[--len];
        // Exactly the decimals are left to write here, so this is the place of the point.
        if (len == decimals && decimals > 0)
            out += '.';
    }
}

QByteArray Colour(int state) {
    // Mixed has to be caught before State_Colour, which would use it as an index.
    return state == Mixed ? QByteArray(Mixed_Colour) : State_Colour(state).toLatin1();
}

// The day's hours at their true places (23 or 25 on a daylight-saving change): a tick each hour,
// a label every three, as text beside the chart so that it keeps its size on a phone.
void Strip_Html(QByteArray& out, const QString& label, const Day_Strip& strip, const QTimeZone& zone) {
    // The first rectangle fills the whole day with the unobserved colour; the segments are painted
    // over it, so time without a row needs no rectangle. The three texts go into one arg call,
    // which keeps a percent sign in the label from being taken for a placeholder.
    out += (QStringLiteral("<div class=\"row\"><div class=\"lab\">%1</div><div class=\"chart\">"
                           "<svg class=\"strip\" viewBox=\"0 0 %2 14\" preserveAspectRatio=\"none\" "
                           "role=\"img\" aria-label=\"%1\"><rect x=\"0\" y=\"0\" width=\"%2\" height=\"14\" "
                           "fill=\"%3\"/>")
                .arg(Esc(label), Num(Strip_Width), QString::fromLatin1(Unobserved_Colour)))
               .toUtf8();
    for (const Segment& s : strip.Segments) {
        out += "<rect x=\"";
        Append_Fixed(out, s.X, 1);
        out += "\" y=\"0\" width=\"";
        // A mixed stretch stays visible: at least two units (four minutes) wide.
        Append_Fixed(out, std::max(s.W, s.State == Mixed ? 2.0 : 0.3), 2);
        out += "\" height=\"14\" fill=\"";
        out += Colour(s.State);
        out += "\"/>";
    }
    // The scale follows the day's real length, so the strip is always full: an hour is 30 units on
    // a 24 h day and about 31.3 on a 23 h day.
    const double scale = Strip_Width / static_cast<double>(strip.End - strip.Start);
    QString labels;
    // Steps through elapsed hours, not clock hours, and asks the zone for the local time at each.
    // When the clock jumps from 02:00 to 03:00, the tick two hours after midnight gets the label
    // 03.
    for (Epoch t = strip.Start + 3600000; t < strip.End; t += 3600000) {
        const double x = static_cast<double>(t - strip.Start) * scale;
        const QTime local = QDateTime::fromMSecsSinceEpoch(t, zone).time();
        const int hour = local.hour();
        // The minute is checked because a zone whose clocks shift by less than an hour puts later
        // ticks off the full hour.
        const bool labelled = hour % 3 == 0 && local.minute() == 0;
        // The drawing is stretched to the width of the page without keeping its proportions; the
        // vector effect keeps that from changing the thickness of the tick lines. Labelled ticks
        // start higher and so are longer.
        out += QStringLiteral("<line x1=\"%1\" x2=\"%1\" y1=\"%2\" y2=\"14\" stroke=\"#333\" "
                              "vector-effect=\"non-scaling-stroke\"/>")
                   .arg(Num(x), labelled ? QStringLiteral("7") : QStringLiteral("10"))
                   .toUtf8();
        // The place is given in percent of the chart, so that the text follows the SVG as it
        // stretches: 06:00 on a 24 h day is x = 180, thus left:25.0%.
        if (labelled)
            labels += QStringLiteral("<span style=\"left:%1%\">%2</span>")
                          .arg(Num(100.0 * x / Strip_Width))
                          .arg(hour, 2, 10, QLatin1Char('0'));
    }
    out += ("</svg><div class=\"ticks\">" + labels + "</div></div></div>\n").toUtf8();
}

// Draws the states one after another in index order, each as wide as its total time, so unlike a
// strip it doesn't show when they happened. What the states leave of the calendar time is filled
// with the unobserved colour.
QString Bar_Html(const QString& label, const Period_Figures& f) {
    QString out = QStringLiteral("<div class=\"row\"><div class=\"lab\">%1</div><div class=\"chart\">"
                                 "<svg class=\"bar\" viewBox=\"0 0 %2 14\" preserveAspectRatio=\"none\" "
                                 "role=\"img\" aria-label=\"%1\">")
                      .arg(Esc(label), Num(Strip_Width));
    double x = 0;
    // With no calendar time the scale is 0: all states are skipped and the whole bar is drawn as
    // unobserved.
    const double scale = f.Calendar > 0 ? Strip_Width / static_cast<double>(f.Calendar) : 0;
    for (int k = 0; k < State_Kinds; ++k) {
        const double w = static_cast<double>(f.Seconds[static_cast<std::size_t>(k)]) * scale;
        if (w <= 0)
            continue;
        out +=
            QStringLiteral(
                "<rect x=\"%1\" y=\"0\" width=\"%2\" height=\"14\" fill=\"%3\"><title>%4 %5</title></rect>")
                .arg(Num(x), Num(w), State_Colour(k), QString::fromLatin1(State_Headings[k]),
                     Duration_Text(f.Seconds[static_cast<std::size_t>(k)]));
        x += w;
    }
    if (x < Strip_Width)
        out += QStringLiteral("<rect x=\"%1\" y=\"0\" width=\"%2\" height=\"14\" fill=\"%3\"/>")
                   .arg(Num(x), Num(Strip_Width - x), QString::fromLatin1(Unobserved_Colour));
    return out + QStringLiteral("</svg></div></div>\n");
}

// Gives a dash when there is nothing to divide by; the no-break space keeps number and percent
// sign on one line.
QString Percent_Text(int64_t part, int64_t whole) {
    return whole > 0
               ? QString::number(100.0 * static_cast<double>(part) / static_cast<double>(whole), 'f', 1) +
                     QStringLiteral("\u00A0%")
               : QStringLiteral("-");
}

// The figures the text form gives, beside the charts: per period the utilisation, hours per
// state and jobs; for the week the alarms by code and the longest stops.
QString Figures_Html(const Report_Input& in, const std::vector<const Period_Figures*>& figures,
                     Epoch week_start, Epoch week_end) {
    // figures must not be empty and must all belong to one machine, as the machine is taken from
    // the first entry. week_end is exclusive.
    QString out = QStringLiteral("<div class=\"fig\"><table><tr><th>Period</th><th>Utilisation</th>");
    for (int k = 0; k < State_Kinds; ++k)
        out += QStringLiteral("<th>%1</th>").arg(QString::fromLatin1(State_Headings[k]));
    out += QStringLiteral("<th>Jobs done</th><th>Jobs stopped</th><th>Jobs by alarm</th></tr>\n");
    // Adds the periods' alarms up over the week by code; being a map, it also lists them in order
    // of code.
    std::map<int, Alarm_Figures> alarms;
    for (const Period_Figures* f : figures) {
        // The share is taken of the observed time, not of the calendar time the bars are scaled
        // to, so the two can differ for a period with gaps.
        out += QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td>")
                   .arg(Esc(in.Report.Periods[static_cast<std::size_t>(f->Period)].Label),
                        Percent_Text(f->Seconds[Index(Machine_Activity::Machining)], f->Observed()));
        // Despite the name Seconds, the values are milliseconds.
        for (int64_t ms : f->Seconds)
            out += QStringLiteral("<td class=\"n\">%1</td>").arg(Duration_Text(ms));
        out += QStringLiteral("<td class=\"n\">%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td></tr>\n")
                   .arg(f->Jobs_Done)
                   .arg(f->Jobs_Stopped)
                   .arg(f->Jobs_Alarm);
        for (const auto& [code, a] : f->Alarms) {
            alarms[code].Count += a.Count;
            alarms[code].Seconds += a.Seconds;
        }
    }
    out += QStringLiteral("</table></div>\n");
    if (!alarms.empty()) {
        out += QStringLiteral(
            "<div class=\"fig\"><table><tr><th>Alarm</th><th>Count</th><th>Total time</th></tr>\n");
        for (const auto& [code, a] : alarms)
            out += QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td></tr>\n")
                       .arg(Esc(Alarm_Label(in.Logs, code)))
                       .arg(a.Count)
                       .arg(Duration_Text(a.Seconds));
        out += QStringLiteral("</table></div>\n");
    }
    // The longest stops (stopped or in alarm) of the week, at most three.
    const int machine = figures.front()->Machine;
    // Holds pointers into in.Logs.States, which stays unchanged while they are in use. A row
    // counts as soon as part of it lies in the week.
    std::vector<const State_Row*> stops;
    for (const State_Row& row : in.Logs.States)
        if (row.Machine == machine &&
            (row.State == Machine_Activity::Stopped || row.State == Machine_Activity::Alarm) &&
            row.End > week_start && row.Start < week_end)
            stops.push_back(&row);
    // Only the part inside the week counts. A stop from Sunday 22:00 to Monday 06:00 has a length
    // of 2 h in the first week and 6 h in the second, though the From column gives Sunday 22:00 in
    // both.
    const auto length = [&](const State_Row* row) {
        return std::min(row->End, week_end) - std::max(row->Start, week_start);
    };
    const std::size_t shown = std::min<std::size_t>(stops.size(), 3);
    // Only the first shown entries are put in order; those after them are in no particular order
    // and must not be used.
    std::partial_sort(stops.begin(), stops.begin() + static_cast<std::ptrdiff_t>(shown), stops.end(),
                      [&](const State_Row* a, const State_Row* b) { return length(a) > length(b); });
    if (shown > 0) {
        out += QStringLiteral(
            "<div class=\"fig\"><table><tr><th>Longest stops</th><th>From</th><th>Length</th></tr>\n");
        for (std::size_t i = 0; i < shown; ++i) {
            const State_Row& row = *stops[i];
            out += QStringLiteral("<tr><td>%1</td><td>%2</td><td class=\"n\">%3</td></tr>\n")
                       .arg(row.State == Machine_Activity::Alarm
                                ? QStringLiteral("Alarm ") + Esc(Alarm_Label(in.Logs, row.Alarm_Code))
                                : QStringLiteral("Stopped"),
                            QDateTime::fromMSecsSinceEpoch(row.Start, in.Options.Zone)
                                .toString(QStringLiteral("ddd yyyy-MM-dd HH:mm")),
                            Duration_Text(length(&row)));
        }
        out += QStringLiteral("</table></div>\n");
    }
    // Doesn't depend on the week, so a machine's open state is repeated in each of its week
    // sections.
    const QString open = Open_State_Text(in, in.Logs.Machines[static_cast<std::size_t>(machine)]);
    if (!open.isEmpty())
        out += QStringLiteral("<p>Last state still open: %1</p>\n").arg(Esc(open));
    return out;
}

// The chart column is at most 720 px, so at full width one strip unit is one pixel. The hour
// labels sit at 15 px, just under the 14 px drawing, in the room the chart's bottom padding
// leaves; these three sizes have to change together. On narrow screens the label moves above its
// chart.
const char* const Style = R"(
body{font-family:"DejaVu Sans",Arial,sans-serif;margin:16px;color:#222;font-size:12px}
h1{font-size:18px;margin:0 0 4px}h2{font-size:15px;margin:12px 0 4px}h3{font-size:13px;margin:8px 0 2px}
.row{display:grid;grid-template-columns:230px minmax(0,720px);align-items:center;margin:2px 0}
.chart{position:relative;padding-bottom:13px}.chart svg{display:block;width:100%;height:14px}
.ticks span{position:absolute;top:15px;transform:translateX(-50%);font-size:10px;color:#444}
.fig{overflow-x:auto;margin:4px 0}.fig td,.fig th{white-space:nowrap}
@media (max-width:600px){.row{grid-template-columns:minmax(0,1fr)}.lab{margin-top:4px}}
.legend span{display:inline-block;margin-right:12px}.legend i{display:inline-block;width:10px;height:10px;margin-right:4px;vertical-align:middle}
table{border-collapse:collapse}td,th{padding:2px 8px;text-align:left}td.n{text-align:right}
.week{page-break-after:always;break-after:page}
@media print{body{margin:0}.week{page-break-after:always;break-after:page}}
)";

} // namespace

// Works in three passes: the state rows are cut into day strips, the figures are grouped by week,
// and then each week is written with both. Times, week limits and day cuts all use the zone of the
// options, so that strips and tables agree.
QByteArray Report_Html(const Report_Input& in) {
    const Utilisation_Report& r = in.Report;
    const QTimeZone& zone = in.Options.Zone;
    // The policy lets a browser apply inline styles and load nothing else, so a script, a font
    // file or an image added to the page would not work unless the policy is changed too.
    QByteArray out =
        QByteArrayLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "style-src 'unsafe-inline'\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>TALVO Link utilisation report</title>\n<style>");
    out += Style;
    out += "</style></head><body>\n<h1>TALVO Link utilisation report</h1>\n";
    // Range_End is exclusive: one millisecond is taken off so that a range ending on Monday 00:00
    // is shown as ending on Sunday. An empty range gets no sentence.
    if (r.Range_End > r.Range_Start)
        out +=
            (QStringLiteral(
                 "<p>%1 to %2, by %3. Utilisation is the share of the observed time spent machining.</p>\n")
                 .arg(QDateTime::fromMSecsSinceEpoch(r.Range_Start, zone).date().toString(Qt::ISODate),
                      QDateTime::fromMSecsSinceEpoch(r.Range_End - 1, zone).date().toString(Qt::ISODate),
                      Period_By_Name(in.Options.By)))
                .toUtf8();
    out += "<p class=\"legend\">";
    for (int k = 0; k < State_Kinds; ++k)
        out += (QStringLiteral("<span><i style=\"background:%1\"></i>%2</span>")
                    .arg(State_Colour(k), QString::fromLatin1(State_Headings[k])))
                   .toUtf8();
    out += (QStringLiteral("<span><i style=\"background:%1\"></i>Mixed (changes under 2 min)</span>"
                           "<span><i style=\"background:%2\"></i>Not observed</span></p>\n")
                .arg(QString::fromLatin1(Mixed_Colour), QString::fromLatin1(Unobserved_Colour)))
               .toUtf8();

    // Each machine's days, cut at local midnight.
    std::map<std::pair<int, QDate>, Day_Strip> strips;
    auto midnight = [&](const QDate& d) { return QDateTime(d, QTime(0, 0), zone).toMSecsSinceEpoch(); };
    // The rows come by machine and time: the day of the last row is looked up once, not per row.
    Day_Strip* current = nullptr;
    int current_machine = -1;
    for (const State_Row& row : in.Logs.States) {
        // A row wholly outside the report's range gets b0 <= a0, and the loop below doesn't run
        // for it.
        const Epoch a0 = std::max(row.Start, r.Range_Start), b0 = std::min(row.End, r.Range_End);
        // Cuts a row at each midnight it crosses: 22:00 to 03:00 gives two hours to the first
        // day's strip and three to the next.
        for (Epoch a = a0; a < b0;) {
            // The remembered strip serves only the same machine and a time within its day;
            // anything else needs a new lookup.
            if (!current || current_machine != row.Machine || a < current->Start || a >= current->End) {
                const QDate day = QDateTime::fromMSecsSinceEpoch(a, zone).date();
                // Creates the strip on first use. The pointer stays good while others are added,
                // as a std::map doesn't move its entries.
                current = &strips[{row.Machine, day}];
                current_machine = row.Machine;
                // An End of 0 marks a strip just created. Both ends come from the calendar rather
                // than from adding 24 h, which makes days with a clock change come out right.
                if (current->End == 0) {
                    current->Start = midnight(day);
                    current->End = midnight(day.addDays(1));
                }
            }
            // a lies before the end of its day, so each turn moves forward and the loop comes to
            // an end.
            const Epoch b = std::min(b0, current->End);
            Add_Segment(*current, a, b, static_cast<int>(Index(row.State)));
            a = b;
        }
    }

    // One section per ISO week: its bars, then its days.
    std::map<QDate, std::vector<const Period_Figures*>> weeks;
    for (const Period_Figures& f : r.Figures) {
        const QDate day = r.Periods[static_cast<std::size_t>(f.Period)].Day;
        // Goes back to the Monday: Wednesday is day 3, so 1 - 3 = -2 days. A period goes whole
        // into the week its Day falls in.
        weeks[day.addDays(1 - day.dayOfWeek())].push_back(&f);
    }
    // The map gives the weeks in order of date. Sections come from the figures alone: strips of a
    // week without figures are not drawn.
    for (const auto& [monday, figures] : weeks) {
        int week_year = 0;
        // The week's year can differ from the calendar year: Monday 2024-12-30 belongs to
        // 2025-W01.
        const int week = monday.weekNumber(&week_year);
        out += (QStringLiteral("<section class=\"week\"><h2>Week %1-W%2 (%3 to %4)</h2>\n")
                    .arg(week_year)
                    .arg(week, 2, 10, QLatin1Char('0'))
                    .arg(monday.toString(Qt::ISODate), monday.addDays(6).toString(Qt::ISODate)))
                   .toUtf8();
        // Per machine: a bar per period (time in each state over the calendar), then a timeline per day.
        // The week's figures come by machine, as the report's: one pass over them.
        for (std::size_t i = 0; i < figures.size();) {
            const int m = figures[i]->Machine;
            QString bars;
            std::vector<const Period_Figures*> own;
            // Moves i past all figures of this machine, which is what advances the outer loop; own
            // gets at least one entry, as Figures_Html needs.
            for (; i < figures.size() && figures[i]->Machine == m; ++i) {
                own.push_back(figures[i]);
                bars += Bar_Html(r.Periods[static_cast<std::size_t>(figures[i]->Period)].Label, *figures[i]);
            }
            out += (QStringLiteral("<h3>%1</h3>\n")
                        .arg(Esc(Machine_Label(in.Logs.Machines[static_cast<std::size_t>(m)]))) +
                    Figures_Html(in, own, midnight(monday), midnight(monday.addDays(7))) + bars)
                       .toUtf8();
            for (int d = 0; d < 7; ++d) {
                // find rather than the index operator, which would add an empty strip whose Start
                // and End are both 0, and Strip_Html would divide by that length. A day without
                // rows gets no line.
                const auto it = strips.find({m, monday.addDays(d)});
                if (it == strips.end())
                    continue;
                // The day's true length: 23 or 25 hours when the clocks change.
                const int64_t hours = (it->second.End - it->second.Start) / 3600000;
                Strip_Html(out,
                           monday.addDays(d).toString(QStringLiteral("ddd yyyy-MM-dd")) +
                               (hours == 24 ? QStringLiteral(" (24 h)")
                                            : QStringLiteral(" (%1 h, clock change)").arg(hours)),
                           it->second, zone);
            }
        }
        out += "</section>\n";
    }
    // Covers each machine in the logs, including those without a figure in any week.
    // Machining_Seconds is indexed like the machines and holds milliseconds, hence the division by
    // 3600000.
    out += "<h2>Machine hours</h2>\n<table><tr><th>Machine</th><th>Machining hours</th></tr>\n";
    for (std::size_t m = 0; m < in.Logs.Machines.size(); ++m)
        out += (QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td></tr>\n")
                    .arg(Esc(Machine_Label(in.Logs.Machines[m])),
                         QString::number(static_cast<double>(r.Machining_Seconds[m]) / 3600000.0, 'f', 1)))
                   .toUtf8();
    out += "</table>\n</body></html>\n";
    return out;
}

} // namespace talvo::report

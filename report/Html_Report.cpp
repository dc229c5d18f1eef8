// The HTML report: one file with its styles and SVG charts inline, no scripts and nothing to
// fetch, one printed page per week.
#include <map>

#include <QDateTime>

#include "report/Report_Output.h"

namespace talvo::report {

namespace {

// The window's state colours; amber for a tool change, grey for offline, pale for unobserved.
const char* const State_Colours[State_Kinds] = {"#64E168", "#DBC2C2", "#F43D42", "#F5A623", "#9E9E9E"};
const char* const Unobserved_Colour = "#EFEFEF";
const char* const State_Titles[State_Kinds] = {"Machining", "Stopped", "Alarm", "Tool change", "Offline"};
constexpr double Strip_Width = 720; // 24 h, two minutes a unit
constexpr double Label_Width = 230;

QString Esc(const QString& text) {
    return text.toHtmlEscaped();
}

QString Num(double v) {
    return QString::number(v, 'f', 1);
}

struct Segment {
    double X = 0, W = 0;
    int State = 0;
};

// One machine's day, from midnight to midnight (23 or 25 h on a daylight-saving change).
struct Day_Strip {
    Epoch Start = 0, End = 0;
    std::vector<Segment> Segments;
};

void Add_Segment(Day_Strip& strip, Epoch a, Epoch b, int state) {
    const double scale = Strip_Width / static_cast<double>(strip.End - strip.Start);
    const double x = static_cast<double>(a - strip.Start) * scale;
    const double w = static_cast<double>(b - a) * scale;
    // Neighbours of one colour become one rectangle: the file stays small for busy days.
    if (!strip.Segments.empty()) {
        Segment& last = strip.Segments.back();
        if (last.State == state && x - (last.X + last.W) < 0.05) {
            last.W = x + w - last.X;
            return;
        }
    }
    strip.Segments.push_back({x, w, state});
}

QString Strip_Svg(const QString& label, const Day_Strip& strip) {
    QString out =
        QStringLiteral("<svg class=\"strip\" viewBox=\"0 0 %1 14\" role=\"img\" aria-label=\"%2\">"
                       "<text x=\"0\" y=\"11\">%2</text><rect x=\"%3\" y=\"1\" width=\"%4\" height=\"12\" "
                       "fill=\"%5\"/>")
            .arg(Num(Label_Width + Strip_Width + 4), Esc(label), Num(Label_Width), Num(Strip_Width),
                 QString::fromLatin1(Unobserved_Colour));
    for (const Segment& s : strip.Segments)
        out += QStringLiteral("<rect x=\"%1\" y=\"1\" width=\"%2\" height=\"12\" fill=\"%3\"/>")
                   .arg(Num(Label_Width + s.X), QString::number(std::max(s.W, 0.3), 'f', 2),
                        QString::fromLatin1(State_Colours[s.State]));
    return out + QStringLiteral("</svg>\n");
}

QString Bar_Svg(const QString& label, const Period_Figures& f) {
    QString out = QStringLiteral("<svg class=\"bar\" viewBox=\"0 0 %1 18\" role=\"img\" aria-label=\"%2\">"
                                 "<text x=\"0\" y=\"13\">%2</text>")
                      .arg(Num(Label_Width + Strip_Width + 4), Esc(label));
    double x = Label_Width;
    const double scale = f.Calendar > 0 ? Strip_Width / static_cast<double>(f.Calendar) : 0;
    for (int k = 0; k < State_Kinds; ++k) {
        const double w = static_cast<double>(f.Seconds[static_cast<std::size_t>(k)]) * scale;
        if (w <= 0)
            continue;
        out +=
            QStringLiteral(
                "<rect x=\"%1\" y=\"2\" width=\"%2\" height=\"14\" fill=\"%3\"><title>%4 %5</title></rect>")
                .arg(Num(x), Num(w), QString::fromLatin1(State_Colours[k]),
                     QString::fromLatin1(State_Titles[k]),
                     Duration_Text(f.Seconds[static_cast<std::size_t>(k)]));
        x += w;
    }
    if (x < Label_Width + Strip_Width)
        out += QStringLiteral("<rect x=\"%1\" y=\"2\" width=\"%2\" height=\"14\" fill=\"%3\"/>")
                   .arg(Num(x), Num(Label_Width + Strip_Width - x), QString::fromLatin1(Unobserved_Colour));
    return out + QStringLiteral("</svg>\n");
}

const char* const Style = R"(
body{font-family:"DejaVu Sans",Arial,sans-serif;margin:16px;color:#222;font-size:12px}
h1{font-size:18px;margin:0 0 4px}h2{font-size:15px;margin:12px 0 4px}h3{font-size:13px;margin:8px 0 2px}
svg{display:block;width:100%;max-width:920px;height:auto}svg text{font-size:10px;fill:#222}
.legend span{display:inline-block;margin-right:12px}.legend i{display:inline-block;width:10px;height:10px;margin-right:4px;vertical-align:middle}
table{border-collapse:collapse}td,th{padding:2px 8px;text-align:left}td.n{text-align:right}
.week{page-break-after:always;break-after:page}
@media print{body{margin:0}.week{page-break-after:always;break-after:page}}
)";

} // namespace

QByteArray Report_Html(const Report_Input& in) {
    const Utilisation_Report& r = in.Report;
    const QTimeZone& zone = in.Options.Zone;
    QString out = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                                 "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                                 "style-src 'unsafe-inline'\">\n"
                                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                 "<title>TALVO Link utilisation report</title>\n<style>");
    out += QString::fromLatin1(Style) +
           QStringLiteral("</style></head><body>\n<h1>TALVO Link utilisation report</h1>\n");
    if (r.Range_End > r.Range_Start)
        out += QStringLiteral(
                   "<p>%1 to %2, by %3. Utilisation is the share of the observed time spent machining.</p>\n")
                   .arg(QDateTime::fromMSecsSinceEpoch(r.Range_Start, zone).date().toString(Qt::ISODate),
                        QDateTime::fromMSecsSinceEpoch(r.Range_End - 1, zone).date().toString(Qt::ISODate),
                        Period_By_Name(in.Options.By));
    out += QStringLiteral("<p class=\"legend\">");
    for (int k = 0; k < State_Kinds; ++k)
        out += QStringLiteral("<span><i style=\"background:%1\"></i>%2</span>")
                   .arg(QString::fromLatin1(State_Colours[k]), QString::fromLatin1(State_Titles[k]));
    out += QStringLiteral("<span><i style=\"background:%1\"></i>Not observed</span></p>\n")
               .arg(QString::fromLatin1(Unobserved_Colour));

    // Each machine's days, cut at local midnight.
    std::map<std::pair<int, QDate>, Day_Strip> strips;
    auto midnight = [&](const QDate& d) { return QDateTime(d, QTime(0, 0), zone).toMSecsSinceEpoch(); };
    for (const State_Row& row : in.Logs.States) {
        const Epoch a0 = std::max(row.Start, r.Range_Start), b0 = std::min(row.End, r.Range_End);
        for (Epoch a = a0; a < b0;) {
            const QDate day = QDateTime::fromMSecsSinceEpoch(a, zone).date();
            Day_Strip& strip = strips[{row.Machine, day}];
            if (strip.End == 0) {
                strip.Start = midnight(day);
                strip.End = midnight(day.addDays(1));
            }
            const Epoch b = std::min(b0, strip.End);
            Add_Segment(strip, a, b, row.State);
            a = b;
        }
    }

    // One section per ISO week: its bars, then its days.
    std::map<QDate, std::vector<const Period_Figures*>> weeks;
    for (const Period_Figures& f : r.Figures) {
        const QDate day = r.Periods[static_cast<std::size_t>(f.Period)].Day;
        weeks[day.addDays(1 - day.dayOfWeek())].push_back(&f);
    }
    for (const auto& [monday, figures] : weeks) {
        int week_year = 0;
        const int week = monday.weekNumber(&week_year);
        out += QStringLiteral("<section class=\"week\"><h2>Week %1-W%2 (%3 to %4)</h2>\n")
                   .arg(week_year)
                   .arg(week, 2, 10, QLatin1Char('0'))
                   .arg(monday.toString(Qt::ISODate), monday.addDays(6).toString(Qt::ISODate));
        // Per machine: a bar per period (time in each state over the calendar), then a timeline per day.
        for (std::size_t m = 0; m < in.Logs.Machines.size(); ++m) {
            QString bars;
            for (const Period_Figures* f : figures)
                if (static_cast<std::size_t>(f->Machine) == m)
                    bars += Bar_Svg(r.Periods[static_cast<std::size_t>(f->Period)].Label, *f);
            if (bars.isEmpty())
                continue;
            out += QStringLiteral("<h3>%1</h3>\n").arg(Esc(Machine_Label(in.Logs.Machines[m]))) + bars;
            for (int d = 0; d < 7; ++d) {
                const auto it = strips.find({static_cast<int>(m), monday.addDays(d)});
                if (it != strips.end())
                    out += Strip_Svg(monday.addDays(d).toString(QStringLiteral("ddd yyyy-MM-dd")) +
                                         QStringLiteral(" (00-24 h)"),
                                     it->second);
            }
        }
        out += QStringLiteral("</section>\n");
    }
    out +=
        QStringLiteral("<h2>Machine hours</h2>\n<table><tr><th>Machine</th><th>Machining hours</th></tr>\n");
    for (std::size_t m = 0; m < in.Logs.Machines.size(); ++m)
        out += QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td></tr>\n")
                   .arg(Esc(Machine_Label(in.Logs.Machines[m])),
                        QString::number(static_cast<double>(r.Machining_Seconds[m]) / 3600000.0, 'f', 1));
    out += QStringLiteral("</table>\n</body></html>\n");
    return out.toUtf8();
}

} // namespace talvo::report

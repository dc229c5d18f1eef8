// The HTML report: one file with its styles and SVG charts inline, no scripts and nothing to
// fetch, one printed page per week.
#include <cmath>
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

// v with a fixed number of decimals, whatever the locale; the strips hold most of a year's numbers.
void Append_Fixed(QByteArray& out, double v, int decimals) {
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    int64_t n = std::llround(v * static_cast<double>(scale));
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char digits[24];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 || len <= decimals);
    while (len > 0) {
        out += digits[--len];
        if (len == decimals && decimals > 0)
            out += '.';
    }
}

void Strip_Svg(QByteArray& out, const QString& label, const Day_Strip& strip) {
    out += QStringLiteral("<svg class=\"strip\" viewBox=\"0 0 %1 14\" role=\"img\" aria-label=\"%2\">"
                          "<text x=\"0\" y=\"11\">%2</text><rect x=\"%3\" y=\"1\" width=\"%4\" height=\"12\" "
                          "fill=\"%5\"/>")
               .arg(Num(Label_Width + Strip_Width + 4), Esc(label), Num(Label_Width), Num(Strip_Width),
                    QString::fromLatin1(Unobserved_Colour))
               .toUtf8();
    for (const Segment& s : strip.Segments) {
        out += "<rect x=\"";
        Append_Fixed(out, Label_Width + s.X, 1);
        out += "\" y=\"1\" width=\"";
        Append_Fixed(out, std::max(s.W, 0.3), 2);
        out += "\" height=\"12\" fill=\"";
        out += State_Colours[s.State];
        out += "\"/>";
    }
    out += "</svg>\n";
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
    QByteArray out =
        QByteArrayLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "style-src 'unsafe-inline'\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>TALVO Link utilisation report</title>\n<style>");
    out += Style;
    out += "</style></head><body>\n<h1>TALVO Link utilisation report</h1>\n";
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
                    .arg(QString::fromLatin1(State_Colours[k]), QString::fromLatin1(State_Titles[k])))
                   .toUtf8();
    out += (QStringLiteral("<span><i style=\"background:%1\"></i>Not observed</span></p>\n")
                .arg(QString::fromLatin1(Unobserved_Colour)))
               .toUtf8();

    // Each machine's days, cut at local midnight.
    std::map<std::pair<int, QDate>, Day_Strip> strips;
    auto midnight = [&](const QDate& d) { return QDateTime(d, QTime(0, 0), zone).toMSecsSinceEpoch(); };
    // The rows come by machine and time: the day of the last row is looked up once, not per row.
    Day_Strip* current = nullptr;
    int current_machine = -1;
    for (const State_Row& row : in.Logs.States) {
        const Epoch a0 = std::max(row.Start, r.Range_Start), b0 = std::min(row.End, r.Range_End);
        for (Epoch a = a0; a < b0;) {
            if (!current || current_machine != row.Machine || a < current->Start || a >= current->End) {
                const QDate day = QDateTime::fromMSecsSinceEpoch(a, zone).date();
                current = &strips[{row.Machine, day}];
                current_machine = row.Machine;
                if (current->End == 0) {
                    current->Start = midnight(day);
                    current->End = midnight(day.addDays(1));
                }
            }
            const Epoch b = std::min(b0, current->End);
            Add_Segment(*current, a, b, row.State);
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
            for (; i < figures.size() && figures[i]->Machine == m; ++i)
                bars += Bar_Svg(r.Periods[static_cast<std::size_t>(figures[i]->Period)].Label, *figures[i]);
            out += (QStringLiteral("<h3>%1</h3>\n")
                        .arg(Esc(Machine_Label(in.Logs.Machines[static_cast<std::size_t>(m)]))) +
                    bars)
                       .toUtf8();
            for (int d = 0; d < 7; ++d) {
                const auto it = strips.find({m, monday.addDays(d)});
                if (it != strips.end())
                    Strip_Svg(out,
                              monday.addDays(d).toString(QStringLiteral("ddd yyyy-MM-dd")) +
                                  QStringLiteral(" (00-24 h)"),
                              it->second);
            }
        }
        out += "</section>\n";
    }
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

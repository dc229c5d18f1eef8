/*
 * Turns a finished Utilisation_Report and the logs behind it into terminal text, CSV or JSON, each
 * returned as UTF-8 bytes. The writers walk the same Figures and use the Machine and Period
 * numbers in each as indexes into Logs.Machines and Report.Periods, so the input must hold the
 * logs the report was built from. Times arrive in milliseconds, except job times, which are in
 * seconds. Nothing observed is kept apart from a utilisation of zero: a dash in the text, an empty
 * cell in CSV, null in JSON.
 */
#include "report/Report_Output.h"

#include <algorithm>
#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "monitor/Display_Text.h"
#include "monitor/Job_Log.h"
#include "monitor/Machine_Events.h"

namespace talvo::report {

namespace {

// Texts from the logs reach a terminal as text: control characters become visible.
QString Printable(const QString& text) {
    QString out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The range 0x80 to 0x9F matters too, since some terminals take 0x9B as the start of a
        // control sequence. An escape character, 0x1B, comes out as the four characters \x1b, and
        // a line break in a name cannot start a line of its own.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString Percent(int64_t part, int64_t whole) {
    // No whole means no share: a dash instead of a division by zero. Otherwise 1 of 3 gives "33.3
    // %".
    if (whole <= 0)
        return QStringLiteral("-");
    return QString::number(100.0 * static_cast<double>(part) / static_cast<double>(whole), 'f', 1) +
           QStringLiteral(" %");
}

// Gives 0 for an empty whole, so callers that must tell "nothing observed" from "none of it" test
// the whole themselves.
double Ratio(int64_t part, int64_t whole) {
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

double Round(double v, int places) {
    const double scale = places == 1 ? 10.0 : places == 2 ? 100.0 : 10000.0;
    return std::round(v * scale) / scale;
}

QString Iso(Epoch t, const QTimeZone& zone) {
    return Iso_Local_Time(QDateTime::fromMSecsSinceEpoch(t, zone));
}

// Milliseconds as seconds with three decimals at most.
double Seconds(int64_t ms) {
    return static_cast<double>(ms) / 1000.0;
}

// The same as text, exact: "86400", "12.5".
QString Seconds_Text(int64_t ms) {
    QString out = QString::number(ms / 1000);
    // Zero-padding to three digits keeps the value right: 12050 ms has the rest 50, giving
    // "12.050" and, trimmed, "12.05". The rest is not zero here, so the trimming meets another
    // digit before it could reach the point.
    if (const int64_t rest = (ms < 0 ? -ms : ms) % 1000; rest != 0) {
        out += QStringLiteral(".%1").arg(rest, 3, 10, QLatin1Char('0'));
        while (out.endsWith(QLatin1Char('0')))
            out.chop(1);
    }
    return out;
}

// A share of the observed time, or null when nothing was observed.
QJsonValue Share_Of_Observed(int64_t part, int64_t observed) {
    return observed > 0 ? QJsonValue(Round(Ratio(part, observed), 4)) : QJsonValue();
}

// Read with Index(activity) and with the same k as Period_Figures::Seconds, so the order here must
// be that of the activities.
const char* const State_Titles[State_Kinds] = {"machining", "stopped", "alarm", "tool change", "offline"};

} // namespace

QString Machine_Label(const Machine& machine) {
    return machine.Name.isEmpty() ? machine.Controller
                                  : QStringLiteral("%1 (%2)").arg(machine.Name, machine.Controller);
}

// The built-in text comes first, then the one a log gave for the code, then the bare number. The
// range is tested before the cast, or 257 would wrap to 1 and get that alarm's text.
QString Alarm_Label(const Log_Set& logs, int code) {
    // A code without a text of its own is its number alone, not "6 ALARM 6".
    QString text = code >= 0 && code < 255 && Alarm_Text(static_cast<uint8_t>(code))
                       ? Alarm_Line(static_cast<uint8_t>(code))
                       : QString();
    if (const auto it = logs.Alarm_Texts.find(code); text.isEmpty() && it != logs.Alarm_Texts.end())
        text = it->second;
    if (text == QStringLiteral("ALARM %1").arg(code))
        text.clear();
    return text.isEmpty() ? QString::number(code) : QStringLiteral("%1 %2").arg(code).arg(text);
}

QString Period_By_Name(Period_By by) {
    return by == Period_By::Day    ? QStringLiteral("day")
           : by == Period_By::Week ? QStringLiteral("week")
                                   : QStringLiteral("shift");
}

QString Open_State_Text(const Report_Input& in, const Machine& machine) {
    if (!machine.Open_State)
        return {};
    const QString state = *machine.Open_State == Machine_Activity::Alarm
                              ? QStringLiteral("alarm %1").arg(Alarm_Label(in.Logs, machine.Open_Alarm_Code))
                              : QString::fromLatin1(State_Titles[Index(*machine.Open_State)]);
    // One arg call with all three fills the places in a single pass: a "%2" inside an alarm's text
    // is not replaced by the time.
    return QStringLiteral("%1 since %2, logged up to %3")
        .arg(state, Iso(machine.Open_Since, in.Options.Zone), Iso(machine.Open_Until, in.Options.Zone));
}

QByteArray Report_Text(const Report_Input& in) {
    const Utilisation_Report& r = in.Report;
    const QTimeZone& zone = in.Options.Zone;
    QString out = QStringLiteral("TALVO Link utilisation report by %1\n").arg(Period_By_Name(in.Options.By));
    // A report without rows, or one that was refused, keeps both ends at 0 and gets no range line.
    if (r.Range_End > r.Range_Start)
        out += QStringLiteral("From %1 to %2\n").arg(Iso(r.Range_Start, zone), Iso(r.Range_End, zone));
    out += QStringLiteral("Utilisation is the share of the observed time spent machining.\n");
    // No machine has this index, so the first figure prints a heading. One heading per machine
    // relies on the figures being sorted by machine.
    int machine = -1;
    for (const Period_Figures& f : r.Figures) {
        if (f.Machine != machine) {
            machine = f.Machine;
            out += QLatin1Char('\n') +
                   Printable(Machine_Label(in.Logs.Machines[static_cast<std::size_t>(machine)])) +
                   QLatin1Char('\n');
        }
        const Period& p = r.Periods[static_cast<std::size_t>(f.Period)];
        const int64_t observed = f.Observed();
        out += QStringLiteral("  %1\n    calendar %2, observed %3 (%4)\n")
                   .arg(p.Label, Duration_Text(f.Calendar), Duration_Text(observed),
                        Percent(observed, f.Calendar));
        // Names are padded to 13 so the values line up with those of the utilisation, jobs, alarm
        // and tool changes lines below; 7 places fit "100.0 %". With 6 h machining, 8 h observed
        // and a 24 h calendar the row reads 6:00:00, 75.0 % and 25.0 %.
        for (int k = 0; k < State_Kinds; ++k)
            out += QStringLiteral("    %1%2  %3 of observed  %4 of calendar\n")
                       .arg(QString::fromLatin1(State_Titles[k]).leftJustified(13))
                       .arg(Duration_Text(f.Seconds[static_cast<std::size_t>(k)]), 10)
                       .arg(Percent(f.Seconds[static_cast<std::size_t>(k)], observed), 7)
                       .arg(Percent(f.Seconds[static_cast<std::size_t>(k)], f.Calendar), 7);
        out += QStringLiteral("    utilisation  %1\n")
                   .arg(Percent(f.Seconds[Index(Machine_Activity::Machining)], observed));
        out += QStringLiteral("    jobs         %1 done, %2 stopped, %3 by alarm")
                   .arg(f.Jobs_Done)
                   .arg(f.Jobs_Stopped)
                   .arg(f.Jobs_Alarm);
        // Job times are in seconds and Duration_Text takes milliseconds: a median of 60.5 becomes
        // 60500 and prints as "0:01:01". Jobs can be done and still have no times, when the log
        // gave none.
        if (!f.Done_Job_Times.empty())
            out += QStringLiteral("; job time mean %1, median %2")
                       .arg(Duration_Text(std::llround(f.Mean_Job_Time() * 1000)),
                            Duration_Text(std::llround(f.Median_Job_Time() * 1000)));
        out += QLatin1Char('\n');
        // An alarm that began in an earlier period brings its time here but not its count, so "0
        // times" with a duration is a normal line.
        for (const auto& [code, a] : f.Alarms)
            out += QStringLiteral("    alarm        %1: %2 times, %3\n")
                       .arg(Printable(Alarm_Label(in.Logs, code)))
                       .arg(a.Count)
                       .arg(Duration_Text(a.Seconds));
        out += QStringLiteral("    tool changes %1\n").arg(f.Tool_Changes);
    }
    out += QStringLiteral("\nMachine hours (time machining over the logs read)\n");
    // The hours stay in one column however long a machine's name is.
    QStringList labels;
    // At least 30, and measured after Printable, which can lengthen a name. The labels keep the
    // machines' order, as both loops below find them by machine index.
    qsizetype width = 30;
    for (const Machine& m : in.Logs.Machines)
        width = std::max(width, labels.emplace_back(Printable(Machine_Label(m))).size());
    for (std::size_t m = 0; m < in.Logs.Machines.size(); ++m)
        out += QStringLiteral("  %1  %2 h\n")
                   .arg(labels[static_cast<qsizetype>(m)].leftJustified(width))
                   .arg(QString::number(static_cast<double>(r.Machining_Seconds[m]) / 3600000.0, 'f', 1), 9);
    // Counted up to the last row, and said: these figures may still grow.
    QString open;
    // Gathered before its heading is written, so the heading appears only when some machine has a
    // state open.
    for (std::size_t m = 0; m < in.Logs.Machines.size(); ++m)
        if (const QString text = Open_State_Text(in, in.Logs.Machines[m]); !text.isEmpty())
            open += QStringLiteral("  %1  %2\n").arg(labels[static_cast<qsizetype>(m)], Printable(text));
    if (!open.isEmpty())
        out += QStringLiteral("\nLast state still open (counted up to the log's last row)\n") + open;
    return out.toUtf8();
}

QByteArray Report_Csv(const Report_Input& in) {
    QStringList header = {QStringLiteral("Machine"),     QStringLiteral("Controller"),
                          QStringLiteral("Period"),      QStringLiteral("Period Start"),
                          QStringLiteral("Period End"),  QStringLiteral("Calendar (s)"),
                          QStringLiteral("Observed (s)")};
    // The rows take these values in the order of the Seconds array, so All_Activities must run in
    // Index order or times would stand under the wrong state.
    for (const Machine_Activity a : All_Activities)
        header << QStringLiteral("%1 (s)").arg(Activity_Log_Name(a));
    header << QStringLiteral("Utilisation") << QStringLiteral("Jobs Done") << QStringLiteral("Jobs Stopped")
           << QStringLiteral("Jobs Alarm") << QStringLiteral("Mean Job Time (s)")
           << QStringLiteral("Median Job Time (s)") << QStringLiteral("Alarms")
           << QStringLiteral("Alarm Time (s)") << QStringLiteral("Tool Changes");
    QString out = Csv_Row(header);
    for (const Period_Figures& f : in.Report.Figures) {
        const Machine& m = in.Logs.Machines[static_cast<std::size_t>(f.Machine)];
        const Period& p = in.Report.Periods[static_cast<std::size_t>(f.Period)];
        QStringList row = {m.Name,
                           m.Controller,
                           p.Label,
                           Iso(p.Start, in.Options.Zone),
                           Iso(p.End, in.Options.Zone),
                           Seconds_Text(f.Calendar),
                           Seconds_Text(f.Observed())};
        for (int64_t s : f.Seconds)
            row << Seconds_Text(s);
        // Counts alarms by their start: one from 23:50 to 00:10, reported by day, adds 1 to the
        // first day and 0 to the second, while Alarm Time gets 600 s in each.
        int alarms = 0;
        for (const auto& [code, a] : f.Alarms)
            alarms += a.Count;
        // The mean and median functions give 0 without job times; the cells stay empty so that 0
        // is not read as a time.
        const bool timed = !f.Done_Job_Times.empty();
        // Nothing observed, nothing known: an empty cell, not a utilisation of 0.
        row << (f.Observed() > 0 ? QString::number(Round(
                                       Ratio(f.Seconds[Index(Machine_Activity::Machining)], f.Observed()), 4))
                                 : QString())
            << QString::number(f.Jobs_Done) << QString::number(f.Jobs_Stopped)
            << QString::number(f.Jobs_Alarm)
            << (timed ? QString::number(Round(f.Mean_Job_Time(), 1)) : QString())
            << (timed ? QString::number(Round(f.Median_Job_Time(), 1)) : QString()) << QString::number(alarms)
            << Seconds_Text(f.Seconds[Index(Machine_Activity::Alarm)]) << QString::number(f.Tool_Changes);
        out += Csv_Row(row);
    }
    return out.toUtf8();
}

QByteArray Report_Json(const Report_Input& in) {
    const Utilisation_Report& r = in.Report;
    QJsonObject root;
    root.insert(QStringLiteral("by"), Period_By_Name(in.Options.By));
    if (r.Range_End > r.Range_Start) {
        root.insert(QStringLiteral("from"), Iso(r.Range_Start, in.Options.Zone));
        root.insert(QStringLiteral("to"), Iso(r.Range_End, in.Options.Zone));
    }
    QJsonArray machines;
    // Each machine in the logs gets an object, with an empty periods array when it has no figures.
    for (std::size_t m = 0; m < in.Logs.Machines.size(); ++m) {
        QJsonObject machine;
        machine.insert(QStringLiteral("controller"), in.Logs.Machines[m].Controller);
        machine.insert(QStringLiteral("machine"), in.Logs.Machines[m].Name);
        machine.insert(QStringLiteral("machining_hours"),
                       Round(static_cast<double>(r.Machining_Seconds[m]) / 3600000.0, 2));
        QJsonArray periods;
        for (const Period_Figures& f : r.Figures) {
            if (static_cast<std::size_t>(f.Machine) != m)
                continue;
            const Period& p = r.Periods[static_cast<std::size_t>(f.Period)];
            QJsonObject o, seconds, of_observed, of_calendar, jobs;
            o.insert(QStringLiteral("period"), p.Label);
            o.insert(QStringLiteral("start"), Iso(p.Start, in.Options.Zone));
            o.insert(QStringLiteral("end"), Iso(p.End, in.Options.Zone));
            o.insert(QStringLiteral("calendar_seconds"), Seconds(f.Calendar));
            o.insert(QStringLiteral("observed_seconds"), Seconds(f.Observed()));
            // Shares are fractions to four decimals, not percentages: 6 h of 8 h is 0.75. An
            // unobserved period gives null in share_of_observed, but 0 in share_of_calendar.
            for (const Machine_Activity a : All_Activities) {
                const int64_t s = f.Seconds[Index(a)];
                const QString name = Activity_Log_Name(a);
                seconds.insert(name, Seconds(s));
                of_observed.insert(name, Share_Of_Observed(s, f.Observed()));
                of_calendar.insert(name, Round(Ratio(s, f.Calendar), 4));
            }
            o.insert(QStringLiteral("seconds"), seconds);
            o.insert(QStringLiteral("share_of_observed"), of_observed);
            o.insert(QStringLiteral("share_of_calendar"), of_calendar);
            o.insert(QStringLiteral("utilisation"),
                     Share_Of_Observed(f.Seconds[Index(Machine_Activity::Machining)], f.Observed()));
            // int64_t may be long, which leaves the choice between QJsonValue's int, qint64 and
            // double constructors ambiguous; the cast settles it.
            jobs.insert(QStringLiteral("done"), static_cast<qint64>(f.Jobs_Done));
            jobs.insert(QStringLiteral("stopped"), static_cast<qint64>(f.Jobs_Stopped));
            jobs.insert(QStringLiteral("alarm"), static_cast<qint64>(f.Jobs_Alarm));
            jobs.insert(QStringLiteral("mean_seconds"),
                        f.Done_Job_Times.empty() ? QJsonValue() : QJsonValue(Round(f.Mean_Job_Time(), 1)));
            jobs.insert(QStringLiteral("median_seconds"),
                        f.Done_Job_Times.empty() ? QJsonValue() : QJsonValue(Round(f.Median_Job_Time(), 1)));
            o.insert(QStringLiteral("jobs"), jobs);
            QJsonArray alarms;
            // The text starts with the code, as in the terminal form, and is the number alone for
            // an alarm without a text. As there, the count can be 0 while the seconds are not.
            for (const auto& [code, a] : f.Alarms)
                alarms.append(QJsonObject{{QStringLiteral("code"), code},
                                          {QStringLiteral("text"), Alarm_Label(in.Logs, code)},
                                          {QStringLiteral("count"), a.Count},
                                          {QStringLiteral("seconds"), Seconds(a.Seconds)}});
            o.insert(QStringLiteral("alarms"), alarms);
            o.insert(QStringLiteral("tool_changes"), f.Tool_Changes);
            periods.append(o);
        }
        machine.insert(QStringLiteral("periods"), periods);
        const Machine& logged = in.Logs.Machines[m];
        // Null when the logs leave no state open. An open alarm shows here as its state alone,
        // without the alarm code.
        machine.insert(
            QStringLiteral("open_state"),
            !logged.Open_State
                ? QJsonValue()
                : QJsonObject{{QStringLiteral("state"), Activity_Log_Name(*logged.Open_State)},
                              {QStringLiteral("since"), Iso(logged.Open_Since, in.Options.Zone)},
                              {QStringLiteral("logged_until"), Iso(logged.Open_Until, in.Options.Zone)}});
        machines.append(machine);
    }
    root.insert(QStringLiteral("machines"), machines);
    // QJsonObject keeps its keys sorted, so they come out in alphabetical order and not as
    // inserted above.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace talvo::report

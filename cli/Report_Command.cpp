/*
 * Declares the report command and runs it: log files go in, one utilisation report comes out on
 * standard output. The option functions write each value into Report_Command_Options or hand back
 * a message, and Check_Report then judges the options together. Run_Report reads the state logs,
 * then the job logs into one collector, builds the report from the collected rows and renders it
 * in the chosen format. Damaged rows are only reported, but a file that fails to read ends the run
 * before anything is rendered.
 */
#include "cli/Report_Command.h"

#include <QDateTime>

#include "cli/Command_Line.h"
#include "cli/Command_Run.h"
#include "cli/Option_Groups.h"

namespace talvo::cli {

namespace {

// Messages about one file's damaged rows stop here; the rest are counted.
constexpr int Most_Row_Messages = 20;

// --from DATE, --to DATE
Option<Report_Command_Options> Day_Option(const char* name, const char* help,
                                          std::optional<QDate> report::Report_Options::*day) {
    // The member pointer picks the date to fill, so --from and --to share this code. The function
    // keeps name as a bare pointer, which must outlive the option, as the string literals passed
    // below do.
    return {
        {QLatin1String(name), QStringLiteral("DATE"), QString::fromUtf8(help), Arity::Value, {}},
        [name, day](Report_Command_Options& o, const QString& value) {
            const QDate date = QDate::fromString(value, Qt::ISODate);
            // The length test demands exactly ten characters: 2024-03-05 passes, while
            // 2024-03-05T06:00 is refused even where Qt would read a date from its start. A
            // refused value leaves the day unset.
            if (!date.isValid() || value.size() != 10)
                return QStringLiteral("%1: '%2' is not a date (YYYY-MM-DD)").arg(QLatin1String(name), value);
            o.Options.*day = date;
            return QString();
        }};
}

// --states FILE..., --jobs FILE...
Option<Report_Command_Options> Log_Option(const char* name, const char* help,
                                          QStringList Report_Command_Options::*files) {
    return {{QLatin1String(name), QStringLiteral("FILE"), QString::fromUtf8(help), Arity::Values, {}},
            [name, files](Report_Command_Options& o, const QString& value) {
                // Appending keeps the files in the order given, which is the order Run_Report
                // reads them in.
                o.*files << value;
                return Needs_File(QLatin1String(name), value);
            }};
}

std::vector<Option<Report_Command_Options>> Report_Option_List() {
    using O = Report_Command_Options;
    return {
        Log_Option("--states", "a state log (TALVO_States.csv, talvo watch --state-log)", &O::State_Logs),
        Log_Option("--jobs", "a job log (TALVO_Jobs.csv, talvo watch --job-log)", &O::Job_Logs),
        Day_Option("--from", "first day (YYYY-MM-DD, local time), default: the logs' first",
                   &report::Report_Options::From),
        Day_Option("--to", "last day, default: the logs' last", &report::Report_Options::To),
        {{QStringLiteral("--by"),
          QStringLiteral("day|week|shift"),
          QStringLiteral("periods: day (default), week (ISO, from Monday) or shift"),
          Arity::Value,
          {QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("shift")}},
         [](O& o, const QString& value) {
             QString error;
             const int by =
                 Choice(QStringLiteral("--by"), value,
                        {QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("shift")}, error);
             // The index follows the list above: 1 is week, 2 is shift, and any other result
             // leaves day.
             o.Options.By = by == 1   ? report::Period_By::Week
                            : by == 2 ? report::Period_By::Shift
                                      : report::Period_By::Day;
             return error;
         }},
        Shift_Option<O>("count only these hours of each day (one period each with --by shift);\n"
                        "a shift that ends at or before its start ends the next day",
                        [](O& o) -> std::vector<talvo::Shift>& { return o.Options.Shifts; }),
        {{QStringLiteral("--format"),
          QStringLiteral("text|csv|json|html"),
          QStringLiteral("text (default), csv, json, or html (one self-contained file)"),
          Arity::Value,
          {QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("html")}},
         [](O& o, const QString& value) {
             QString error;
             const int f = Choice(QStringLiteral("--format"), value,
                                  {QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json"),
                                   QStringLiteral("html")},
                                  error);
             // The index is cast straight to the enum, so the list above and Report_Format must
             // keep the same order; csv has index 1 and must be the enum's second value. A
             // negative index is raised to 0 to stay within the enum.
             o.Format = static_cast<report::Report_Format>(std::max(f, 0));
             return error;
         }},
    };
}

QString Check_Report(const Report_Command_Options& o, const Given_Options&) {
    const report::Report_Options& r = o.Options;
    if (o.State_Logs.isEmpty() && o.Job_Logs.isEmpty())
        return QStringLiteral("report: name at least one log with --states FILE or --jobs FILE");
    if (r.From && r.To && *r.To < *r.From)
        return QStringLiteral("report: --to is before --from");
    // Both end days count, so daysTo is one less than the days covered: 1 March to 3 March gives 2
    // for three days. Reaching Longest_Span_Days is therefore already one day too many. With an
    // end left open nothing is tested here, but Build_Report can still refuse the report.
    if (r.From && r.To && r.From->daysTo(*r.To) >= report::Longest_Span_Days)
        return QStringLiteral("report: --from to --to spans more than 20 years");
    if (r.By == report::Period_By::Shift && r.Shifts.empty())
        return QStringLiteral("report: --by shift needs at least one --shift HH:MM-HH:MM");
    return report::Check_Shifts(r.Shifts);
}

} // namespace

Command_Spec<Report_Command_Options> Report_Command_Spec() {
    Command_Spec<Report_Command_Options> spec;
    spec.Doc.Name = QStringLiteral("report");
    spec.Doc.Summary = QStringLiteral("utilisation from state and job logs");
    spec.Doc.Description = QStringLiteral(
        "Utilisation per machine and period from state logs and job logs: time and share in each\n"
        "state, of the observed and of the calendar time, jobs, job times, alarms and tool changes;\n"
        "the text form ends with each machine's machining hours. Rows given twice (files that\n"
        "overlap) count once. Damaged rows (also rows dated before 1970 or in the future, and job\n"
        "times over a year) are reported with their line and skipped; the rest is counted.\n");
    spec.Doc.Exit_Codes =
        QStringLiteral("0 reported; 64 usage; 65 a file is not a TALVO Link log, or the logs span more\n"
                       "than 20 years; 66 a file cannot be read.");
    spec.Options = Report_Option_List();
    spec.Operands = No_Operands<Report_Command_Options>("report");
    spec.Check = Check_Report;
    spec.Run = Run_Report;
    return spec;
}

int Run_Report(const Report_Command_Options& cl) {
    report::Read_Options read;
    read.Now = QDateTime::currentMSecsSinceEpoch();
    report::Log_Collector logs(read);
    int code = Exit_Ok;
    auto read_all = [&](const QStringList& files, report::Log_Kind kind) {
        for (const QString& path : files) {
            int messages = 0, more = 0;
            const bool ok = logs.Read(path, kind, [&](const report::Log_Problem& p) {
                if (p.Fatal) {
                    Print_Error(p.Line > 0 ? QStringLiteral("%1:%2: %3").arg(p.File).arg(p.Line).arg(p.What)
                                           : QStringLiteral("%1: %2").arg(p.File, p.What));
                    // A fatal problem with a line number concerns the content of a file that could
                    // be read, one without it the file as a whole; the exit code follows that.
                    code = p.Line > 0 ? Exit_Data_Error : Exit_No_Input;
                } else if (messages++ < Most_Row_Messages) {
                    Print_Error(QStringLiteral("%1:%2: %3").arg(p.File).arg(p.Line).arg(p.What));
                } else {
                    // With 25 damaged rows, 20 are printed and more reaches 5, which one line
                    // after the file states. Both counters start anew with each file.
                    ++more;
                }
            });
            if (more > 0)
                Print_Error(QStringLiteral("%1: %2 more damaged rows skipped").arg(path).arg(more));
            if (!ok)
                return false;
        }
        return true;
    };
    // Reading stops at the first failing file, and the || keeps the job logs unopened when a state
    // log has failed. code then holds what the fatal problem set.
    if (!read_all(cl.State_Logs, report::Log_Kind::States) || !read_all(cl.Job_Logs, report::Log_Kind::Jobs))
        return code;
    const report::Utilisation_Report result = report::Build_Report(logs.Rows(), cl.Options);
    // Nothing has gone to standard output yet, so a refused report puts no partial text into a
    // pipe or file.
    if (!result.Refused.isEmpty()) {
        Print_Error(QStringLiteral("report: ") + result.Refused);
        return Exit_Data_Error;
    }
    const report::Report_Input in{logs.Rows(), result, cl.Options};
    switch (cl.Format) {
    case report::Report_Format::Text:
        Print_Bytes(report::Report_Text(in));
        break;
    case report::Report_Format::Csv:
        Print_Bytes(report::Report_Csv(in));
        break;
    case report::Report_Format::Json:
        Print_Bytes(report::Report_Json(in));
        break;
    case report::Report_Format::Html:
        Print_Bytes(report::Report_Html(in));
        break;
    }
    return Exit_Ok;
}

} // namespace talvo::cli

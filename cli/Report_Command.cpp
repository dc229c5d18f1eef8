#include "cli/Report_Command.h"

#include <QDateTime>
#include <QRegularExpression>

#include "cli/Command_Line.h"
#include "cli/Command_Run.h"

namespace talvo::cli {

namespace {

// Messages about one file's damaged rows stop here; the rest are counted.
constexpr int Most_Row_Messages = 20;

bool Parse_Shift(const QString& text, report::Shift& shift) {
    static const QRegularExpression form(QStringLiteral("^(\\d\\d):(\\d\\d)-(\\d\\d):(\\d\\d)$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return false;
    shift.Start = QTime(m.captured(1).toInt(), m.captured(2).toInt());
    shift.End = QTime(m.captured(3).toInt(), m.captured(4).toInt());
    return shift.Start.isValid() && shift.End.isValid() && shift.Start != shift.End;
}

} // namespace

QString Report_Help_Text() {
    return QStringLiteral(
        "Usage: talvo report [--states FILE]... [--jobs FILE]... [--from DATE] [--to DATE]\n"
        "                    [--by day|week|shift] [--shift HH:MM-HH:MM]... [--format text|csv|json|html]\n"
        "Utilisation per machine and period from state logs (TALVO_States.csv, talvo watch --state-log)\n"
        "and job logs (TALVO_Jobs.csv, talvo watch --job-log): time and share in each state, of the\n"
        "observed and of the calendar time, jobs, job times, alarms and tool changes; the text form\n"
        "ends with each machine's machining hours. Rows given twice (files that overlap) count once.\n"
        "--from, --to DATE   first and last day (YYYY-MM-DD, local time), default: the logs' days\n"
        "--by                periods: day (default), week (ISO, from Monday) or shift\n"
        "--shift HH:MM-HH:MM count only these hours of each day (one period each with --by shift);\n"
        "                    a shift that ends at or before its start ends the next day\n"
        "--format            text (default), csv, json, or html (one self-contained file)\n"
        "Damaged rows (also rows dated before 1970 or in the future, and job times over a year)\n"
        "are reported with their line and skipped; the rest is counted.\n"
        "Exit code: 0 reported; 64 usage; 65 a file is not a TALVO Link log, or the logs span more\n"
        "than 20 years; 66 a file cannot be read.\n");
}

Report_Command_Line Parse_Report_Command_Line(const QStringList& args) {
    Report_Command_Line out;
    auto fail = [&](const QString& error) {
        out.Error = error;
        return out;
    };
    QString by = QStringLiteral("day");
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out.Help = true;
            return out;
        }
        QString value;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('='));
            arg.startsWith(QLatin1String("--")) && eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
        } else if (arg.startsWith(QLatin1String("--"))) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("option '%1' needs a value").arg(arg));
            value = args[++i];
        } else {
            return fail(QStringLiteral("report: unexpected argument '%1'").arg(arg));
        }
        if (arg == QLatin1String("--states") || arg == QLatin1String("--jobs")) {
            if (value.isEmpty())
                return fail(QStringLiteral("%1 needs a file name").arg(arg));
            (arg == QLatin1String("--states") ? out.State_Logs : out.Job_Logs) << value;
        } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
            const QDate day = QDate::fromString(value, Qt::ISODate);
            if (!day.isValid() || value.size() != 10)
                return fail(QStringLiteral("%1: '%2' is not a date (YYYY-MM-DD)").arg(arg, value));
            (arg == QLatin1String("--from") ? out.Options.From : out.Options.To) = day;
        } else if (arg == QLatin1String("--by")) {
            by = value;
            if (by == QLatin1String("day"))
                out.Options.By = report::Period_By::Day;
            else if (by == QLatin1String("week"))
                out.Options.By = report::Period_By::Week;
            else if (by == QLatin1String("shift"))
                out.Options.By = report::Period_By::Shift;
            else
                return fail(QStringLiteral("--by: '%1' is not day, week or shift").arg(value));
        } else if (arg == QLatin1String("--shift")) {
            report::Shift shift;
            if (!Parse_Shift(value, shift))
                return fail(QStringLiteral("--shift: '%1' is not HH:MM-HH:MM").arg(value));
            out.Options.Shifts.push_back(shift);
        } else if (arg == QLatin1String("--format")) {
            static const QStringList formats = {QStringLiteral("text"), QStringLiteral("csv"),
                                                QStringLiteral("json"), QStringLiteral("html")};
            const qsizetype f = formats.indexOf(value);
            if (f < 0)
                return fail(QStringLiteral("--format: '%1' is not text, csv, json or html").arg(value));
            out.Format = static_cast<report::Report_Format>(f);
        } else {
            return fail(QStringLiteral("unknown option '%1' for report").arg(arg));
        }
    }
    if (out.State_Logs.isEmpty() && out.Job_Logs.isEmpty())
        return fail(QStringLiteral("report: name at least one log with --states FILE or --jobs FILE"));
    if (out.Options.From && out.Options.To && *out.Options.To < *out.Options.From)
        return fail(QStringLiteral("report: --to is before --from"));
    if (out.Options.From && out.Options.To &&
        out.Options.From->daysTo(*out.Options.To) >= report::Longest_Span_Days)
        return fail(QStringLiteral("report: --from to --to spans more than 20 years"));
    if (out.Options.By == report::Period_By::Shift && out.Options.Shifts.empty())
        return fail(QStringLiteral("report: --by shift needs at least one --shift HH:MM-HH:MM"));
    if (const QString overlap = report::Check_Shifts(out.Options.Shifts); !overlap.isEmpty())
        return fail(overlap);
    return out;
}

int Run_Report(const QStringList& args) {
    const Report_Command_Line cl = Parse_Report_Command_Line(args);
    if (cl.Help) {
        Print_Out(Report_Help_Text());
        return Exit_Ok;
    }
    if (!cl.Error.isEmpty()) {
        Print_Error(cl.Error + QStringLiteral(" (see talvo report --help)"));
        return Exit_Usage;
    }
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
                    code = p.Line > 0 ? Exit_Data_Error : Exit_No_Input;
                } else if (messages++ < Most_Row_Messages) {
                    Print_Error(QStringLiteral("%1:%2: %3").arg(p.File).arg(p.Line).arg(p.What));
                } else {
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
    if (!read_all(cl.State_Logs, report::Log_Kind::States) || !read_all(cl.Job_Logs, report::Log_Kind::Jobs))
        return code;
    const report::Utilisation_Report result = report::Build_Report(logs.Rows(), cl.Options);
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

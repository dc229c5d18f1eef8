/*
 * Turns machine events into rows of the job log, and reads a row's result text back into a number
 * of jobs. Write builds the row first and touches the file only when the event has one. The result
 * texts are a format shared by the functions that write them and Jobs_In_Result, so they must
 * change together.
 */
#include "monitor/Job_Log.h"

#include "monitor/Display_Text.h"

namespace talvo {

QString Job_Log_Failure_Message() {
    return QStringLiteral("Unable to write the job log\nTALVO_Jobs.csv");
}

QString Job_Log_Header() {
    return Csv_Header(Job_Log_Columns);
}

QString Job_Result_Text(const Machine_Event& event) {
    switch (event.Result) {
    case Job_Result::Done:
        return QStringLiteral("done");
    case Job_Result::Stopped:
        return QStringLiteral("stopped");
    case Job_Result::Unobserved:
        return QStringLiteral("unobserved ") + QString::number(event.Unobserved_Jobs);
    case Job_Result::Alarm:
        break;
    }
    QString text = QStringLiteral("alarm ") + QString::number(event.Alarm_Code);
    // The neutral caption of a code without a text would only say the number again.
    if (!event.Alarm_Text.isEmpty() && Alarm_Text(event.Alarm_Code))
        text += QLatin1Char(' ') + event.Alarm_Text;
    return text;
}

QString Counter_Result_Text(Event_Kind kind) {
    return kind == Event_Kind::Job_Count_Set ? QStringLiteral("counter set") : QStringLiteral("reset");
}

int64_t Jobs_In_Result(const QString& result) {
    if (result == QLatin1String("reset") || result == QLatin1String("counter set"))
        return 0;
    const QLatin1String unobserved("unobserved ");
    if (result.startsWith(unobserved)) {
        bool ok = false;
        // "unobserved 40" leaves "40" after the 11 characters of the prefix and gives 40. A rest
        // that is no number, or is zero or negative, gives 0.
        const qint64 n = QStringView(result).mid(unobserved.size()).toLongLong(&ok);
        return ok && n > 0 ? n : 0;
    }
    // Whatever was not matched above counts as one job, an empty or unknown text included.
    return 1;
}

std::optional<QString> Job_Log_Row(const Machine_Event& event, const QString& machine_name) {
    // The fields stand in the order of Job_Log_Columns, and nothing checks their number. An
    // unknown job time is left empty, so that it can't be taken for 0 seconds.
    if (event.Kind == Event_Kind::Job_Finished)
        return Csv_Row({Iso_Local_Time(event.Job_Start), Iso_Local_Time(event.Time), machine_name,
                        event.Controller, event.File_Name,
                        event.Job_Time_Known ? QString::number(event.Job_Time) : QString(),
                        Job_Result_Text(event), QString::number(event.Job_Count)});
    // A counter change is a moment, not a span: start and end are the same time, and program and
    // job time stay empty to keep the eight columns aligned.
    if (event.Kind == Event_Kind::Job_Count_Reset || event.Kind == Event_Kind::Job_Count_Set) {
        const QString at = Iso_Local_Time(event.Time);
        return Csv_Row({at, at, machine_name, event.Controller, QString(), QString(),
                        Counter_Result_Text(event.Kind), QString::number(event.Job_Count)});
    }
    return std::nullopt;
}

Job_Log_Writer::Job_Log_Writer(QString path, std::function<QString()> machine_name,
                               std::function<void(const QString&)> on_failure)
    : Log(std::move(path), Job_Log_Header()), Machine_Name(std::move(machine_name)),
      On_Failure(std::move(on_failure)) {}

bool Job_Log_Writer::Write(const Machine_Event& event) {
    // The name is asked for at each event, so a renamed machine appears from the next row on;
    // without a callback it is empty.
    const auto row = Job_Log_Row(event, Machine_Name ? Machine_Name() : QString());
    // An event without a row counts as success, and the test comes first because row may only be
    // dereferenced when it holds a value.
    return !row || Append_Said_Once(Log, *row, Failure_Reported, On_Failure);
}

} // namespace talvo

#pragma once
// The report's forms: text for a terminal, CSV and JSON for other programs, and one
// self-contained HTML file with charts.

#include <QByteArray>
#include <QString>

#include "report/Utilisation.h"

namespace talvo::report {

enum class Report_Format { Text, Csv, Json, Html };

struct Report_Input {
    const Log_Set& Logs;
    const Utilisation_Report& Report;
    const Report_Options& Options;
};

// "Mill 3 (K4-1234)", or the controller alone when the logs name no machine.
QString Machine_Label(const Machine& machine);
// The alarm's text as the window shows it on one line, or the text a job log gave for it.
QString Alarm_Label(const Log_Set& logs, int code);
QString Period_By_Name(Period_By by);
// "machining since 2026-03-05T06:00:00+01:00, logged up to …" for a machine whose last state had
// not ended when its log was last written; empty otherwise.
QString Open_State_Text(const Report_Input& in, const Machine& machine);

QByteArray Report_Text(const Report_Input& in);
QByteArray Report_Csv(const Report_Input& in);
QByteArray Report_Json(const Report_Input& in);
QByteArray Report_Html(const Report_Input& in);

} // namespace talvo::report

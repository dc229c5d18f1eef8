#pragma once
// `talvo report`: utilisation from job and state logs, without a controller.

#include <QStringList>
#include <QTimeZone>

#include "report/Report_Output.h"

namespace talvo::cli {

struct Report_Command_Line {
    QStringList State_Logs;
    QStringList Job_Logs;
    report::Report_Options Options;
    report::Report_Format Format = report::Report_Format::Text;
    QString Error; // a usage error, one line
    bool Help = false;
};

// args after "report".
Report_Command_Line Parse_Report_Command_Line(const QStringList& args);
QString Report_Help_Text();
// Exit code: 0 reported, 64 usage, 65 a file is not a log or the logs span over 20 years,
// 66 a file cannot be read.
int Run_Report(const QStringList& args);

} // namespace talvo::cli

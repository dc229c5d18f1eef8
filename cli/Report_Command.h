#pragma once
// `talvo report`: utilisation from job and state logs, without a controller.

#include "cli/Command_Options.h"
#include "cli/Option_Table.h"

namespace talvo::cli {

// The report's declaration for the command table.
Command_Spec<Report_Command_Options> Report_Command_Spec();
// Exit code: 0 reported, 65 a file is not a log or the logs span over 20 years, 66 a file cannot
// be read.
int Run_Report(const Report_Command_Options& options);

} // namespace talvo::cli

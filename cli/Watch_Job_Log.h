#pragma once
// The job log of `talvo watch`: the rows of the window's job log with the controller's address
// as one more column, appended by the core's Csv_Log_File to the file named by --job-log.

#include <optional>
#include <string>

#include <QString>

#include "monitor/Job_Log.h"

namespace talvo::cli {

QString Watch_Job_Log_Header();
// The window's row for a finished job or a reset, then the address; nothing for other events.
std::optional<QString> Watch_Job_Log_Row(const Machine_Event& event, const std::string& address,
                                         const QString& machine_name = {});

} // namespace talvo::cli

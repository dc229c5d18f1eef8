#include "cli/Watch_Job_Log.h"

namespace talvo::cli {

QString Watch_Job_Log_Header() {
    return Csv_Row_With_Field(Job_Log_Header(), QStringLiteral("Address"));
}

std::optional<QString> Watch_Job_Log_Row(const Machine_Event& event, const std::string& address) {
    // The command-line program has no machine name: that column stays empty.
    const auto row = Job_Log_Row(event, QString());
    if (!row)
        return std::nullopt;
    return Csv_Row_With_Field(*row, QString::fromStdString(address));
}

} // namespace talvo::cli

/*
 * Builds the header and each row with the shared job log's functions, then adds the address to
 * both through the same call, so the columns keep matching.
 */
#include "cli/Watch_Job_Log.h"

namespace talvo::cli {

QString Watch_Job_Log_Header() {
    return Csv_Row_With_Field(Job_Log_Header(), QString::fromLatin1(Address_Column));
}

std::optional<QString> Watch_Job_Log_Row(const Machine_Event& event, const std::string& address,
                                         const QString& machine_name) {
    // Empty unless the user named the machine (NAME=ADDRESS).
    const auto row = Job_Log_Row(event, machine_name);
    if (!row)
        return std::nullopt;
    return Csv_Row_With_Field(*row, QString::fromStdString(address));
}

} // namespace talvo::cli

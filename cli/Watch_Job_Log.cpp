#include "cli/Watch_Job_Log.h"

namespace talvo::cli {

namespace {

// A CSV row with one more field before its line end.
QString With_Field(const QString& row, const QString& field) {
    QString out = row;
    if (out.endsWith(QStringLiteral("\r\n")))
        out.chop(2);
    return out + QLatin1Char(',') + Csv_Field(field) + QStringLiteral("\r\n");
}

} // namespace

QString Watch_Job_Log_Header() {
    return With_Field(Job_Log_Header(), QStringLiteral("Address"));
}

std::optional<QString> Watch_Job_Log_Row(const Machine_Event& event, const std::string& address) {
    // The command-line program has no machine name: that column stays empty.
    const auto row = Job_Log_Row(event, QString());
    if (!row)
        return std::nullopt;
    return With_Field(*row, QString::fromStdString(address));
}

} // namespace talvo::cli

#pragma once
// `talvo watch --record FILE [--record-max MB]`: the options' checks and the recorder.

#include <memory>

#include <QString>
#include <QStringList>

#include "cli/Command_Options.h"
#include "cli/Option_Table.h"
#include "link/Datagram_Recorder.h"

namespace talvo::cli {

// "100" → 100; false for anything but a whole number of MB from 0 (no limit) to 1000000.
bool Parse_Record_Max(const QString& text, int& megabytes);
// The usage error of the record options, or an empty text.
QString Check_Record_Options(const Watch_Options& options, const Given_Options& given);
// The recorder for options.Record, open; null when none is asked for. error is set (and null
// returned) when the file cannot be made.
std::unique_ptr<Datagram_Recorder> Start_Recording(const Watch_Options& options, QString& error);

} // namespace talvo::cli

/*
 * Checks the recording options and opens the recorder that --record asks for. The two checks serve
 * the option table, while Start_Recording is called by Run_Watch before the controllers are made.
 */
#include "cli/Watch_Recording.h"

#include "cli/Command_Run.h"

namespace talvo::cli {

bool Parse_Record_Max(const QString& text, int& megabytes) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // Refused before megabytes is written, so the caller keeps its earlier limit; 0 passes and
    // means no limit.
    if (!ok || value < 0 || value > 1000000)
        return false;
    megabytes = value;
    return true;
}

QString Check_Record_Options(const Watch_Options& options, const Given_Options& given) {
    if (!given.contains(QStringLiteral("--record")))
        return given.contains(QStringLiteral("--record-max"))
                   ? QStringLiteral("--record-max needs --record FILE")
                   : QString();
    // One controller per recording: the replay stands in for one controller.
    if (options.Addresses.size() != 1)
        return QStringLiteral("--record: watch one controller at a time");
    return {};
}

std::unique_ptr<Datagram_Recorder> Start_Recording(const Watch_Options& options, QString& error) {
    if (options.Record.isNull())
        return nullptr;
    // Widened to 64 bits before multiplying: the largest limit, 1000000 MB, is 1048576000000 bytes
    // and does not fit in 32 bits.
    auto recorder = std::make_unique<Datagram_Recorder>(options.Record.toStdString(),
                                                        uint64_t(options.Record_Max_Mb) * 1024 * 1024);
    // Said once; monitoring goes on without the recording.
    recorder->On_Error = [](const std::string& why) { Print_Error(QString::fromStdString(why)); };
    if (!recorder->Open()) {
        error = QString::fromStdString(recorder->Error());
        return nullptr;
    }
    return recorder;
}

} // namespace talvo::cli

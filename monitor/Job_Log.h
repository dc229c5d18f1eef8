#pragma once
// The job log: one CSV row per finished job and per job-counter reset (monitor/Log_Csv).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "monitor/Log_Csv.h"
#include "monitor/Machine_Events.h"

namespace talvo {

inline constexpr const char* Job_Log_File_Name = "TALVO_Jobs.csv";

// Its columns, for its writer and its reader.
inline constexpr std::array<const char*, 8> Job_Log_Columns{
    "Start", "End", "Machine", "Controller", "Program", "Job Time (s)", "Result", "Jobs After"};
// The header row of a new log.
QString Job_Log_Header();
// The popup's text when the log cannot be written.
QString Job_Log_Failure_Message();
// "done", "stopped", "alarm 5 SPINDLE ALARM" ("alarm 6" for a code without a text), "unobserved 40".
QString Job_Result_Text(const Machine_Event& event);
// A change of the counter that is no job: "reset", or "counter set".
QString Counter_Result_Text(Event_Kind kind);
// How many finished jobs a row with this result stands for: none for a reset or a counter set,
// N for "unobserved N", one otherwise.
int64_t Jobs_In_Result(const QString& result);
// The row of a finished job or a reset; nothing for other events.
std::optional<QString> Job_Log_Row(const Machine_Event& event, const QString& machine_name);

// One controller's job log: writes the row of each finished job and reset it is given. A row
// that cannot be written is reported once, through the failure callback; later rows are still
// tried, quietly.
class Job_Log_Writer {
  public:
    Job_Log_Writer(QString path, std::function<QString()> machine_name,
                   std::function<void(const QString& error)> on_failure = {});
    // False when the event has a row and it could not be written.
    bool Write(const Machine_Event& event);
    const Csv_Log_File& File() const { return Log; }
    // The failure was said already (at start): the first failing row says nothing more.
    void Failure_Said() { Failure_Reported = true; }

  private:
    Csv_Log_File Log;
    std::function<QString()> Machine_Name;
    std::function<void(const QString&)> On_Failure;
    bool Failure_Reported = false;
};

} // namespace talvo

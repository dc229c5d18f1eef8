#pragma once
// Reads job logs and state logs (the window's and `talvo watch`'s, with or without the Address
// column) into plain rows for the report and the dashboard. Streams the file: a log of any size is read in
// bounded memory apart from the rows it keeps.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "monitor/Machine_Activity.h"

namespace talvo::logs {

// Milliseconds since 1970-01-01 UTC.
using Epoch = int64_t;

struct State_Row {
    int Machine = 0;  // index into Log_Set::Machines
    int Address = -1; // index into Log_Set::Addresses; -1 when the row has none
    Epoch Start = 0;
    Epoch End = 0;
    int Alarm_Code = -1; // for "alarm <code>"
    Machine_Activity State = Machine_Activity::Stopped;
    // A row of `talvo watch` for an interval that had not ended yet ("machining (open)"): it
    // ends at the last sign of life the log gives; the row that ends the interval replaces it.
    bool Open = false;
};
inline constexpr int State_Kinds = static_cast<int>(All_Activities.size());

struct Job_Row {
    int Machine = 0;
    Epoch Start = 0; // the end for a job nobody saw start
    Epoch End = 0;
    int64_t Job_Time = -1; // seconds; -1 when the log gives none
    int64_t Jobs_After = 0;
    int64_t Count = 1; // "unobserved N": N jobs done while nobody watched
    enum Result : uint8_t { Done, Stopped, Alarm } Outcome = Done;
};

// Beyond these a row is damaged, not a job: no job runs for a year, and a counter that jumps
// further is a counter set by hand.
inline constexpr int64_t Longest_Job_Seconds = 366LL * 86400;
inline constexpr int64_t Most_Unobserved_Jobs = 1000000;

struct Machine {
    QString Controller; // the key: "K4-1234"
    QString Name;       // the last machine name seen for it; may be empty
    // Its last row is an open interval: that state since Open_Since, logged up to Open_Until.
    std::optional<Machine_Activity> Open_State = std::nullopt; // nothing when its last state had ended
    int Open_Alarm_Code = -1;
    Epoch Open_Since = 0, Open_Until = 0;
};

struct Log_Set {
    std::vector<Machine> Machines;
    // The controllers' addresses in the state logs of `talvo watch`, each once.
    std::vector<QString> Addresses;
    std::vector<State_Row> States;
    std::vector<Job_Row> Jobs;
    // Alarm texts seen per code ("alarm 5 SPINDLE ALARM" in the job log), the first one kept.
    std::map<int, QString> Alarm_Texts;
};

// A problem with one row or one file: where it is and what it is.
struct Log_Problem {
    QString File;
    int64_t Line = 0;
    QString What;
    bool Fatal = false; // the file as a whole is not a log this command reads
};

enum class Log_Kind { States, Jobs };

struct Read_Options {
    Epoch Now = 0; // rows ending after this (with a minute's grace) are from the future
    int64_t Max_Record_Bytes = 64 * 1024;
};

// Collects the rows of several files, each row once: a file given twice, or two files that
// overlap, count each row once.
class Log_Collector {
  public:
    explicit Log_Collector(Read_Options options);
    ~Log_Collector();
    Log_Collector(const Log_Collector&) = delete;
    Log_Collector& operator=(const Log_Collector&) = delete;

    // Reads one file. Damaged rows are reported and skipped; returns false when the file could
    // not be read at all or is not a log of that kind (a fatal problem was reported).
    bool Read(const QString& path, Log_Kind kind, const std::function<void(const Log_Problem&)>& report);

    // Every row read, each once, ordered by machine and time; machines by name (the controller
    // for a machine without one).
    const Log_Set& Rows();

  private:
    int Machine_Index(const QByteArray& controller, const QByteArray& name);
    int Address_Index(const QByteArray& address);
    void Order_Machines();
    void Settle_Open_Intervals();
    Log_Set Set;
    struct Seen;
    Read_Options Options;
    std::unique_ptr<Seen> Rows_Seen;
};

// "2026-03-05T14:07:09+01:00" (or Z, or with milliseconds); false when it is not such a time.
bool Parse_Iso_Time(const QString& text, Epoch& out);
bool Parse_Iso_Time(const char* begin, const char* end, Epoch& out);

} // namespace talvo::logs

#pragma once
// The state log: one CSV row per state interval (monitor/Log_Csv), written when the interval
// ends.

#include <array>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include "monitor/Log_Csv.h"

namespace talvo {

inline constexpr const char* State_Log_File_Name = "TALVO_States.csv";

// How often `talvo watch` writes the interval still open, so that a report made meanwhile, or
// after the watch died, counts it up to then.
inline constexpr int State_Log_Open_Row_Ms = 60000;

// What a controller looked like at one moment, as the state log sees it.
struct State_Observation {
    QDateTime Time;
    bool Online = false; // a status of this connection has been shown
    QString Controller;  // "K4-1234"; empty until identified
    QString State;       // "machining", "stopped", "alarm <code>", "tool_change"
    QString Program;     // the running file while machining
};

struct State_Interval {
    QDateTime Start;
    QDateTime End;
    QString Controller;
    QString State; // the observation's, or "offline"
    QString Program;
    qint64 Milliseconds() const { return Start.msecsTo(End); }
};

// Its columns, for its writer and its reader.
inline constexpr std::array<const char*, 7> State_Log_Columns{"Start", "End",     "Machine", "Controller",
                                                              "State", "Seconds", "Program"};
QString State_Log_Header();
QString State_Log_Row(const State_Interval& interval, const QString& machine_name);
QString State_Log_Failure_Message();

// Turns observations into finished intervals. Each interval starts where the previous one ended,
// so the rows add up to the time observed exactly. Nothing
// is recorded before the controller was first online: a program that was not running saw
// nothing, so its gaps are not "offline".
class State_Intervals {
  public:
    // The interval that this observation ends, if any.
    std::optional<State_Interval> Observe(const State_Observation& now);
    // Whether Observe would end or begin an interval: its time is needed only then.
    bool Changes(const State_Observation& now) const;
    // The program stops watching: the open interval ends here.
    std::optional<State_Interval> Stop(const QDateTime& at);
    // The interval not ended yet, as it stands at this moment.
    std::optional<State_Interval> Current(const QDateTime& at) const;

  private:
    std::optional<State_Interval> Close(const QDateTime& at);
    std::optional<State_Interval> Open;
};

// A state log file fed with intervals; a row that cannot be written is reported once.
class State_Log_Writer {
  public:
    // with_address: the rows end with the controller's address (the log of `talvo watch`).
    State_Log_Writer(QString path, std::function<QString()> machine_name,
                     std::function<void(const QString& error)> on_failure = {}, bool with_address = false);
    // machine_name: this row's, when the writer serves several machines (else the writer's own).
    bool Write(const State_Interval& interval, const QString& address = {}, const QString& machine_name = {});
    // The same row for an interval still open: its state ends with " (open)".
    bool Write_Open(State_Interval interval, const QString& address = {}, const QString& machine_name = {});
    const Csv_Log_File& File() const { return Log; }
    // The failure was said already (at start): the first failing row says nothing more.
    void Failure_Said() { Failure_Reported = true; }
    // Every spell of failures is then said, and its end through on_recovery.
    void Say_Every_Failure(std::function<void(const QString& recovery)> on_recovery) {
        On_Recovery = std::move(on_recovery);
    }

  private:
    Csv_Log_File Log;
    std::function<QString()> Machine_Name;
    std::function<void(const QString&)> On_Failure;
    std::function<void(const QString&)> On_Recovery;
    bool With_Address;
    bool Failure_Reported = false;
};

} // namespace talvo

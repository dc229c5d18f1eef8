#pragma once
// The job log: one CSV row (RFC 4180, UTF-8) per finished job and per job-counter reset, appended
// to a file that is never truncated or rewritten.

#include <deque>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "monitor/Machine_Events.h"

namespace talvo {

inline constexpr const char* Job_Log_File_Name = "TALVO_Jobs.csv";

// One field: quoted when it holds a comma, a quote, CR or LF; quotes inside are doubled. A text a
// spreadsheet would run as a formula (beginning with =, +, -, @, tab or CR; a plain number such as
// -5 excepted) is written quoted with an apostrophe in front, as is a text that would read back as
// one (apostrophes before such a sign), so that Csv_Cell_Decode always gives the text back.
QString Csv_Field(const QString& value);
// Undoes Csv_Field's apostrophe on a field read back (after its quotes are taken away).
void Csv_Cell_Decode(QByteArray& field);
// Fields joined by commas, ended by CR LF.
QString Csv_Row(const QStringList& fields);
// A row with one more field before its line end (the logs of `talvo watch` add the address).
QString Csv_Row_With_Field(const QString& row, const QString& field);
// The header row of a new log.
QString Job_Log_Header();
// The popup's text when the log cannot be written.
QString Job_Log_Failure_Message();
// ISO 8601 local time with its offset from UTC: 2026-03-05T14:07:09+01:00.
QString Iso_Local_Time(const QDateTime& time);
// "done", "stopped", "alarm 5 SPINDLE ALARM" ("alarm 6" for a code without a text), "unobserved 40".
QString Job_Result_Text(const Machine_Event& event);
// A change of the counter that is no job: "reset", or "counter set".
QString Counter_Result_Text(Event_Kind kind);
// How many finished jobs a row with this result stands for: none for a reset or a counter set,
// N for "unobserved N", one otherwise.
int64_t Jobs_In_Result(const QString& result);
// The row of a finished job or a reset; nothing for other events.
std::optional<QString> Job_Log_Row(const Machine_Event& event, const QString& machine_name);

// Appends rows to one file: opened for appending on each row, the header written only when the
// file is new (or empty), the row written whole in one write and flushed before it is closed.
// A write cut short (a full disk) is cut back to the last whole row. Rows that cannot be written
// wait, in order, and go out before the next row once writing works again; past Max_Waiting_Rows
// the oldest are dropped and counted.
class Job_Log_File {
  public:
    static constexpr std::size_t Max_Waiting_Rows = 10000;
    // header: the first line of a new file (another program's log may add columns).
    explicit Job_Log_File(QString path, QString header = Job_Log_Header(),
                          std::size_t max_waiting = Max_Waiting_Rows);
    const QString& Path() const { return File_Path; }
    // False when the row could not be written whole (it waits); the error text then says why.
    bool Append(const QString& row);
    const QString& Error() const { return Last_Error; }
    // After the Append that ended a spell of failures: what became of the rows that waited.
    const QString& Recovery() const { return Last_Recovery; }

  private:
    bool Write_Waiting();
    QString File_Path;
    QString Header;
    QString Last_Error;
    QString Last_Recovery;
    std::deque<QByteArray> Waiting;
    std::size_t Max_Waiting;
    std::size_t Waited = 0;  // rows that waited in this spell
    std::size_t Dropped = 0; // of them, dropped for room
};

// Appends a row. Without on_recovery a writer's first failure is said through on_failure, later
// ones quietly; with it, every spell of failures is said, and its end through on_recovery.
bool Append_Said_Once(Job_Log_File& log, const QString& row, bool& failure_reported,
                      const std::function<void(const QString&)>& on_failure,
                      const std::function<void(const QString&)>& on_recovery = {});

// One controller's job log: writes the row of each finished job and reset it is given. A row
// that cannot be written is reported once, through the failure callback; later rows are still
// tried, quietly.
class Job_Log_Writer {
  public:
    Job_Log_Writer(QString path, std::function<QString()> machine_name,
                   std::function<void(const QString& error)> on_failure = {});
    // False when the event has a row and it could not be written.
    bool Write(const Machine_Event& event);
    const Job_Log_File& File() const { return Log; }
    // The failure was said already (at start): the first failing row says nothing more.
    void Failure_Said() { Failure_Reported = true; }

  private:
    Job_Log_File Log;
    std::function<QString()> Machine_Name;
    std::function<void(const QString&)> On_Failure;
    bool Failure_Reported = false;
};

} // namespace talvo

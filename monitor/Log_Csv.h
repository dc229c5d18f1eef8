#pragma once
// What the job log and the state log share: RFC 4180 fields and rows (UTF-8, CR LF), their
// times, and the file they are appended to, which is never truncated or rewritten.

#include <array>
#include <cstddef>
#include <deque>
#include <functional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace talvo {

// One field: quoted when it holds a comma, a quote, CR or LF; quotes inside are doubled. A text a
// spreadsheet would run as a formula (beginning with =, +, -, @, tab or CR; a plain number such as
// -5 excepted) is written quoted with an apostrophe in front, as is a text that would read back as
// one (apostrophes before such a sign), so that Csv_Cell_Decode always gives the text back.
QString Csv_Field(const QString& value);
// Undoes Csv_Field's apostrophe on a field read back (after its quotes are taken away).
void Csv_Cell_Decode(QByteArray& field);
// Fields joined by commas, ended by CR LF.
QString Csv_Row(const QStringList& fields);
// A log's header row from its column names.
template <std::size_t N> QString Csv_Header(const std::array<const char*, N>& columns) {
    QStringList fields;
    for (const char* column : columns)
        fields.append(QString::fromLatin1(column));
    return Csv_Row(fields);
}
// The column the logs of `talvo watch` add last.
inline constexpr const char* Address_Column = "Address";
// A row with one more field before its line end (the logs of `talvo watch` add the address).
QString Csv_Row_With_Field(const QString& row, const QString& field);
// ISO 8601 local time with its offset from UTC: 2026-03-05T14:07:09+01:00.
QString Iso_Local_Time(const QDateTime& time);
// Appends rows to one file: opened for appending on each row, the header written only when the
// file is new (or empty), the row written whole in one write and flushed before it is closed.
// A write cut short (a full disk) is cut back to the last whole row. Rows that cannot be written
// wait, in order, and go out before the next row once writing works again; past Max_Waiting_Rows
// the oldest are dropped and counted.
class Csv_Log_File {
  public:
    static constexpr std::size_t Max_Waiting_Rows = 10000;
    // header: the first line of a new file (another program's log may add columns).
    Csv_Log_File(QString path, QString header, std::size_t max_waiting = Max_Waiting_Rows);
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
bool Append_Said_Once(Csv_Log_File& log, const QString& row, bool& failure_reported,
                      const std::function<void(const QString&)>& on_failure,
                      const std::function<void(const QString&)>& on_recovery = {});

} // namespace talvo

#pragma once
// What changed in a controller's tool table: the last table read from each controller is kept in
// a small file of its own ("TALVO_Tools_K4-1234.last"), and a new read is compared with it by
// tool number: tools added, removed and renamed.

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace talvo {

struct Kept_Tool_Table {
    std::string Controller; // "K4-1234"
    std::string Address;    // where it was read, dotted IPv4
    QDateTime Read_At;
    std::vector<std::string> Names; // tools 0.., raw bytes; an empty name is no tool
};

enum class Tool_Change_Kind { Added, Removed, Renamed };

struct Tool_Change {
    Tool_Change_Kind Kind = Tool_Change_Kind::Added;
    int Number = 0;
    std::string Old_Name;
    std::string New_Name;
    bool operator==(const Tool_Change&) const = default;
};

// By tool number, in increasing order; a number that only one table has counts as a nameless tool
// in the other.
std::vector<Tool_Change> Compare_Tool_Tables(const std::vector<std::string>& before,
                                             const std::vector<std::string>& now);

// The kept file's bytes, and back; a file that is not one gives nothing.
QByteArray Kept_Table_Bytes(const Kept_Tool_Table& table);
std::optional<Kept_Tool_Table> Parse_Kept_Table(const QByteArray& bytes);

enum class Tool_Comparison_Kind {
    Compared,         // with the last table of the same controller
    First_Read,       // no table of this controller is kept
    Other_Controller, // none of this one, but another controller was read last at this address
    Not_Read,         // the table in memory is not a whole read of this controller
};

struct Tool_Comparison {
    Tool_Comparison_Kind Kind = Tool_Comparison_Kind::Not_Read;
    Kept_Tool_Table Now;
    std::optional<Kept_Tool_Table> Before;
    std::vector<Tool_Change> Changes;
};

// The comparison as text lines without line ends: a heading line, then one line per change
// ("  renamed   10  OLD -> NEW") or a line saying there is none. Names are shown as the tool list
// shows them, control characters as U+FFFD, so that no name can steer a terminal.
std::vector<QString> Tool_Comparison_Lines(const Tool_Comparison& comparison);

// The kept tables of one folder.
class Tool_Table_Memory {
  public:
    explicit Tool_Table_Memory(QString folder) : Folder(std::move(folder)) {}

    Tool_Comparison Compare(const Kept_Tool_Table& now) const;
    // Keeps now as its controller's last table, replacing the file whole. Empty on success, else
    // the reason.
    QString Keep(const Kept_Tool_Table& now) const;
    QString Path_For(const std::string& controller) const;

  private:
    std::optional<Kept_Tool_Table> Load(const QString& path) const;
    QString Folder;
};

} // namespace talvo

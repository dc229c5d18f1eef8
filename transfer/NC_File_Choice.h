#pragma once
// Which dropped file becomes the file to send, and what the folder box stores. Pure functions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

namespace talvo {

inline const QString Not_A_Gcode_File = QStringLiteral("Not a gcode file");
inline const QString File_Too_Large = QStringLiteral("File too large (max 2 GB)");
inline const QString NC_File_Extensions = QStringLiteral("*.nc;*.txt;*.cnc;*.tap;*.eia");

// The size field of the transfer header is a signed 32-bit count of bytes.
constexpr int64_t Largest_Sendable_File = 0x7FFFFFFF;
constexpr int Folder_Name_Max_Bytes = 30;

// The part of a path after its last '\\', '/' or ':' (the path itself when it has none).
QString NC_File_Name_Of(const QString& path);
// ".nc" style extension with A..Z folded to a..z; empty when the name has no '.' or only a
// leading one.
QString NC_File_Extension_Of(const QString& name);
bool Is_NC_File_Name(const QString& name);

// The outcome of a drop. On rejection File_Name carries the text to show in red.
struct NC_File_Choice {
    bool Accepted = false;
    QString File_Name;
    QString File_Path;
};

// Size of a file in bytes, nothing when it cannot be asked.
using File_Size_Function = std::function<std::optional<int64_t>(const QString& path)>;
std::optional<int64_t> Disk_File_Size(const QString& path);

// The first dropped path decides; the others are ignored. A file of 2 GiB or more is refused,
// since its size cannot be announced. A file whose size cannot be asked is accepted here: the
// transfer reports it when it cannot open it.
NC_File_Choice Choose_NC_File(const QStringList& dropped, const File_Size_Function& size_of = Disk_File_Size);

// For a file named on the command line or handed over by a second start (drops keep their own
// rules): empty when path is a file that can be read, else the popup's text saying why not.
QString Unreadable_File_Message(const QString& path);

// What the folder box stores and sends: its first 30 bytes of UTF-8, cut back to a whole character.
std::string Folder_Name_From_Text(const QString& text);

} // namespace talvo

#pragma once
// The persisted settings: one 88-byte little-endian record, identical in memory and in
// "TALVO_Link.dat", protected by a CRC-32.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "settings/Whole_File.h"

namespace talvo {

// The record, kept as its exact file bytes so that what is saved is what was loaded,
// including bytes that carry no meaning (reserved fields, string bytes past the length).
class Settings_Structure {
  public:
    static constexpr int Size = 88;
    static constexpr int Short_String_Capacity = 30;

    uint32_t CRC() const;
    void Set_CRC(uint32_t value);
    int32_t Window_Left() const;
    void Set_Window_Left(int32_t value);
    int32_t Window_Top() const;
    void Set_Window_Top(int32_t value);
    // Texts are raw bytes (UTF-8); a longer text is cut to 30 bytes, back to a whole character.
    std::string Machine_Name() const;
    void Set_Machine_Name(std::string_view text);
    bool Was_Connected() const;
    void Set_Was_Connected(bool value);
    bool My_TALVO_Network() const;
    void Set_My_TALVO_Network(bool value);
    std::array<uint8_t, 4> IP_Address() const;
    void Set_IP_Address(const std::array<uint8_t, 4>& octets);
    std::string Folder_Name() const;
    void Set_Folder_Name(std::string_view text);
    bool Tools_Window_Open() const;
    void Set_Tools_Window_Open(bool value);

    const std::array<uint8_t, Size>& Bytes() const { return Raw; }
    std::array<uint8_t, Size>& Bytes() { return Raw; }

  private:
    std::array<uint8_t, Size> Raw{};
};

// Cuts UTF-8 text to at most max_bytes without splitting a multi-byte character.
std::string_view Cut_Utf8(std::string_view text, std::size_t max_bytes);

// The zlib / PNG CRC-32 of a block of bytes.
uint32_t Crc_32(const uint8_t* data, std::size_t size);

// CRC-32 of the record with its CRC field taken as zero.
uint32_t Settings_Checksum(const Settings_Structure& settings);

enum Settings_File_Status : int32_t {
    Settings_Not_Found = 0,
    Settings_Found = 1,
    Settings_Loaded = 2,
    Settings_Corrupted = 3,
    // Ours: the file was missing or damaged and the copy beside it was good, used and saved back.
    Settings_Restored_Not_Found = 4,
    Settings_Restored_Corrupted = 5,
};

struct Desktop_Size {
    int Width = 0;
    int Height = 0;
};

// Outcome of a file operation: empty Error means success; otherwise a sentence for the operator.
struct Settings_Io_Result {
    QString Error;
    bool Ok() const { return Error.isEmpty(); }
};

// What reading the settings file gave: up to 88 bytes and how many there were, or the reason the
// file could not be read (Got < 0).
struct Settings_Read {
    std::array<uint8_t, Settings_Structure::Size> Raw{};
    qint64 Got = -1;
    QString Error;
};
using Settings_Reader = std::function<Settings_Read(const QString& path)>;
// The real file.
Settings_Read Read_Settings_File(const QString& path);
// How a record's bytes are written whole (tests put an interrupted disk here).
using Settings_Writer = std::function<Whole_File_Result(const QString& path, QByteArrayView bytes)>;

// The popup's texts for a settings file that could not be read or saved: the file's name (a whole
// path would not fit the popup) and the system's reason.
QString Settings_Read_Error_Message(const QString& file_name, const QString& reason);
QString Settings_Save_Error_Message(const QString& file_name, const QString& reason);

// Owns the one Settings record and its file. Lives on the GUI thread.
class Settings_File {
  public:
    static constexpr const char* File_Name = "TALVO_Link.dat";

    // path: the settings file (by default "TALVO_Link.dat" in the working folder);
    // desktop: the size of the virtual desktop, asked when defaults are made. Without it, or when it
    // reports no usable size, the default position is 0, 0: on screen whatever the monitors are.
    // read, write: how the files' bytes are read and written (tests put a failing disk here).
    explicit Settings_File(QString path = QString::fromLatin1(File_Name),
                           std::function<Desktop_Size()> desktop = nullptr, Settings_Reader read = nullptr,
                           Settings_Writer write = nullptr);

    Settings_Structure Settings;
    Settings_File_Status Status = Settings_Not_Found;

    // Reads the file into Settings and sets Status. A missing, damaged or short file is replaced by
    // the good record of the copy beside it ("TALVO_Link.dat.bak"), saved back at once, or else by
    // defaults. When the file cannot be read, Settings holds the defaults in memory only, Status
    // stays Settings_Found, the result says why, and no file is written in this run.
    Settings_Io_Result Load_Settings();
    // Writes the record whole, through a temporary file that replaces the old one only when
    // complete, or in place when no temporary file can be made beside it. Before the file changes,
    // the copy takes the good record the file held. On failure Settings stays as it is in memory.
    // After a load that could not read the file, nothing is written and the result is a success:
    // the operator was told once, at start-up, that changes are not saved.
    Settings_Io_Result Save_Settings();
    // True after a load that could not read the file.
    bool Saving_Suspended() const { return Keep_File_Untouched; }
    // Resets Settings to the defaults and saves them.
    Settings_Io_Result Default_Settings();

    // The start-up message for Status, or an empty text when there is nothing to say.
    QString Status_Message() const;

    const QString& Path() const { return File_Path; }
    // The copy of the previous good record; empty when the file has no path.
    QString Backup_Path() const;

  private:
    void Fill_Defaults();
    bool Restore_From_Backup(Settings_File_Status status);

    QString File_Path;
    std::function<Desktop_Size()> Desktop;
    Settings_Reader Read;
    Settings_Writer Write;
    // The file may hold the operator's good settings that could not be read just now.
    bool Keep_File_Untouched = false;
    // Likewise the copy.
    bool Keep_Backup_Untouched = false;
    // The good record the file holds, as far as this run knows: loaded or last saved.
    std::optional<std::array<uint8_t, Settings_Structure::Size>> Last_Good;
};

} // namespace talvo

#include "settings/Settings.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

namespace talvo {

namespace {

constexpr int Crc_Offset = 0;
constexpr int Window_Left_Offset = 8;
constexpr int Window_Top_Offset = 12;
constexpr int Machine_Name_Offset = 16;
constexpr int Was_Connected_Offset = 47;
constexpr int My_TALVO_Network_Offset = 48;
constexpr int IP_Address_Offset = 49;
constexpr int Folder_Name_Offset = 53;
constexpr int Tools_Window_Open_Offset = 84;

// Fixed distances from the desktop centre to the window's corner; not taken from a window at run time.
constexpr int Default_Half_Width = 134;
constexpr int Default_Half_Height = 217;

uint32_t Read_U32(const std::array<uint8_t, Settings_Structure::Size>& raw, int offset) {
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<uint32_t>(raw[at]) | static_cast<uint32_t>(raw[at + 1]) << 8 |
           static_cast<uint32_t>(raw[at + 2]) << 16 | static_cast<uint32_t>(raw[at + 3]) << 24;
}

void Write_U32(std::array<uint8_t, Settings_Structure::Size>& raw, int offset, uint32_t value) {
    const auto at = static_cast<std::size_t>(offset);
    for (std::size_t i = 0; i < 4; ++i) {
        raw[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

std::string Read_Short_String(const std::array<uint8_t, Settings_Structure::Size>& raw, int offset) {
    const auto at = static_cast<std::size_t>(offset);
    // A hand-edited file may claim more than the slot holds; never read past the slot.
    const std::size_t length =
        std::min<std::size_t>(raw[at], static_cast<std::size_t>(Settings_Structure::Short_String_Capacity));
    return std::string(reinterpret_cast<const char*>(raw.data() + at + 1), length);
}

void Write_Short_String(std::array<uint8_t, Settings_Structure::Size>& raw, int offset,
                        std::string_view text) {
    const std::string_view kept =
        Cut_Utf8(text, static_cast<std::size_t>(Settings_Structure::Short_String_Capacity));
    const auto at = static_cast<std::size_t>(offset);
    raw[at] = static_cast<uint8_t>(kept.size());
    // Bytes after the new text keep their old values: they are part of the record and of its checksum.
    std::memcpy(raw.data() + at + 1, kept.data(), kept.size());
}

} // namespace

uint32_t Settings_Structure::CRC() const {
    return Read_U32(Raw, Crc_Offset);
}
void Settings_Structure::Set_CRC(uint32_t value) {
    Write_U32(Raw, Crc_Offset, value);
}

int32_t Settings_Structure::Window_Left() const {
    return static_cast<int32_t>(Read_U32(Raw, Window_Left_Offset));
}
void Settings_Structure::Set_Window_Left(int32_t value) {
    Write_U32(Raw, Window_Left_Offset, static_cast<uint32_t>(value));
}

int32_t Settings_Structure::Window_Top() const {
    return static_cast<int32_t>(Read_U32(Raw, Window_Top_Offset));
}
void Settings_Structure::Set_Window_Top(int32_t value) {
    Write_U32(Raw, Window_Top_Offset, static_cast<uint32_t>(value));
}

std::string Settings_Structure::Machine_Name() const {
    return Read_Short_String(Raw, Machine_Name_Offset);
}
void Settings_Structure::Set_Machine_Name(std::string_view text) {
    Write_Short_String(Raw, Machine_Name_Offset, text);
}

bool Settings_Structure::Was_Connected() const {
    return Raw[Was_Connected_Offset] != 0;
}
void Settings_Structure::Set_Was_Connected(bool value) {
    Raw[Was_Connected_Offset] = value ? 1 : 0;
}

bool Settings_Structure::My_TALVO_Network() const {
    return Raw[My_TALVO_Network_Offset] != 0;
}
void Settings_Structure::Set_My_TALVO_Network(bool value) {
    Raw[My_TALVO_Network_Offset] = value ? 1 : 0;
}

std::array<uint8_t, 4> Settings_Structure::IP_Address() const {
    std::array<uint8_t, 4> octets{};
    std::memcpy(octets.data(), Raw.data() + IP_Address_Offset, octets.size());
    return octets;
}
void Settings_Structure::Set_IP_Address(const std::array<uint8_t, 4>& octets) {
    std::memcpy(Raw.data() + IP_Address_Offset, octets.data(), octets.size());
}

std::string Settings_Structure::Folder_Name() const {
    return Read_Short_String(Raw, Folder_Name_Offset);
}
void Settings_Structure::Set_Folder_Name(std::string_view text) {
    Write_Short_String(Raw, Folder_Name_Offset, text);
}

bool Settings_Structure::Tools_Window_Open() const {
    return Raw[Tools_Window_Open_Offset] != 0;
}
void Settings_Structure::Set_Tools_Window_Open(bool value) {
    Raw[Tools_Window_Open_Offset] = value ? 1 : 0;
}

std::string_view Cut_Utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    // Step back over continuation bytes to the start of the character that would be split. A UTF-8
    // character has at most three of them, so broken input cannot make the cut run away.
    std::size_t end = max_bytes;
    for (int step = 0; step < 3 && end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80; ++step) {
        --end;
    }
    if ((static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) {
        end = max_bytes; // not UTF-8 at this point: a plain byte cut loses nothing more
    }
    return text.substr(0, end);
}

uint32_t Crc_32(const uint8_t* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    return static_cast<uint32_t>(crc);
}

uint32_t Settings_Checksum(const Settings_Structure& settings) {
    std::array<uint8_t, Settings_Structure::Size> copy = settings.Bytes();
    Write_U32(copy, Crc_Offset, 0);
    return Crc_32(copy.data(), copy.size());
}

QString Settings_Read_Error_Message(const QString& file_name, const QString& reason) {
    return QStringLiteral("Cannot read %1:\n%2\nChanges will not be saved.").arg(file_name, reason);
}

QString Settings_Save_Error_Message(const QString& file_name, const QString& reason) {
    return QStringLiteral("Cannot save %1:\n%2").arg(file_name, reason);
}

Settings_Read Read_Settings_File(const QString& path) {
    Settings_Read result;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        result.Got = file.read(reinterpret_cast<char*>(result.Raw.data()), Settings_Structure::Size);
    if (result.Got < 0)
        result.Error = file.errorString();
    return result;
}

Settings_File::Settings_File(QString path, std::function<Desktop_Size()> desktop, Settings_Reader read,
                             Settings_Writer write)
    : File_Path(std::move(path)), Desktop(std::move(desktop)),
      Read(read ? std::move(read) : Settings_Reader(Read_Settings_File)),
      Write(write ? std::move(write) : Settings_Writer(Write_Whole_File)) {}

QString Settings_File::Backup_Path() const {
    return File_Path.isEmpty() ? QString() : File_Path + QStringLiteral(".bak");
}

void Settings_File::Fill_Defaults() {
    Settings = Settings_Structure{};
    const Desktop_Size size = Desktop ? Desktop() : Desktop_Size{};
    if (size.Width > 0 && size.Height > 0) {
        Settings.Set_Window_Left(size.Width / 2 - Default_Half_Width);
        Settings.Set_Window_Top(size.Height / 2 - Default_Half_Height);
    }
}

Settings_Io_Result Settings_File::Default_Settings() {
    Fill_Defaults();
    return Save_Settings();
}

namespace {

QByteArrayView Bytes_Of(const std::array<uint8_t, Settings_Structure::Size>& raw) {
    return QByteArrayView(reinterpret_cast<const char*>(raw.data()), Settings_Structure::Size);
}

// A short file cannot hold a record: it is as damaged as one with a wrong checksum.
bool Holds_Good_Record(const Settings_Read& read) {
    Settings_Structure record;
    record.Bytes() = read.Raw;
    return read.Got >= Settings_Structure::Size && record.CRC() == Settings_Checksum(record);
}

} // namespace

Settings_Io_Result Settings_File::Save_Settings() {
    Settings.Set_CRC(0);
    Settings.Set_CRC(Settings_Checksum(Settings));
    if (Keep_File_Untouched)
        return {};

    // The copy takes the record the file holds before the file changes: an interruption between
    // the two writes leaves both good, and one that damages the file leaves the copy good. A copy
    // that cannot be written does not keep the settings themselves from being saved.
    const QString copy = Backup_Path();
    if (Last_Good && *Last_Good != Settings.Bytes() && !copy.isEmpty() && !Keep_Backup_Untouched)
        Write(copy, Bytes_Of(*Last_Good));
    const Whole_File_Result written = Write(File_Path, Bytes_Of(Settings.Bytes()));
    if (!written.Ok())
        return {Settings_Save_Error_Message(QFileInfo(File_Path).fileName(), written.Error)};
    Last_Good = Settings.Bytes();
    return {};
}

bool Settings_File::Restore_From_Backup(Settings_File_Status status) {
    const QString copy = Backup_Path();
    if (copy.isEmpty() || !QFileInfo::exists(copy))
        return false;
    const Settings_Read read = Read(copy);
    if (read.Got < 0) {
        // It may be good and only unreadable for now: not overwritten in this run either.
        Keep_Backup_Untouched = true;
        return false;
    }
    if (!Holds_Good_Record(read))
        return false;
    Settings.Bytes() = read.Raw;
    Last_Good = read.Raw;
    Status = status;
    return true;
}

Settings_Io_Result Settings_File::Load_Settings() {
    Keep_File_Untouched = false;
    Keep_Backup_Untouched = false;
    Last_Good.reset();
    if (!QFileInfo::exists(File_Path)) {
        if (Restore_From_Backup(Settings_Restored_Not_Found))
            return Save_Settings();
        // What is written is what is in memory; reading it back would give the same bytes.
        Status = Settings_Not_Found;
        return Default_Settings();
    }
    Status = Settings_Found;

    const Settings_Read read = Read(File_Path);
    if (read.Got < 0) {
        // The file may be fine and only unreadable for now: keep it whole, and run on defaults.
        Keep_File_Untouched = true;
        Fill_Defaults();
        return {Settings_Read_Error_Message(QFileInfo(File_Path).fileName(), read.Error)};
    }
    if (!Holds_Good_Record(read)) {
        if (Restore_From_Backup(Settings_Restored_Corrupted))
            return Save_Settings();
        Status = Settings_Corrupted;
        return Default_Settings();
    }
    Settings.Bytes() = read.Raw;
    Last_Good = read.Raw;
    Status = Settings_Loaded;
    return {};
}

QString Settings_File::Status_Message() const {
    switch (Status) {
    case Settings_Not_Found:
        return QStringLiteral("Settings data file not found.\nResetting to defaults");
    case Settings_Corrupted:
        return QStringLiteral("Corrupted settings data file.\nResetting to defaults");
    case Settings_Restored_Not_Found:
        return QStringLiteral("Settings data file not found.\nLast good settings restored");
    case Settings_Restored_Corrupted:
        return QStringLiteral("Corrupted settings data file.\nLast good settings restored");
    case Settings_Found:
    case Settings_Loaded:
        break;
    }
    return {};
}

} // namespace talvo

#pragma once
// The bodies of the transfer header (command 10) and the file chunk (command 11), the reading of
// their replies, and the texts of a transfer. Pure functions over values and byte spans.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <QString>

#include "link/Request.h"

namespace talvo {

constexpr int Chunk_Payload_Max = 1449;
constexpr int Chunk_Header_Length = 11;
constexpr int Header_Fixed_Length = 18;
constexpr uint8_t No_USB_Drive_Status = 233;

// Chunk acknowledgement status byte.
constexpr uint8_t Chunk_Write_Failed = 1;
constexpr uint8_t Chunk_Cancelled = 2;

// Result codes of a transfer.
enum Transfer_Result : int32_t {
    Transfer_Succeeded = 0,
    No_Response = 1,
    No_USB_Drive = 2,
    Transfer_Failed = 3,
    Cancelled_On_Controller = 4,
    USB_Write_Failed = 5,
};

// The transfer header: command 10, the size in bytes 7..10, the folder's length in byte 15, then
// folder and file name, each ended by a zero; 18 + n + m bytes long. An empty folder goes out as
// "\\". Bytes 3..6 and 11..14 are not written. Nothing when the folder is longer than 30 bytes or
// the header does not fit the link's buffer.
std::optional<Request> Transfer_Header_Request(int32_t file_size, std::string_view folder,
                                               std::string_view file_name);

// Command 11, the chunk number in bytes 7..10 and the payload from byte 11 (bytes 3..6 are not
// written); 11 + k bytes long. Nothing for an empty payload or one longer than 1449 bytes.
std::optional<Request> File_Chunk_Request(int32_t chunk_number, std::span<const uint8_t> payload);

// The header reply's status (byte 3); nothing when the reply is too short to carry it.
std::optional<uint8_t> Header_Reply_Status(std::span<const uint8_t> reply);

struct Chunk_Reply {
    uint8_t Status = 0;
    int32_t Count = 0;
};
// A type-11 reply long enough to carry status and count; anything else is nothing, and the
// chunk goes out again.
std::optional<Chunk_Reply> Read_Chunk_Reply(std::span<const uint8_t> reply);

// bytes_sent / file_size × 100, halves to even; 0 for an empty file.
int32_t Transfer_Percent_Of(int64_t bytes_sent, int64_t file_size);

// "File size: <size div 1024> KB".
QString File_Size_Text(int64_t file_size);

// The time-since-sending caption for a count of seconds, its plural forms as the operator knows them.
QString File_Sent_Text(int32_t seconds);

} // namespace talvo

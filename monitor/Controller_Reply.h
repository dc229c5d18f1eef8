#pragma once
// A reply from the controller as a value: decoded on the receive thread, applied on the thread
// that owns the controller's record. Nothing in it points back into the datagram.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "monitor/Controller_Status.h"

namespace talvo {

struct Identity_Reply {
    int32_t Serial_Number = 0;
    float Core_Version = 0;
    std::string Software_Version; // at most 30 bytes, raw
};

struct Status_Reply {
    uint8_t Job_Progress = 0;
    uint8_t Machine_State = 0;
    uint8_t Alarm_Code = No_Alarm;
    int32_t Job_Count = 0;
    bool Tool_Change_Pending = false;
    int32_t Job_Time = 0;
    std::string Running_File_Name; // at most 32 bytes, raw
    bool operator==(const Status_Reply&) const = default;
};

// A reply that carries nothing but its type: the date and time or the counter reset taken.
struct Acknowledgement {
    uint8_t Type = 0;
};

struct Tool_Name_Reply {
    uint8_t Index = 0;
    std::string Name; // at most 32 bytes, raw
};

struct Controller_Reply {
    using Clock = std::chrono::steady_clock;
    // Byte 2; every accepted datagram has one.
    uint8_t Type = 0;
    Clock::time_point Received;
    // Empty for a type nothing is read from, or a reply too short for its fixed fields.
    std::variant<std::monostate, Identity_Reply, Status_Reply, Acknowledgement, Tool_Name_Reply> Body;
};

// The fields of an identity or a status reply, whatever byte 2 says; nothing when the datagram is
// shorter than the fixed fields.
std::optional<Identity_Reply> Read_Identity_Fields(std::span<const uint8_t> datagram);
std::optional<Status_Reply> Read_Status_Fields(std::span<const uint8_t> datagram);

// Reads only the bytes present; at least three (the type) are. Work is bounded by the slots'
// widths, whatever the datagram's length.
Controller_Reply Read_Controller_Reply(std::span<const uint8_t> datagram,
                                       Controller_Reply::Clock::time_point received);

} // namespace talvo

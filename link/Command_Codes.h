#pragma once
// Byte 2 of every datagram: the command of a request, the type of a reply.

#include <cstdint>

namespace talvo {

constexpr uint16_t Controller_Port = 65535;

enum Command_Code : uint8_t {
    Cmd_Status_Request = 1,
    Cmd_Identity_Request = 2,
    Cmd_Date_Time_Request = 3,
    Cmd_Job_Count_Reset_Request = 5,
    Cmd_Tool_Request = 8,
    Cmd_Transfer_Header = 10,
    Cmd_File_Chunk = 11,
};

enum Reply_Type : uint8_t {
    Reply_Status = 1,
    Reply_Identity = 2,
    Reply_Date_Time_Ack = 3,
    Reply_Reset_Ack = 5,
    Reply_Tool = 8,
    Reply_Chunk_Ack = 11,
};

// Request lengths of the fixed-size requests.
constexpr int Status_Request_Length = 3;
constexpr int Identity_Request_Length = 11;
constexpr int Date_Time_Request_Length = 9;
constexpr int Reset_Request_Length = 3;
constexpr int Tool_Request_Length = 4;

// Fields read from replies.
constexpr int Identity_Reply_Fixed_Length = 11; // up to the core version
constexpr int Identity_Reply_Length = 41;
constexpr int Status_Reply_Fixed_Length = 15; // up to the job time
constexpr int Status_Reply_Length = 47;

} // namespace talvo

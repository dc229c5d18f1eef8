/*
 * Unpacks datagrams by the type in byte 2 and stores their fields in the shared status, which the
 * GUI thread reads. Decode_Reply fills fields and moves Comm_State, while Reply_Accepted refills
 * the silence countdown, updates the link figures and passes on tool replies. State changes and
 * counters are stored after the fields they announce.
 */
#include "monitor/Reply_Decoder.h"

#include <algorithm>
#include <string>

#include "link/Byte_Order.h"

namespace talvo {

namespace {

// A text slot runs from its first byte to its width or the datagram's end, whichever comes first.
std::string Text_Slot(std::span<const uint8_t> datagram, std::size_t offset, std::size_t width) {
    // Also keeps the unsigned subtraction below from wrapping. A 20-byte datagram with offset 15
    // and width 32 yields 5 bytes.
    if (datagram.size() <= offset)
        return {};
    const std::size_t length = std::min(width, datagram.size() - offset);
    return std::string(reinterpret_cast<const char*>(datagram.data() + offset), length);
}

} // namespace

void Decode_Identity_Reply(std::span<const uint8_t> d, TALVO_Status_Structure& status) {
    if (d.size() < Identity_Reply_Fixed_Length)
        return;
    const int32_t serial = Read_Int32_LE(&d[3]);
    status.Serial_Number = serial;
    // The serial number decides the model: 5000 gives 32 tools, 5001 gives 100.
    const bool k5 = serial > 5000;
    status.Is_K5_Model = k5;
    status.Tool_Count = k5 ? 100 : 32;
    status.Core_Version = Read_Float_LE(&d[7]);
    status.Software_Version.Set(Text_Slot(d, 11, 30));
    // Stored last, so a tick that sees Identified finds the identity fields filled in.
    status.Comm_State = Identified;
}

void Decode_Status_Reply(std::span<const uint8_t> d, TALVO_Status_Structure& status) {
    if (d.size() < Status_Reply_Fixed_Length)
        return;
    // The connection is read before the state: a reconnection sets the state first, so a reply
    // that still sees polling of the last connection is marked with the last connection.
    const uint32_t connection = status.Connection.load(std::memory_order_acquire);
    const bool polled = status.Comm_State.load(std::memory_order_acquire) >= Polling;
    status.Job_Progress = d[3];
    status.Machine_State = d[4];
    status.Alarm_Code = d[5];
    status.Job_Count = Read_Int32_LE(&d[6]);
    // The byte is inverted: zero means a tool change is pending.
    status.Tool_Change_Pending = d[10] == 0;
    status.Job_Time = Read_Int32_LE(&d[11]);
    status.Running_File_Name.Set(Text_Slot(d, 15, 32));
    if (polled)
        status.Status_Connection.store(connection, std::memory_order_release);
    // Counted even for a reply not marked as current; Report_New_Status tells them apart through
    // Has_Current_Status.
    status.Status_Replies.fetch_add(1, std::memory_order_release);
}

Reply_Decoder::Reply_Decoder(TALVO_Status_Structure& status) : Status(status) {}

void Reply_Decoder::Decode_Reply(std::span<const uint8_t> d) {
    // The caller must pass at least three bytes.
    const uint8_t type = d[2];
    if (type == Reply_Identity)
        Decode_Identity_Reply(d, Status);
    if (type == Reply_Date_Time_Ack)
        Status.Comm_State = Polling;
    if (type == Reply_Reset_Ack)
        Status.Comm_State = Polling;
    if (type == Reply_Status)
        Decode_Status_Reply(d, Status);
}

bool Reply_Decoder::Answers_Waiting_Sender(std::span<const uint8_t> d) const {
    return !(d[2] == Reply_Status && Status.Comm_State == Sending_File);
}

void Reply_Decoder::Reply_Accepted(std::span<const uint8_t> d) {
    Status.Link_Timeout = Link_Timeout_Ms;
    if (Health) {
        const auto now = std::chrono::steady_clock::now();
        Health->Datagram_Received(now);
        if (d[2] == Reply_Status)
            Health->Status_Reply_Received(now);
    }
    // A tool reply that arrives after the fetch has ended still counts as a sign of life but is
    // not processed.
    if (d[2] == Reply_Tool && Status.Comm_State == Fetching_Tools && Tool_Reply_Step)
        Tool_Reply_Step(d);
}

} // namespace talvo

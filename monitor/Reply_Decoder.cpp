/*
 * Each datagram takes one of two routes. Without a mailbox, Decode_Reply stores the fields and
 * Reply_Accepted reads the datagram again for the steps common to all accepted replies. With one,
 * Decode_Reply does nothing and Reply_Accepted posts the decoded value, for which Apply runs both
 * halves in order. The record and its Comm_State are what the poll tick then acts on.
 */
#include "monitor/Reply_Decoder.h"

#include "link/Command_Codes.h"
#include "monitor/Reply_Mailbox.h"

namespace talvo {

namespace {

void Store_Identity(const Identity_Reply& r, TALVO_Status_Structure& status) {
    status.Serial_Number = r.Serial_Number;
    // 5000 is still the smaller model with 32 tools; 5001 is the first K5, with 100.
    const bool k5 = r.Serial_Number > 5000;
    status.Is_K5_Model = k5;
    status.Tool_Count = k5 ? 100 : 32;
    status.Core_Version = r.Core_Version;
    status.Software_Version.Set(r.Software_Version);
    // Set last: on seeing this state the poll tick builds the identity text from the fields above.
    status.Comm_State = Identified;
}

void Store_Status(const Status_Reply& r, TALVO_Status_Structure& status) {
    // The connection is read before the state: a reconnection sets the state first, so a reply
    // that still sees polling of the last connection is marked with the last connection.
    const uint32_t connection = status.Connection.load(std::memory_order_acquire);
    const bool polled = status.Comm_State.load(std::memory_order_acquire) >= Polling;
    status.Job_Progress = r.Job_Progress;
    status.Machine_State = r.Machine_State;
    status.Alarm_Code = r.Alarm_Code;
    status.Job_Count = r.Job_Count;
    status.Tool_Change_Pending = r.Tool_Change_Pending;
    status.Job_Time = r.Job_Time;
    status.Running_File_Name.Set(r.Running_File_Name);
    if (polled)
        status.Status_Connection.store(connection, std::memory_order_release);
    // Counted after the fields are stored. The release pairs with the acquire in Take_New_Status,
    // so whoever sees the new count also sees these values.
    status.Status_Replies.fetch_add(1, std::memory_order_release);
}

Controller_Reply Read_Now(std::span<const uint8_t> d) {
    // Stamped on reception, so time spent waiting in the mailbox does not distort the link
    // figures.
    return Read_Controller_Reply(d, Controller_Reply::Clock::now());
}

} // namespace

void Decode_Identity_Reply(std::span<const uint8_t> d, TALVO_Status_Structure& status) {
    if (const auto identity = Read_Identity_Fields(d))
        Store_Identity(*identity, status);
}

void Decode_Status_Reply(std::span<const uint8_t> d, TALVO_Status_Structure& status) {
    if (const auto fields = Read_Status_Fields(d))
        Store_Status(*fields, status);
}

Reply_Decoder::Reply_Decoder(TALVO_Status_Structure& status) : Status(status) {}

void Reply_Decoder::Decode_Reply(std::span<const uint8_t> d) {
    // With a mailbox the whole reply goes in one piece once it is accepted.
    if (!Mailbox)
        Apply_Fields(Read_Now(d));
}

void Reply_Decoder::Reply_Accepted(std::span<const uint8_t> d) {
    if (Mailbox)
        Mailbox->Post(Read_Now(d));
    else
        Apply_Accepted(Read_Now(d));
}

bool Reply_Decoder::Answers_Waiting_Sender(std::span<const uint8_t> d) const {
    // The reply type is byte 2, so d must hold at least three bytes.
    return !(d[2] == Reply_Status && Status.Comm_State == Sending_File);
}

void Reply_Decoder::Settle() {
    if (Mailbox)
        Mailbox->Drain();
}

void Reply_Decoder::Apply(const Controller_Reply& reply) {
    Apply_Fields(reply);
    Apply_Accepted(reply);
}

// A tool name matches no branch here and waits for Apply_Accepted. The poll tick repeats a date or
// reset request while its state lasts; an acknowledgement ends that by moving to Polling.
void Reply_Decoder::Apply_Fields(const Controller_Reply& reply) {
    if (const auto* identity = std::get_if<Identity_Reply>(&reply.Body))
        Store_Identity(*identity, Status);
    else if (const auto* status = std::get_if<Status_Reply>(&reply.Body))
        Store_Status(*status, Status);
    else if (std::holds_alternative<Acknowledgement>(reply.Body))
        Status.Comm_State = Polling;
}

void Reply_Decoder::Apply_Accepted(const Controller_Reply& reply) {
    // Any accepted reply refills the watchdog's countdown, not only a status.
    Status.Link_Timeout = Link_Timeout_Ms;
    if (Health) {
        Health->Datagram_Received(reply.Received);
        if (reply.Type == Reply_Status)
            Health->Status_Reply_Received(reply.Received);
    }
    // A tool name that comes after fetching has ended is ignored here.
    if (const auto* tool = std::get_if<Tool_Name_Reply>(&reply.Body))
        if (Status.Comm_State == Fetching_Tools && Tool_Reply_Step)
            Tool_Reply_Step(*tool);
    if (On_Applied)
        On_Applied(reply);
}

} // namespace talvo

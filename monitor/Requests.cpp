/*
 * Each function writes the command at byte 2 and its arguments at fixed offsets, then hands the
 * request to the link. None waits for an answer or moves Comm_State: the poll tick picks the
 * request from the state and repeats it until a reply changes that state.
 */
#include "monitor/Requests.h"

#include <QDate>
#include <QTime>

namespace talvo {

Local_Date_Time System_Local_Date_Time() {
    const QTime time = QTime::currentTime();
    const QDate date = QDate::currentDate();
    return {time.hour(), time.minute(), time.second(), date.day(), date.month(), date.year()};
}

void Send_Identity_Request(Link& link) {
    link.Send(Request(Identity_Request_Length)
                  .Put(2, Cmd_Identity_Request)
                  .Put_Int32_LE(7, link.Network.Local_Port.load())
                  .Clear_Reply());
}

void Send_Date_Time_Request(Link& link, const Local_Date_Time& now) {
    // One byte per field: 2025 goes out as 25.
    const uint8_t fields[] = {
        static_cast<uint8_t>(now.Hour),   static_cast<uint8_t>(now.Minute),
        static_cast<uint8_t>(now.Second), static_cast<uint8_t>(now.Day),
        static_cast<uint8_t>(now.Month),  static_cast<uint8_t>((now.Year - 2000) & 0xFF)};
    link.Send(Request(Date_Time_Request_Length).Put(2, Cmd_Date_Time_Request).Put(3, fields).Clear_Reply());
}

void Send_Status_Request(Link& link, bool clear_reply) {
    // False keeps a reply already noted, so the second request of a tick does not wipe the answer
    // to the first.
    link.Send(Request(Status_Request_Length).Put(2, Cmd_Status_Request).Clear_Reply(clear_reply));
}

void Send_Reset_Request(Link& link) {
    link.Send(Request(Reset_Request_Length).Put(2, Cmd_Job_Count_Reset_Request).Clear_Reply());
}

Request Tool_Request(int32_t index) {
    Request request(Tool_Request_Length);
    // The index travels as one byte, which covers the largest tool count the decoder sets, 100.
    request.Put(2, Cmd_Tool_Request).Put(3, static_cast<uint8_t>(index));
    return request;
}

void Send_Tool_Request(Link& link, int32_t index) {
    link.Send(Tool_Request(index));
}

} // namespace talvo

#include "monitor/Requests.h"

#include <QDate>
#include <QTime>

#include "link/Byte_Order.h"

namespace talvo {

Local_Date_Time System_Local_Date_Time() {
    const QTime time = QTime::currentTime();
    const QDate date = QDate::currentDate();
    return {time.hour(), time.minute(), time.second(), date.day(), date.month(), date.year()};
}

void Send_Identity_Request(Link& link, TALVO_Status_Structure& status) {
    std::lock_guard lock(link.Send_Lock);
    link.Send_Buffer[2] = Cmd_Identity_Request;
    status.Shown_Machine_State = 255;
    status.Shown_Job_Progress = 255;
    status.Shown_Job_Count = 255;
    Write_Int32_LE(&link.Send_Buffer[7], link.Network.Local_Port.load());
    link.Reply_Received = false;
    link.Send_Datagram(Identity_Request_Length);
}

void Send_Date_Time_Request(Link& link, const Local_Date_Time& now) {
    std::lock_guard lock(link.Send_Lock);
    auto& b = link.Send_Buffer;
    b[2] = Cmd_Date_Time_Request;
    b[3] = static_cast<uint8_t>(now.Hour);
    b[4] = static_cast<uint8_t>(now.Minute);
    b[5] = static_cast<uint8_t>(now.Second);
    b[6] = static_cast<uint8_t>(now.Day);
    b[7] = static_cast<uint8_t>(now.Month);
    b[8] = static_cast<uint8_t>((now.Year - 2000) & 0xFF);
    link.Reply_Received = false;
    link.Send_Datagram(Date_Time_Request_Length);
}

void Send_Status_Request(Link& link, bool clear_reply) {
    std::lock_guard lock(link.Send_Lock);
    link.Send_Buffer[2] = Cmd_Status_Request;
    if (clear_reply)
        link.Reply_Received = false;
    link.Send_Datagram(Status_Request_Length);
}

void Send_Reset_Request(Link& link) {
    std::lock_guard lock(link.Send_Lock);
    link.Send_Buffer[2] = Cmd_Job_Count_Reset_Request;
    link.Reply_Received = false;
    link.Send_Datagram(Reset_Request_Length);
}

} // namespace talvo

namespace talvo {

void Send_Tool_Request(Link& link, int32_t index) {
    std::lock_guard lock(link.Send_Lock);
    link.Send_Buffer[2] = Cmd_Tool_Request;
    link.Send_Buffer[3] = static_cast<uint8_t>(index);
    link.Send_Datagram(Tool_Request_Length);
}

} // namespace talvo

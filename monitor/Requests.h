#pragma once
// The requests of the status conversation, each built as a value and sent with Link::Send.
// Bytes a request does not write keep what the previous request left in the link's buffer.

#include <functional>

#include "link/Link.h"
#include "monitor/Controller_Status.h"

namespace talvo {

struct Local_Date_Time {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Day = 1;
    int Month = 1;
    int Year = 2000;
};

// The computer's local clock: the time of day is read first, then the date.
Local_Date_Time System_Local_Date_Time();
using Clock_Function = std::function<Local_Date_Time()>;

// Command 2: carries the receive port in bytes 7..10.
void Send_Identity_Request(Link& link);
// Command 3: hour, minute, second, day, month, year − 2000.
void Send_Date_Time_Request(Link& link, const Local_Date_Time& now);
// Command 1; clear_reply clears Reply_Received before the datagram leaves.
void Send_Status_Request(Link& link, bool clear_reply);
// Command 5.
void Send_Reset_Request(Link& link);
// Command 8: the name of one tool (its index in byte 3). Reply_Received is left alone.
Request Tool_Request(int32_t index);
void Send_Tool_Request(Link& link, int32_t index);

} // namespace talvo

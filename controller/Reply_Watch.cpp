#include "controller/Reply_Watch.h"

#include "link/Command_Codes.h"

#include <algorithm>

namespace talvo {

void Reply_Watch::Decode_Reply(std::span<const uint8_t> datagram) {
    Decoder.Decode_Reply(datagram);
    if (datagram.size() < 3)
        return;
    if (datagram[2] == Reply_Status) {
        Status_Count.fetch_add(1, std::memory_order_acq_rel);
        // Most replies repeat the last one: only news is worth a look on the other thread.
        if (On_Status &&
            !std::equal(datagram.begin(), datagram.end(), Last_Status.begin(), Last_Status.end())) {
            Last_Status.assign(datagram.begin(), datagram.end());
            On_Status();
        }
    } else if (datagram[2] == Reply_Reset_Ack)
        Reset_Count.fetch_add(1, std::memory_order_acq_rel);
}

void Reply_Watch::Reply_Accepted(std::span<const uint8_t> datagram) {
    Decoder.Reply_Accepted(datagram);
}

} // namespace talvo

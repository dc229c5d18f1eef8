#include "controller/Reply_Watch.h"

#include "link/Command_Codes.h"

namespace talvo {

bool Reply_Watch::Applied(const Controller_Reply& reply) {
    if (reply.Type == Reply_Reset_Ack)
        ++Reset_Count;
    const auto* status = std::get_if<Status_Reply>(&reply.Body);
    if (!status)
        return false;
    // Most replies repeat the last one: only news is worth a state check.
    if (Last_Status == *status)
        return false;
    Last_Status = *status;
    return true;
}

} // namespace talvo

#include "transfer/Chunk_Send_Rule.h"

#include "transfer/Transfer_Protocol.h"

namespace talvo {

Chunk_Action Chunk_Send_Rule::Begin(int32_t chunk_number) {
    // Every copy of the previous chunk beyond the one acknowledged earns one more answer with
    // the count that acknowledged it.
    Echoes_Expected = Copies_ > 1 ? Copies_ - 1 : 0;
    Index = chunk_number + 1;
    Polls = 0;
    Resend = 0;
    Copies_ = 1;
    Quick_Resend = true;
    return Chunk_Action::Put_Out;
}

Chunk_Action Chunk_Send_Rule::Poll() {
    if (Polls >= Timing.Give_Up_Polls)
        return Chunk_Action::Give_Up;
    ++Polls;
    ++Resend;
    if (Resend > Timing.Resend_Polls) {
        Resend = 0;
        ++Copies_;
        Quick_Resend = true;
        return Chunk_Action::Put_Out;
    }
    return Chunk_Action::Wait;
}

Chunk_Action Chunk_Send_Rule::Reply(std::span<const uint8_t> datagram) {
    const auto reply = Read_Chunk_Reply(datagram);
    // Another type, or too short to read.
    if (!reply)
        return Stale_Reply(false);
    if (reply->Status == Chunk_Cancelled)
        return Chunk_Action::Cancelled;
    if (reply->Status == Chunk_Write_Failed)
        return Chunk_Action::Write_Failed;
    if (reply->Count < Index)
        return Stale_Reply(reply->Count == Index - 1);
    return Chunk_Action::Acknowledged;
}

Chunk_Action Chunk_Send_Rule::Stale_Reply(bool echo_of_previous) {
    if (echo_of_previous && Echoes_Expected > 0) {
        --Echoes_Expected;
        return Chunk_Action::Wait;
    }
    if (!Quick_Resend)
        return Chunk_Action::Wait;
    Quick_Resend = false;
    // The 200 ms resend counts from this copy, as from any other.
    Resend = 0;
    ++Copies_;
    return Chunk_Action::Put_Out;
}

} // namespace talvo

#pragma once
// Turns accepted datagrams into fields of the controller state, on the receive thread.

#include <functional>
#include <span>

#include "link/Link.h"
#include "monitor/Controller_Status.h"
#include "monitor/Link_Health.h"

namespace talvo {

// Each decoder reads only the bytes present; a reply shorter than its fixed fields is left alone.
void Decode_Identity_Reply(std::span<const uint8_t> datagram, TALVO_Status_Structure& status);
void Decode_Status_Reply(std::span<const uint8_t> datagram, TALVO_Status_Structure& status);

class Reply_Decoder : public Reply_Handler {
  public:
    explicit Reply_Decoder(TALVO_Status_Structure& status);

    void Decode_Reply(std::span<const uint8_t> datagram) override;
    void Reply_Accepted(std::span<const uint8_t> datagram) override;
    // While a file is sent, a status reply (one still on its way from the last poll) is not an
    // answer to the transfer's header or chunks: the worker would read its bytes as the drive's.
    bool Answers_Waiting_Sender(std::span<const uint8_t> datagram) const override;

    // The tool reply step, run for type-8 replies while tools are fetched. Set before the link starts.
    std::function<void(std::span<const uint8_t>)> Tool_Reply_Step;
    // Told of every accepted datagram and status reply, when set. Set before the link starts.
    Link_Health* Health = nullptr;

  private:
    TALVO_Status_Structure& Status;
};

} // namespace talvo

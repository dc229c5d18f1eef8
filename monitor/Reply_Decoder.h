#pragma once
// Turns accepted datagrams into reply values and applies them to the controller's record. With a
// mailbox (the program's controllers) the receive thread only decodes and posts; the values are
// applied on the mailbox's thread. Without one (tests of the core, benchmarks) they are applied
// where they are received.

#include <functional>
#include <span>

#include "link/Link.h"
#include "monitor/Controller_Reply.h"
#include "monitor/Controller_Status.h"
#include "monitor/Link_Health.h"

namespace talvo {

class Reply_Mailbox;

// Each decoder reads only the bytes present; a reply shorter than its fixed fields is left alone.
void Decode_Identity_Reply(std::span<const uint8_t> datagram, TALVO_Status_Structure& status);
void Decode_Status_Reply(std::span<const uint8_t> datagram, TALVO_Status_Structure& status);

class Reply_Decoder : public Reply_Handler {
  public:
    explicit Reply_Decoder(TALVO_Status_Structure& status);

    // Receive thread.
    void Decode_Reply(std::span<const uint8_t> datagram) override;
    void Reply_Accepted(std::span<const uint8_t> datagram) override;
    // While a file is sent, a status reply (one still on its way from the last poll) is not an
    // answer to the transfer's header or chunks: the worker would read its bytes as the drive's.
    bool Answers_Waiting_Sender(std::span<const uint8_t> datagram) const override;
    // Applies what waits in the mailbox.
    void Settle() override;

    // Replies go to the mailbox from now on; set before the link starts. Null: applied at once.
    void Deliver_To(Reply_Mailbox* mailbox) { Mailbox = mailbox; }
    // The applying thread: the reply's fields first, then what every accepted reply does (the
    // watchdog, the link figures, the tool step).
    void Apply(const Controller_Reply& reply);

    // The tool reply step, run for tool replies while tools are fetched. Set before the link starts.
    std::function<void(const Tool_Name_Reply&)> Tool_Reply_Step;
    // Told of every accepted datagram and status reply, when set. Set before the link starts.
    Link_Health* Health = nullptr;
    // Told of every reply after it is applied, when set. Set before the link starts.
    std::function<void(const Controller_Reply&)> On_Applied;

  private:
    void Apply_Fields(const Controller_Reply& reply);
    void Apply_Accepted(const Controller_Reply& reply);

    TALVO_Status_Structure& Status;
    Reply_Mailbox* Mailbox = nullptr;
};

} // namespace talvo

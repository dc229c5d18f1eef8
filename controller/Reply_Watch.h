#pragma once
// Stands between the receive thread and the monitor's decoder: passes every datagram on
// unchanged and counts what a command waits for (status replies, reset acknowledgements).

#include <atomic>
#include <functional>
#include <vector>

#include "monitor/Reply_Decoder.h"

namespace talvo {

class Reply_Watch : public Reply_Handler {
  public:
    explicit Reply_Watch(Reply_Decoder& decoder) : Decoder(decoder) {}

    // Called on the receive thread after a status reply that differs from the one before it is
    // decoded. Set before the link starts.
    std::function<void()> On_Status;

    // Receive thread.
    void Decode_Reply(std::span<const uint8_t> datagram) override;
    void Reply_Accepted(std::span<const uint8_t> datagram) override;
    bool Answers_Waiting_Sender(std::span<const uint8_t> datagram) const override {
        return Decoder.Answers_Waiting_Sender(datagram);
    }

    int Status_Replies() const { return Status_Count.load(std::memory_order_acquire); }
    int Reset_Acknowledgements() const { return Reset_Count.load(std::memory_order_acquire); }

  private:
    Reply_Decoder& Decoder;
    std::atomic<int> Status_Count{0};
    std::atomic<int> Reset_Count{0};
    std::vector<uint8_t> Last_Status; // receive thread only
};

} // namespace talvo

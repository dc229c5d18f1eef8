#pragma once
// Stands between the receive thread and the monitor's decoder: passes every datagram on
// unchanged and counts what the commands wait for (status replies, reset acknowledgements),
// and keeps the link's health: round trips of status polls, polls left unanswered, and the
// time since the last accepted datagram.

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

#include "monitor/Reply_Decoder.h"
#include "publish/Controller_State.h"

namespace talvo::cli {

class Reply_Watch : public Reply_Handler {
  public:
    using Clock = std::chrono::steady_clock;
    // Figures cover this many recent polls.
    static constexpr std::size_t Window = 50;

    explicit Reply_Watch(Reply_Decoder& decoder) : Decoder(decoder) {}

    // Receive thread.
    void Decode_Reply(std::span<const uint8_t> datagram) override;
    void Reply_Accepted(std::span<const uint8_t> datagram) override;
    bool Answers_Waiting_Sender(std::span<const uint8_t> datagram) const override {
        return Decoder.Answers_Waiting_Sender(datagram);
    }

    // GUI thread, at the start of every poll tick: polling tells whether this tick asks for status.
    void Tick(bool polling);

    int Status_Replies() const { return Status_Count.load(std::memory_order_acquire); }
    int Reset_Acknowledgements() const { return Reset_Count.load(std::memory_order_acquire); }
    publish::Link_Health_Figures Health() const;

  private:
    Reply_Decoder& Decoder;
    std::atomic<int> Status_Count{0};
    std::atomic<int> Reset_Count{0};
    mutable std::mutex Guard;
    // Guarded: when the outstanding status poll left, whether one is outstanding.
    Clock::time_point Poll_Sent{};
    bool Poll_Outstanding = false;
    bool Any_Reply = false;
    Clock::time_point Last_Reply{};
    std::deque<double> Round_Trips_Ms;
    std::deque<bool> Answered;
};

} // namespace talvo::cli

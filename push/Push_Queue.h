#pragma once
// The messages waiting for one target, in order: at most a fixed number (the oldest dropped first,
// and counted), each retried with a growing pause until it is sent or too old. One message is out
// at a time, so a receiver sees them in the order of the events. Pure bookkeeping: the caller
// sends and tells the outcome.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "push/Push_Message.h"

namespace talvo::push {

using Push_Clock = std::chrono::steady_clock;

struct Queue_Limits {
    std::size_t Capacity = 100;
    std::chrono::milliseconds Give_Up_After = std::chrono::minutes(10);
    std::chrono::milliseconds First_Pause = std::chrono::seconds(1);
    std::chrono::milliseconds Longest_Pause = std::chrono::seconds(60);
};

class Push_Queue {
  public:
    explicit Push_Queue(Queue_Limits limits = {}) : Limits(limits) {}

    void Add(Push_Message message, Push_Clock::time_point now);

    // The message to send now, marked as out; nothing while one is out, the queue is empty, or
    // the next try is not yet due.
    const Push_Message* Take_Due(Push_Clock::time_point now);
    // The message out was received: it goes.
    void Sent();
    // The message out was not received: tried again after a pause, or dropped when it waited
    // longer than the limit.
    void Failed(Push_Clock::time_point now);

    // When the next message is due; nothing while one is out or none waits.
    std::optional<Push_Clock::time_point> Next_Due() const;

    std::size_t Size() const { return Waiting.size(); }
    bool Busy() const { return Out; }
    // Since the start: dropped because the queue was full, and given up after the time limit.
    std::uint64_t Dropped_Full() const { return Full_Drops; }
    std::uint64_t Dropped_Old() const { return Old_Drops; }

  private:
    struct Entry {
        Push_Message Message;
        Push_Clock::time_point Added;
        Push_Clock::time_point Due;
        std::chrono::milliseconds Pause{0};
    };
    Queue_Limits Limits;
    std::deque<Entry> Waiting; // the front is the one out, while Out
    bool Out = false;
    std::uint64_t Full_Drops = 0;
    std::uint64_t Old_Drops = 0;
};

} // namespace talvo::push

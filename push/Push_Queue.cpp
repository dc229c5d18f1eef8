/*
 * Keeps messages in arrival order and lets only the front one be tried. Take_Due marks it as out,
 * and Sent or Failed must follow before another can be taken. While the front waits for its retry,
 * those behind it wait too.
 */
#include "push/Push_Queue.h"

#include <algorithm>

namespace talvo::push {

void Push_Queue::Add(Push_Message message, Push_Clock::time_point now) {
    if (Limits.Capacity == 0) {
        ++Full_Drops;
        return;
    }
    if (Waiting.size() >= Limits.Capacity) {
        // The one out stays: its answer may be on the way.
        auto oldest = Waiting.begin() + (Out ? 1 : 0);
        // Happens with a capacity of 1 while that message is out: the new one is dropped instead.
        if (oldest == Waiting.end()) {
            ++Full_Drops;
            return;
        }
        Waiting.erase(oldest);
        ++Full_Drops;
    }
    Waiting.push_back(Entry{std::move(message), now, now, std::chrono::milliseconds(0)});
}

const Push_Message* Push_Queue::Take_Due(Push_Clock::time_point now) {
    if (Out || Waiting.empty() || Waiting.front().Due > now)
        return nullptr;
    Out = true;
    return &Waiting.front().Message;
}

void Push_Queue::Sent() {
    if (!Out)
        return;
    Out = false;
    Waiting.pop_front();
}

void Push_Queue::Failed(Push_Clock::time_point now) {
    if (!Out)
        return;
    Out = false;
    Entry& e = Waiting.front();
    if (now - e.Added >= Limits.Give_Up_After) {
        Waiting.pop_front();
        ++Old_Drops;
        return;
    }
    // With the default limits the pauses run 1, 2, 4, 8, 16, 32 and then 60 seconds.
    e.Pause = e.Pause.count() == 0 ? Limits.First_Pause : std::min(e.Pause * 2, Limits.Longest_Pause);
    e.Due = now + e.Pause;
}

std::optional<Push_Clock::time_point> Push_Queue::Next_Due() const {
    if (Out || Waiting.empty())
        return std::nullopt;
    return Waiting.front().Due;
}

} // namespace talvo::push

/*
 * Measures the link by pairing each status poll with the reply that closes it. Tick opens a poll,
 * Reply_Accepted closes it as answered, and a poll still open at the next Tick goes down as lost.
 * These timings are shared between threads under Guard, while the reply counts are atomics that
 * can be read without it.
 */
#include "cli/Reply_Watch.h"

#include <algorithm>
#include <vector>

#include "link/Command_Codes.h"

namespace talvo::cli {

namespace {

template <typename T> void Push_Bounded(std::deque<T>& values, T value, std::size_t limit) {
    values.push_back(value);
    while (values.size() > limit)
        values.pop_front();
}

} // namespace

void Reply_Watch::Decode_Reply(std::span<const uint8_t> datagram) {
    // The decoder runs before the count rises, so a thread that sees the new count also sees what
    // the decoder stored.
    Decoder.Decode_Reply(datagram);
    if (datagram.size() < 3)
        return;
    if (datagram[2] == Reply_Status)
        Status_Count.fetch_add(1, std::memory_order_acq_rel);
    else if (datagram[2] == Reply_Reset_Ack)
        Reset_Count.fetch_add(1, std::memory_order_acq_rel);
}

void Reply_Watch::Reply_Accepted(std::span<const uint8_t> datagram) {
    Decoder.Reply_Accepted(datagram);
    // Taken before the lock, so that waiting for Guard does not lengthen the round trip.
    const auto now = Clock::now();
    std::lock_guard lock(Guard);
    Any_Reply = true;
    Last_Reply = now;
    // Only the first status reply after a poll is timed; a repeated one finds nothing outstanding.
    if (Poll_Outstanding && datagram.size() >= 3 && datagram[2] == Reply_Status) {
        Poll_Outstanding = false;
        Push_Bounded(Round_Trips_Ms, std::chrono::duration<double, std::milli>(now - Poll_Sent).count(),
                     Window);
        Push_Bounded(Answered, true, Window);
    }
}

void Reply_Watch::Tick(bool polling) {
    std::lock_guard lock(Guard);
    // A poll still unanswered when the next tick comes counts as lost.
    if (Poll_Outstanding)
        Push_Bounded(Answered, false, Window);
    Poll_Outstanding = polling;
    if (polling)
        Poll_Sent = Clock::now();
}

publish::Link_Health_Figures Reply_Watch::Health() const {
    std::lock_guard lock(Guard);
    publish::Link_Health_Figures f;
    if (!Round_Trips_Ms.empty()) {
        std::vector<double> sorted(Round_Trips_Ms.begin(), Round_Trips_Ms.end());
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        // The median, so one slow reply hardly moves it: 4, 6, 10 and 90 ms give 8.
        f.Round_Trip_Ms = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    }
    if (!Answered.empty()) {
        const auto lost = std::count(Answered.begin(), Answered.end(), false);
        f.Loss_Percent = 100.0 * static_cast<double>(lost) / static_cast<double>(Answered.size());
    }
    if (Any_Reply)
        f.Seconds_Since_Reply = std::chrono::duration<double>(Clock::now() - Last_Reply).count();
    return f;
}

} // namespace talvo::cli

// The push queue's bookkeeping on a made-up clock: its bound, its order, the pauses between tries
// and the time limit.

#include <gtest/gtest.h>

#include "push/Push_Queue.h"

namespace talvo::push {
namespace {

using namespace std::chrono_literals;

Push_Message Numbered(int n) {
    Push_Message m;
    m.Body = QByteArray::number(n);
    return m;
}

TEST(Push_Queue, Full_Drops_The_Oldest_Waiting_And_Counts_It_But_Keeps_The_One_Out) {
    const Push_Clock::time_point t0{};
    Push_Queue q({3, 10min, 1s, 60s});
    for (int n = 1; n <= 3; ++n)
        q.Add(Numbered(n), t0);
    const Push_Message* out = q.Take_Due(t0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Body, "1");
    EXPECT_EQ(q.Take_Due(t0), nullptr); // one out at a time
    q.Add(Numbered(4), t0);
    q.Add(Numbered(5), t0);
    EXPECT_EQ(q.Size(), 3u);
    EXPECT_EQ(q.Dropped_Full(), 2u);
    q.Sent();
    // 2 and 3 went; 4 and 5 follow in order.
    EXPECT_EQ(q.Take_Due(t0)->Body, "4");
    q.Sent();
    EXPECT_EQ(q.Take_Due(t0)->Body, "5");
    q.Sent();
    EXPECT_EQ(q.Size(), 0u);
    EXPECT_FALSE(q.Next_Due());
}

TEST(Push_Queue, Failures_Wait_Longer_Each_Time_Up_To_The_Longest_Pause_Then_Give_Up_At_The_Limit) {
    const Push_Clock::time_point t0{};
    Push_Queue q({100, 10min, 1s, 60s});
    q.Add(Numbered(1), t0);
    q.Add(Numbered(2), t0 + 1s);
    auto now = t0;
    std::vector<std::chrono::seconds> pauses;
    while (q.Take_Due(now)) {
        q.Failed(now);
        if (!q.Next_Due() || q.Dropped_Old() > 0)
            break;
        const auto due = *q.Next_Due();
        pauses.push_back(std::chrono::duration_cast<std::chrono::seconds>(due - now));
        EXPECT_EQ(q.Take_Due(due - 1ms), nullptr); // not before its time
        now = due;
    }
    ASSERT_GE(pauses.size(), 8u);
    EXPECT_EQ(std::vector<std::chrono::seconds>(pauses.begin(), pauses.begin() + 8),
              (std::vector<std::chrono::seconds>{1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s}));
    // The first message was tried for 10 minutes and then dropped, and counted; the second is next.
    EXPECT_EQ(q.Dropped_Old(), 1u);
    EXPECT_GE(now - t0, 10min);
    EXPECT_LT(now - t0, 11min);
    const Push_Message* next = q.Take_Due(now);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Body, "2");
}

} // namespace
} // namespace talvo::push

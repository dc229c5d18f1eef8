// Link health on a made-up clock: round trips, loss and the time since the last reply.
#include <gtest/gtest.h>

#include "monitor/Link_Health.h"

using namespace talvo;
using namespace std::chrono_literals;

namespace {

const Link_Health::Time T0{};

// The poll tick's rhythm: one request per 200 ms tick, answered after rtt, every lost-th
// reply missing (0: none lost).
void Poll(Link_Health& h, int ticks, std::chrono::milliseconds rtt, int lost = 0,
          Link_Health::Time start = T0) {
    for (int i = 0; i < ticks; ++i) {
        const auto sent = start + i * 200ms;
        h.Request_Sent(sent);
        if (lost == 0 || (i + 1) % lost != 0)
            h.Status_Reply_Received(sent + rtt);
    }
}

} // namespace

TEST(Link_Health_Test, NothingKnownBeforeTheFirstExchange) {
    Link_Health h;
    const auto f = h.Figures(T0);
    EXPECT_FALSE(f.Round_Trip_Ms);
    EXPECT_FALSE(f.Loss_Percent);
    EXPECT_FALSE(f.Seconds_Since_Reply);
    EXPECT_EQ(Link_Health_Text(f), "Link: -, - lost, no reply yet");
}

TEST(Link_Health_Test, LossAndRoundTripWithLostReplies) {
    struct Case {
        int Lost_Every;
        std::chrono::milliseconds Rtt;
        double Loss;
    };
    for (const Case c : {Case{0, 3ms, 0.0}, Case{5, 40ms, 20.0}, Case{4, 150ms, 25.0}, Case{2, 10ms, 50.0}}) {
        SCOPED_TRACE(c.Lost_Every);
        Link_Health h;
        Poll(h, 200, c.Rtt, c.Lost_Every);
        // The last request of the run may still wait: look once it has timed out.
        const auto f = h.Figures(T0 + 200 * 200ms + 2s);
        ASSERT_TRUE(f.Round_Trip_Ms);
        // A lost reply must not shift the later round trips by a poll interval.
        EXPECT_NEAR(*f.Round_Trip_Ms, static_cast<double>(c.Rtt.count()), 0.01);
        EXPECT_EQ(f.Answered, 20);
        ASSERT_TRUE(f.Loss_Percent);
        EXPECT_NEAR(*f.Loss_Percent, c.Loss, 0.01);
        EXPECT_EQ(f.Settled, 100);
    }
}

TEST(Link_Health_Test, TwoRequestsOfOneTickAreBothAnswered) {
    Link_Health h;
    for (int i = 0; i < 30; ++i) {
        const auto sent = T0 + i * 200ms;
        h.Request_Sent(sent);
        h.Request_Sent(sent + 1ms);
        h.Status_Reply_Received(sent + 5ms);
        if (i % 3 != 0) // every third tick one of the two replies is lost
            h.Status_Reply_Received(sent + 6ms);
    }
    const auto f = h.Figures(T0 + 10s);
    EXPECT_NEAR(*f.Round_Trip_Ms, 5.0, 0.01);
    EXPECT_NEAR(*f.Loss_Percent, 100.0 * 10 / 60, 0.01);
}

TEST(Link_Health_Test, MedianIgnoresOutliersAndUsesTheLastTwenty) {
    Link_Health h;
    Poll(h, 40, 900ms); // older slow replies leave the window
    Poll(h, 20, 10ms, 0, T0 + 100s);
    h.Request_Sent(T0 + 200s);
    h.Status_Reply_Received(T0 + 200s + 500ms); // one outlier among twenty
    const auto f = h.Figures(T0 + 201s);
    EXPECT_NEAR(*f.Round_Trip_Ms, 10.0, 0.01);
    EXPECT_EQ(f.Answered, 20);
}

TEST(Link_Health_Test, SilenceCountsAsLossAndAgesTheLastReply) {
    Link_Health h;
    Poll(h, 10, 20ms);
    // The controller falls silent for 5 s; the poll tick goes on asking.
    for (int i = 10; i < 35; ++i)
        h.Request_Sent(T0 + i * 200ms);
    const auto now = T0 + 35 * 200ms;
    const auto f = h.Figures(now);
    // Requests younger than the reply timeout are not counted yet.
    EXPECT_EQ(f.Settled, 31);
    EXPECT_NEAR(*f.Loss_Percent, 100.0 * 21 / 31, 0.01);
    EXPECT_NEAR(*f.Seconds_Since_Reply, 7.0 - (1.8 + 0.02), 0.001);
    EXPECT_EQ(Link_Health_Text(f), "Link: 20.0 ms, 68 % lost, last reply 5 s ago");

    // Any datagram counts as a sign of life; Reset forgets everything.
    h.Datagram_Received(now);
    EXPECT_NEAR(*h.Figures(now + 1s).Seconds_Since_Reply, 1.0, 0.001);
    h.Reset();
    EXPECT_FALSE(h.Figures(now).Loss_Percent);
}

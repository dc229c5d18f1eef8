// Link health on a made-up clock: round trips, loss and the time since the last reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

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

namespace {

// The poll tick's rhythm against a controller that answers late: two requests per 200 ms tick,
// every reply delay after its request unless drop() says it is lost. Requests and replies are
// fed in the order of their times, so replies to one tick arrive after later ticks' requests.
// Returns the share of the last 100 requests whose reply was dropped.
double Poll_Late(Link_Health& h, int ticks, std::chrono::milliseconds delay,
                 const std::function<bool()>& drop) {
    std::vector<std::pair<Link_Health::Time, bool>> feed; // time, true for a reply
    std::vector<bool> dropped;
    for (int i = 0; i < ticks; ++i)
        for (int k = 0; k < 2; ++k) {
            const auto sent = T0 + i * 200ms + k * 50us;
            feed.emplace_back(sent, false);
            dropped.push_back(drop());
            if (!dropped.back())
                feed.emplace_back(sent + delay, true);
        }
    std::stable_sort(feed.begin(), feed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, reply] : feed)
        reply ? h.Status_Reply_Received(at) : h.Request_Sent(at);
    return 100.0 * static_cast<double>(std::count(dropped.end() - 100, dropped.end(), true)) / 100.0;
}

} // namespace

TEST(Link_Health_Test, RepliesOfASlowControllerAreCreditedToTheirOwnTick) {
    for (const auto delay : {0ms, 5ms, 100ms, 300ms, 900ms}) {
        SCOPED_TRACE(delay.count());
        Link_Health h;
        Poll_Late(h, 100, delay, [] { return false; });
        const auto f = h.Figures(T0 + 100 * 200ms + 2s);
        ASSERT_TRUE(f.Round_Trip_Ms && f.Loss_Percent);
        EXPECT_NEAR(*f.Round_Trip_Ms, static_cast<double>(delay.count()), 0.1);
        EXPECT_EQ(*f.Loss_Percent, 0.0);
        EXPECT_EQ(f.Settled, 100);
    }
}

TEST(Link_Health_Test, LostRepliesOfASlowControllerAreCountedAndDoNotShiftTheRoundTrip) {
    for (const int percent : {20, 50})
        for (const auto delay : {5ms, 300ms, 900ms}) {
            SCOPED_TRACE(testing::Message() << percent << " % lost, " << delay.count() << " ms");
            std::mt19937 random(static_cast<unsigned>(percent * 1000 + delay.count()));
            std::uniform_int_distribution<int> hundred(0, 99);
            Link_Health h;
            // The first reply of a connection anchors the pairing: it is let through.
            int replies = 0;
            const double truth =
                Poll_Late(h, 150, delay, [&] { return replies++ > 0 && hundred(random) < percent; });
            const auto f = h.Figures(T0 + 150 * 200ms + 2s);
            ASSERT_TRUE(f.Round_Trip_Ms && f.Loss_Percent);
            EXPECT_NEAR(*f.Round_Trip_Ms, static_cast<double>(delay.count()), 0.1);
            EXPECT_NEAR(*f.Loss_Percent, truth, 2.0);
        }
}

// One request per 100 ms tick against a controller that answers in the order asked, each reply
// delay(i) after its request (or after the reply before it, whichever is later): three requests
// in flight at 230 ms, as the link tests poll.
TEST(Link_Health_Test, A_Reply_Held_Up_Or_A_Delay_That_Changes_Does_Not_Shift_The_Later_Replies_By_A_Tick) {
    struct Case {
        const char* Name;
        std::function<std::chrono::milliseconds(int)> Delay;
        double Final_Ms;
    };
    const std::vector<Case> cases = {
        {"one reply held up past the tolerance", [](int i) { return i == 30 ? 300ms : 230ms; }, 230},
        {"the controller becomes faster", [](int i) { return i < 40 ? 230ms : 30ms; }, 30},
    };
    constexpr int ticks = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::pair<Link_Health::Time, bool>> feed; // time, true for a reply
        Link_Health::Time last_reply = T0;
        for (int i = 0; i < ticks; ++i) {
            const auto sent = T0 + i * 100ms;
            feed.emplace_back(sent, false);
            last_reply = std::max(last_reply, sent + c.Delay(i));
            feed.emplace_back(last_reply, true);
        }
        std::stable_sort(feed.begin(), feed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Link_Health h;
        for (const auto& [at, reply] : feed)
            reply ? h.Status_Reply_Received(at) : h.Request_Sent(at);
        const auto f = h.Figures(T0 + ticks * 100ms + 2s);
        ASSERT_TRUE(f.Round_Trip_Ms && f.Loss_Percent);
        EXPECT_NEAR(*f.Round_Trip_Ms, c.Final_Ms, 0.1);
        // Every request was answered: a reply taken for another's costs a request or two at most.
        EXPECT_LE(*f.Loss_Percent, 2.0);
    }
}

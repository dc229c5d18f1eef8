#pragma once
// Health of the status exchange: the round-trip time (median of the last 20 answered status
// requests), the loss (share of the last 100 status requests left unanswered) and the time since
// the last reply. Fed with the times requests leave and replies arrive, so any clock will do.
// One instance per controller; the poll tick and the receive thread may feed it at once.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include <QString>

namespace talvo {

struct Link_Health_Figures {
    std::optional<double> Round_Trip_Ms; // no answered request yet: nothing
    std::optional<double> Loss_Percent;  // no request settled yet: nothing
    std::optional<double> Seconds_Since_Reply;
    int Answered = 0; // round trips behind the median
    int Settled = 0;  // requests behind the loss
};

// "Link: 1.2 ms, 0 % lost, last reply 0 s ago"; dashes for what is not known yet.
QString Link_Health_Text(const Link_Health_Figures& figures);

class Link_Health {
  public:
    using Time = std::chrono::steady_clock::time_point;
    static constexpr std::size_t Round_Trip_Window = 20;
    static constexpr std::size_t Loss_Window = 100;

    struct Timing {
        // A request still unanswered this long after it left counts as lost.
        std::chrono::milliseconds Reply_Timeout{1000};
        // A reply fits a request when its round trip is this close to the recent median. Well
        // under half the poll interval, so that it tells one tick's request from the next's.
        std::chrono::milliseconds Round_Trip_Tolerance{50};
    };

    Link_Health() : Link_Health(Timing{}) {}
    explicit Link_Health(Timing timing);

    // A new connection: the figures start over.
    void Reset();
    // A status request is about to leave: called before it is sent, so that its reply, however
    // fast, always finds it.
    void Request_Sent(Time at);
    // A status reply arrived.
    void Status_Reply_Received(Time at);
    // Any accepted datagram: the controller is alive.
    void Datagram_Received(Time at);

    Link_Health_Figures Figures(Time now) const;

  private:
    struct Request {
        Time Sent;
        enum { Waiting, Answered, Lost } State = Waiting;
    };
    void Record_Round_Trip(std::chrono::steady_clock::duration rtt);
    std::optional<double> Median_Locked() const;

    Timing Timing_;
    mutable std::mutex Guard;
    std::deque<Request> Requests;   // the last Loss_Window, oldest first
    std::deque<double> Round_Trips; // ms, the last Round_Trip_Window, oldest first
    std::optional<Time> Last_Reply;
    bool Skipped_A_Request = false; // the last reply was paired past a request still waiting
};

} // namespace talvo

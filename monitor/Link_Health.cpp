#include "monitor/Link_Health.h"

#include <algorithm>
#include <vector>

namespace talvo {

QString Link_Health_Text(const Link_Health_Figures& f) {
    const QString dash = QStringLiteral("-");
    const QString rtt =
        f.Round_Trip_Ms ? QString::number(*f.Round_Trip_Ms, 'f', 1) + QStringLiteral(" ms") : dash;
    const QString loss = f.Loss_Percent ? QString::number(*f.Loss_Percent, 'f', 0) + QStringLiteral(" % lost")
                                        : dash + QStringLiteral(" lost");
    const QString last =
        f.Seconds_Since_Reply
            ? QStringLiteral("last reply %1 s ago").arg(static_cast<qint64>(*f.Seconds_Since_Reply))
            : QStringLiteral("no reply yet");
    return QStringLiteral("Link: %1, %2, %3").arg(rtt, loss, last);
}

Link_Health::Link_Health(Timing timing) : Timing_(timing) {}

void Link_Health::Reset() {
    std::lock_guard lock(Guard);
    Requests.clear();
    Round_Trips.clear();
    Last_Reply.reset();
}

void Link_Health::Request_Sent(Time at) {
    std::lock_guard lock(Guard);
    Requests.push_back({at});
    while (Requests.size() > Loss_Window)
        Requests.pop_front();
}

void Link_Health::Status_Reply_Received(Time at) {
    std::lock_guard lock(Guard);
    Last_Reply = at;
    // Replies carry no sequence number. A reply answers the oldest waiting request of the latest
    // burst; waiting requests of earlier bursts were lost. Matched the other way round, one lost
    // reply would shift every later round trip by a poll interval.
    auto latest = std::find_if(Requests.rbegin(), Requests.rend(),
                               [](const Request& r) { return r.State == Request::Waiting; });
    if (latest == Requests.rend())
        return;
    const Time burst_end = latest->Sent;
    Request* answer = nullptr;
    for (Request& r : Requests) {
        if (r.State != Request::Waiting)
            continue;
        if (burst_end - r.Sent > Timing_.Burst_Gap) {
            r.State = Request::Lost;
        } else if (!answer) {
            answer = &r;
        }
    }
    if (answer && answer->Sent <= at) {
        answer->State = Request::Answered;
        Record_Round_Trip(at - answer->Sent);
    }
}

void Link_Health::Datagram_Received(Time at) {
    std::lock_guard lock(Guard);
    if (!Last_Reply || *Last_Reply < at)
        Last_Reply = at;
}

void Link_Health::Record_Round_Trip(std::chrono::steady_clock::duration rtt) {
    Round_Trips.push_back(std::chrono::duration<double, std::milli>(rtt).count());
    while (Round_Trips.size() > Round_Trip_Window)
        Round_Trips.pop_front();
}

Link_Health_Figures Link_Health::Figures(Time now) const {
    std::lock_guard lock(Guard);
    Link_Health_Figures f;
    if (!Round_Trips.empty()) {
        std::vector<double> sorted(Round_Trips.begin(), Round_Trips.end());
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        f.Round_Trip_Ms = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
        f.Answered = static_cast<int>(n);
    }
    int lost = 0;
    for (const Request& r : Requests) {
        const bool timed_out = r.State == Request::Waiting && now - r.Sent >= Timing_.Reply_Timeout;
        if (r.State == Request::Lost || timed_out)
            ++lost;
        if (r.State != Request::Waiting || timed_out)
            ++f.Settled;
    }
    if (f.Settled > 0)
        f.Loss_Percent = 100.0 * lost / f.Settled;
    if (Last_Reply)
        f.Seconds_Since_Reply = std::chrono::duration<double>(now - *Last_Reply).count();
    return f;
}

} // namespace talvo

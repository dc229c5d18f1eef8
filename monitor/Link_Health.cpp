#include "monitor/Link_Health.h"

#include <algorithm>
#include <cmath>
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
    Skipped_A_Request = false;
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
    // Replies carry no sequence number but come back in the order asked. A reply answers the
    // oldest waiting request whose round trip fits the recent ones; without such a request (the
    // first replies, or a delay that changed) the oldest waiting one. Requests older than the
    // answered one will get no reply any more: they are lost. A reply of a late controller thus
    // stays with its own tick, and a lost reply does not shift the later ones by a tick.
    const std::optional<double> usual = Median_Locked();
    Request* oldest = nullptr;
    Request* fitting = nullptr;
    for (Request& r : Requests) {
        if (r.State != Request::Waiting || r.Sent > at)
            continue;
        if (at - r.Sent >= Timing_.Reply_Timeout) {
            r.State = Request::Lost;
            continue;
        }
        if (!oldest)
            oldest = &r;
        const double ms = std::chrono::duration<double, std::milli>(at - r.Sent).count();
        if (!fitting && usual &&
            std::abs(ms - *usual) <= static_cast<double>(Timing_.Round_Trip_Tolerance.count()))
            fitting = &r;
    }
    // A reply held up on its way past the tolerance fits the next request instead of its own,
    // which is then taken for lost. The reply after it finds only requests younger than the
    // recent round trips: it is left unpaired once, so that the later replies find their own
    // requests again rather than every one being shifted by a tick. Otherwise such a reply is
    // paired as before: the controller has become faster.
    if (!fitting && oldest && usual && Skipped_A_Request &&
        std::chrono::duration<double, std::milli>(at - oldest->Sent).count() <
            *usual - static_cast<double>(Timing_.Round_Trip_Tolerance.count())) {
        Skipped_A_Request = false;
        return;
    }
    Request* answer = fitting ? fitting : oldest;
    Skipped_A_Request = false;
    if (!answer)
        return;
    for (Request& r : Requests) {
        if (&r == answer)
            break;
        if (r.State == Request::Waiting) {
            r.State = Request::Lost;
            Skipped_A_Request = true;
        }
    }
    answer->State = Request::Answered;
    Record_Round_Trip(at - answer->Sent);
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

std::optional<double> Link_Health::Median_Locked() const {
    if (Round_Trips.empty())
        return std::nullopt;
    std::vector<double> v(Round_Trips.begin(), Round_Trips.end());
    const std::size_t n = v.size();
    const auto upper = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(v.begin(), upper, v.end());
    if (n % 2)
        return *upper;
    // The lower middle is the largest of the half before the upper one.
    return (*std::max_element(v.begin(), upper) + *upper) / 2.0;
}

Link_Health_Figures Link_Health::Figures(Time now) const {
    std::lock_guard lock(Guard);
    Link_Health_Figures f;
    f.Round_Trip_Ms = Median_Locked();
    f.Answered = static_cast<int>(Round_Trips.size());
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

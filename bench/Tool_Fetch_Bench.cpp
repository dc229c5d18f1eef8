// Time to read 100 tool names from the simulated controller over loopback, next to 100 plain
// request/reply round trips measured in the same run. Target: the fetch takes no longer than
// three times the round trips plus one poll period (10 ms).
// Usage: tool_fetch_bench [runs, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "monitor/Reply_Decoder.h"
#include "monitor/Requests.h"
#include "monitor/Tick_Timers.h"
#include "monitor/Window_Picture.h"
#include "sim/Controller_Simulator.h"
#include "sim/Tool_Table.h"
#include "tools/Tool_Fetch.h"

using namespace talvo;
using Clock = std::chrono::steady_clock;

namespace {

// Links to a simulated controller with 100 tools and times two things in turn: 100 status
// requests, each waiting for its reply before the next goes out, and one whole tool fetch. The
// main thread follows both by spinning on state that it shares with the link: Reply_Received for
// the round trips, Comm_State for the fetch. The fetch is attached to the decoder before the
// server thread starts, and Comm_State is set to Polling before timing begins. The exit code is 0
// only when the median fetch meets the target.
template <typename Condition> bool Spin_Until(Condition done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        // Yields instead of sleeping, because a sleep of a millisecond or so would be added to
        // each short round trip being timed.
        std::this_thread::yield();
    }
    return true;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Works on a copy, so the caller's order stays. An even count gives the upper middle value: four
// values give the third smallest. The vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Text that is no number gives 0 from atoi, which is raised to 1, so the medians always have a
    // value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    constexpr int Round_Trips = 100;
    constexpr double Poll_Period_Ms = 10.0;

    sim::Controller_Simulator controller;
    if (!controller.Start_On_Free_Loopback()) {
        std::fprintf(stderr, "no loopback address free for the simulator\n");
        return 1;
    }
    controller.Set_Identity({7000, 3.0f, "TALVO ROUTER"}); // a K5: 100 tools
    sim::Tool_Table table(controller);

    Link link;
    TALVO_Status_Structure status;
    Reply_Decoder decoder(status);
    Tools_Data_Table tools;
    Window_Picture picture;
    Still_Timers timers(10);
    Tool_Fetch fetch(link, status, tools, picture, timers);
    fetch.Attach(decoder);

    link.Network.Controller_IP = controller.Address();
    link.Start_Server_Thread(decoder);
    if (!Spin_Until([&] { return link.Server_Thread_Running.load(); }, std::chrono::seconds(5))) {
        std::fprintf(stderr, "no receive port free\n");
        return 1;
    }
    link.Open_Send_Endpoint(controller.Address());
    Send_Identity_Request(link);
    if (!Spin_Until([&] { return status.Comm_State == Identified; }, std::chrono::seconds(5)) ||
        status.Tool_Count != 100) {
        std::fprintf(stderr, "the simulator did not identify itself as a K5\n");
        link.Stop_Server_Thread();
        return 1;
    }
    status.Comm_State = Polling;

    std::vector<double> trips, fetches;
    bool complete = true;
    // With 5 runs the loop passes 6 times, and run 0 is measured but not kept.
    for (int run = 0; run <= runs && complete; ++run) {
        auto start = Clock::now();
        for (int i = 0; i < Round_Trips && complete; ++i) {
            Send_Status_Request(link, true);
            complete = Spin_Until([&] { return link.Reply_Received.load(); }, std::chrono::seconds(2));
        }
        const double trip_ms = Ms(Clock::now() - start);

        start = Clock::now();
        fetch.Img_Get_Tools_DataClick();
        complete = complete &&
                   Spin_Until([&] { return status.Comm_State == Tools_Fetched; }, std::chrono::seconds(10));
        const double fetch_ms = Ms(Clock::now() - start);
        // Takes away the Tools_Fetched of this run, which could otherwise end the next run's wait
        // at once.
        status.Comm_State = Polling;
        if (run > 0) { // the first run warms up
            trips.push_back(trip_ms);
            fetches.push_back(fetch_ms);
        }
    }
    link.Stop_Server_Thread();
    if (!complete) {
        std::fprintf(stderr, "a reply did not come\n");
        return 1;
    }

    const double trip = Median(trips);
    const double fetch_time = Median(fetches);
    // With a median of 4 ms for the 100 round trips, the fetch may take 3 x 4 + 10 = 22 ms.
    const double target = 3 * trip + Poll_Period_Ms;
    std::printf("runs: %d (after one warm-up)\n", runs);
    std::printf("100 round trips:   median %.1f ms (%.3f ms each)\n", trip, trip / Round_Trips);
    std::printf("fetch of 100 tools: median %.1f ms, slowest %.1f ms\n", fetch_time,
                *std::max_element(fetches.begin(), fetches.end()));
    std::printf("target: within %.1f ms (3 x round trips + one poll period): %s\n", target,
                fetch_time <= target ? "met" : "MISSED");
    return fetch_time <= target ? 0 : 1;
}

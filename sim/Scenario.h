#pragma once
// Timed scripts for the simulated controller: each step changes the machine or the faults, then
// holds for a while. The demo shows every display state of the main window in turn.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "sim/Controller_Simulator.h"

namespace talvo::sim {

struct Scenario_Step {
    std::string Name;
    std::chrono::milliseconds Hold;
    std::function<void(Controller_Simulator&)> Apply;
};

class Scenario {
  public:
    explicit Scenario(std::vector<Scenario_Step> steps, bool repeat = true);

    // Applies every step whose time has come; call it often (every 100 ms is plenty).
    // Returns the name of the step applied now, or an empty text.
    std::string Advance(Controller_Simulator& sim, Clock::time_point now = Clock::now());
    bool Finished() const { return !Repeat && Next >= Steps.size(); }

  private:
    std::vector<Scenario_Step> Steps;
    bool Repeat;
    std::size_t Next = 0;
    Clock::time_point Due{};
};

// A machining job, a tool change, alarms, a job-counter change and a silent spell, in a loop.
// job is the length of the machining job.
Scenario Demo_Scenario(std::chrono::milliseconds job = std::chrono::seconds(30));

} // namespace talvo::sim

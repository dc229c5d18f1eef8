/*
 * Plays a list of timed steps against a simulator, driven by a caller that keeps calling Advance.
 * A call applies at most one step and counts its Hold from the time passed in, so a late call
 * shifts the rest of the script instead of skipping steps. Demo_Scenario builds such a script from
 * small changes to the machine and the faults.
 */
#include "sim/Scenario.h"

namespace talvo::sim {

using namespace std::chrono_literals;

Scenario::Scenario(std::vector<Scenario_Step> steps, bool repeat) : Steps(std::move(steps)), Repeat(repeat) {}

std::string Scenario::Advance(Controller_Simulator& sim, Clock::time_point now) {
    // Due starts at the clock's epoch, so the first step need not wait. Without Repeat, the script
    // is finished as soon as its last step is applied, before that step's Hold has run out.
    if (Steps.empty() || Finished() || now < Due)
        return {};
    if (Next >= Steps.size())
        Next = 0;
    const Scenario_Step& step = Steps[Next++];
    step.Apply(sim);
    Due = now + step.Hold;
    return step.Name;
}

Scenario Demo_Scenario(std::chrono::milliseconds job) {
    auto machine = [](std::function<void(Sim_Machine&)> change) {
        // Captured by copy, because the step runs long after Demo_Scenario has returned.
        return [change](Controller_Simulator& sim) { sim.Update_Machine(change); };
    };
    // With a 30 s job the holds add up to 74 s a round.
    std::vector<Scenario_Step> steps{
        {"machining job", job,
         [job](Controller_Simulator& sim) {
             sim.Start_Job({job, "BRACKET-17.NC"});
         }},
        {"stopped", 4s, machine([](Sim_Machine& m) { m.Machine_State = 0; })},
        {"tool change pending", 6s, machine([](Sim_Machine& m) { m.Tool_Change_Byte = 0; })},
        {"tool change done", 3s, machine([](Sim_Machine& m) { m.Tool_Change_Byte = 1; })},
        {"spindle alarm", 6s, machine([](Sim_Machine& m) { m.Alarm_Code = 5; })},
        {"alarm without a text", 4s, machine([](Sim_Machine& m) { m.Alarm_Code = 6; })},
        {"alarm cleared", 3s, machine([](Sim_Machine& m) { m.Alarm_Code = 255; })},
        {"silent", 13s,
         [](Controller_Simulator& sim) {
             auto f = sim.Faults();
             f.Silent = true;
             sim.Set_Faults(f);
         }},
        {"answering again", 5s,
         [](Controller_Simulator& sim) {
             auto f = sim.Faults();
             f.Silent = false;
             sim.Set_Faults(f);
         }},
    };
    return Scenario(std::move(steps));
}

} // namespace talvo::sim

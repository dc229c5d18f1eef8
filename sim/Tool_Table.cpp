/*
 * Answers command 8, a request for one tool's name, on behalf of a simulator, with faults that can
 * be set per tool. The table and the handler it registers share one State behind a mutex, so names
 * and faults can change while requests are being answered. The simulator must outlive the table,
 * whose destructor still calls it.
 */
#include "sim/Tool_Table.h"

#include <algorithm>

namespace talvo::sim {

struct Tool_Table::State {
    mutable std::mutex Guard;
    std::optional<std::vector<std::string>> Names;
    Tool_Table_Faults Faults;
    std::vector<int> Requested;
    Controller_Simulator* Simulator = nullptr;

    // Guard must be held. Without set names the serial number decides: 5000 gives 32 tools, 5001
    // gives 100. An empty list set by Set_Names means no tools at all.
    int Count_Locked() const {
        if (Names)
            return static_cast<int>(Names->size());
        return Simulator->Identity().Serial_Number > 5000 ? 100 : 32;
    }
    // Does no range check; callers compare index with Count_Locked first, under the same lock.
    std::string Name_Locked(int index) const {
        return Names ? (*Names)[static_cast<std::size_t>(index)] : Default_Tool_Name(index);
    }

    void Answer(const Sim_Request& request, Reply_Sink& sink) {
        if (request.Data.size() < 4)
            return;
        const int index = request.Data[3];
        std::vector<std::vector<uint8_t>> replies;
        {
            std::lock_guard lock(Guard);
            // Recorded before any check below, so unknown tools and lost replies show up in
            // Requested too.
            Requested.push_back(index);
            // A tool the controller does not have gets no answer.
            if (index >= Count_Locked())
                return;
            // Erasing uses the fault up. A tool listed here and in Wrong_Index_Once gets no answer
            // at first, then a wrong index, then a correct reply.
            if (Faults.Lose_First_Reply.erase(index) > 0)
                return;
            int carried = index;
            if (auto it = Faults.Wrong_Index_Once.find(index); it != Faults.Wrong_Index_Once.end()) {
                carried = it->second;
                Faults.Wrong_Index_Once.erase(it);
            }
            // Just the index byte is falsified; the name is still that of the requested tool.
            auto reply = Tool_Reply(static_cast<uint8_t>(carried), Name_Locked(index));
            if (Faults.Duplicate_All || Faults.Duplicate_Reply.count(index) > 0)
                replies.push_back(reply);
            replies.push_back(std::move(reply));
        }
        // Sent after Guard is released, so the sink never runs under this lock.
        for (auto& r : replies)
            sink.Reply(std::move(r));
    }
};

Tool_Table::Tool_Table(Controller_Simulator& simulator)
    : Simulator(simulator), Shared(std::make_shared<State>()) {
    // Must be set before the handler is registered, since Answer may need it from then on.
    Shared->Simulator = &simulator;
    // The handler keeps the state alive even if it is running while this table goes away.
    Simulator.Set_Command_Handler(
        8, [state = Shared](const Sim_Request& request, Reply_Sink& sink) { state->Answer(request, sink); });
}

Tool_Table::~Tool_Table() {
    // An empty handler leaves command 8 unanswered from here on.
    Simulator.Set_Command_Handler(8, [](const Sim_Request&, Reply_Sink&) {});
}

void Tool_Table::Set_Names(std::vector<std::string> names) {
    std::lock_guard lock(Shared->Guard);
    Shared->Names = std::move(names);
}

void Tool_Table::Use_Default_Names() {
    std::lock_guard lock(Shared->Guard);
    Shared->Names.reset();
}

int Tool_Table::Tool_Count() const {
    std::lock_guard lock(Shared->Guard);
    return Shared->Count_Locked();
}

std::string Tool_Table::Name(int index) const {
    std::lock_guard lock(Shared->Guard);
    return index >= 0 && index < Shared->Count_Locked() ? Shared->Name_Locked(index) : std::string();
}

std::string Tool_Table::Default_Tool_Name(int index) {
    // Index 12 gives "DRILL 5MM T12": kind 12 % 5 = 2, size 3 + 12 % 10 = 5. index must not be
    // negative.
    static const char* const kinds[] = {"FLAT END MILL", "BALL NOSE", "DRILL", "CHAMFER", "V-BIT"};
    return std::string(kinds[index % 5]) + " " + std::to_string(3 + index % 10) + "MM T" +
           std::to_string(index);
}

void Tool_Table::Set_Faults(const Tool_Table_Faults& faults) {
    std::lock_guard lock(Shared->Guard);
    // Replaces the whole set, so faults already used up are armed again if listed.
    Shared->Faults = faults;
}

std::vector<int> Tool_Table::Requested_Indices() const {
    std::lock_guard lock(Shared->Guard);
    return Shared->Requested;
}

std::vector<uint8_t> Tool_Table::Tool_Reply(uint8_t index, const std::string& name) {
    // Sized once and filled, which also keeps GCC's array-bounds check quiet at -O2.
    std::vector<uint8_t> d(4 + name.size(), 0);
    d[2] = 8;
    d[3] = index;
    std::copy(name.begin(), name.end(), d.begin() + 4);
    return d;
}

} // namespace talvo::sim

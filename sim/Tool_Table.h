#pragma once
// The simulated controller's tool table: answers the tool request (command 8) with one tool's
// index and name, and can lose, repeat or mislabel its answers.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/Controller_Simulator.h"

namespace talvo::sim {

struct Tool_Table_Faults {
    std::set<int> Lose_First_Reply;      // the first answer for each of these tools is lost
    std::set<int> Duplicate_Reply;       // the answer for each of these tools is sent twice
    bool Duplicate_All = false;          // every answer is sent twice
    std::map<int, int> Wrong_Index_Once; // the first answer for tool k carries this index instead
};

class Tool_Table {
  public:
    // Takes over command 8 of the simulator, which must outlive this table's use.
    explicit Tool_Table(Controller_Simulator& simulator);
    ~Tool_Table();
    Tool_Table(const Tool_Table&) = delete;
    Tool_Table& operator=(const Tool_Table&) = delete;

    // The names of tools 0.. in order; their number is the tool count. Empty names and names
    // longer than 32 bytes are sent as they are. Without names the table has 32 tools, or 100
    // when the simulator's serial number is above 5000, named by Default_Tool_Name.
    void Set_Names(std::vector<std::string> names);
    void Use_Default_Names();
    int Tool_Count() const;
    std::string Name(int index) const;
    static std::string Default_Tool_Name(int index);

    void Set_Faults(const Tool_Table_Faults& faults);

    // The index byte of every tool request seen, in order.
    std::vector<int> Requested_Indices() const;

    // A type-8 reply: index, then the name's bytes.
    static std::vector<uint8_t> Tool_Reply(uint8_t index, const std::string& name);

  private:
    struct State;
    Controller_Simulator& Simulator;
    std::shared_ptr<State> Shared;
};

} // namespace talvo::sim

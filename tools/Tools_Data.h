#pragma once
// The tool table: one name per tool number, written by the receive thread during a fetch and
// read by the GUI thread for the list and the report. Each name is handed over whole.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "monitor/Controller_Status.h"

namespace talvo {

struct Tools_Data_Structure {
    Tools_Data_Structure() { Tool_Name.Set("-"); }
    // Raw bytes as the controller sent them; "-" until the tool is read.
    Shared_Text Tool_Name;
};

// The controller whose whole table the names are: set when a read has gone through every tool.
struct Tools_Read_Source {
    bool Complete = false;
    bool Is_K5_Model = false;
    int32_t Serial_Number = 0;
    int32_t Tool_Count = 0;
};

class Tools_Data_Table {
  public:
    static constexpr int Size = 100;

    // A read starting (GUI thread) clears the source; its last reply (receive thread) sets it.
    void Set_Read_Source(const Tools_Read_Source& source) {
        std::lock_guard lock(Source_Lock);
        Source = source;
    }
    Tools_Read_Source Read_Source() const {
        std::lock_guard lock(Source_Lock);
        return Source;
    }

    static constexpr bool Has_Index(int index) { return index >= 0 && index < Size; }

    // The stored name; an index outside the table has none.
    std::string Tool_Name(int index) const {
        return Has_Index(index) ? Entries[Index(index)].Tool_Name.Get() : std::string();
    }
    // Replaces the name whole; an index outside the table is ignored.
    void Set_Tool_Name(int index, std::string name) {
        if (Has_Index(index))
            Entries[Index(index)].Tool_Name.Set(std::move(name));
    }

  private:
    static std::size_t Index(int index) { return static_cast<std::size_t>(index); }

    std::array<Tools_Data_Structure, Size> Entries;
    mutable std::mutex Source_Lock;
    Tools_Read_Source Source;
};

} // namespace talvo

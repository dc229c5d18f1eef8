#pragma once
// The tool table: one name per tool number, written by the receive thread during a fetch and
// read by the GUI thread for the list and the report. Each name is handed over whole.

#include <array>
#include <string>

#include "monitor/Controller_Status.h"

namespace talvo {

struct Tools_Data_Structure {
    Tools_Data_Structure() { Tool_Name.Set("-"); }
    // Raw bytes as the controller sent them; "-" until the tool is read.
    Shared_Text Tool_Name;
};

class Tools_Data_Table {
  public:
    static constexpr int Size = 100;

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
};

} // namespace talvo

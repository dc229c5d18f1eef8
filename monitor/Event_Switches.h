#pragma once
// The operator's switches for the kinds of notification, kept in TALVO_Link.ini beside the
// settings file (the 88-byte settings record has no room for them and stays as it is).

#include <array>
#include <optional>

#include <QString>

#include "monitor/Machine_Events.h"

namespace talvo {

enum class Event_Switch { Job_Finished, Alarm, Tool_Change, Link, Transfer };
inline constexpr std::array<Event_Switch, 5> All_Event_Switches{
    Event_Switch::Job_Finished, Event_Switch::Alarm, Event_Switch::Tool_Change, Event_Switch::Link,
    Event_Switch::Transfer};

inline constexpr const char* Ini_File_Name = "TALVO_Link.ini";

// The switch that governs an event kind; nothing for kinds that are never notified.
std::optional<Event_Switch> Switch_For(Event_Kind kind);
// The key in the ini file and the text of the tray menu's entry.
QString Switch_Key(Event_Switch s);
QString Switch_Label(Event_Switch s);
// TALVO_Link.ini in the folder of the settings file.
QString Ini_Path_Beside(const QString& settings_path);

struct Event_Switches {
    std::array<bool, All_Event_Switches.size()> On{true, true, true, true, true};

    bool Is_On(Event_Switch s) const { return On[static_cast<std::size_t>(s)]; }
    void Set(Event_Switch s, bool on) { On[static_cast<std::size_t>(s)] = on; }
    // Whether an event of this kind is shown: its switch is on (kinds without one never are).
    bool Shows(Event_Kind kind) const;
};

// Missing file or keys: every switch on.
Event_Switches Load_Event_Switches(const QString& ini_path);
// Writes every switch; false when the file cannot be written.
bool Save_Event_Switches(const QString& ini_path, const Event_Switches& switches);

} // namespace talvo

#pragma once
// One controller's state as users see it: identity, online, the kind of state and the machine
// status text exactly as the window shows it, alarm, tool change, progress, running file, job
// time, jobs and the link's health. The core produces it from the status record and the display
// logic; the terminal, the JSON, MQTT and the tray read it.

#include <cstdint>
#include <string>

#include <QString>

#include "monitor/Controller_Status.h"
#include "monitor/Link_Health.h"
#include "monitor/Machine_Activity.h"

namespace talvo {

struct Controller_State {
    std::string Address;
    bool Online = false;     // the connected view is shown and has drawn a status
    bool Identified = false; // an identity reply has been decoded
    bool Is_K5_Model = false;
    int32_t Serial_Number = 0;
    QString Software;
    float Core_Version = 0;
    Machine_Activity Kind = Machine_Activity::Offline; // while connecting
    QString State_Text; // the machine status caption, exactly as the window shows it
    uint8_t Alarm_Code = No_Alarm;
    bool Tool_Change_Pending = false;
    int32_t Progress = 0;
    QString Running_File; // while machining
    int32_t Job_Time = 0;
    int32_t Jobs = 0;
    Link_Health_Figures Link;

    // Not published: what the tray tells apart.
    bool Watching = false;  // the link runs (the operator has not taken it down)
    bool Connected = false; // the connected view is shown
    bool Answered = false;  // a status reply has come since the link started
    bool Machining = false; // the last status reports a running job
};

// What the state is made of besides the status record.
struct Controller_State_Source {
    std::string Address;
    bool Watching = false;
    bool Connected = false;
    bool Status_Drawn = false;      // a status reply drawn since the connected view came up
    bool Tool_Change_Shown = false; // the window's tool-change alert is up
    bool Answered = false;
    Link_Health_Figures Link;
};

// The machine status caption the poll tick draws for this record, from the same texts: the
// transfer or tool fetch under way, the alarm's caption, the tool-change alert, else the machine
// state.
QString Machine_Status_Text(const TALVO_Status_Structure& status, bool tool_change_shown);

Controller_State Make_Controller_State(const TALVO_Status_Structure& status,
                                       const Controller_State_Source& source);

// Whether anything published but the link's health figures differs.
bool Same_State(const Controller_State& a, const Controller_State& b);

} // namespace talvo

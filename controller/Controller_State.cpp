/*
 * Builds a Controller_State from the status record and what the caller knows of the link and the
 * window, and compares two such states. Make_Controller_State takes its caption from
 * Machine_Status_Text once a status has been drawn, and the connecting text before that. Nothing
 * is kept between calls.
 */
#include "controller/Controller_State.h"

#include "monitor/Display_Text.h"

namespace talvo {

// The first match wins: with a file being sent and an alarm set, the caption is the sending text,
// while Make_Controller_State, which doesn't look at Comm_State, still gives the kind Alarm.
QString Machine_Status_Text(const TALVO_Status_Structure& status, bool tool_change_shown) {
    const int32_t comm = status.Comm_State;
    if (comm == Sending_File)
        return Sending_File_Text();
    if (comm == Fetching_Tools || comm == Tools_Fetched)
        return Getting_Tools_Text();
    // Every alarm has its caption: its own text or a neutral one.
    if (const uint8_t alarm = status.Alarm_Code; alarm != No_Alarm)
        return Alarm_Caption(alarm);
    if (tool_change_shown)
        return Tool_Change_Text();
    return Machine_State_Text(status.Machine_State);
}

Controller_State Make_Controller_State(const TALVO_Status_Structure& s,
                                       const Controller_State_Source& source) {
    Controller_State out;
    out.Address = source.Address;
    out.Online = source.Connected && source.Status_Drawn;
    // A tool count of 0 is taken as no identity decoded yet.
    out.Identified = s.Tool_Count.load() != 0;
    out.Is_K5_Model = s.Is_K5_Model;
    out.Serial_Number = s.Serial_Number;
    out.Software = Controller_Text(s.Software_Version.Get());
    out.Core_Version = s.Core_Version;
    // Read once, so that Alarm_Code and Kind judge the same value.
    const uint8_t alarm = s.Alarm_Code;
    out.Alarm_Code = alarm;
    out.Tool_Change_Pending = s.Tool_Change_Pending;
    const bool machining = s.Machine_State == Machining;
    if (!out.Online) {
        // Until a status reply is drawn the record holds zeros or the last connection's values.
        out.Kind = Machine_Activity::Offline;
        out.State_Text = Connecting_Text();
    } else {
        out.State_Text = Machine_Status_Text(s, source.Tool_Change_Shown);
        // An alarm outranks the tool-change alert, which outranks a running job: a running machine
        // with the alert up has the kind Tool_Change, yet Machining stays true.
        if (alarm != No_Alarm)
            out.Kind = Machine_Activity::Alarm;
        else if (source.Tool_Change_Shown)
            out.Kind = Machine_Activity::Tool_Change;
        else
            out.Kind = machining ? Machine_Activity::Machining : Machine_Activity::Stopped;
    }
    // Copied offline too, so Online tells whether these figures are current.
    out.Progress = s.Job_Progress;
    if (machining)
        out.Running_File = Controller_Text(s.Running_File_Name.Get());
    out.Job_Time = s.Job_Time;
    out.Jobs = s.Job_Count;
    out.Link = source.Link;
    out.Watching = source.Watching;
    out.Connected = source.Connected;
    out.Answered = source.Answered;
    out.Machining = machining;
    return out;
}

// True when the states match. Link, Watching, Connected, Answered and Machining are left out, so a
// change in these alone counts as the same state. A field added to Controller_State goes unnoticed
// until it is compared here.
bool Same_State(const Controller_State& a, const Controller_State& b) {
    return a.Address == b.Address && a.Online == b.Online && a.Identified == b.Identified &&
           a.Is_K5_Model == b.Is_K5_Model && a.Serial_Number == b.Serial_Number && a.Software == b.Software &&
           a.Core_Version == b.Core_Version && a.Kind == b.Kind && a.State_Text == b.State_Text &&
           a.Alarm_Code == b.Alarm_Code && a.Tool_Change_Pending == b.Tool_Change_Pending &&
           a.Progress == b.Progress && a.Running_File == b.Running_File && a.Job_Time == b.Job_Time &&
           a.Jobs == b.Jobs;
}

} // namespace talvo

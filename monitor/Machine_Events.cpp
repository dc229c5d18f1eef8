#include "monitor/Machine_Events.h"

#include "monitor/Display_Text.h"

namespace talvo {

Status_Snapshot Take_Status_Snapshot(const TALVO_Status_Structure& status) {
    Status_Snapshot s;
    s.Machine_State = status.Machine_State;
    s.Alarm_Code = status.Alarm_Code;
    s.Job_Progress = status.Job_Progress;
    s.Job_Count = status.Job_Count;
    s.Job_Time = status.Job_Time;
    s.Tool_Change_Pending = status.Tool_Change_Pending;
    s.Running_File_Name = Controller_Text(status.Running_File_Name.Get());
    s.Serial_Number = status.Serial_Number;
    s.Is_K5_Model = status.Is_K5_Model;
    return s;
}

QString Controller_Name(bool is_k5, int32_t serial) {
    return (is_k5 ? QStringLiteral("K5-") : QStringLiteral("K4-")) + QString::number(serial);
}

QString Alarm_Line(uint8_t code) {
    if (code == No_Alarm)
        return {};
    const auto text = Alarm_Text(code);
    return text ? QString(*text).replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString();
}

Machine_Events::Machine_Events(Wall_Clock now) : Now(std::move(now)) {}

void Machine_Events::Subscribe(Listener listener) {
    Listeners.push_back(std::move(listener));
}

void Machine_Events::Link_Started() {
    Last.reset();
    Is_Connected = false;
    Lost = false;
    Is_Watching = true;
}

void Machine_Events::Link_Stopped() {
    Link_Started();
    Is_Watching = false;
}

void Machine_Events::Link_Up() {
    Is_Connected = true;
    if (!Lost)
        return;
    Lost = false;
    Emit(Make(Event_Kind::Link_Back));
}

void Machine_Events::Link_Lost() {
    if (!Is_Connected)
        return;
    Is_Connected = false;
    Lost = true;
    Emit(Make(Event_Kind::Link_Lost));
}

void Machine_Events::Status_Received(const Status_Snapshot& now) {
    // The status kept across a watchdog reconnection still counts, so that a job ending during a
    // silent spell is reported when the controller answers again; another controller does not.
    if (!Last || Last->Serial_Number != now.Serial_Number || Last->Is_K5_Model != now.Is_K5_Model) {
        Last = now;
        if (now.Machine_State == Machining) {
            Job_Started = Now().addSecs(-static_cast<qint64>(std::max(0, now.Job_Time)));
            Job_Start_Count = now.Job_Count;
            Job_File_Name = now.Running_File_Name;
        }
        return;
    }
    const Status_Snapshot before = *Last;
    Last = now;

    if (now.Alarm_Code != before.Alarm_Code) {
        Machine_Event event =
            Make(now.Alarm_Code == No_Alarm ? Event_Kind::Alarm_Cleared : Event_Kind::Alarm_Raised);
        event.Alarm_Code = now.Alarm_Code == No_Alarm ? before.Alarm_Code : now.Alarm_Code;
        event.Alarm_Text = Alarm_Line(event.Alarm_Code);
        Emit(event);
    }
    if (now.Tool_Change_Pending && !before.Tool_Change_Pending)
        Emit(Make(Event_Kind::Tool_Change));
    if (now.Job_Count < before.Job_Count) {
        Machine_Event event = Make(Event_Kind::Job_Count_Reset);
        event.Job_Count = now.Job_Count;
        Emit(event);
        Job_Start_Count = now.Job_Count;
    }

    const bool was_machining = before.Machine_State == Machining;
    const bool machining = now.Machine_State == Machining;
    if (machining && !was_machining) {
        Job_Started = Now();
        Job_Start_Count = now.Job_Count;
        Job_File_Name = now.Running_File_Name;
    } else if (machining && !now.Running_File_Name.isEmpty()) {
        Job_File_Name = now.Running_File_Name;
    } else if (!machining && was_machining) {
        Machine_Event event = Make(Event_Kind::Job_Finished);
        event.Job_Start = Job_Started;
        event.File_Name = Job_File_Name.isEmpty() ? now.Running_File_Name : Job_File_Name;
        event.Job_Time = now.Job_Time;
        event.Job_Count = now.Job_Count;
        if (now.Alarm_Code != No_Alarm) {
            event.Result = Job_Result::Alarm;
            event.Alarm_Code = now.Alarm_Code;
            event.Alarm_Text = Alarm_Line(now.Alarm_Code);
        } else {
            event.Result = now.Job_Count > Job_Start_Count ? Job_Result::Done : Job_Result::Stopped;
        }
        Emit(event);
    }
}

void Machine_Events::Transfer_Ended(bool ok, const QString& message) {
    Machine_Event event = Make(Event_Kind::Transfer_Ended);
    event.Transfer_Ok = ok;
    event.Transfer_Message = message;
    Emit(event);
}

Machine_Event Machine_Events::Make(Event_Kind kind) const {
    Machine_Event event;
    event.Kind = kind;
    event.Time = Now();
    if (Last)
        event.Controller = Controller_Name(Last->Is_K5_Model, Last->Serial_Number);
    return event;
}

void Machine_Events::Emit(Machine_Event event) {
    for (const Listener& listener : Listeners)
        listener(event);
}

} // namespace talvo

/*
 * Feeds link changes, statuses and transfer results into the pure step and passes the resulting
 * events to the listeners. Each such call is packed into a Machine_Input; the last Step overload
 * stamps it, runs Machine_Step on the kept model and stores the model that comes back. The free
 * functions supply a plain copy of the status record and one-line texts.
 */
#include "monitor/Machine_Events.h"

#include "monitor/Display_Text.h"

#include <algorithm>
#include <utility>

namespace talvo {

Status_Snapshot Take_Status_Snapshot(const TALVO_Status_Structure& status) {
    Status_Snapshot s;
    // Read first: the decoder marks a reply after its fields, so a reply marked with a connection
    // has its fields there to read.
    s.Connection = status.Status_Connection.load(std::memory_order_acquire);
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
    return Alarm_Caption(code).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

Machine_Events::Machine_Events(Wall_Clock now) : Now(std::move(now)) {}

void Machine_Events::Subscribe(Listener listener) {
    Listeners.push_back(std::move(listener));
}

void Machine_Events::Transfer_Ended(int32_t result_code, const QString& message) {
    Machine_Input input;
    input.Kind = Machine_Input_Kind::Transfer_Ended;
    input.Transfer_Result = result_code;
    input.Transfer_Message = message;
    Step(std::move(input));
}

// Connection stays 0 here, so Link_Stopped sets the model's connection to 0 and until the next
// start no status is dropped as a late reply.
void Machine_Events::Step(Machine_Input_Kind kind, const Status_Snapshot& status) {
    Machine_Input input;
    input.Kind = kind;
    input.Status = status;
    Step(std::move(input));
}

void Machine_Events::Step_Link(Machine_Input_Kind kind, uint32_t connection) {
    Machine_Input input;
    input.Kind = kind;
    input.Connection = connection;
    Step(std::move(input));
}

void Machine_Events::Step(Machine_Input input) {
    input.Time = Now();
    Machine_Step_Result result = Machine_Step(std::move(Model), input);
    // Stored before the listeners run: one that asks for Last_Status or Connected sees the state
    // after the step, not the moved-from model.
    Model = std::move(result.Next);
    for (const Machine_Event& event : result.Events)
        for (const Listener& listener : Listeners)
            listener(event);
}

} // namespace talvo

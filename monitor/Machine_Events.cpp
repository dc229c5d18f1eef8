#include "monitor/Machine_Events.h"

#include "monitor/Display_Text.h"

#include <algorithm>
#include <utility>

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

namespace {

// While machining, a job also ends when the counter rises, the job time falls back or another
// program runs: the next job started within one poll interval.
bool Program_Changed(const Status_Snapshot& before, const Status_Snapshot& now) {
    return !now.Running_File_Name.isEmpty() && !before.Running_File_Name.isEmpty() &&
           now.Running_File_Name != before.Running_File_Name;
}

bool Another_Job(const Status_Snapshot& before, const Status_Snapshot& now) {
    return now.Job_Count > before.Job_Count || now.Job_Time < before.Job_Time || Program_Changed(before, now);
}

// Whether events could follow from going from one status to the other; progress and a job time
// that moves on do not count.
bool Changes_Events(const Status_Snapshot& before, const Status_Snapshot& now) {
    const bool was_machining = before.Machine_State == Machining;
    const bool machining = now.Machine_State == Machining;
    return was_machining != machining || before.Alarm_Code != now.Alarm_Code ||
           before.Job_Count != now.Job_Count || before.Tool_Change_Pending != now.Tool_Change_Pending ||
           before.Serial_Number != now.Serial_Number || before.Is_K5_Model != now.Is_K5_Model ||
           (machining && Another_Job(before, now));
}

// Whether now can be the status after before: the same machine doing the same (machining or not,
// alarm, tool change) and a counter that went on by no more than a status can hold.
bool Could_Follow(const Status_Snapshot& before, const Status_Snapshot& now) {
    return (before.Machine_State == Machining) == (now.Machine_State == Machining) &&
           before.Alarm_Code == now.Alarm_Code && before.Tool_Change_Pending == now.Tool_Change_Pending &&
           before.Serial_Number == now.Serial_Number && before.Is_K5_Model == now.Is_K5_Model &&
           now.Job_Count >= before.Job_Count &&
           int64_t(now.Job_Count) - before.Job_Count <= Max_Jobs_Per_Status;
}

} // namespace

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

void Machine_Events::Link_Started() {
    Emit_Held();
    Last.reset();
    Unconfirmed.reset();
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

void Machine_Events::Status_Polled(const Status_Snapshot& now) {
    // The status held back is taken when this one could follow it; otherwise it was stray.
    if (Unconfirmed) {
        const Status_Snapshot held = *std::exchange(Unconfirmed, std::nullopt);
        if (Could_Follow(held, now))
            Status_Received(held);
    }
    if (Last && !Changes_Events(*Last, now))
        Status_Received(now);
    else
        Unconfirmed = now;
}

void Machine_Events::Status_Received(const Status_Snapshot& now) {
    const QDateTime at = Now();
    const qint64 seconds_since_last = Last_Time.isValid() ? std::max<qint64>(0, Last_Time.secsTo(at)) : 0;
    Last_Time = at;
    // The status kept across a watchdog reconnection still counts, so that a job ending during a
    // silent spell is reported when the controller answers again; another controller does not.
    if (!Last || Last->Serial_Number != now.Serial_Number || Last->Is_K5_Model != now.Is_K5_Model) {
        Emit_Held();
        Last = now;
        if (now.Machine_State == Machining) {
            Job_Started = Now().addSecs(-static_cast<qint64>(std::max(0, now.Job_Time)));
            Job_File_Name = now.Running_File_Name;
        }
        return;
    }
    Status_Snapshot before = *Last;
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
    }
    const int64_t rise = int64_t(now.Job_Count) - before.Job_Count;
    if (rise > Max_Jobs_Per_Status + seconds_since_last) {
        Emit_Held();
        Machine_Event event = Make(Event_Kind::Job_Count_Set);
        event.Job_Count = now.Job_Count;
        Emit(event);
        // From here on the new count is the baseline: the job in progress goes on.
        before.Job_Count = now.Job_Count;
    }

    const bool was_machining = before.Machine_State == Machining;
    const bool machining = now.Machine_State == Machining;
    Emit_Finished_Jobs(before, now);
    const bool next_job = was_machining && machining && Another_Job(before, now);
    if (machining && !was_machining) {
        Job_Started = Now();
        Job_File_Name = now.Running_File_Name;
    } else if (next_job) {
        // It started within the last poll interval: its job time tells when.
        Job_Started = Now().addSecs(-static_cast<qint64>(std::max(0, now.Job_Time)));
        Job_File_Name = now.Running_File_Name;
    } else if (machining && !now.Running_File_Name.isEmpty()) {
        Job_File_Name = now.Running_File_Name;
    }
}

void Machine_Events::Emit_Finished_Jobs(const Status_Snapshot& before, const Status_Snapshot& now) {
    const bool was_machining = before.Machine_State == Machining;
    const bool machining = now.Machine_State == Machining;
    // Every rise of the job counter is a finished job, also when the next one started within one
    // poll interval and the machine never read stopped.
    int64_t counted = now.Job_Count > before.Job_Count ? int64_t(now.Job_Count) - before.Job_Count : 0;
    int32_t count = before.Job_Count;
    // A controller may raise the counter one status after it stopped: that rise is the held job's.
    if (Held) {
        Machine_Event held = *std::exchange(Held, std::nullopt);
        if (counted > 0) {
            --counted;
            held.Job_Count = ++count;
            if (held.Result == Job_Result::Stopped)
                held.Result = Job_Result::Done;
        }
        Emit(held);
    }
    const bool watched_ended = was_machining && (!machining || Another_Job(before, now));
    if (counted > Max_Jobs_Per_Status) {
        Emit_Large_Rise(before, now, count, counted, watched_ended);
        return;
    }
    // Stopped with jobs counted and the job time fallen back (or another program): one more job
    // started after the counted ones and was stopped uncounted.
    const bool stopped_restart = was_machining && !machining && counted > 0 &&
                                 (now.Job_Time < before.Job_Time || Program_Changed(before, now));
    const int32_t rows = std::max(int32_t(counted), watched_ended ? 1 : 0) + (stopped_restart ? 1 : 0);
    for (int32_t i = 1; i <= rows; ++i) {
        Machine_Event event = Make(Event_Kind::Job_Finished);
        event.Job_Count = i <= counted ? count + i : now.Job_Count;
        event.Result = i <= counted ? Job_Result::Done : Job_Result::Stopped;
        // The last job to end is the one the controller still shows once it has stopped.
        const bool shown_by_now = i == rows && !machining;
        if (watched_ended && i == 1) {
            event.Job_Start = Job_Started;
            event.File_Name = Job_File_Name.isEmpty() ? now.Running_File_Name : Job_File_Name;
            event.Job_Time = shown_by_now ? now.Job_Time : before.Job_Time;
        } else if (shown_by_now) {
            event.File_Name = now.Running_File_Name;
            event.Job_Time = now.Job_Time;
        } else {
            // Started and ended between two statuses: only its end and its count are known.
            event.Job_Time_Known = false;
        }
        if (shown_by_now && now.Alarm_Code != No_Alarm) {
            event.Result = Job_Result::Alarm;
            event.Alarm_Code = now.Alarm_Code;
            event.Alarm_Text = Alarm_Line(now.Alarm_Code);
        }
        if (i > counted)
            Held = event; // uncounted: the next status tells whether its count follows
        else
            Emit(event);
    }
}

void Machine_Events::Emit_Large_Rise(const Status_Snapshot& before, const Status_Snapshot& now, int32_t count,
                                     int64_t counted, bool watched_ended) {
    if (watched_ended) {
        Machine_Event event = Make(Event_Kind::Job_Finished);
        event.Job_Count = count + 1;
        event.Job_Start = Job_Started;
        event.File_Name = Job_File_Name.isEmpty() ? now.Running_File_Name : Job_File_Name;
        event.Job_Time = before.Job_Time;
        Emit(event);
        --counted;
    }
    Machine_Event rest = Make(Event_Kind::Job_Finished);
    rest.Result = Job_Result::Unobserved;
    rest.Unobserved_Jobs = static_cast<int32_t>(counted);
    rest.Job_Time_Known = false;
    rest.Job_Count = now.Job_Count;
    Emit(rest);
}

void Machine_Events::Emit_Held() {
    if (Held)
        Emit(*std::exchange(Held, std::nullopt));
}

void Machine_Events::Transfer_Ended(int32_t result_code, const QString& message) {
    Machine_Event event = Make(Event_Kind::Transfer_Ended);
    event.Transfer_Ok = result_code == 0;
    event.Transfer_Result = result_code;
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

#include "monitor/Machine_Step.h"

#include <algorithm>
#include <utility>

namespace talvo {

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

// One step's work on its model, all at the input's time.
class Stepper {
  public:
    Stepper(Machine_Model& model, const QDateTime& at) : M(model), At(at) {}

    void Link_Started(uint32_t connection) {
        Emit_Held();
        M.Connection = connection;
        M.Last.reset();
        M.Unconfirmed.reset();
        M.Connected = false;
        M.Lost = false;
        M.Watching = true;
    }

    void Link_Up() {
        M.Connected = true;
        if (!M.Lost)
            return;
        M.Lost = false;
        Events.push_back(Make(Event_Kind::Link_Back));
    }

    void Link_Lost(uint32_t connection) {
        // Every run of the watchdog is a new attempt, also while the controller stays silent.
        M.Connection = connection;
        if (!M.Connected)
            return;
        M.Connected = false;
        M.Lost = true;
        Events.push_back(Make(Event_Kind::Link_Lost));
    }

    // Replies carry no checksum and anything on the network can send one from the controller's
    // address, so a polled status that changes what events depend on is taken one status later,
    // once the next status could follow it: a stray datagram between two true replies raises
    // nothing.
    void Status_Polled(const Status_Snapshot& now) {
        if (M.Unconfirmed) {
            const Status_Snapshot held = *std::exchange(M.Unconfirmed, std::nullopt);
            if (Could_Follow(held, now))
                Status_Received(held);
        }
        if (M.Last && !Changes_Events(*M.Last, now))
            Status_Received(now);
        else
            M.Unconfirmed = now;
    }

    void Status_Received(const Status_Snapshot& now);

    void Transfer_Ended(int32_t result_code, const QString& message) {
        Machine_Event event = Make(Event_Kind::Transfer_Ended);
        event.Transfer_Ok = result_code == 0;
        event.Transfer_Result = result_code;
        event.Transfer_Message = message;
        Events.push_back(std::move(event));
    }

    std::vector<Machine_Event> Events;

  private:
    // One Job_Finished per job that ended between the two statuses.
    void Emit_Finished_Jobs(const Status_Snapshot& before, const Status_Snapshot& now);
    // The rows of a rise too large for a row per job: the job watched running (if one ended) and
    // one row for the rest.
    void Emit_Large_Rise(const Status_Snapshot& before, const Status_Snapshot& now, int32_t count,
                         int64_t counted, bool watched_ended);
    void Emit_Held() {
        if (M.Held)
            Events.push_back(*std::exchange(M.Held, std::nullopt));
    }
    Machine_Event Make(Event_Kind kind) const {
        Machine_Event event;
        event.Kind = kind;
        event.Time = At;
        if (M.Last)
            event.Controller = Controller_Name(M.Last->Is_K5_Model, M.Last->Serial_Number);
        return event;
    }

    Machine_Model& M;
    const QDateTime At;
};

void Stepper::Status_Received(const Status_Snapshot& now) {
    const qint64 seconds_since_last = M.Last_Time.isValid() ? std::max<qint64>(0, M.Last_Time.secsTo(At)) : 0;
    M.Last_Time = At;
    // The status kept across a watchdog reconnection still counts, so that a job ending during a
    // silent spell is reported when the controller answers again; another controller does not.
    if (!M.Last || M.Last->Serial_Number != now.Serial_Number || M.Last->Is_K5_Model != now.Is_K5_Model) {
        Emit_Held();
        M.Last = now;
        if (now.Machine_State == Machining) {
            M.Job_Started = At.addSecs(-static_cast<qint64>(std::max(0, now.Job_Time)));
            M.Job_File_Name = now.Running_File_Name;
        }
        return;
    }
    Status_Snapshot before = *M.Last;
    M.Last = now;

    if (now.Alarm_Code != before.Alarm_Code) {
        Machine_Event event =
            Make(now.Alarm_Code == No_Alarm ? Event_Kind::Alarm_Cleared : Event_Kind::Alarm_Raised);
        event.Alarm_Code = now.Alarm_Code == No_Alarm ? before.Alarm_Code : now.Alarm_Code;
        event.Alarm_Text = Alarm_Line(event.Alarm_Code);
        Events.push_back(std::move(event));
    }
    if (now.Tool_Change_Pending && !before.Tool_Change_Pending)
        Events.push_back(Make(Event_Kind::Tool_Change));
    if (now.Job_Count < before.Job_Count) {
        Machine_Event event = Make(Event_Kind::Job_Count_Reset);
        event.Job_Count = now.Job_Count;
        Events.push_back(std::move(event));
    }
    const int64_t rise = int64_t(now.Job_Count) - before.Job_Count;
    if (rise > Max_Jobs_Per_Status + seconds_since_last) {
        Emit_Held();
        Machine_Event event = Make(Event_Kind::Job_Count_Set);
        event.Job_Count = now.Job_Count;
        Events.push_back(std::move(event));
        // From here on the new count is the baseline: the job in progress goes on.
        before.Job_Count = now.Job_Count;
    }

    const bool was_machining = before.Machine_State == Machining;
    const bool machining = now.Machine_State == Machining;
    Emit_Finished_Jobs(before, now);
    const bool next_job = was_machining && machining && Another_Job(before, now);
    if (machining && !was_machining) {
        M.Job_Started = At;
        M.Job_File_Name = now.Running_File_Name;
    } else if (next_job) {
        // It started within the last poll interval: its job time tells when.
        M.Job_Started = At.addSecs(-static_cast<qint64>(std::max(0, now.Job_Time)));
        M.Job_File_Name = now.Running_File_Name;
    } else if (machining && !now.Running_File_Name.isEmpty()) {
        M.Job_File_Name = now.Running_File_Name;
    }
}

void Stepper::Emit_Finished_Jobs(const Status_Snapshot& before, const Status_Snapshot& now) {
    const bool was_machining = before.Machine_State == Machining;
    const bool machining = now.Machine_State == Machining;
    // Every rise of the job counter is a finished job, also when the next one started within one
    // poll interval and the machine never read stopped.
    int64_t counted = now.Job_Count > before.Job_Count ? int64_t(now.Job_Count) - before.Job_Count : 0;
    int32_t count = before.Job_Count;
    // A controller may raise the counter one status after it stopped: that rise is the held job's.
    if (M.Held) {
        Machine_Event held = *std::exchange(M.Held, std::nullopt);
        if (counted > 0) {
            --counted;
            held.Job_Count = ++count;
            if (held.Result == Job_Result::Stopped)
                held.Result = Job_Result::Done;
        }
        Events.push_back(std::move(held));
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
            event.Job_Start = M.Job_Started;
            event.File_Name = M.Job_File_Name.isEmpty() ? now.Running_File_Name : M.Job_File_Name;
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
            M.Held = event; // uncounted: the next status tells whether its count follows
        else
            Events.push_back(std::move(event));
    }
}

void Stepper::Emit_Large_Rise(const Status_Snapshot& before, const Status_Snapshot& now, int32_t count,
                              int64_t counted, bool watched_ended) {
    if (watched_ended) {
        Machine_Event event = Make(Event_Kind::Job_Finished);
        event.Job_Count = count + 1;
        event.Job_Start = M.Job_Started;
        event.File_Name = M.Job_File_Name.isEmpty() ? now.Running_File_Name : M.Job_File_Name;
        event.Job_Time = before.Job_Time;
        Events.push_back(std::move(event));
        --counted;
    }
    Machine_Event rest = Make(Event_Kind::Job_Finished);
    rest.Result = Job_Result::Unobserved;
    rest.Unobserved_Jobs = static_cast<int32_t>(counted);
    rest.Job_Time_Known = false;
    rest.Job_Count = now.Job_Count;
    Events.push_back(std::move(rest));
}

} // namespace

Machine_Step_Result Machine_Step(Machine_Model model, const Machine_Input& input) {
    Stepper step(model, input.Time);
    switch (input.Kind) {
    case Machine_Input_Kind::Link_Started:
        step.Link_Started(input.Connection);
        break;
    case Machine_Input_Kind::Link_Stopped:
        step.Link_Started(input.Connection);
        model.Watching = false;
        break;
    case Machine_Input_Kind::Link_Up:
        step.Link_Up();
        break;
    case Machine_Input_Kind::Link_Lost:
        step.Link_Lost(input.Connection);
        break;
    // A late reply of an earlier connection says nothing about the machine now: neither a change
    // nor a starting point, and it confirms no status waiting for the next.
    case Machine_Input_Kind::Status_Received:
        if (!Of_Old_Connection(model, input.Status))
            step.Status_Received(input.Status);
        break;
    case Machine_Input_Kind::Status_Polled:
        if (!Of_Old_Connection(model, input.Status))
            step.Status_Polled(input.Status);
        break;
    case Machine_Input_Kind::Transfer_Ended:
        step.Transfer_Ended(input.Transfer_Result, input.Transfer_Message);
        break;
    }
    return {std::move(model), std::move(step.Events)};
}

} // namespace talvo

#pragma once
// Machine events decided from successive status records and the link's ups and downs: a job that
// ends, an alarm raised or cleared, a tool change, a silent controller and its return, the end of
// a file transfer. Each occurrence is raised once; the first status after connecting is the
// starting point, not a change. One instance per controller; its caller's thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "monitor/Controller_Status.h"

namespace talvo {

// One decoded status reply, as plain values.
struct Status_Snapshot {
    uint8_t Machine_State = 0;
    uint8_t Alarm_Code = No_Alarm;
    int32_t Job_Progress = 0;
    int32_t Job_Count = 0;
    int32_t Job_Time = 0;
    bool Tool_Change_Pending = false;
    QString Running_File_Name;
    // The identity decoded before it: a different controller answering starts a new baseline.
    int32_t Serial_Number = 0;
    bool Is_K5_Model = false;
};

// The values of the status record now (the identity included), for the poll tick.
Status_Snapshot Take_Status_Snapshot(const TALVO_Status_Structure& status);

enum class Event_Kind {
    Job_Finished,
    Alarm_Raised,
    Alarm_Cleared,
    Tool_Change,
    Link_Lost,
    Link_Back,
    Transfer_Ended,
    Job_Count_Reset,
    // The counter rose by more than jobs could have finished since the last status: set on the
    // controller's panel, or a reply that is not the controller's. One row, no job.
    Job_Count_Set,
};

// Unobserved: several jobs ended while nobody watched (a silence, a pause in polling); one row
// stands for all of them (Unobserved_Jobs).
enum class Job_Result { Done, Stopped, Alarm, Unobserved };

// A rise of the counter by up to this many is a row per job; a larger rise is one row. Jobs last
// a second at least, so a rise beyond this plus the seconds since the last status is no jobs.
inline constexpr int32_t Max_Jobs_Per_Status = 10;

struct Machine_Event {
    Event_Kind Kind = Event_Kind::Job_Finished;
    QDateTime Time;
    QString Controller; // "K4-1234"; empty before any status
    // Job_Finished: when the job was first seen machining (its start estimated from the job time
    // when it was already running at the baseline), and the values of the status that ended it.
    Job_Result Result = Job_Result::Done;
    QDateTime Job_Start;
    QString File_Name;
    int32_t Job_Time = 0;
    // False for a job that started and ended between two statuses: its start, program and job
    // time were never seen (Job_Start is invalid, File_Name empty).
    bool Job_Time_Known = true;
    int32_t Job_Count = 0; // the counter after this job; also the count after a reset or a set
    // Job_Result::Unobserved: how many jobs the row stands for.
    int32_t Unobserved_Jobs = 0;
    // Alarm_Raised, Alarm_Cleared and a job ended by an alarm: the code and the text the window
    // shows for it, on one line.
    uint8_t Alarm_Code = No_Alarm;
    QString Alarm_Text;
    // Transfer_Ended: the result, its code (0 sent, else the transfer's result code 1..5) and the
    // message the window shows for it.
    bool Transfer_Ok = false;
    int32_t Transfer_Result = 0;
    QString Transfer_Message;
};

// "K4-1234" or "K5-7000".
QString Controller_Name(bool is_k5, int32_t serial);
// The window's alarm caption on one line ("ALARM 6" for a code without a text); empty for no alarm.
QString Alarm_Line(uint8_t code);

class Machine_Events {
  public:
    using Listener = std::function<void(const Machine_Event&)>;
    using Wall_Clock = std::function<QDateTime()>;

    explicit Machine_Events(Wall_Clock now = [] { return QDateTime::currentDateTime(); });

    // Listeners are called in the order they subscribed, on the thread that feeds the events.
    void Subscribe(Listener listener);

    // A new connection: the next status is the starting point and no link event is pending.
    void Link_Started();
    // The link was taken down by the operator: nothing is watched until it starts again.
    void Link_Stopped();
    // The controller identified itself (the connected view): "link back" after a loss.
    void Link_Up();
    // The watchdog ran out: "link lost", once, while connected.
    void Link_Lost();
    // A decoded status reply, taken as it is.
    void Status_Received(const Status_Snapshot& status);
    // A status read at a poll tick. Replies carry no checksum and anything on the network can
    // send one from the controller's address, so a status that changes what events depend on is
    // taken one status later, once the next status could follow it (the same machining, alarm and
    // tool change, and a counter gone on by at most Max_Jobs_Per_Status): a stray datagram between
    // two true replies raises nothing.
    void Status_Polled(const Status_Snapshot& status);
    // The end of a file transfer: result code 0 (sent) or the failure's code, and its message.
    void Transfer_Ended(int32_t result_code, const QString& message);

    // What the last status said; nothing since the link started.
    const std::optional<Status_Snapshot>& Last_Status() const { return Last; }
    // Between the connected view and the watchdog or a stop.
    bool Connected() const { return Is_Connected; }
    // Between the start of the link and its stop.
    bool Watching() const { return Is_Watching; }

  private:
    void Emit(Machine_Event event);
    // One Job_Finished per job that ended between the two statuses.
    void Emit_Finished_Jobs(const Status_Snapshot& before, const Status_Snapshot& now);
    void Emit_Held();
    // The rows of a rise too large for a row per job: the job watched running (if one ended) and
    // one row for the rest, or a counter set when the rise cannot be jobs at all.
    void Emit_Large_Rise(const Status_Snapshot& before, const Status_Snapshot& now, int32_t count,
                         int64_t counted, bool watched_ended);
    Machine_Event Make(Event_Kind kind) const;

    Wall_Clock Now;
    std::vector<Listener> Listeners;
    std::optional<Status_Snapshot> Last;
    QDateTime Last_Time; // when Last was taken
    // A polled status that changed what events depend on, waiting for the next one.
    std::optional<Status_Snapshot> Unconfirmed;
    bool Is_Connected = false;
    bool Is_Watching = false;
    bool Lost = false;
    // The job in progress: when it started (as far as known) and its program.
    QDateTime Job_Started;
    // A job that ended without a rise of the counter, raised with the next status: some
    // controllers count the job one status after they stop.
    std::optional<Machine_Event> Held;
    QString Job_File_Name;
};

} // namespace talvo

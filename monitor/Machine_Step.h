#pragma once
// Machine events as one pure step: the values the events depend on (the model) and one input (a
// status, a change of the link, the end of a transfer), each with its time, give the next model
// and the events, in order. Nothing else is read: no clock, no thread, no listener, so a sequence
// of inputs can be checked as a table and fed at random.

#include <cstddef>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "monitor/Machine_Event.h"

namespace talvo {

struct Machine_Model {
    // What the last status said; nothing since the link started.
    std::optional<Status_Snapshot> Last;
    QDateTime Last_Time; // when Last was taken
    // A polled status that changed what events depend on, waiting for the next one.
    std::optional<Status_Snapshot> Unconfirmed;
    bool Connected = false; // between the connected view and the watchdog or a stop
    bool Watching = false;  // between the start of the link and its stop
    bool Lost = false;      // the watchdog ran out and the controller has not identified since
    // The job in progress: when it started (as far as known) and its program.
    QDateTime Job_Started;
    QString Job_File_Name;
    // A job that ended without a rise of the counter, raised with the next status: some
    // controllers count the job one status after they stop.
    std::optional<Machine_Event> Held;
    // The connection now current, as the last start or watchdog loss told it: a status decoded on
    // another one is a late reply of an earlier connection. 0 when not told: every status counts.
    uint32_t Connection = 0;

    friend bool operator==(const Machine_Model&, const Machine_Model&) = default;
};

enum class Machine_Input_Kind {
    Link_Started,    // a new connection (Connection): the next status of it is the starting point
    Link_Stopped,    // taken down by the operator: nothing is watched until it starts again
    Link_Up,         // the controller identified itself
    Link_Lost,       // the watchdog ran out; a new attempt (Connection) follows
    Status_Received, // a decoded status, taken as it is
    Status_Polled,   // a status read at a poll tick, taken once the next one could follow it
    Transfer_Ended,  // a file transfer ended: Transfer_Result 0 (sent) or its failure's code
};

struct Machine_Input {
    Machine_Input_Kind Kind = Machine_Input_Kind::Status_Polled;
    QDateTime Time;
    Status_Snapshot Status;
    int32_t Transfer_Result = 0;
    QString Transfer_Message;
    // Link_Started, Link_Lost: the connection that follows (0 not known).
    uint32_t Connection = 0;
};

// A status decoded on another connection than the current one, when both are known.
inline bool Of_Old_Connection(const Machine_Model& model, const Status_Snapshot& status) {
    return model.Connection != 0 && status.Connection != 0 && status.Connection != model.Connection;
}

// However far a counter jumps, one step raises at most this many events: two statuses taken (a
// confirmed one and the new one), each with a row per job up to Max_Jobs_Per_Status and a few
// more (a held job, an alarm, a tool change, a reset, a counter set, a stopped restart).
inline constexpr std::size_t Max_Events_Per_Step = 2 * (Max_Jobs_Per_Status + 7);

struct Machine_Step_Result {
    Machine_Model Next;
    std::vector<Machine_Event> Events;
};

Machine_Step_Result Machine_Step(Machine_Model model, const Machine_Input& input);

} // namespace talvo

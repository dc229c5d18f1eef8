#pragma once
// What a controller's verbs end with: a reset of the job counter, a read of the tool table, a
// file sent to the controller's drive. Each verb ends exactly once, on the controller's thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QString>

namespace talvo {

enum class Verb_Failure {
    None,
    Not_Online,      // asked before a status of this connection was shown
    Busy,            // a verb of the same kind has not ended yet
    Machine_Running, // a file is sent only to a machine that is not running a job
    Link_Lost,       // the controller fell silent before the verb ended
    Stopped,         // the controller was stopped first
};

struct Tool_Table_Read {
    Verb_Failure Failure = Verb_Failure::None;
    // The controller's tools in number order, as read (raw bytes of each name).
    std::vector<std::string> Names;
};

struct Send_Result {
    Verb_Failure Failure = Verb_Failure::None;
    // With no failure: 0 sent, else the transfer's result code (1..5); a send that could not
    // start is 3, as the window counts it.
    int32_t Code = 0;
    // The text the window pops up for the result; empty when sent.
    QString Message;
};

// The verbs waiting for their end, one of each kind at most.
struct Pending_Verbs {
    std::function<void(Verb_Failure)> Reset_Done;
    int Reset_Acknowledged_Before = 0;
    std::function<void(const Tool_Table_Read&)> Tools_Done;
    std::function<void(const Send_Result&)> Send_Done;
    std::function<void(int)> Send_Progress;
};

} // namespace talvo

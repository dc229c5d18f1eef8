#pragma once
// What a machine event is: a job that ended, an alarm raised or cleared, a tool change, a silent
// controller and its return, the end of a file transfer, a counter reset or set; and the status
// values they are decided from.

#include <cstdint>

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
    // The connection the reply was decoded on; 0 when not known, taken as the current one.
    uint32_t Connection = 0;

    friend bool operator==(const Status_Snapshot&, const Status_Snapshot&) = default;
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

    friend bool operator==(const Machine_Event&, const Machine_Event&) = default;
};

// "K4-1234" or "K5-7000".
QString Controller_Name(bool is_k5, int32_t serial);
// The window's alarm caption on one line ("ALARM 6" for a code without a text); empty for no alarm.
QString Alarm_Line(uint8_t code);

} // namespace talvo

#pragma once
// The file send worker: announces the file with one header, sends it in numbered chunks of at most
// 1449 bytes, waits for each acknowledgement and sends a chunk again when none comes. It reports
// through shared values only and never touches a window.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <QString>

#include "link/Link.h"
#include "monitor/Controller_Status.h"
#include "monitor/Transfer_State.h"
#include "transfer/Chunk_Send_Rule.h"

namespace talvo {

// What a transfer works on: copies taken when it starts, so later drops and edits do not reach it.
struct Transfer_Job {
    QString File_Path;
    std::string File_Name;   // UTF-8, without folder
    std::string Folder_Name; // UTF-8, at most 30 bytes; empty means the drive's root
};

class Send_NC_File_Thread_Class {
  public:
    Send_NC_File_Thread_Class(Link& link, TALVO_Status_Structure& status, Transfer_Shared& shared,
                              Transfer_Job job, Transfer_Timing timing = {});
    // Stops and joins: the worker never outlives what it uses.
    ~Send_NC_File_Thread_Class();
    Send_NC_File_Thread_Class(const Send_NC_File_Thread_Class&) = delete;
    Send_NC_File_Thread_Class& operator=(const Send_NC_File_Thread_Class&) = delete;

    void Start();
    // Asks the transfer to end at its next wait, then waits for the thread. A stopped transfer
    // reports no result code; its end step still runs.
    void Stop();
    // True once Execute has returned (the thread may still need a join).
    bool Finished() const { return Done.load(std::memory_order_acquire); }

  private:
    void Execute();
    int32_t Run_Transfer(); // the result code; 0 on success or when stopped
    bool Stopping() const { return Stop_Requested.load(std::memory_order_acquire); }

    Link& Controller_Link;
    TALVO_Status_Structure& Status;
    Transfer_Shared& Shared;
    const Transfer_Job Job;
    const Transfer_Timing Timing;
    std::atomic<bool> Stop_Requested{false};
    std::atomic<bool> Done{false};
    std::thread Worker;
};

} // namespace talvo

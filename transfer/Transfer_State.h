#pragma once
// The file chosen for sending and the values the file send thread hands back to the poll tick.

#include <atomic>
#include <cstdint>

#include <QString>

namespace talvo {

// Belongs to the GUI thread; a transfer takes a copy when it starts.
struct NC_File_To_Send_Structure {
    bool File_Chosen = false;
    QString File_Name;
    QString File_Path;
};

struct Transfer_Shared {
    std::atomic<int32_t> Transfer_Percent{0};
    std::atomic<int32_t> Seconds_Since_Sent{0};
};

// The operator's message for a transfer result code 1..5; empty for any other code.
QString Transfer_Error_Message(int32_t code);

} // namespace talvo

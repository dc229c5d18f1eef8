#pragma once
// The file chosen for sending and the values the file send thread hands back to the poll tick.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include <QString>

namespace talvo {

// Belongs to the GUI thread; a transfer takes a copy when it starts.
struct NC_File_To_Send_Structure {
    bool File_Chosen = false;
    QString File_Name;
    QString File_Path;
};

// A text a worker hands to the GUI thread: posted whole, taken once.
class Pending_Text {
  public:
    void Post(QString text) {
        std::lock_guard lock(Guard);
        Value = std::move(text);
    }
    std::optional<QString> Take() {
        std::lock_guard lock(Guard);
        std::optional<QString> out = std::move(Value);
        Value.reset();
        return out;
    }

  private:
    std::mutex Guard;
    std::optional<QString> Value;
};

struct Transfer_Shared {
    std::atomic<int32_t> Transfer_Percent{0};
    std::atomic<int32_t> Seconds_Since_Sent{0};
    // "File size: <n> KB", posted by the send worker for lbl_NC_File_Sent_Time.
    Pending_Text File_Size_Text;
    // Raised by the send worker as it ends: the poll tick then redraws what the transfer drew over.
    std::atomic<uint32_t> Transfers_Ended{0};
};

// The operator's message for a transfer result code 1..5; empty for any other code.
QString Transfer_Error_Message(int32_t code);

// Shown when Send is clicked while a worker left running by a disconnect is still ending.
QString Previous_Transfer_Ending_Message();

} // namespace talvo

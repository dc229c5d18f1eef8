#pragma once
// Everything known about the connected controller, and the activity state code that decides
// the next request. Shared by the controller's thread and the file send worker (and the receive
// thread where replies are applied as they arrive, as in tests of the core) without a lock:
// every number is one atomic value, texts are swapped whole.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace talvo {

enum Comm_State_Value : int32_t {
    Not_Started = 0,
    Identify = 1,
    Identified = 2,
    Send_Date_Time = 3,
    Polling = 5,
    Reset_Job_Count = 6,
    Sending_File = 7,
    File_Sent = 8,
    Fetching_Tools = 9,
    Tools_Fetched = 10,
};

// A text handed between threads whole: a reader gets the complete old or new value.
class Shared_Text {
  public:
    std::string Get() const {
        std::lock_guard lock(Guard);
        return Value;
    }
    void Set(std::string text) {
        std::lock_guard lock(Guard);
        Value = std::move(text);
    }

  private:
    mutable std::mutex Guard;
    std::string Value;
};

struct TALVO_Status_Structure {
    std::atomic<int32_t> Comm_State{Not_Started};
    std::atomic<int32_t> Link_Timeout{0};
    std::atomic<bool> Is_K5_Model{false};
    std::atomic<int32_t> Serial_Number{0};
    std::atomic<float> Core_Version{0.0f};
    Shared_Text Software_Version;          // at most 30 bytes, raw
    std::atomic<uint8_t> Machine_State{0}; // 2 = machining
    std::atomic<uint8_t> Alarm_Code{0};    // 255 = no alarm
    Shared_Text Running_File_Name;         // at most 32 bytes, raw
    std::atomic<int32_t> Job_Progress{0};
    std::atomic<bool> Tool_Change_Pending{false};
    std::atomic<int32_t> Job_Time{0};
    std::atomic<int32_t> Job_Count{0};
    std::atomic<int32_t> Transfer_Error{0};
    std::atomic<int32_t> Tool_Count{0};
    std::atomic<int32_t> Tool_Fetch_Index{0};
    std::atomic<int32_t> Tool_Fetch_Wait{0};
    // Counts decoded status replies, raised after their fields: lets a reader tell a new reply
    // from values left over from an earlier connection.
    std::atomic<uint32_t> Status_Replies{0};
    // Raised by every (re)connection. A status reply decoded while status is polled is marked
    // with the connection it belongs to; replies decoded before (late ones of the last
    // connection) are not marked.
    std::atomic<uint32_t> Connection{1};
    std::atomic<uint32_t> Status_Connection{0};
};

// A status reply of the current connection has been decoded: until then the record holds zeros
// or another connection's values, and nothing may be drawn or published from it.
inline bool Has_Current_Status(const TALVO_Status_Structure& status) {
    return status.Status_Connection.load(std::memory_order_acquire) ==
           status.Connection.load(std::memory_order_acquire);
}

constexpr uint8_t No_Alarm = 255;
constexpr uint8_t Machining = 2;
constexpr int32_t Link_Timeout_Ms = 10000;

} // namespace talvo

#pragma once
// Records every datagram a link exchanges into a recording file (link/Recording_Format.h).
// Records are gathered in memory and written by a thread of its own at least twice a second,
// so a killed process loses at most the last half second. With a size limit the recording is
// cut into four segments; when the newest is full, the oldest is removed.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/Datagram_Tap.h"

namespace talvo {

class Datagram_Recorder : public Datagram_Tap {
  public:
    static constexpr int Segments = 4;

    // limit_bytes 0: no limit. Open() must succeed before the recorder is given to a link.
    Datagram_Recorder(std::filesystem::path file, uint64_t limit_bytes,
                      std::chrono::milliseconds flush_every = std::chrono::milliseconds(500));
    // Writes what is gathered and closes the file.
    ~Datagram_Recorder() override;
    Datagram_Recorder(const Datagram_Recorder&) = delete;
    Datagram_Recorder& operator=(const Datagram_Recorder&) = delete;

    // Creates the file; false (and Error()) when it exists already or cannot be written.
    bool Open();
    std::string Error() const;
    // Called once, from the writing thread, when writing fails; recording stops then.
    std::function<void(const std::string&)> On_Error;

    void Tap_Datagram(Tap_Direction direction, std::span<const uint8_t> datagram) override;
    // Writes what is gathered now (also done by the writing thread).
    void Flush();

  private:
    void Write_Loop();
    bool Start_Segment();
    bool Rotate();
    void Fail(const std::string& why);

    const std::filesystem::path File;
    const uint64_t Segment_Limit; // 0: one segment without limit
    const std::chrono::milliseconds Flush_Every;
    // Both taken together by Open: a record's time counts from the moment the header names.
    std::chrono::steady_clock::time_point Start;
    int64_t Start_Utc_Us = 0;

    mutable std::mutex Gather_Lock; // Start, Gathered, Recording, Failed, Stopping, Error_Text
    std::condition_variable Wake;
    std::vector<uint8_t> Gathered;
    bool Recording = false;
    bool Failed = false;
    bool Stopping = false;
    std::string Error_Text;

    std::mutex Write_Lock; // the file, its size and segment number
    std::FILE* Out = nullptr;
    uint64_t Segment_Size = 0;
    uint32_t Segment_Number = 0;
    std::thread Writer;
};

} // namespace talvo

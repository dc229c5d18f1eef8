/*
 * Encodes tapped datagrams into a memory buffer and moves that buffer to disk in blocks from a
 * separate thread. Tap_Datagram appends to Gathered under Gather_Lock; Flush swaps the buffer out
 * and writes it under Write_Lock alone, so a slow disk does not hold up the tapping threads. Where
 * both locks are held, Write_Lock is taken first. Taps count only after Open has succeeded, and
 * the first write failure ends recording for good.
 */
#include "link/Datagram_Recorder.h"

#include <algorithm>

#include "link/Exclusive_File.h"
#include "link/Recording_Format.h"

namespace talvo {

namespace {

// Gathered records beyond this wake the writer early (a file transfer is recorded too).
constexpr std::size_t Wake_Writer_At = 4u << 20;

std::filesystem::path Older(const std::filesystem::path& file, int n) {
    std::filesystem::path p = file;
    // Appended in two steps: GCC 12 at -O3 warns falsely about "." + std::string.
    p += ".";
    p += std::to_string(n);
    return p;
}

} // namespace

Datagram_Recorder::Datagram_Recorder(std::filesystem::path file, uint64_t limit_bytes,
                                     std::chrono::milliseconds flush_every)
    : File(std::move(file)), Segment_Limit(limit_bytes / Segments), Flush_Every(flush_every) {}

Datagram_Recorder::~Datagram_Recorder() {
    {
        // Set under the lock so that Write_Loop cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(Gather_Lock);
        Stopping = true;
    }
    Wake.notify_all();
    if (Writer.joinable())
        Writer.join();
    // Picks up records gathered after the writer's last flush, or all of them if it saw Stopping
    // before its first.
    Flush();
    std::lock_guard lock(Write_Lock);
    if (Out)
        std::fclose(Out);
    Out = nullptr;
}

// FILE.1 alone is refused too: Rotate would move that earlier segment along and in the end delete
// it.
bool Datagram_Recorder::Open() {
    std::error_code ec;
    // A recording is never written over: an earlier one may be the only copy of a fault. A link,
    // even to nothing, counts as something there.
    if (std::filesystem::exists(std::filesystem::symlink_status(File, ec)) ||
        std::filesystem::exists(std::filesystem::symlink_status(Older(File, 1), ec))) {
        std::lock_guard lock(Gather_Lock);
        Error_Text = File.string() + " exists already; choose another name";
        return false;
    }
    {
        std::lock_guard lock(Gather_Lock);
        // Record times come from the steady clock, so setting the system clock during a recording
        // does not shift them.
        Start = std::chrono::steady_clock::now();
        Start_Utc_Us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    }
    {
        std::lock_guard lock(Write_Lock);
        if (!Start_Segment()) {
            std::lock_guard g(Gather_Lock);
            Error_Text = File.string() + ": cannot be written";
            return false;
        }
    }
    {
        std::lock_guard lock(Gather_Lock);
        Recording = true;
    }
    Writer = std::thread([this] { Write_Loop(); });
    return true;
}

std::string Datagram_Recorder::Error() const {
    std::lock_guard lock(Gather_Lock);
    return Error_Text;
}

void Datagram_Recorder::Tap_Datagram(Tap_Direction direction, std::span<const uint8_t> datagram) {
    const auto now = std::chrono::steady_clock::now();
    Recorded_Datagram d{direction, 0, {}};
    bool wake = false;
    {
        std::lock_guard lock(Gather_Lock);
        if (Failed || !Recording)
            return;
        // A tap may have read the clock just before Open set Start; unclamped, the negative
        // difference would become a huge unsigned time.
        d.Time_Us = static_cast<uint64_t>(
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(now - Start).count()));
        // Encoded under the lock so that records stay in the order of their times.
        d.Data.assign(datagram.begin(), datagram.end());
        Append_Record(Gathered, d);
        wake = Gathered.size() >= Wake_Writer_At;
    }
    if (wake)
        Wake.notify_all();
}

void Datagram_Recorder::Write_Loop() {
    std::unique_lock lock(Gather_Lock);
    while (!Stopping && !Failed) {
        Wake.wait_for(lock, Flush_Every, [this] { return Stopping || Gathered.size() >= Wake_Writer_At; });
        // Flush takes Write_Lock and then Gather_Lock itself, so calling it with Gather_Lock held
        // would deadlock.
        lock.unlock();
        Flush();
        lock.lock();
    }
}

void Datagram_Recorder::Flush() {
    // Held from the swap to the end of the write, so that two flushes cannot put their blocks in
    // the file in the wrong order.
    std::lock_guard write(Write_Lock);
    std::vector<uint8_t> block;
    {
        std::lock_guard lock(Gather_Lock);
        if (Failed || Gathered.empty())
            return;
        block.swap(Gathered);
    }
    if (!Out)
        return;
    // Blocks are not split: with a limit of 1,000,000, a size of 900,000 and a block of 150,000,
    // the block opens a new segment, which then holds 150,024 bytes. A segment with only its
    // header takes a block of whatever size.
    if (Segment_Limit > 0 && Segment_Size > Recording_Header_Length &&
        Segment_Size + block.size() > Segment_Limit && !Rotate())
        return;
    if (std::fwrite(block.data(), 1, block.size(), Out) != block.size() || std::fflush(Out) != 0)
        return Fail(File.string() + ": cannot be written, recording stopped");
    Segment_Size += block.size();
}

// Write_Lock held.
bool Datagram_Recorder::Start_Segment() {
    // Only where nothing is, so that a link placed here meanwhile is not followed.
    Out = Create_New_File(File);
    if (!Out)
        return false;
    const auto header = Recording_Header(Segment_Number, Start_Utc_Us);
    if (std::fwrite(header.data(), 1, header.size(), Out) != header.size() || std::fflush(Out) != 0) {
        std::fclose(Out);
        Out = nullptr;
        return false;
    }
    Segment_Size = header.size();
    return true;
}

// Write_Lock held. FILE becomes FILE.1, FILE.1 becomes FILE.2 and so on; the oldest goes.
bool Datagram_Recorder::Rotate() {
    std::fclose(Out);
    Out = nullptr;
    std::error_code ec;
    // From the highest number down, so that no rename lands on a segment still needed: FILE.3
    // goes, FILE.2 becomes FILE.3, FILE.1 becomes FILE.2.
    std::filesystem::remove(Older(File, Segments - 1), ec);
    for (int n = Segments - 2; n >= 1; --n)
        if (std::filesystem::exists(Older(File, n), ec))
            std::filesystem::rename(Older(File, n), Older(File, n + 1), ec);
    std::filesystem::rename(File, Older(File, 1), ec);
    ++Segment_Number;
    if (ec || !Start_Segment()) {
        Fail(File.string() + ": cannot start a new segment, recording stopped");
        return false;
    }
    return true;
}

void Datagram_Recorder::Fail(const std::string& why) {
    {
        std::lock_guard lock(Gather_Lock);
        if (Failed)
            return;
        Failed = true;
        Error_Text = why;
        Gathered.clear();
    }
    // Called without Gather_Lock, so the callback may ask Error(). Flush and Rotate still hold
    // Write_Lock here, so it must not call Flush.
    if (On_Error)
        On_Error(why);
}

} // namespace talvo

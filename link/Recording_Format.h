#pragma once
// The datagram recording file: a header, then one record per datagram, each with its own
// checksum so that a damaged or cut-off file is found at the exact byte and its good part kept.
//
//   header (24 bytes): "TALVOREC", version u16 (1), header length u16 (24), segment number u32,
//                      recording start in microseconds since 1970-01-01 UTC i64
//   record (15 + n):   direction u8 (1 to the controller, 2 from it), microseconds since the
//                      start u64, length n u16, n datagram bytes, CRC-32 (zlib) u32 of all before
//
// Numbers are little-endian. A recording that has been cut into segments keeps the older
// ones beside the newest as FILE.1 (newer) to FILE.N (oldest).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/Datagram_Tap.h"

namespace talvo {

constexpr char Recording_Magic[8] = {'T', 'A', 'L', 'V', 'O', 'R', 'E', 'C'};
constexpr uint16_t Recording_Version = 1;
constexpr std::size_t Recording_Header_Length = 24;
constexpr std::size_t Record_Overhead = 15;
constexpr std::size_t Largest_Recorded_Datagram = 65507; // the largest UDP payload over IPv4

struct Recorded_Datagram {
    Tap_Direction Direction = Tap_Direction::To_Controller;
    uint64_t Time_Us = 0;
    std::vector<uint8_t> Data;
};

struct Recording {
    std::vector<Recorded_Datagram> Datagrams; // the readable part, in file order
    // One line per segment that is not whole: where and why reading it stopped. Empty when the
    // whole recording was read.
    std::vector<std::string> Problems;
    int64_t Start_Utc_Us = 0;
};

std::vector<uint8_t> Recording_Header(uint32_t segment, int64_t start_utc_us);
// Appends one record to out.
void Append_Record(std::vector<uint8_t>& out, const Recorded_Datagram& datagram);

// Reads a recording's segments, oldest first, one datagram at a time: memory stays that of one
// datagram whatever the file's size. Stops in a segment where Read_Recording does, with the
// same problem text.
class Recording_Reader {
  public:
    explicit Recording_Reader(std::filesystem::path file);
    ~Recording_Reader();
    Recording_Reader(const Recording_Reader&) = delete;
    Recording_Reader& operator=(const Recording_Reader&) = delete;

    // The next datagram; false after the last readable one.
    bool Next(Recorded_Datagram& out);
    // Back to the first datagram. The problems stay those of the first reading.
    void Rewind();
    const std::vector<std::string>& Problems() const { return Found; }
    int64_t Start_Utc_Us() const { return Start_Us; }

  private:
    struct Segment;
    std::vector<std::filesystem::path> Segments;
    std::size_t Next_Segment = 0;
    std::unique_ptr<Segment> Current;
    std::vector<std::string> Found;
    std::vector<std::string> Found_Again;
    bool First_Reading = true;
    int64_t Start_Us = 0;
    int64_t Segment_Start = 0;
    bool Started = false;
};

// Reads one segment's bytes; name is used in the problem text.
Recording Parse_Recording_Segment(std::span<const uint8_t> bytes, const std::string& name);
// The segments of a recording, oldest first: FILE.N .. FILE.1, then FILE (when present).
std::vector<std::filesystem::path> Recording_Segments(const std::filesystem::path& file);
// Reads every segment, oldest first. A file that cannot be opened is a problem as well.
Recording Read_Recording(const std::filesystem::path& file);

} // namespace talvo

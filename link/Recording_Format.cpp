/*
 * Builds the bytes of a recording and reads them back. Segment_Parser does the decoding for
 * segments in memory and in files alike, so both stop at the same byte with the same problem text.
 * Its Open must succeed before Next, which expects the stream to stand at the start of a record.
 * Recording_Reader runs one parser per segment, oldest first, and goes on with the following
 * segment when one ends or is damaged.
 */
#include "link/Recording_Format.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>

#include <zlib.h>

#include "link/Byte_Order.h"

namespace talvo {

namespace {

uint64_t Read_U64(const uint8_t* p) {
    // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    return uint64_t(Read_UInt32_LE(p)) | uint64_t(Read_UInt32_LE(p + 4)) << 32;
}

void Put_U64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put_U32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Crc(const uint8_t* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

// The count covers this segment only, not the datagrams of older segments.
std::string Problem(const std::string& name, std::size_t offset, const std::string& why, std::size_t good) {
    return name + ": " + why + " at byte " + std::to_string(offset) + "; the " + std::to_string(good) +
           " datagrams before it are played";
}

} // namespace

std::vector<uint8_t> Recording_Header(uint32_t segment, int64_t start_utc_us) {
    std::vector<uint8_t> out(std::begin(Recording_Magic), std::end(Recording_Magic));
    out.push_back(static_cast<uint8_t>(Recording_Version));
    out.push_back(static_cast<uint8_t>(Recording_Version >> 8));
    out.push_back(static_cast<uint8_t>(Recording_Header_Length));
    // High byte of the header length; 24 fits in the low one.
    out.push_back(0);
    Put_U32(out, segment);
    Put_U64(out, static_cast<uint64_t>(start_utc_us));
    return out;
}

void Append_Record(std::vector<uint8_t>& out, const Recorded_Datagram& d) {
    // A longer datagram is cut, which keeps n within its two bytes and within what Next accepts.
    const std::size_t n = std::min(d.Data.size(), Largest_Recorded_Datagram);
    // out may hold earlier records, so the checksum starts here. A 3-byte datagram has 1 + 8 + 2 +
    // 3 = 14 bytes checksummed and takes 18 in all.
    const std::size_t at = out.size();
    out.push_back(static_cast<uint8_t>(d.Direction));
    Put_U64(out, d.Time_Us);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.insert(out.end(), d.Data.begin(), d.Data.begin() + static_cast<std::ptrdiff_t>(n));
    Put_U32(out, Crc(out.data() + at, out.size() - at));
}

namespace {

// One segment read from a stream, a record at a time.
class Segment_Parser {
  public:
    Segment_Parser(std::istream& in, std::string name) : In(in), Name(std::move(name)) {}

    // Reads the header; false (with the problem said) when the segment is not one to play.
    bool Open(std::vector<std::string>& problems, int64_t& start_utc_us) {
        uint8_t h[Recording_Header_Length];
        // Magic, version and header length come first: enough to turn a file away before relying
        // on the rest of the header.
        const std::size_t got = Read(h, 12);
        if (got < 12 || std::memcmp(h, Recording_Magic, sizeof Recording_Magic) != 0) {
            problems.push_back(Name + ": not a TALVO recording (it does not begin with TALVOREC)");
            return false;
        }
        const unsigned version = h[8] | h[9] << 8;
        const std::size_t header = h[10] | h[11] << 8;
        if (version != Recording_Version) {
            problems.push_back(Name + ": recording version " + std::to_string(version) +
                               ", this program reads version " + std::to_string(Recording_Version));
            return false;
        }
        // The length test must come first, or the subtraction in Skip would wrap. A longer header
        // is accepted and its surplus passed over: with 32, 8 bytes are skipped and the records
        // begin at byte 32.
        if (header < Recording_Header_Length ||
            Read(h + 12, Recording_Header_Length - 12) < Recording_Header_Length - 12 ||
            !Skip(header - Recording_Header_Length)) {
            problems.push_back(Problem(Name, 0, "cut-off header", 0));
            return false;
        }
        start_utc_us = static_cast<int64_t>(Read_U64(h + 16));
        At = header;
        return true;
    }

    // The next record; false at the segment's end or where it is damaged (the problem said).
    bool Next(Recorded_Datagram& d, std::vector<std::string>& problems) {
        uint8_t head[11];
        const std::size_t got = Read(head, 11);
        // Nothing left exactly at a record boundary is the normal end, not a problem.
        if (got == 0)
            return false;
        const std::size_t n = got == 11 ? std::size_t(head[9] | head[10] << 8) : 0;
        Record.assign(head, head + got);
        if (got == 11) {
            // Sized for data and checksum, then shrunk to what arrived. With n = 300 a whole
            // record is 315 bytes; if only 100 follow the head, 111 remain and the record counts
            // as cut off.
            Record.resize(11 + n + 4);
            Record.resize(11 + Read(Record.data() + 11, n + 4));
        }
        // Must precede the checksum test, which reads four bytes at 11 + n.
        if (got < 11 || Record.size() < Record_Overhead + n) {
            problems.push_back(Problem(Name, At, "cut-off record", Good));
            return false;
        }
        const uint8_t direction = head[0];
        const bool known = direction == static_cast<uint8_t>(Tap_Direction::To_Controller) ||
                           direction == static_cast<uint8_t>(Tap_Direction::From_Controller);
        if (!known || n > Largest_Recorded_Datagram ||
            Crc(Record.data(), 11 + n) != Read_UInt32_LE(Record.data() + 11 + n)) {
            problems.push_back(Problem(Name, At, "damaged record (checksum does not match)", Good));
            // The stream is already past this record while At is not, and a damaged length leaves
            // no sure place to resume, so the segment must not be read further.
            return false;
        }
        d.Direction = static_cast<Tap_Direction>(direction);
        d.Time_Us = Read_U64(head + 1);
        d.Data.assign(Record.begin() + 11, Record.begin() + static_cast<std::ptrdiff_t>(11 + n));
        // Moved on only for a good record, so that a problem names the first byte of the bad one.
        At += Record_Overhead + n;
        ++Good;
        return true;
    }

  private:
    std::size_t Read(uint8_t* to, std::size_t n) {
        In.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n));
        // A short read is told by its count; the stream then stays failed and later reads give 0.
        return static_cast<std::size_t>(In.gcount());
    }
    bool Skip(std::size_t n) {
        In.ignore(static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(In.gcount()) == n;
    }
    std::istream& In;
    std::string Name;
    std::vector<uint8_t> Record;
    std::size_t At = 0;
    std::size_t Good = 0;
};

// A stream over bytes in memory.
struct Memory_Buffer : std::streambuf {
    explicit Memory_Buffer(std::span<const uint8_t> b) {
        // setg wants a non-const pointer, but only a read area is set up, so the bytes are not
        // written. They are not copied either and must outlive the buffer.
        char* p = const_cast<char*>(reinterpret_cast<const char*>(b.data()));
        setg(p, p, p + b.size());
    }
};

} // namespace

Recording Parse_Recording_Segment(std::span<const uint8_t> b, const std::string& name) {
    Recording out;
    Memory_Buffer buffer(b);
    std::istream in(&buffer);
    Segment_Parser parser(in, name);
    if (!parser.Open(out.Problems, out.Start_Utc_Us))
        return out;
    // d is moved from on each turn; Next fills every field again before returning true.
    for (Recorded_Datagram d; parser.Next(d, out.Problems);)
        out.Datagrams.push_back(std::move(d));
    return out;
}

struct Recording_Reader::Segment {
    Segment(const std::filesystem::path& path) : In(path, std::ios::binary), Parser(In, path.string()) {}
    // Declared before Parser, which keeps a reference to it: members are built in this order and
    // destroyed in reverse.
    std::ifstream In;
    Segment_Parser Parser;
};

// The segments are listed once, here; files renamed or added later are not noticed, even after
// Rewind.
Recording_Reader::Recording_Reader(std::filesystem::path file) : Segments(Recording_Segments(file)) {}

// Defined where Segment is complete, as the unique_ptr needs for deleting it.
Recording_Reader::~Recording_Reader() = default;

void Recording_Reader::Rewind() {
    Current.reset();
    Next_Segment = 0;
    First_Reading = false;
    Started = false;
}

bool Recording_Reader::Next(Recorded_Datagram& out) {
    // Later readings find the same problems again; only the first one's are kept.
    std::vector<std::string>& found = First_Reading ? Found : Found_Again;
    // Emptied on each call so that repeated readings do not pile up the same texts.
    Found_Again.clear();
    for (;;) {
        if (Current && Current->Parser.Next(out, found)) {
            if (!Started) {
                Started = true;
                // The start time is that of the first segment to yield a datagram; one holding
                // only a header is passed over. It stays 0 when none does.
                Start_Us = Segment_Start;
            }
            return true;
        }
        Current.reset();
        if (Next_Segment >= Segments.size())
            return false;
        const std::filesystem::path& path = Segments[Next_Segment++];
        Current = std::make_unique<Segment>(path);
        if (!Current->In) {
            found.push_back(path.string() + ": cannot be opened");
            Current.reset();
        } else if (!Current->Parser.Open(found, Segment_Start)) {
            Current.reset();
        }
    }
}

std::vector<std::filesystem::path> Recording_Segments(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> older;
    std::error_code ec;
    for (int i = 1;; ++i) {
        std::filesystem::path p = file;
        // Appended in two steps: GCC 12 at -O3 warns falsely about "." + std::string.
        p += ".";
        p += std::to_string(i);
        // The first missing number ends the list: with FILE.1, FILE.2 and FILE.4 present, FILE.4
        // is left out.
        if (!std::filesystem::exists(p, ec))
            break;
        older.push_back(p);
    }
    std::reverse(older.begin(), older.end());
    // With nothing there at all, FILE is still listed, so that the reader reports it as impossible
    // to open instead of returning an empty recording without a problem.
    if (std::filesystem::exists(file, ec) || older.empty())
        older.push_back(file);
    return older;
}

Recording Read_Recording(const std::filesystem::path& file) {
    Recording out;
    Recording_Reader reader(file);
    for (Recorded_Datagram d; reader.Next(d);)
        out.Datagrams.push_back(std::move(d));
    // Taken after the loop, since both values are filled in while reading.
    out.Problems = reader.Problems();
    out.Start_Utc_Us = reader.Start_Utc_Us();
    return out;
}

} // namespace talvo

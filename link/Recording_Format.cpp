#include "link/Recording_Format.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <zlib.h>

#include "link/Byte_Order.h"

namespace talvo {

namespace {

uint64_t Read_U64(const uint8_t* p) {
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
    out.push_back(0);
    Put_U32(out, segment);
    Put_U64(out, static_cast<uint64_t>(start_utc_us));
    return out;
}

void Append_Record(std::vector<uint8_t>& out, const Recorded_Datagram& d) {
    const std::size_t n = std::min(d.Data.size(), Largest_Recorded_Datagram);
    const std::size_t at = out.size();
    out.push_back(static_cast<uint8_t>(d.Direction));
    Put_U64(out, d.Time_Us);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.insert(out.end(), d.Data.begin(), d.Data.begin() + static_cast<std::ptrdiff_t>(n));
    Put_U32(out, Crc(out.data() + at, out.size() - at));
}

Recording Parse_Recording_Segment(std::span<const uint8_t> b, const std::string& name) {
    Recording out;
    if (b.size() < 12 || std::memcmp(b.data(), Recording_Magic, sizeof Recording_Magic) != 0) {
        out.Problems.push_back(name + ": not a TALVO recording (it does not begin with TALVOREC)");
        return out;
    }
    const unsigned version = b[8] | b[9] << 8;
    const std::size_t header = b[10] | b[11] << 8;
    if (version != Recording_Version) {
        out.Problems.push_back(name + ": recording version " + std::to_string(version) +
                               ", this program reads version " + std::to_string(Recording_Version));
        return out;
    }
    if (header < Recording_Header_Length || b.size() < header) {
        out.Problems.push_back(Problem(name, 0, "cut-off header", 0));
        return out;
    }
    out.Start_Utc_Us = static_cast<int64_t>(Read_U64(b.data() + 16));
    std::size_t at = header;
    while (at < b.size()) {
        const std::size_t left = b.size() - at;
        const std::size_t n = left >= 11 ? std::size_t(b[at + 9] | b[at + 10] << 8) : 0;
        if (left < Record_Overhead || left < Record_Overhead + n) {
            out.Problems.push_back(Problem(name, at, "cut-off record", out.Datagrams.size()));
            break;
        }
        const uint8_t direction = b[at];
        const bool known = direction == static_cast<uint8_t>(Tap_Direction::To_Controller) ||
                           direction == static_cast<uint8_t>(Tap_Direction::From_Controller);
        if (!known || n > Largest_Recorded_Datagram ||
            Crc(b.data() + at, 11 + n) != Read_UInt32_LE(b.data() + at + 11 + n)) {
            out.Problems.push_back(
                Problem(name, at, "damaged record (checksum does not match)", out.Datagrams.size()));
            break;
        }
        Recorded_Datagram d;
        d.Direction = static_cast<Tap_Direction>(direction);
        d.Time_Us = Read_U64(b.data() + at + 1);
        d.Data.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 11),
                      b.begin() + static_cast<std::ptrdiff_t>(at + 11 + n));
        out.Datagrams.push_back(std::move(d));
        at += Record_Overhead + n;
    }
    return out;
}

std::vector<std::filesystem::path> Recording_Segments(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> older;
    std::error_code ec;
    for (int i = 1;; ++i) {
        std::filesystem::path p = file;
        // Appended in two steps: GCC 12 at -O3 warns falsely about "." + std::string.
        p += ".";
        p += std::to_string(i);
        if (!std::filesystem::exists(p, ec))
            break;
        older.push_back(p);
    }
    std::reverse(older.begin(), older.end());
    if (std::filesystem::exists(file, ec) || older.empty())
        older.push_back(file);
    return older;
}

Recording Read_Recording(const std::filesystem::path& file) {
    Recording out;
    bool first = true;
    for (const auto& segment : Recording_Segments(file)) {
        const std::string name = segment.string();
        std::ifstream in(segment, std::ios::binary);
        if (!in) {
            out.Problems.push_back(name + ": cannot be opened");
            continue;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        Recording part = Parse_Recording_Segment(bytes, name);
        if (first && !part.Datagrams.empty()) {
            out.Start_Utc_Us = part.Start_Utc_Us;
            first = false;
        }
        std::move(part.Datagrams.begin(), part.Datagrams.end(), std::back_inserter(out.Datagrams));
        out.Problems.insert(out.Problems.end(), part.Problems.begin(), part.Problems.end());
    }
    return out;
}

} // namespace talvo

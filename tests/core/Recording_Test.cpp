// The recording file: what is written reads back, a damaged or cut-off file is found at its
// byte and its good part kept, and a size limit keeps the newest segments only.

#include <filesystem>
#include <fstream>
#include <thread>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "link/Datagram_Recorder.h"
#include "link/Recording_Format.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Builds a whole segment in memory: the header, then three datagrams of 3, 6 and 4 bytes. Each
// offset is taken before its record is appended, so offsets[i] is the first byte of record i. The
// tests use these positions both to aim their damage and to predict the byte named in a problem.
std::vector<uint8_t> Three_Records(std::vector<std::size_t>& offsets) {
    std::vector<uint8_t> bytes = Recording_Header(0, 1'700'000'000'000'000);
    const std::vector<Recorded_Datagram> records = {
        {Tap_Direction::To_Controller, 10, {2, 0, 1}},
        {Tap_Direction::From_Controller, 900, {0, 0, 1, 37, 2, 255}},
        {Tap_Direction::To_Controller, 200'000, {2, 0, 8, 4}},
    };
    for (const auto& r : records) {
        offsets.push_back(bytes.size());
        Append_Record(bytes, r);
    }
    return bytes;
}

TEST(Recording_Format, Reads_Back_What_Was_Written) {
    std::vector<std::size_t> offsets;
    const auto bytes = Three_Records(offsets);
    const Recording r = Parse_Recording_Segment(bytes, "a.rec");
    EXPECT_TRUE(r.Problems.empty());
    EXPECT_EQ(r.Start_Utc_Us, 1'700'000'000'000'000);
    // An ASSERT, because the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ(r.Datagrams.size(), 3u);
    EXPECT_EQ(r.Datagrams[1].Direction, Tap_Direction::From_Controller);
    EXPECT_EQ(r.Datagrams[1].Time_Us, 900u);
    EXPECT_EQ(r.Datagrams[1].Data, (std::vector<uint8_t>{0, 0, 1, 37, 2, 255}));
    EXPECT_EQ(r.Datagrams[2].Data, (std::vector<uint8_t>{2, 0, 8, 4}));
    // Ties Recording_Header_Length to what Recording_Header really produces; the file size
    // expected in the recorder's test further down is built on that constant.
    EXPECT_EQ(offsets[0], Recording_Header_Length);
}

TEST(Recording_Format, A_Damaged_Or_Cut_Off_File_Says_Where_And_Keeps_Its_Good_Part) {
    struct Case {
        const char* Name;
        std::function<void(std::vector<uint8_t>&, const std::vector<std::size_t>&)> Spoil;
        // Number of datagrams expected to survive. Records count from zero, so it is also the
        // index of the one that fails: 2 good ones mean that the problem names offsets[2].
        std::size_t Good;
        std::string Problem; // "@" stands for the offset of the record that is read last
    };
    // Header byte 0 belongs to the word TALVOREC and byte 8 to the version. In a record, byte 0 is
    // the direction, byte 10 is part of the length and byte 12 is already datagram data. A changed
    // direction is reported as a checksum mismatch, so the checksum covers that byte too. An
    // enlarged length makes the record end beyond the file and is therefore reported as cut off,
    // not as damaged.
    const std::vector<Case> cases = {
        {"cut in the last record", [](auto& b, auto&) { b.resize(b.size() - 3); }, 2,
         "a.rec: cut-off record at byte @; the 2 datagrams before it are played"},
        {"cut in a record's fixed part", [](auto& b, auto& o) { b.resize(o[2] + 5); }, 2,
         "a.rec: cut-off record at byte @; the 2 datagrams before it are played"},
        {"a byte of the second datagram changed", [](auto& b, auto& o) { b[o[1] + 12] ^= 0x40; }, 1,
         "a.rec: damaged record (checksum does not match) at byte @; the 1 datagrams before it are played"},
        {"an unknown direction", [](auto& b, auto& o) { b[o[1]] = 7; }, 1,
         "a.rec: damaged record (checksum does not match) at byte @; the 1 datagrams before it are played"},
        {"a length beyond the file", [](auto& b, auto& o) { b[o[2] + 10] = 0x7f; }, 2,
         "a.rec: cut-off record at byte @; the 2 datagrams before it are played"},
        {"not a recording", [](auto& b, auto&) { b[0] = 'X'; }, 0,
         "a.rec: not a TALVO recording (it does not begin with TALVOREC)"},
        {"a newer version", [](auto& b, auto&) { b[8] = 2; }, 0,
         "a.rec: recording version 2, this program reads version 1"},
        {"cut in the header", [](auto& b, auto&) { b.resize(20); }, 0,
         "a.rec: cut-off header at byte 0; the 0 datagrams before it are played"},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> offsets;
        auto bytes = Three_Records(offsets);
        c.Spoil(bytes, offsets);
        const Recording r = Parse_Recording_Segment(bytes, "a.rec");
        std::string expected = c.Problem;
        // The header cases have no "@" in their text and so keep it unchanged; their problem does
        // not depend on any record offset.
        if (const auto at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, std::to_string(offsets[c.Good]));
        EXPECT_EQ(r.Datagrams.size(), c.Good) << c.Name;
        // Parsing stops at the first fault, so one spoiled place gives one problem even if whole
        // records follow it.
        ASSERT_EQ(r.Problems.size(), 1u) << c.Name;
        EXPECT_EQ(r.Problems[0], expected) << c.Name;
    }
}

// Binary mode keeps line-end translation away from the raw bytes. A file that cannot be opened
// gives an empty vector, which then fails the caller's checks.
std::vector<uint8_t> File_Bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Datagram_Recorder, Writes_Within_The_Flush_Time_While_Running_And_Never_Over_An_Old_Recording) {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("s.rec").toStdString();
    {
        Datagram_Recorder recorder(file, 0, 100ms);
        ASSERT_TRUE(recorder.Open()) << recorder.Error();
        const uint8_t request[] = {2, 0, 1};
        recorder.Tap_Datagram(Tap_Direction::To_Controller, request);
        // Still running, as a killed process would leave it: the record is on disk by now.
        std::this_thread::sleep_for(400ms);
        // The wait was four flush times of 100 ms. The recorder is still alive here, so its
        // destructor cannot be what put the record on disk.
        const Recording r = Parse_Recording_Segment(File_Bytes(file), "s.rec");
        EXPECT_TRUE(r.Problems.empty());
        ASSERT_EQ(r.Datagrams.size(), 1u);
        EXPECT_EQ(r.Datagrams[0].Data, std::vector<uint8_t>(std::begin(request), std::end(request)));
    }
    // The first recorder has been destroyed by now, so the refusal comes from the file being
    // there, not from its being in use.
    Datagram_Recorder again(file, 0);
    EXPECT_FALSE(again.Open());
    EXPECT_EQ(again.Error(), file.string() + " exists already; choose another name");
    // Header plus one record with 3 data bytes: the refused Open has neither emptied the file nor
    // added a second header.
    EXPECT_EQ(File_Bytes(file).size(), Recording_Header_Length + Record_Overhead + 3);
}

// A record's time plus the header's start is the moment the datagram passed, however long the
// recorder waited between being made and being opened (a program's start-up on a busy machine).
TEST(Datagram_Recorder, A_Record_Is_Dated_From_The_Start_The_Header_Names) {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("s.rec").toStdString();
    const auto utc_us = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    int64_t open_took = 0, tap_from = 0, tap_to = 0;
    {
        Datagram_Recorder recorder(file, 0, 10ms);
        // Sets the two candidate starting points apart. If record times counted from construction
        // while the header named the moment of Open, the computed date would be about 300 ms late
        // and miss the upper bound below.
        std::this_thread::sleep_for(300ms);
        const int64_t before_open = utc_us();
        ASSERT_TRUE(recorder.Open()) << recorder.Error();
        open_took = utc_us() - before_open;
        // Gives the record a time clearly above zero; a time left at zero would date it some 50 ms
        // too early.
        std::this_thread::sleep_for(50ms);
        const uint8_t request[] = {2, 0, 1};
        tap_from = utc_us();
        recorder.Tap_Datagram(Tap_Direction::To_Controller, request);
        tap_to = utc_us();
    }
    // Read after the recorder's scope has ended: the tap came right before it, so the test relies
    // on destruction writing out what is still pending.
    const Recording r = Read_Recording(file);
    ASSERT_EQ(r.Datagrams.size(), 1u);
    const int64_t at = r.Start_Utc_Us + static_cast<int64_t>(r.Datagrams[0].Time_Us);
    // The start's two clocks are read within Open, so the start is exact to Open's own length.
    EXPECT_GE(at, tap_from - open_took);
    EXPECT_LE(at, tap_to + open_took);
}

TEST(Datagram_Recorder, A_Size_Limit_Keeps_The_Newest_Segments_Within_It) {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("s.rec").toStdString();
    constexpr uint64_t limit = 8000;
    constexpr int count = 400;
    {
        Datagram_Recorder recorder(file, limit, 5ms);
        ASSERT_TRUE(recorder.Open());
        for (int i = 0; i < count; ++i) {
            // The counter travels in bytes 3 and 4, low byte first, since 400 does not fit in one
            // byte: 300 is sent as 44 and 1, and read back as 44 | 1 << 8.
            const uint8_t status[] = {0, 0, 1, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
            recorder.Tap_Datagram(Tap_Direction::From_Controller, status);
            if (i % 20 == 0)
                std::this_thread::sleep_for(10ms); // several flushes, so that segments fill one by one
        }
    }
    // Adds up the segments that are left, to be held against the limit plus one quarter of it:
    // 8000 + 2000 = 10000 bytes.
    uint64_t total = 0;
    for (const auto& p : Recording_Segments(file))
        total += std::filesystem::file_size(p);
    // With the base file, suffixes up to .3 make four segments, each meant for a quarter of the
    // limit; a .4 would mean that the oldest one was not dropped.
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".3"));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".4"));
    // A segment may pass its quarter by one flush; far from the 400 records' 8 KB.
    EXPECT_LE(total, limit + 2000);
    const Recording r = Read_Recording(file);
    EXPECT_TRUE(r.Problems.empty());
    ASSERT_FALSE(r.Datagrams.empty());
    EXPECT_LT(r.Datagrams.size(), static_cast<std::size_t>(count));
    // The newest records, oldest segment first, none missing in between.
    const int first = r.Datagrams.front().Data[3] | r.Datagrams.front().Data[4] << 8;
    for (std::size_t i = 0; i < r.Datagrams.size(); ++i)
        EXPECT_EQ(r.Datagrams[i].Data[3] | r.Datagrams[i].Data[4] << 8, first + static_cast<int>(i));
    // The last record read must be number 399. If 100 were the oldest one kept, 300 records would
    // have to follow from there.
    EXPECT_EQ(first + static_cast<int>(r.Datagrams.size()), count);
}

} // namespace
} // namespace talvo

// The file choice, the folder name, the transfer datagrams and the texts of a transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include <QDir>
#include <QFile>

#include "sim/Controller_Simulator.h"
#include "sim/Usb_Drive.h"
#include "transfer/Chunk_Send_Rule.h"
#include "transfer/File_Transfer.h"
#include "transfer/NC_File_Choice.h"
#include "transfer/Transfer_Protocol.h"

using namespace talvo;

namespace {

// Checks the rules of a file transfer as plain functions and objects, with no network or window.
// Most tests walk a table of inputs and expected results: which dropped file is accepted, how the
// folder name is cut, which bytes a header or chunk puts in the send buffer, and how replies and
// texts are read or written. The chunk rule is driven by short event scripts that Run_Chunk_Rule
// turns into a string of answers. The simulated controller's own request check and its drive paths
// are tested too, since they read the same header fields from the other side.
constexpr int64_t Two_GiB = int64_t{1} << 31;

struct Choice_Case {
    QStringList Dropped;
    // Empty when no size could be found. That alone does not reject a file: gone.nc is still
    // accepted by its name.
    std::optional<int64_t> Size;
    bool Accepted;
    QString File_Name; // the chosen name, or the text shown for a rejection
};

// Copies the half-open range from..to into a vector, which gtest can compare and print. The caller
// must keep from <= to <= the span's size, as nothing is checked here.
std::vector<uint8_t> Bytes(std::span<const uint8_t> s, std::size_t from, std::size_t to) {
    return {s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to)};
}

} // namespace

// Only the first path counts, so a.doc followed by b.nc is rejected. The name starts after the
// last slash, backslash or drive colon ("D:part.tap" gives "part.tap"), and the extension after
// the last dot, so part1.nc.bak fails. A name that is nothing but an extension, such as .nc, fails
// as well.
TEST(NC_File_Choice, FirstPathNameAndExtensionDecide) {
    const std::vector<Choice_Case> cases = {
        {{"C:\\Jobs\\PART1.NC"}, 10, true, "PART1.NC"},
        {{"/home/op/part1.Nc"}, 10, true, "part1.Nc"},
        {{"part1.nc"}, 10, true, "part1.nc"},
        {{"D:part.tap"}, 10, true, "part.tap"},
        {{"/x/mixed\\slash/a.TXT"}, 10, true, "a.TXT"},
        {{"b.cNc"}, 10, true, "b.cNc"},
        {{"c.EIA"}, 10, true, "c.EIA"},
        {{"/x/.hidden.tap"}, 10, true, ".hidden.tap"},
        {{"/x/part1.gcode"}, 10, false, "Not a gcode file"},
        {{"/x/part1"}, 10, false, "Not a gcode file"},
        {{"/x/part1.c"}, 10, false, "Not a gcode file"},
        {{"/x/part1.t"}, 10, false, "Not a gcode file"},
        {{"/x/part1.nc.bak"}, 10, false, "Not a gcode file"},
        {{"/x/.nc"}, 10, false, "Not a gcode file"},
        {{"/x/dir/"}, 10, false, "Not a gcode file"},
        {{"/x/part1.nc "}, 10, false, "Not a gcode file"},
        // Only A..Z fold: a full-width N is another letter.
        {{QString::fromUtf8("/x/part1.\xEF\xBC\xAE"
                            "C")},
         10,
         false,
         "Not a gcode file"},
        {{"/x/a.tap", "/x/b.doc", "/x/c.doc"}, 10, true, "a.tap"},
        {{"/x/a.doc", "/x/b.nc"}, 10, false, "Not a gcode file"},
        {{}, 10, false, "Not a gcode file"},
        // The size field is a signed 32-bit count.
        {{"/x/big.nc"}, Two_GiB - 1, true, "big.nc"},
        {{"/x/big.nc"}, Two_GiB, false, "File too large (max 2 GB)"},
        {{"/x/big.nc"}, Two_GiB * 3, false, "File too large (max 2 GB)"},
        {{"/x/gone.nc"}, std::nullopt, true, "gone.nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dropped.join(" | ").toStdString());
        // The size callback ignores the path and returns the case's value, which lets a table row
        // stand for a 6 GiB file.
        const auto choice = Choose_NC_File(c.Dropped, [&](const QString&) { return c.Size; });
        EXPECT_EQ(choice.Accepted, c.Accepted);
        EXPECT_EQ(choice.File_Name, c.File_Name);
        // front() is reached only for accepted rows, so the row with an empty drop list never
        // calls it on an empty list.
        EXPECT_EQ(choice.File_Path, c.Accepted ? c.Dropped.front() : QString());
    }
}

// The limit is 30 bytes of UTF-8, not 30 characters. Sixteen two-byte characters need 32 bytes, so
// 15 remain. One letter and ten three-byte characters need 31 bytes: nine of them end at byte 28,
// and the tenth would run to 31, so 28 bytes are stored.
TEST(NC_File_Choice, FolderKeepsThirtyBytesCutAtAWholeCharacter) {
    const struct {
        QString Text;
        std::string Stored;
    } cases[] = {
        {QString(35, u'a'), std::string(30, 'a')},
        {QString(30, u'a'), std::string(30, 'a')},
        {"", ""},
        // Two-byte characters: 15 fit exactly.
        {QString(16, QChar(0xE4)),
         [] {
             std::string s;
             for (int i = 0; i < 15; ++i)
                 s += "\xC3\xA4";
             return s;
         }()},
        // A three-byte character that would straddle byte 30 is left out whole.
        {"a" + QString(10, QChar(0x20AC)),
         [] {
             std::string s = "a";
             for (int i = 0; i < 9; ++i)
                 s += "\xE2\x82\xAC";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(Folder_Name_From_Text(c.Text), c.Stored);
    }
}

// The length is 18 + folder + name: 15 bytes up to the folder length, that length byte, and a zero
// after each text. For "NC" and "x.tap" that is 18 + 2 + 5 = 25. An empty folder is sent as a
// single backslash with length 1, hence 18 + 1 + 4 = 23 in the first row.
TEST(Transfer_Protocol, HeaderBytesAndLength) {
    const struct {
        int32_t Size;
        std::string Folder, Name;
        std::vector<uint8_t> From_15;
        int Length;
    } cases[] = {
        {3000, "", "a.nc", {1, '\\', 0, 'a', '.', 'n', 'c', 0}, 23},
        {0, "NC", "x.tap", {2, 'N', 'C', 0, 'x', '.', 't', 'a', 'p', 0}, 25},
        {0x7FFFFFFF, std::string(30, 'f'), "p.nc", {}, 18 + 30 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder + "/" + c.Name);
        std::array<uint8_t, 200> buffer;
        // The fill value makes untouched bytes visible: a zero-filled buffer would hide a header
        // that writes zeros into bytes it does not own.
        buffer.fill(0xAA);
        const auto header = Transfer_Header_Request(c.Size, c.Folder, c.Name);
        ASSERT_TRUE(header);
        const auto length = static_cast<int>(header->Length());
        ASSERT_EQ(length, c.Length);
        header->Apply(buffer);
        EXPECT_EQ(buffer[2], 10);
        // Bytes the header does not own keep what the buffer held.
        EXPECT_EQ(Bytes(buffer, 0, 2), std::vector<uint8_t>(2, 0xAA));
        EXPECT_EQ(Bytes(buffer, 3, 7), std::vector<uint8_t>(4, 0xAA));
        EXPECT_EQ(Bytes(buffer, 11, 15), std::vector<uint8_t>(4, 0xAA));
        // The size goes out lowest byte first, so 3000 (0x0BB8) becomes B8 0B 00 00 in bytes 7 to
        // 10. The unsigned copy keeps the shifts free of any sign.
        const auto size = static_cast<uint32_t>(c.Size);
        EXPECT_EQ(Bytes(buffer, 7, 11), (std::vector<uint8_t>{uint8_t(size), uint8_t(size >> 8),
                                                              uint8_t(size >> 16), uint8_t(size >> 24)}));
        // An empty From_15 means the row checks only the length and the fixed fields, as with the
        // 30-byte folder.
        if (!c.From_15.empty()) {
            EXPECT_EQ(Bytes(buffer, 15, static_cast<std::size_t>(length)), c.From_15);
        }
        // The byte just past the header must still hold the fill, which shows that Apply stops at
        // Length().
        EXPECT_EQ(buffer[static_cast<std::size_t>(length)], 0xAA);
    }
    // A folder of 31 bytes is refused rather than cut. Cutting to 30 is the work of
    // Folder_Name_From_Text, before a header is built.
    EXPECT_FALSE(Transfer_Header_Request(1, std::string(31, 'f'), "p.nc"));
    // 18 + 2 + m bytes must fit the link's send buffer.
    const auto longest = Transfer_Header_Request(1, "NC", std::string(Request::Buffer_Size - 20, 'n'));
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->Length(), Request::Buffer_Size);
    EXPECT_TRUE(longest->Fits(Request::Buffer_Size));
    EXPECT_FALSE(Transfer_Header_Request(1, "NC", std::string(Request::Buffer_Size - 19, 'n')));
}

TEST(Transfer_Protocol, ChunkBytesAndReplies) {
    std::array<uint8_t, 1500> buffer;
    buffer.fill(0xAA);
    std::vector<uint8_t> payload(1449);
    // Multiplying by 7 gives a pattern that repeats only after 256 bytes, so a payload copied to a
    // shifted position would not compare equal.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    const auto chunk = File_Chunk_Request(258, payload);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->Length(), 1460u);
    chunk->Apply(buffer);
    // Chunk 258 is 0x0102, written lowest byte first as 2, 1, 0, 0 in bytes 7 to 10. The payload
    // starts at byte 11, so 1449 bytes end at 1460.
    EXPECT_EQ(Bytes(buffer, 0, 11),
              (std::vector<uint8_t>{0xAA, 0xAA, 11, 0xAA, 0xAA, 0xAA, 0xAA, 2, 1, 0, 0}));
    EXPECT_EQ(Bytes(buffer, 11, 1460), payload);
    EXPECT_EQ(buffer[1460], 0xAA);
    const auto shorter = File_Chunk_Request(2, std::span(payload).first(102));
    ASSERT_TRUE(shorter);
    EXPECT_EQ(shorter->Length(), 113u);
    EXPECT_FALSE(File_Chunk_Request(0, std::span(payload).first(0)));
    // This makes the payload 1450 bytes, one over the limit of a chunk, and the request is
    // refused. An empty payload is refused as well.
    payload.push_back(0);
    EXPECT_FALSE(File_Chunk_Request(0, payload));

    EXPECT_EQ(Header_Reply_Status(std::vector<uint8_t>{0, 0, 10}), std::nullopt);
    // The status is read from byte 3 whatever the type byte says: 99 in byte 2 does not matter
    // here. The three-byte reply before it has no status and gives no value.
    EXPECT_EQ(Header_Reply_Status(std::vector<uint8_t>{0, 0, 99, 233}), 233);
    // A chunk reply needs 8 bytes and type 11. Its count is in bytes 4 to 7, lowest first: 3 + 1 *
    // 256 = 259. One byte less, or type 1, gives nothing.
    const auto ack = Read_Chunk_Reply(std::vector<uint8_t>{0, 0, 11, 0, 3, 1, 0, 0});
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Status, 0);
    EXPECT_EQ(ack->Count, 259);
    EXPECT_FALSE(Read_Chunk_Reply(std::vector<uint8_t>{0, 0, 11, 0, 3, 1, 0}));
    EXPECT_FALSE(Read_Chunk_Reply(std::vector<uint8_t>{0, 0, 1, 0, 3, 1, 0, 0}));
}

// Events for the chunk rule, one token each: B<n> next chunk n, P<k> k polls without a reply,
// K<c> acknowledgement with count c, O a reply of another type, X a chunk reply too short to read,
// C<c> and F<c> the cancelled and cannot-write answers. The answers, one letter per step:
// S put the chunk out, W wait, A acknowledged, G give up, C cancelled, F cannot write.
std::string Run_Chunk_Rule(const std::string& events, Transfer_Timing timing) {
    // One rule object lives through the whole script, because what it learns on one chunk, such as
    // the number of copies sent, changes how it treats replies to the next.
    Chunk_Send_Rule rule(timing);
    std::string out;
    std::istringstream in(events);
    const auto letter = [](Chunk_Action a) {
        switch (a) {
        case Chunk_Action::Wait:
            return 'W';
        case Chunk_Action::Put_Out:
            return 'S';
        case Chunk_Action::Acknowledged:
            return 'A';
        case Chunk_Action::Give_Up:
            return 'G';
        case Chunk_Action::Cancelled:
            return 'C';
        case Chunk_Action::Write_Failed:
            return 'F';
        }
        // Reached only by a value outside the listed actions. The question mark matches no
        // expected string, so such a case fails its row.
        return '?';
    };
    const auto chunk_reply = [](uint8_t status, int32_t count) {
        return std::vector<uint8_t>{0,
                                    0,
                                    11,
                                    status,
                                    static_cast<uint8_t>(count),
                                    static_cast<uint8_t>(count >> 8),
                                    static_cast<uint8_t>(count >> 16),
                                    static_cast<uint8_t>(count >> 24)};
    };
    for (std::string token; in >> token;) {
        if (!out.empty())
            out += ' ';
        const char kind = token[0];
        // A token without a number counts as 1, so P is a single poll and O or X needs no digit.
        const int value = token.size() > 1 ? std::stoi(token.substr(1)) : 1;
        switch (kind) {
        case 'B':
            out += letter(rule.Begin(value));
            break;
        case 'P':
            // The letters of one P token are written without spaces, so P4 reads WWWS, while
            // tokens are separated by a space.
            for (int i = 0; i < value; ++i)
                out += letter(rule.Poll());
            break;
        case 'K':
            out += letter(rule.Reply(chunk_reply(0, value)));
            break;
        case 'C':
            out += letter(rule.Reply(chunk_reply(Chunk_Cancelled, value)));
            break;
        case 'F':
            out += letter(rule.Reply(chunk_reply(Chunk_Write_Failed, value)));
            break;
        case 'O': // a status reply
            out += letter(rule.Reply(sim::Controller_Simulator::Status_Reply({})));
            break;
        case 'X':
            out += letter(rule.Reply(std::vector<uint8_t>{0, 0, 11, 0, 1, 0, 0}));
            break;
        default:
            // The text equals no expected answer, so a mistyped script fails instead of skipping
            // the token.
            return "bad token " + token;
        }
    }
    return out;
}

// Chunk n is acknowledged by a count of n + 1 or more. A lower count is stale and causes at most
// one quick resend until a timed resend allows another. Stale replies owed to extra copies of the
// previous chunk are ignored first. In "B0 O K1 B1 K1 K1 K1 K2", O makes a second copy of chunk 0,
// so after B1 the first K1 is expected (W), the second causes the quick resend (S), the third is
// ignored (W), and K2 acknowledges (A).
TEST(Chunk_Send_Rule, RepliesAndPollsAndTheSendsTheyCause) {
    // Resend after 3 polls without a reply (the 4th puts it out), give up after 10.
    const Transfer_Timing timing{1, 3, 10};
    const struct {
        const char* Name;
        const char* Events;
        const char* Actions;
    } cases[] = {
        {"clean network: each chunk once", "B0 K1 B1 K2 B2 K3", "S A S A S A"},
        {"a count beyond the chunk acknowledges it", "B0 K5", "S A"},
        {"lost chunk: out again every resend period", "B0 P4 P4 K1", "S WWWS WWWS A"},
        {"stale counts: one quick resend, the rest ignored", "B1 K1 K0 K1 K2", "S S W W A"},
        {"other types and short replies count as stale", "B0 O O X K1", "S S W W A"},
        {"the quick resend restarts the resend period", "B0 P2 O P4", "S WW S WWWS"},
        {"an ignored reply does not restart it", "B1 K1 P2 K1 P2", "S S WW W WS"},
        {"each timed resend allows one quick resend again", "B1 K1 P4 K1 K1 K2", "S S WWWS S W A"},
        {"answers to the previous chunk's extra copies are expected", "B0 O K1 B1 K1 K1 K2", "S S A S W S A"},
        {"every reply duplicated: two sends per chunk, not more", "B0 O K1 B1 K1 K1 K1 K2 B2 K2 K2 K2 K3",
         "S S A S W S W A S W S W A"},
        {"reordered: the late answer of the timed resend is ignored", "B0 P4 K1 B1 K1 K2", "S WWWS A S W A"},
        {"give-up counts from the acknowledgement, not from other replies", "B0 O P3 O P3 O P4 P",
         "S S WWW W SWW S WWWS G"},
        {"each acknowledgement starts the limit again", "B0 P9 K1 B1 P10 P", "S WWWSWWWSW A S WWWSWWWSWW G"},
        {"cancelled on the controller", "B2 K2 C3", "S S C"},
        {"cannot write, whatever the count", "B2 F0", "S F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run_Chunk_Rule(c.Events, timing), c.Actions) << c.Name << ": " << c.Events;
}

// Uses the rule's default timing. Each copy restarts the resend period, so one goes out at every
// 101st poll: 25000 / 101 gives 247 resends, and Copies() adds the first sending to make 248.
TEST(Chunk_Send_Rule, TheRealTimingResendsAfter101PollsAndGivesUpAfter25000) {
    Chunk_Send_Rule rule;
    EXPECT_EQ(rule.Begin(0), Chunk_Action::Put_Out);
    int sends = 0;
    int polls = 0;
    // The increment runs after the body, also for the poll that gives up. Inside the body the
    // current poll is therefore polls + 1, while after the loop polls counts each one made.
    for (Chunk_Action a = Chunk_Action::Wait; a != Chunk_Action::Give_Up; ++polls) {
        a = rule.Poll();
        if (a == Chunk_Action::Put_Out && ++sends == 1) {
            EXPECT_EQ(polls + 1, 101);
        }
    }
    EXPECT_EQ(polls, 25001); // the 25001st look finds the limit reached
    EXPECT_EQ(sends, 25000 / 101);
    EXPECT_EQ(rule.Copies(), 1 + 25000 / 101);
}

// Requests as the simulated controller checks them: framing bytes 2, 0 and the length of each
// command.
TEST(Simulator_Requests, FramingAndLengthOfEachCommand) {
    const auto request = [](std::initializer_list<uint8_t> head, std::size_t length) {
        std::vector<uint8_t> d(head);
        // Pads with zeros up to the wanted length, so a row has to spell out only the bytes that
        // matter to it. A length below the head's would cut the head.
        d.resize(length, 0);
        return d;
    };
    // A header for folder "NC" and name "a.nc": 18 + 2 + 4 bytes.
    std::vector<uint8_t> header(24, 0);
    header[0] = 2;
    header[2] = 10;
    header[15] = 2;
    // The count is given because the text holds a zero between folder and name. The seven bytes
    // fill 16 to 22, and byte 23 keeps its zero as the end of the name.
    std::memcpy(header.data() + 16, "NC\0a.nc", 7);
    const struct {
        const char* Name;
        std::vector<uint8_t> Data;
        bool Well_Formed;
    } cases[] = {
        {"status", request({2, 0, 1}, 3), true},
        {"status, 4 bytes", request({2, 0, 1}, 4), false},
        {"status, byte 0 wrong", request({3, 0, 1}, 3), false},
        {"status, byte 1 wrong", request({2, 1, 1}, 3), false},
        {"identity", request({2, 0, 2}, 11), true},
        {"identity, 10 bytes", request({2, 0, 2}, 10), false},
        {"date/time", request({2, 0, 3}, 9), true},
        {"date/time, 11 bytes", request({2, 0, 3}, 11), false},
        {"reset", request({2, 0, 5}, 3), true},
        {"reset, 9 bytes", request({2, 0, 5}, 9), false},
        {"tool", request({2, 0, 8, 7}, 4), true},
        {"tool, 3 bytes", request({2, 0, 8}, 3), false},
        {"header", header, true},
        {"header cut before the name's end", std::vector<uint8_t>(header.begin(), header.end() - 1), false},
        {"header with a zero inside the name",
         [&] {
             auto d = header;
             // Byte 19 is the first letter of the name, so the name ends at once and the bytes
             // left over no longer fit the length.
             d[19] = 0;
             return d;
         }(),
         false},
        {"header, folder length 0",
         [&] {
             auto d = header;
             // A length of 0 is malformed even for the drive's top folder, which the sender writes
             // as one backslash.
             d[15] = 0;
             return d;
         }(),
         false},
        {"chunk of 1 byte", request({2, 0, 11}, 12), true},
        {"chunk of 1449 bytes", request({2, 0, 11}, 1460), true},
        {"chunk without bytes", request({2, 0, 11}, 11), false},
        {"chunk of 1450 bytes", request({2, 0, 11}, 1461), false},
        {"a code never sent", request({2, 0, 4}, 3), false},
        {"two bytes", request({2, 0}, 2), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim::Controller_Simulator::Well_Formed(c.Data), c.Well_Formed) << c.Name;
}

// Exact halves go to the even neighbour: 1/200 is 0.5 and gives 0, 3/200 is 1.5 and gives 2, 5/200
// is 2.5 and also gives 2. An empty file gives 0 instead of dividing by zero. The rows near
// 0x7FFFFFFF would overflow 32 bits if multiplied by 100 there.
TEST(Transfer_Protocol, PercentRoundsHalvesToEven) {
    const struct {
        int64_t Sent, Size;
        int32_t Percent;
    } cases[] = {{1449, 3000, 48},
                 {2898, 3000, 97},
                 {3000, 3000, 100},
                 {1, 200, 0},
                 {3, 200, 2},
                 {5, 200, 2},
                 {7, 200, 4},
                 {0, 0, 0},
                 {0x7FFFFFFF, 0x7FFFFFFF, 100},
                 {0x3FFFFFFF, 0x7FFFFFFF, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(Transfer_Percent_Of(c.Sent, c.Size), c.Percent) << c.Sent << "/" << c.Size;
}

// Sizes are cut to whole units of 1024 bytes: 2047 gives 1. From one hour on the seconds are
// dropped, so 3600 and 3659 read the same, and hours run on past 24. "1 seconds" is the expected
// wording, though minutes and hours do have a singular form.
TEST(Transfer_Protocol, Texts) {
    EXPECT_EQ(File_Size_Text(0), "File size: 0 KB");
    EXPECT_EQ(File_Size_Text(1023), "File size: 0 KB");
    EXPECT_EQ(File_Size_Text(2047), "File size: 1 KB");
    EXPECT_EQ(File_Size_Text(0x7FFFFFFF), "File size: 2097151 KB");
    const struct {
        int32_t Seconds;
        const char* Text;
    } cases[] = {
        {0, "File sent 0 seconds ago"},
        {1, "File sent 1 seconds ago"},
        {59, "File sent 59 seconds ago"},
        {60, "File sent 1 minute, 0 seconds ago"},
        {61, "File sent 1 minute, 1 seconds ago"},
        {125, "File sent 2 minutes, 5 seconds ago"},
        {3599, "File sent 59 minutes, 59 seconds ago"},
        {3600, "File sent 1 hour, 0 minutes ago"},
        {3659, "File sent 1 hour, 0 minutes ago"},
        {3660, "File sent 1 hour, 1 minute ago"},
        {3720, "File sent 1 hour, 2 minutes ago"},
        {7200, "File sent 2 hours, 0 minutes ago"},
        {7260, "File sent 2 hours, 1 minute ago"},
        {25 * 3600, "File sent 25 hours, 0 minutes ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(File_Sent_Text(c.Seconds), QString::fromLatin1(c.Text)) << c.Seconds;
}

// Both slash kinds separate parts, ".." parts are dropped rather than followed, and colons are
// removed, so "..\..\etc" becomes etc below the root and "C:a.nc" becomes Ca.nc. A name that
// leaves no file part, such as ".." or "sub/", gives an empty path, which a caller must tell apart
// from a real target.
TEST(Usb_Drive_Paths, NamesFromTheHeaderStayBelowTheDrive) {
    const std::filesystem::path root = "/drive";
    const struct {
        std::string Folder, Name, Expected;
    } cases[] = {
        {"\\", "a.nc", "/drive/a.nc"},
        {"NC", "a.nc", "/drive/NC/a.nc"},
        {"..\\..\\etc", "a.nc", "/drive/etc/a.nc"},
        {"/abs/x", "../../a.nc", "/drive/abs/x/a.nc"},
        {"C:\\Jobs", "C:a.nc", "/drive/C/Jobs/Ca.nc"},
        {"NC", "..", ""},
        {"NC", "sub/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim::Usb_Drive::Target_Path(root, c.Folder, c.Name).generic_string(), c.Expected)
            << c.Folder << " " << c.Name;
}

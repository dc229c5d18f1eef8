// Request building and reply decoding without a controller: the datagrams as they leave the link
// (seen by a tap) and the record are checked.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "link/Byte_Order.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Requests.h"
#include "sim/Controller_Simulator.h"
#include "support/Sent_Requests.h"
#include "transfer/Transfer_Protocol.h"

using namespace talvo;

TEST(Requests, IdentityRequestCarriesStaleDateBytesAndThePort) {
    Link link;
    test::Sent_Requests sent(link);
    TALVO_Status_Structure status;
    link.Network.Local_Port = 11000;

    Send_Identity_Request(link);
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, 2, 0, 0, 0, 0, 0xF8, 0x2A, 0, 0}));

    Send_Date_Time_Request(link, {23, 59, 58, 31, 12, 2025});
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, 3, 23, 59, 58, 31, 12, 25}));

    Send_Identity_Request(link);
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, 2, 23, 59, 58, 31, 0xF8, 0x2A, 0, 0}));
}

TEST(Requests, FramingIsWrittenWhateverTheCallerLeftAndRequestsClearTheReplyFlag) {
    Link link;
    test::Sent_Requests sent(link);
    // A request may put anything into bytes 0 and 1: the link writes the framing over it.
    ASSERT_TRUE(link.Send(Request(3).Put(0, std::vector<uint8_t>{0xFF, 0xFF, 7})));
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, 7}));
    link.Reply_Received = true;
    Send_Reset_Request(link);
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, 5}));
    EXPECT_FALSE(link.Reply_Received);

    link.Reply_Received = true;
    Send_Status_Request(link, false);
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, 1}));
    EXPECT_TRUE(link.Reply_Received);
    Send_Status_Request(link, true);
    EXPECT_FALSE(link.Reply_Received);

    // Year 2300 keeps only the low 8 bits of 300.
    Send_Date_Time_Request(link, {0, 0, 0, 1, 1, 2300});
    EXPECT_EQ(sent.Last().at(8), 44);
}

// The link keeps one send buffer: whatever a request does not write goes out as the last request
// of any kind left it, so the status conversation and a transfer show through in each other.
TEST(Requests, BytesARequestDoesNotWriteKeepWhatAnyEarlierRequestLeft) {
    Link link;
    test::Sent_Requests sent(link);
    link.Network.Local_Port = 11000;
    Send_Date_Time_Request(link, {23, 59, 58, 31, 12, 2025});

    const auto first = Transfer_Header_Request(3000, "", "a.nc");
    ASSERT_TRUE(first);
    ASSERT_TRUE(link.Send(*first));
    EXPECT_EQ(sent.Last(),
              (std::vector<uint8_t>{2, 0,    10, 23,  59,  58,  31,  0xB8, 0x0B, 0, 0, 0, 0, 0, 0, //
                                    1, '\\', 0,  'a', '.', 'n', 'c', 0}));

    const std::vector<uint8_t> payload = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    ASSERT_TRUE(link.Send(*File_Chunk_Request(2, payload)));
    EXPECT_EQ(sent.Last(),
              (std::vector<uint8_t>{2, 0, 11, 23, 59, 58, 31, 2, 0, 0, 0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}));

    // The next header's bytes 11..14 are the chunk's first payload bytes.
    ASSERT_TRUE(link.Send(*Transfer_Header_Request(7, "NC", "x.tap")));
    EXPECT_EQ(sent.Last(),
              (std::vector<uint8_t>{2, 0,   10,  23, 59,  58,  31,  7,   0,   0, 0, 0xC1, 0xC2, 0xC3, 0xC4, //
                                    2, 'N', 'C', 0,  'x', '.', 't', 'a', 'p', 0}));

    // A request reaching past the buffer is refused whole: none of its bytes is written.
    const std::size_t sends = sent.Count();
    EXPECT_FALSE(link.Send(Request(11).Put(4, 0x99).Put(Request::Buffer_Size, 1)));
    EXPECT_FALSE(link.Send(Request(Request::Buffer_Size + 1).Put(5, 0x99)));
    EXPECT_EQ(sent.Count(), sends);
    Send_Tool_Request(link, 4);
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, 8, 4}));
    TALVO_Status_Structure status;
    Send_Identity_Request(link);
    EXPECT_EQ(sent.Last(), (std::vector<uint8_t>{2, 0, 2, 4, 59, 58, 31, 0xF8, 0x2A, 0, 0}));
}

// Replies written out byte by byte from the controller's reply tables, not by the simulator's
// encoders, so that a misreading shared by both sides cannot pass.
TEST(Decoders, HandWrittenIdentityReply) {
    const std::vector<uint8_t> reply = {
        0x02, 0x00,             // framing, not examined
        0x02,                   // type 2: identity
        0x58, 0x1B, 0x00, 0x00, // serial number 7000, int32 LE
        0x00, 0x00, 0x48, 0x40, // core version 3.125, IEEE-754 single LE
        'R',  'O',  'U',  'T',  'E', 'R', ' ', 'V', '2', 0, 0, 0, 0, 0, 0,
        0,    0,    0,    0,    0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, // 30-byte text slot
        0xEE, 0xEE,                                                        // past byte 40: ignored
    };
    ASSERT_EQ(reply.size(), 43u);
    TALVO_Status_Structure status;
    Decode_Identity_Reply(reply, status);
    EXPECT_EQ(status.Serial_Number, 7000);
    EXPECT_EQ(status.Core_Version, 3.125f);
    EXPECT_EQ(status.Software_Version.Get(), std::string("ROUTER V2") + std::string(21, '\0'));
    EXPECT_TRUE(status.Is_K5_Model);
    EXPECT_EQ(status.Tool_Count, 100);
    EXPECT_EQ(status.Comm_State, Identified);
}

TEST(Decoders, HandWrittenStatusReply) {
    std::vector<uint8_t> reply = {
        0x02, 0x00,             // framing, not examined
        0x01,                   // type 1: status
        0xC8,                   // job progress 200
        0x02,                   // machine state 2: machining
        0x0C,                   // alarm code 12
        0x39, 0x30, 0x00, 0x00, // job count 12345, int32 LE
        0x00,                   // tool change byte 0: pending
        0x10, 0x0E, 0x00, 0x00, // job time 3600 s, int32 LE
    };
    const std::string name = "PART-0042.NC";
    reply.insert(reply.end(), name.begin(), name.end());
    reply.resize(47, 0);   // the 32-byte name slot ends at byte 46
    reply.push_back(0x7F); // past byte 46: ignored
    TALVO_Status_Structure status;
    Decode_Status_Reply(reply, status);
    EXPECT_EQ(status.Job_Progress, 200);
    EXPECT_EQ(status.Machine_State, 2);
    EXPECT_EQ(status.Alarm_Code, 12);
    EXPECT_EQ(status.Job_Count, 12345);
    EXPECT_TRUE(status.Tool_Change_Pending);
    EXPECT_EQ(status.Job_Time, 3600);
    EXPECT_EQ(status.Running_File_Name.Get(), name + std::string(32 - name.size(), '\0'));
    EXPECT_EQ(status.Comm_State, Not_Started) << "a status reply moves no state";

    // A negative job count in two's complement.
    const std::vector<uint8_t> negative = {2, 0, 1, 0, 0, 255, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0};
    Decode_Status_Reply(negative, status);
    EXPECT_EQ(status.Job_Count, -2);
    EXPECT_FALSE(status.Tool_Change_Pending);
}

TEST(Decoders, IdentityModelFollowsTheSerialNumber) {
    struct Case {
        int32_t Serial;
        bool K5;
        int32_t Tools;
    };
    for (const Case c :
         {Case{5000, false, 32}, Case{5001, true, 100}, Case{-7, false, 32}, Case{7000, true, 100}}) {
        TALVO_Status_Structure status;
        const auto reply = sim::Controller_Simulator::Identity_Reply({c.Serial, 3.1f, "MILL"});
        Decode_Identity_Reply(reply, status);
        EXPECT_EQ(status.Serial_Number, c.Serial);
        EXPECT_EQ(status.Is_K5_Model, c.K5) << c.Serial;
        EXPECT_EQ(status.Tool_Count, c.Tools) << c.Serial;
        EXPECT_FLOAT_EQ(status.Core_Version, 3.1f);
        EXPECT_EQ(status.Comm_State, Identified);
    }
}

TEST(Decoders, TextSlotsTakeOnlyTheBytesPresent) {
    TALVO_Status_Structure status;
    std::vector<uint8_t> identity = sim::Controller_Simulator::Identity_Reply({1, 1.0f, "ABCDEFGHIJ"});
    identity.resize(16); // the slot ends after five bytes
    Decode_Identity_Reply(identity, status);
    EXPECT_EQ(status.Software_Version.Get(), "ABCDE");

    // Longer than the slot: only 30 bytes, and zero bytes inside stay part of the text.
    std::vector<uint8_t> full(60, 'x');
    full[2] = 2;
    full[12] = 0;
    Decode_Identity_Reply(full, status);
    EXPECT_EQ(status.Software_Version.Get().size(), 30u);
    EXPECT_EQ(status.Software_Version.Get()[1], '\0');

    sim::Sim_Machine m;
    m.Running_File_Name = std::string(40, 'N');
    auto reply = sim::Controller_Simulator::Status_Reply(m);
    Decode_Status_Reply(reply, status);
    EXPECT_EQ(status.Running_File_Name.Get(), std::string(32, 'N'));
    reply.resize(18);
    Decode_Status_Reply(reply, status);
    EXPECT_EQ(status.Running_File_Name.Get(), "NNN");
}

TEST(Decoders, StatusFieldsAndTheInvertedToolChangeByte) {
    struct Case {
        uint8_t Byte;
        bool Pending;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{255, false}}) {
        TALVO_Status_Structure status;
        sim::Sim_Machine m{77, 2, 5, -3, c.Byte, 3599, "A.NC"};
        Decode_Status_Reply(sim::Controller_Simulator::Status_Reply(m), status);
        EXPECT_EQ(status.Tool_Change_Pending, c.Pending) << int(c.Byte);
        EXPECT_EQ(status.Job_Progress, 77);
        EXPECT_EQ(status.Machine_State, 2);
        EXPECT_EQ(status.Alarm_Code, 5);
        EXPECT_EQ(status.Job_Count, -3);
        EXPECT_EQ(status.Job_Time, 3599);
        EXPECT_EQ(status.Comm_State, Not_Started);
    }
    // Progress arrives as an unsigned byte.
    TALVO_Status_Structure status;
    Decode_Status_Reply(sim::Controller_Simulator::Status_Reply({255, 0, 255, 0, 1, 0, ""}), status);
    EXPECT_EQ(status.Job_Progress, 255);
}

TEST(Decoders, ShortRepliesOfEveryLengthAreNeverReadPastTheirEnd) {
    // Each length gets its own heap block, so a read past the end is caught by AddressSanitizer.
    for (std::size_t length = 3; length <= 50; ++length) {
        for (int type : {1, 2, 3, 5, 8, 11, 200}) {
            TALVO_Status_Structure status;
            Reply_Decoder decoder(status);
            std::vector<uint8_t> d(length, 0xAB);
            d[2] = static_cast<uint8_t>(type);
            status.Comm_State = Fetching_Tools;
            decoder.Decode_Reply(d);
            decoder.Reply_Accepted(d);
            EXPECT_EQ(status.Link_Timeout, 10000);
            const bool identity_decoded = type == 2 && length >= 11;
            const bool status_decoded = type == 1 && length >= 15;
            EXPECT_EQ(status.Serial_Number != 0, identity_decoded) << length << " type " << int(type);
            EXPECT_EQ(status.Job_Count != 0, status_decoded) << length << " type " << int(type);
        }
    }
    for (std::size_t length = 0; length < 15; ++length) {
        TALVO_Status_Structure status;
        std::vector<uint8_t> d(length, 1);
        Decode_Identity_Reply(d, status);
        Decode_Status_Reply(d, status);
        EXPECT_EQ(status.Comm_State == Identified, length >= 11) << length;
        EXPECT_EQ(status.Job_Count, 0) << length;
    }
}

TEST(Decoders, AcknowledgementsAndIdentityMoveTheStateFromAnyState) {
    struct Case {
        uint8_t Type;
        int32_t Before;
        int32_t After;
    };
    const Case cases[] = {
        {3, Send_Date_Time, Polling}, {3, Fetching_Tools, Polling},     {5, Reset_Job_Count, Polling},
        {5, Sending_File, Polling},   {2, Fetching_Tools, Identified},  {1, Identify, Identify},
        {8, Polling, Polling},        {11, Sending_File, Sending_File}, {77, Identify, Identify},
    };
    for (const Case& c : cases) {
        TALVO_Status_Structure status;
        Reply_Decoder decoder(status);
        status.Comm_State = c.Before;
        std::vector<uint8_t> d = c.Type == 2 ? sim::Controller_Simulator::Identity_Reply({})
                                             : std::vector<uint8_t>{0xFF, 0xFF, c.Type};
        d[0] = d[1] = 0xFF;
        decoder.Decode_Reply(d);
        EXPECT_EQ(status.Comm_State, c.After) << "type " << int(c.Type) << " in " << c.Before;
    }
}

TEST(Decoders, ToolRepliesGoToTheToolStepOnlyWhileFetching) {
    TALVO_Status_Structure status;
    Reply_Decoder decoder(status);
    int calls = 0;
    decoder.Tool_Reply_Step = [&](const Tool_Name_Reply&) { ++calls; };
    const std::vector<uint8_t> tool{0, 0, 8, 0, 'T'};
    status.Comm_State = Polling;
    decoder.Reply_Accepted(tool);
    EXPECT_EQ(calls, 0);
    status.Comm_State = Fetching_Tools;
    decoder.Reply_Accepted(tool);
    EXPECT_EQ(calls, 1);
}

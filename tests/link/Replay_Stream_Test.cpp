// The replay reads its recording as it plays: only about a minute ahead of the recording's
// clock is in memory, and a reply recorded absurdly late still leaves, a minute after its request.
#include <gtest/gtest.h>

#include <atomic>

#include <QTemporaryDir>

#include "link/Link.h"
#include "link/Recording_Format.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Requests.h"
#include "sim/Controller_Replay.h"
#include "support/Recording_Handler.h"
#include "support/Test_Support.h"

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using D = Tap_Direction;

const std::vector<uint8_t> Identity_Request = {2, 0, 2, 0, 0, 0, 0, 0xf8, 0x2a, 0, 0};

// A recording in memory that tells how far it has been read.
class Counting_Source : public sim::Replay_Source {
  public:
    Counting_Source(std::vector<Recorded_Datagram> recording, std::atomic<std::size_t>& furthest)
        : Recording(std::move(recording)), Furthest(furthest) {}
    bool Next(Recorded_Datagram& out) override {
        if (At >= Recording.size())
            return false;
        out = Recording[At++];
        Furthest = std::max(Furthest.load(), At);
        return true;
    }
    void Rewind() override {
        At = 0;
        Furthest = 0;
    }

  private:
    std::vector<Recorded_Datagram> Recording;
    std::size_t At = 0;
    std::atomic<std::size_t>& Furthest;
};

// The program's side: a link that has identified the replayed controller.
struct Client {
    TALVO_Status_Structure Status;
    Reply_Decoder Decoder{Status};
    test::Recording_Handler Handler{Decoder};
    Link Link_;
    ~Client() { Link_.Stop_Server_Thread(); }
};

TEST(Replay_Stream, OnlyAboutAMinuteOfTheRecordingIsReadAhead) {
    // Ten minutes of polling: a status exchange every 200 ms.
    std::vector<Recorded_Datagram> recorded = {
        {D::To_Controller, 0, Identity_Request},
        {D::From_Controller, 1000, sim::Controller_Simulator::Identity_Reply({7000, 3.0f, "K5"})}};
    for (uint64_t t = 200'000; t <= 600'000'000; t += 200'000) {
        recorded.push_back({D::To_Controller, t, {2, 0, 1}});
        recorded.push_back({D::From_Controller, t + 300,
                            sim::Controller_Simulator::Status_Reply(
                                {40, 2, 255, static_cast<int32_t>(t / 200'000), 1, 12, "P.NC"})});
    }
    std::atomic<std::size_t> furthest = 0;
    sim::Controller_Simulator controller;
    sim::Controller_Replay replay(controller, std::make_unique<Counting_Source>(recorded, furthest));
    EXPECT_EQ(replay.Recorded_Requests(), 3001u);
    EXPECT_EQ(furthest.load(), 0u); // read through once for its end, then from the start again
    ASSERT_TRUE(controller.Start_On_Free_Loopback());

    Client client;
    ASSERT_TRUE(test::Identify_With(controller, client.Link_, client.Handler, client.Status));
    Send_Status_Request(client.Link_, true);
    ASSERT_TRUE(test::Wait_Until([&] { return client.Status.Job_Count == 1; }, 1000ms));
    // A minute ahead and a little: 300 exchanges of the 3000, not the whole recording.
    EXPECT_GE(furthest.load(), 2u * 300);
    EXPECT_LE(furthest.load(), 2u * 310);
}

TEST(Replay_Stream, AReplyRecordedFarTooLateLeavesAMinuteAfterItsRequestAndTheReplayEnds) {
    const std::vector<Recorded_Datagram> recorded = {
        {D::To_Controller, 0, Identity_Request},
        {D::From_Controller, UINT64_MAX, sim::Controller_Simulator::Identity_Reply({7000, 3.0f, "K5"})}};
    sim::Controller_Simulator controller;
    // A thousand times as fast: the minute is 60 ms.
    sim::Controller_Replay replay(controller, recorded, {1000.0, false});
    EXPECT_EQ(replay.Capped_Delays(), 1u);
    ASSERT_TRUE(controller.Start_On_Free_Loopback());
    Client client;
    ASSERT_TRUE(test::Identify_With(controller, client.Link_, client.Handler, client.Status));
    EXPECT_EQ(client.Status.Serial_Number, 7000);
    EXPECT_TRUE(test::Wait_Until([&] { return replay.Played(); }, 2000ms));
}

TEST(Replay_Stream, AFileIsReadARecordAtATimeWithTheProblemsOfTheWholeReading) {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("r.rec").toStdString();
    std::vector<uint8_t> bytes = Recording_Header(0, 1234);
    for (uint64_t t = 0; t < 5; ++t)
        Append_Record(bytes, {D::To_Controller, t, {2, 0, 1}});
    bytes.resize(bytes.size() - 2); // the last record cut off
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    Recording_Reader reader(file);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint64_t> times;
        for (Recorded_Datagram d; reader.Next(d);)
            times.push_back(d.Time_Us);
        EXPECT_EQ(times, (std::vector<uint64_t>{0, 1, 2, 3}));
        EXPECT_EQ(reader.Problems(), Read_Recording(file).Problems);
        ASSERT_EQ(reader.Problems().size(), 1u);
        EXPECT_NE(reader.Problems()[0].find("cut-off record at byte 96; the 4 datagrams before it"),
                  std::string::npos)
            << reader.Problems()[0];
        EXPECT_EQ(reader.Start_Utc_Us(), 1234);
        reader.Rewind();
    }
}

} // namespace

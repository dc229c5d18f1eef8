// The link against a replayed controller, with the recorder on its tap: recorded answers come
// after their recorded delay, a recorded silence stays silent, a tool name comes by its index,
// and the new recording holds exactly what was exchanged. Threads: link, recorder, replay.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <QTemporaryDir>

#include "link/Datagram_Recorder.h"
#include "link/Link.h"
#include "link/Recording_Format.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Requests.h"
#include "sim/Controller_Replay.h"
#include "sim/Tool_Table.h"
#include "support/Recording_Handler.h"
#include "support/Test_Support.h"

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using D = Tap_Direction;

TEST(Replay_Link, AnswersWithTheRecordedRepliesDelaysAndSilencesAndIsRecordedAgain) {
    const auto identity = sim::Controller_Simulator::Identity_Reply({7000, 3.0f, "K5 ROUTER"});
    const auto machining = sim::Controller_Simulator::Status_Reply({40, 2, 255, 8, 1, 12, "P.NC"});
    const auto stopped = sim::Controller_Simulator::Status_Reply({100, 0, 255, 9, 1, 30, ""});
    const auto tool = sim::Tool_Table::Tool_Reply(3, "T3 DRILL");
    const std::vector<uint8_t> status_request = {2, 0, 1};
    const std::vector<Recorded_Datagram> recorded = {
        {D::To_Controller, 5'000'000, {2, 0, 2, 0, 0, 0, 0, 0xf8, 0x2a, 0, 0}},
        {D::From_Controller, 5'001'000, identity},
        {D::To_Controller, 5'200'000, status_request},
        {D::From_Controller, 5'200'300, machining},
        {D::To_Controller, 5'400'000, status_request}, // the controller fell silent here
        {D::To_Controller, 5'600'000, status_request},
        {D::From_Controller, 5'640'000, stopped}, // and answered late
        {D::To_Controller, 5'700'000, {2, 0, 8, 3}},
        {D::From_Controller, 5'700'400, tool},
    };
    sim::Controller_Simulator controller;
    sim::Controller_Replay replay(controller, recorded);
    ASSERT_TRUE(controller.Start_On_Free_Loopback());

    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("again.rec").toStdString();
    auto recorder = std::make_unique<Datagram_Recorder>(file, 0, 50ms);
    ASSERT_TRUE(recorder->Open());
    TALVO_Status_Structure status;
    Reply_Decoder decoder(status);
    test::Recording_Handler handler(decoder);
    Link link;
    link.Set_Tap(recorder.get());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::Identify_With(controller, link, handler, status));
    EXPECT_EQ(status.Serial_Number, 7000);
    EXPECT_EQ(handler.Take(), std::vector<std::vector<uint8_t>>{identity});

    auto ask_status_at = [&](std::chrono::milliseconds at) {
        std::this_thread::sleep_until(start + at);
        Send_Status_Request(link, true);
    };
    ask_status_at(200ms);
    // The receive thread decodes a reply before it accepts it: wait for both.
    EXPECT_TRUE(
        test::Wait_Until([&] { return status.Machine_State == 2 && handler.Holds(machining); }, 2000ms));
    EXPECT_EQ(handler.Take(), std::vector<std::vector<uint8_t>>{machining});

    ask_status_at(400ms);
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(handler.Take().empty()); // silent, as recorded

    ask_status_at(600ms);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::Wait_Until([&] { return status.Job_Count == 9 && handler.Holds(stopped); }, 2000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 35ms); // the recorded 40 ms
    EXPECT_EQ(handler.Take(), std::vector<std::vector<uint8_t>>{stopped});

    Send_Tool_Request(link, 3);
    EXPECT_TRUE(test::Wait_Until([&] { return !handler.Take().empty(); }, 2000ms));

    link.Stop_Server_Thread();
    link.Set_Tap(nullptr);
    recorder.reset();
    const Recording again = Read_Recording(file);
    EXPECT_TRUE(again.Problems.empty());
    std::vector<std::pair<D, std::vector<uint8_t>>> exchanged;
    for (const auto& d : again.Datagrams)
        exchanged.emplace_back(d.Direction, d.Data);
    ASSERT_EQ(exchanged.size(), recorded.size());
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(exchanged[i].first, recorded[i].Direction) << i;
        // The identity request carries this run's receive port; everything else is as recorded.
        if (i > 0) {
            EXPECT_EQ(exchanged[i].second, recorded[i].Data) << i;
        }
    }
}

} // namespace

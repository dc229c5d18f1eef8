// Reading the tool table from the simulated controller over loopback UDP, with the poll tick
// driven every 10 ms where repeats matter.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "monitor/Poll_Tick.h"
#include "monitor/Reply_Decoder.h"
#include "sim/Controller_Simulator.h"
#include "sim/Tool_Table.h"
#include "support/Monitor_Stack.h"
#include "support/Test_Support.h"
#include "tools/Tool_Fetch.h"
#include "tools/Tool_List.h"

using namespace talvo;
using namespace std::chrono_literals;
using talvo::test::Wait_Until;

namespace {

// Gives the indices 0 to count - 1, the order in which a fetch asks when no answer is lost;
// Range(3) is 0, 1, 2.
std::vector<int> Range(int count) {
    std::vector<int> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

class Tool_Fetch_Link_Test : public testing::Test, protected test::Monitor_Stack {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Sim.Start_On_Free_Loopback());
        // The decoder has to know the fetch before a test connects, because the answers it decodes
        // on the receive thread are what move the fetch from one tool to the next.
        fetch.Attach(decoder);
    }
    // The receive thread runs the fetch step: it ends before the fetch goes.
    void TearDown() override {
        link.Stop_Server_Thread();
        test::Expect_No_Malformed_Requests(Sim);
    }

    void Connect() {
        ASSERT_TRUE(test::Identify_With(Sim, link, decoder, status));
        // Set by hand, as no poll tick has run yet. Tick_Until_Fetched takes the return to this
        // same state as the end of a fetch.
        status.Comm_State = Polling;
    }

    // Ticks every 10 ms, as the poll timer does during a fetch, until the fetch is handed back.
    bool Tick_Until_Fetched(std::chrono::milliseconds timeout = 10s) {
        // Call this only after the click that starts a fetch: with the state still at Polling, the
        // first pass would already count as finished. The ticks both repeat unanswered requests
        // and turn Tools_Fetched back into Polling.
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
            tick.tmr_Get_TALVO_InfoTimer();
            if (status.Comm_State == Polling)
                return true;
        }
        return false;
    }

    // 8 is the command byte of a tool request, {2, 0, 8, index}, so the tool asked for is at
    // Data[3].
    std::vector<sim::Sim_Request> Tool_Requests() const { return Sim.Requests_Of(8); }

    // Members are destroyed in reverse order: the fetch goes before the tools it fills, and the
    // table before the simulator it is built on.
    sim::Controller_Simulator Sim;
    sim::Tool_Table table{Sim};
    Tools_Data_Table tools;
    Tool_Fetch fetch{link, status, tools, view.Picture, view};
};

} // namespace

TEST_F(Tool_Fetch_Link_Test, K4FetchReadsTools0To31InOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i)
        names.push_back("K4 TOOL " + std::to_string(i));
    // An empty name is still an answer: the fetch must store it and go on to tool 4.
    names[3] = "";
    names[4] = std::string(40, 'L'); // longer than a reply slot
    table.Set_Names(names);
    // Index 40 lies beyond the 32 tools read here, so this entry shows whether a fetch touches
    // names outside its own range.
    tools.Set_Tool_Name(40, "FROM AN EARLIER K5");
    Connect();
    ASSERT_EQ(status.Tool_Count, 32);

    fetch.Img_Get_Tools_DataClick();
    // No tick runs during this wait, so the state stays at Tools_Fetched long enough to be seen,
    // and no request is repeated.
    ASSERT_TRUE(Wait_Until([&] { return status.Comm_State == Tools_Fetched; }));
    EXPECT_EQ(table.Requested_Indices(), Range(32));
    // The index is copied from the request itself, so this checks only the length and the three
    // leading bytes; the order of indices was checked above.
    for (const auto& r : Tool_Requests())
        EXPECT_EQ(r.Data, (std::vector<uint8_t>{2, 0, 8, r.Data.at(3)}));
    for (int i = 0; i < 32; ++i) {
        // The 40 letters of tool 4 come back cut to 32.
        const std::string expected = i == 4 ? std::string(32, 'L') : names[static_cast<std::size_t>(i)];
        EXPECT_EQ(tools.Tool_Name(i), expected) << i;
    }
    EXPECT_EQ(tools.Tool_Name(40), "FROM AN EARLIER K5");

    // The next tick hands the fetch back and redraws the list from the top.
    tick.tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(status.Comm_State, Polling);
    EXPECT_EQ(view.Tool_Lists_From_Top, 1);
    const auto place = Tool_List_Place_For(0, 32, {32, 314, Tool_Thumb_Height(32)});
    const auto rows = Tool_List_Rows_From(place.First, tools);
    EXPECT_EQ(rows.front().Number, "0");
    EXPECT_EQ(rows.front().Name, "K4 TOOL 0");
    EXPECT_EQ(rows[3].Name, "");
    EXPECT_EQ(rows.back().Number, "9");
}

TEST_F(Tool_Fetch_Link_Test, K5FetchReadsAllHundred) {
    // Has to precede Connect, where the identity answer settles the tool count: 100 here, against
    // 32 for the default identity.
    Sim.Set_Identity({7000, 3.0f, "TALVO ROUTER"});
    Connect();
    ASSERT_EQ(status.Tool_Count, 100);

    fetch.Img_Get_Tools_DataClick();
    ASSERT_TRUE(Wait_Until([&] { return status.Comm_State == Tools_Fetched; }));
    EXPECT_EQ(table.Requested_Indices(), Range(100));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(tools.Tool_Name(i), sim::Tool_Table::Default_Tool_Name(i)) << i;
}

TEST_F(Tool_Fetch_Link_Test, LostFirstAnswerIsAskedForAgainAbout110MsLater) {
    sim::Tool_Table_Faults faults;
    faults.Lose_First_Reply = {0};
    table.Set_Faults(faults);
    Connect();

    fetch.Img_Get_Tools_DataClick();
    // Needs the ticks: without them the lost answer for tool 0 would never be asked for again.
    ASSERT_TRUE(Tick_Until_Fetched());
    const auto requests = Tool_Requests();
    // 32 tools and one repeat make 33; the assertion also guards the indexing below.
    ASSERT_GE(requests.size(), 33u);
    EXPECT_EQ(requests[0].Data.at(3), 0);
    EXPECT_EQ(requests[1].Data.at(3), 0);
    const auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(requests[1].Time - requests[0].Time);
    // The lower bound sits just under the nominal 110 ms, while the upper one leaves room for a
    // loaded machine.
    EXPECT_GE(gap, 100ms);
    EXPECT_LE(gap, 400ms);
    std::vector<int> expected = Range(32);
    // Gives 0, 0, 1, 2 and so on to 31.
    expected.insert(expected.begin(), 0);
    EXPECT_EQ(table.Requested_Indices(), expected);
    EXPECT_EQ(tools.Tool_Name(0), sim::Tool_Table::Default_Tool_Name(0));
    EXPECT_EQ(view.Tool_Lists_From_Top, 1);
}

TEST_F(Tool_Fetch_Link_Test, DuplicatedAnswersKeepTheLastTool) {
    sim::Tool_Table_Faults faults;
    faults.Duplicate_All = true;
    table.Set_Faults(faults);
    Connect();

    fetch.Img_Get_Tools_DataClick();
    ASSERT_TRUE(Wait_Until([&] { return status.Comm_State == Tools_Fetched; }));
    // The second copy of the answer for tool 31 must not push the index past the last tool.
    EXPECT_EQ(status.Tool_Fetch_Index, 31);
    EXPECT_EQ(tools.Tool_Name(31), sim::Tool_Table::Default_Tool_Name(31));
    // Each tool was asked for once: a second copy of an answer moves nothing on. Markers both ways
    // show that the last copy was taken and that any request it caused has arrived.
    Sim.Send_To_Client(sim::Controller_Simulator::Status_Reply({0, 0, 255, 4242, 1, 0, ""}));
    // This wait must end before the reset request goes out; otherwise a copy not yet taken could
    // cause a request that arrives behind that marker and escapes the count.
    ASSERT_TRUE(Wait_Until([&] { return status.Job_Count == 4242; }));
    Send_Reset_Request(link);
    ASSERT_TRUE(Sim.Wait_For_Command(Cmd_Job_Count_Reset_Request, 2s));
    EXPECT_EQ(table.Requested_Indices(), Range(32));
}

TEST_F(Tool_Fetch_Link_Test, MislabelledLostAndRepeatedAnswersStillGiveEveryName) {
    sim::Tool_Table_Faults faults;
    faults.Lose_First_Reply = {20};
    faults.Duplicate_Reply = {5, 31};
    // Both false indices, 200 and 255, lie outside the 32 tools, so neither answer can pass for
    // the tool asked for, and tools 7 and 12 are requested again.
    faults.Wrong_Index_Once = {{7, 200}, {12, 255}};
    table.Set_Faults(faults);
    Connect();
    fetch.Img_Get_Tools_DataClick();
    ASSERT_TRUE(Tick_Until_Fetched());

    // Comes to 35 entries, with 7, 12 and 20 each twice in a row; the duplicated answers for 5 and
    // 31 add none.
    std::vector<int> expected;
    for (int i = 0; i < 32; ++i) {
        expected.push_back(i);
        if (i == 7 || i == 12 || i == 20)
            expected.push_back(i); // repeated by the poll tick
    }
    EXPECT_EQ(table.Requested_Indices(), expected);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(tools.Tool_Name(i), sim::Tool_Table::Default_Tool_Name(i)) << i;
}

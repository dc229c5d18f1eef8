// The tool button and the tool reply step, without a controller: requests are seen as they leave.
#include <gtest/gtest.h>

#include <vector>

#include "monitor/Reply_Decoder.h"
#include "sim/Tool_Table.h"
#include "support/Recording_Output.h"
#include "support/Sent_Requests.h"
#include "tools/Tool_Fetch.h"

using namespace talvo;
using sim::Tool_Table;
using talvo::test::Text;

namespace {

// Plays a tool fetch by hand: a click on the button starts it, made-up replies go through the
// decoder, and the requests that leave are read back. The tests start in Polling with 32 tools. A
// click resets the index and asks for tool 0; a reply carrying the awaited index stores its name
// and sends the next request, until tool 31 ends the fetch in Tools_Fetched. Link, status, tools
// and view are shared with the fetch, so a test can plant a value before a step and read it
// afterwards.
class Tool_Fetch_Test : public testing::Test {
  protected:
    Tool_Fetch_Test() {
        status.Comm_State = Polling;
        status.Tool_Count = 32;
        fetch.Attach(decoder);
    }

    // What the receive loop does with an accepted datagram.
    void Reply(const std::vector<uint8_t>& d) {
        // The flag goes up before Reply_Accepted because the fetch step clears it again; raised
        // last, it would still be set when the tests check that it is down.
        decoder.Decode_Reply(d);
        link.Reply_Received = true;
        decoder.Reply_Accepted(d);
    }
    void Tool(int index, const std::string& name) {
        Reply(Tool_Table::Tool_Reply(static_cast<uint8_t>(index), name));
    }

    // The last request sent, whole: framing, command and index.
    std::vector<uint8_t> Last_Request() const { return sent.Last(); }

    Link link;
    test::Sent_Requests sent{link};
    TALVO_Status_Structure status;
    Reply_Decoder decoder{status};
    Tools_Data_Table tools;
    test::Recording_Output view;
    // Members are initialised in declaration order, so the fetch has to stay below the link,
    // status, tools and view it is built from.
    Tool_Fetch fetch{link, status, tools, view.Picture, view};
};

} // namespace

TEST_F(Tool_Fetch_Test, ButtonStartsTheFetchWithTool0) {
    // Leftovers from an earlier run are planted first, so the zeros and the lowered flag checked
    // below can only come from the click.
    status.Tool_Fetch_Index = 17;
    status.Tool_Fetch_Wait = 90;
    link.Reply_Received = true;
    view.Picture.Machine_State.Shown = false; // blinked off
    fetch.Img_Get_Tools_DataClick();

    EXPECT_FALSE(view.Picture.Accept_Drops);
    EXPECT_TRUE(view.Picture.Machine_State.Shown);
    EXPECT_EQ(Text(view.Picture.Machine_State), "Getting Tools\nData");
    EXPECT_EQ(view.Picture.Machine_State.Look, Caption_Look::Busy);
    EXPECT_FALSE(view.Picture.Send_Shown);
    EXPECT_FALSE(view.Picture.Drop_Shown);
    EXPECT_EQ(view.Interval, 10);
    EXPECT_EQ(status.Comm_State, Fetching_Tools);
    EXPECT_EQ(status.Tool_Fetch_Index, 0);
    EXPECT_EQ(status.Tool_Fetch_Wait, 0);
    EXPECT_FALSE(link.Reply_Received);
    EXPECT_EQ(Last_Request(), (std::vector<uint8_t>{2, 0, 8, 0}));
}

TEST_F(Tool_Fetch_Test, ButtonIsIgnoredWhileAFetchOrATransferRuns) {
    for (const int32_t state : {Fetching_Tools, Sending_File}) {
        status.Comm_State = state;
        // Index 7 would fall to 0 if the click restarted the fetch. The caption without a value
        // shows that nothing was drawn either.
        status.Tool_Fetch_Index = 7;
        fetch.Img_Get_Tools_DataClick();
        EXPECT_EQ(status.Comm_State, state);
        EXPECT_EQ(status.Tool_Fetch_Index, 7);
        EXPECT_EQ(sent.Count(), 0u);
        EXPECT_FALSE(view.Picture.Machine_State.Text.has_value());
        EXPECT_TRUE(view.Picture.Accept_Drops);
    }
}

TEST_F(Tool_Fetch_Test, EachReplyStoresItsNameAndAsksForTheNextTool) {
    fetch.Img_Get_Tools_DataClick();
    for (int i = 0; i < 32; ++i) {
        // A non-zero wait is planted before each reply, so the 0 below proves that this reply
        // restarted the count.
        status.Tool_Fetch_Wait = 50;
        Tool(i, "T" + std::to_string(i));
        EXPECT_EQ(status.Tool_Fetch_Wait, 0);
        // Reply 31 is the last of 32: no request follows and the index stays at 31 instead of
        // moving to 32.
        if (i < 31) {
            EXPECT_EQ(status.Comm_State, Fetching_Tools);
            EXPECT_EQ(status.Tool_Fetch_Index, i + 1);
            EXPECT_EQ(Last_Request(), (std::vector<uint8_t>{2, 0, 8, static_cast<uint8_t>(i + 1)}));
            EXPECT_FALSE(link.Reply_Received) << "cleared before the next request leaves";
        }
    }
    EXPECT_EQ(status.Comm_State, Tools_Fetched);
    EXPECT_EQ(status.Tool_Fetch_Index, 31);
    EXPECT_EQ(tools.Tool_Name(0), "T0");
    EXPECT_EQ(tools.Tool_Name(31), "T31");
    EXPECT_EQ(tools.Tool_Name(32), "-"); // beyond a K4 table nothing is touched

    // A late reply once the fetch is over changes nothing.
    Tool(31, "LATE");
    EXPECT_EQ(tools.Tool_Name(31), "T31");
}

TEST_F(Tool_Fetch_Test, ARepeatedOrStrayReplyDoesNotMoveTheFetch) {
    fetch.Img_Get_Tools_DataClick();
    for (int i = 0; i <= 5; ++i)
        Tool(i, "T" + std::to_string(i));
    ASSERT_EQ(status.Tool_Fetch_Index, 6);

    status.Tool_Fetch_Wait = 60;
    const std::size_t sends = sent.Count();
    // Both names are stored under their own index, but neither 5 nor 9 equals the awaited 6, so
    // index, wait and request count stay as they were.
    Tool(5, "T5 AGAIN"); // the answer to a repeat, arriving late
    Tool(9, "T9 EARLY"); // an index not asked for yet
    EXPECT_EQ(tools.Tool_Name(5), "T5 AGAIN");
    EXPECT_EQ(tools.Tool_Name(9), "T9 EARLY");
    EXPECT_EQ(status.Tool_Fetch_Index, 6);
    EXPECT_EQ(status.Tool_Fetch_Wait, 60) << "the request for tool 6 is still unanswered";
    EXPECT_EQ(sent.Count(), sends);
    EXPECT_EQ(Last_Request(), (std::vector<uint8_t>{2, 0, 8, 6}));

    // Tool 9 is asked for and answered again in its turn; the early reply did not make the fetch
    // skip it.
    for (int i = 6; i < 32; ++i)
        Tool(i, "T" + std::to_string(i));
    EXPECT_EQ(status.Comm_State, Tools_Fetched);
    EXPECT_EQ(tools.Tool_Name(31), "T31") << "the last tool keeps its name";
}

TEST_F(Tool_Fetch_Test, RepliesWithoutAUsableIndexAreDropped) {
    fetch.Img_Get_Tools_DataClick();
    status.Tool_Fetch_Wait = 40;
    for (const int index : {100, 200, 255}) {
        Tool(index, "OUTSIDE");
        EXPECT_EQ(status.Tool_Fetch_Index, 0);
    }
    // The index is byte 3, so a datagram of three bytes ends just before it. The wait still at 40
    // shows that a dropped reply does not count as an answer.
    Reply({0, 0, 8}); // no index byte at all
    EXPECT_EQ(status.Tool_Fetch_Index, 0);
    EXPECT_EQ(status.Tool_Fetch_Wait, 40);
    EXPECT_EQ(status.Comm_State, Fetching_Tools);
    for (int i = 0; i < Tools_Data_Table::Size; ++i)
        ASSERT_EQ(tools.Tool_Name(i), "-") << i;
}

TEST_F(Tool_Fetch_Test, NameIsBytes4To35AsFarAsTheDatagramGoes) {
    fetch.Img_Get_Tools_DataClick();
    // An empty name differs from the "-" of a slot never read, and it still moves the fetch on to
    // tool 1.
    Reply({0xFF, 0xFF, 8, 0}); // exactly 4 bytes: an empty name
    EXPECT_EQ(tools.Tool_Name(0), "");

    std::string forty(40, 'x');
    // Changing letters would expose a wrong offset, which a row of equal ones would hide. Of the
    // 40 characters, 32 fit in bytes 4 to 35, so the stored name ends with the F at k = 31.
    for (std::size_t k = 0; k < forty.size(); ++k)
        forty[k] = static_cast<char>('A' + k % 26);
    Tool(1, forty);
    EXPECT_EQ(tools.Tool_Name(1), forty.substr(0, 32));

    // The length 6 is given because a string built from the bare literal would end at the first
    // zero byte, as "AB".
    const std::string zeros("AB\0\0CD", 6);
    Tool(2, zeros);
    EXPECT_EQ(tools.Tool_Name(2), zeros) << "zero bytes are part of the name";
    EXPECT_EQ(status.Tool_Fetch_Index, 3);
}

TEST_F(Tool_Fetch_Test, ToolRepliesOutsideAFetchAreIgnored) {
    Tool(0, "NOT ASKED");
    EXPECT_EQ(tools.Tool_Name(0), "-");

    // A date/time acknowledgement abandons a running fetch; later tool replies are ignored.
    fetch.Img_Get_Tools_DataClick();
    Reply({0, 0, 3});
    EXPECT_EQ(status.Comm_State, Polling);
    // Index 0 is the one the fetch was waiting for, so it is the state, back at Polling, that
    // keeps this name out.
    Tool(0, "AFTER");
    EXPECT_EQ(tools.Tool_Name(0), "-");
    EXPECT_EQ(status.Tool_Fetch_Index, 0);
}

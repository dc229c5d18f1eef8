// The tool list's slider arithmetic, the drag handling and the row texts.
#include <gtest/gtest.h>

#include "tools/Tool_List.h"

using namespace talvo;

namespace {

Tool_List_Place Place(int y, int tools) {
    return Tool_List_Place_For(y, tools, {32, 314, Tool_Thumb_Height(tools)});
}

} // namespace

TEST(Tool_List, ThumbAndFirstRowFollowThePointer) {
    struct Case {
        int Tools, Y, Thumb_Top, First;
    };
    const Case cases[] = {
        {32, 157, 139, 11},  {100, 157, 174, 45}, // middle of the track
        {32, 0, 34, 0},      {100, 0, 34, 0},     // top edge and above pin the thumb at the top
        {32, -500, 34, 0},   {100, -1, 34, 0},    //
        {32, 313, 245, 22},  {100, 313, 315, 90}, // bottom edge and below pin it at the bottom
        {32, 5000, 245, 22}, {100, 400, 315, 90}, //
        {32, 211, 193, 16},  {32, 105, 87, 6},  // exactly half a tool: 16.5 and 5.5 go to the even neighbour
        {32, 67, 49, 2},     {100, 52, 69, 11}, // 1.556 → 2, 11.17 → 11
        {32, 243, 225, 20},  {100, 296, 313, 89}, // 19.8 → 20; 89.04 → 89 just above the end
    };
    for (const auto& c : cases) {
        const auto place = Place(c.Y, c.Tools);
        EXPECT_EQ(place.Thumb_Top, c.Thumb_Top) << c.Tools << " tools, y " << c.Y;
        EXPECT_EQ(place.First, c.First) << c.Tools << " tools, y " << c.Y;
    }
}

TEST(Tool_List, ThumbHeightFollowsTheToolCount) {
    EXPECT_EQ(Tool_Thumb_Height(32), 100);
    EXPECT_EQ(Tool_Thumb_Height(100), 30);
}

TEST(Tool_List, RowsShowNumbersAndNamesAsStored) {
    Tools_Data_Table tools;
    tools.Set_Tool_Name(11, "FLAT 6MM");
    tools.Set_Tool_Name(12, "");
    tools.Set_Tool_Name(13, std::string("BALL\0\0\0", 7)); // a zero-padded slot shows its text
    tools.Set_Tool_Name(14, "ÄRGER 3MM");
    const auto rows = Tool_List_Rows_From(11, tools);
    const char* const numbers[] = {"11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(rows[k].Number, QString::fromLatin1(numbers[k]));
    EXPECT_EQ(rows[0].Name, "FLAT 6MM");
    EXPECT_EQ(rows[1].Name, "");
    EXPECT_EQ(rows[2].Name, "BALL");
    EXPECT_EQ(rows[3].Name, QString::fromUtf8("ÄRGER 3MM"));
    EXPECT_EQ(rows[4].Name, "-"); // never read

    const auto top = Tool_List_Rows_From(Place(0, 100).First, tools);
    EXPECT_EQ(top.front().Number, "0");
    EXPECT_EQ(top.back().Number, "9");
    const auto bottom = Tool_List_Rows_From(Place(313, 100).First, tools);
    EXPECT_EQ(bottom.front().Number, "90");
    EXPECT_EQ(bottom.back().Number, "99");
}

TEST(Tool_List, OnlyAHeldButtonDrags) {
    Tool_Slider_Drag drag;
    EXPECT_FALSE(drag.Mouse_Move());
    EXPECT_TRUE(drag.Mouse_Down());
    EXPECT_TRUE(drag.Mouse_Move());
    drag.Mouse_Up();
    EXPECT_FALSE(drag.Mouse_Move());
    EXPECT_FALSE(drag.Dragging());
}

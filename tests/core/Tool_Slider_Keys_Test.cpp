// The tool list's slider moved by keys: every step goes through the pointer's arithmetic.
#include <gtest/gtest.h>

#include "tools/Tool_List.h"

using namespace talvo;

namespace {

Tool_Slider_Geometry Geometry(int tools) {
    return {32, 314, Tool_Thumb_Height(tools)};
}

// Where the list stands after the key, from a thumb at thumb_top.
Tool_List_Place After_Key(Tool_Slider_Key key, int thumb_top, int tools) {
    return Tool_List_Place_For(Tool_Slider_Key_Y(key, thumb_top, tools, Geometry(tools)), tools,
                               Geometry(tools));
}

} // namespace

TEST(Tool_Slider_Keys, Arrows_Step_Through_Every_First_Row_Both_Ways) {
    for (const int tools : {32, 100}) {
        const int last = tools - 10;
        int top = 34;
        for (int first = 1; first <= last; ++first) {
            const Tool_List_Place place = After_Key(Tool_Slider_Key::Row_Down, top, tools);
            ASSERT_EQ(place.First, first) << tools << " tools";
            ASSERT_GT(place.Thumb_Top, top) << tools << " tools, row " << first;
            top = place.Thumb_Top;
        }
        EXPECT_EQ(After_Key(Tool_Slider_Key::Row_Down, top, tools).First, last) << "stays at the end";
        for (int first = last - 1; first >= 0; --first) {
            const Tool_List_Place place = After_Key(Tool_Slider_Key::Row_Up, top, tools);
            ASSERT_EQ(place.First, first) << tools << " tools";
            top = place.Thumb_Top;
        }
        EXPECT_EQ(After_Key(Tool_Slider_Key::Row_Up, top, tools).First, 0) << "stays at the top";
    }
}

TEST(Tool_Slider_Keys, Pages_And_Ends_From_Where_The_Mouse_Left_The_Thumb) {
    struct Case {
        int Tools, Thumb_Top;
        Tool_Slider_Key Key;
        int First, Expected_Thumb_Top; // -1: any place that shows First
    };
    const Case cases[] = {
        // Thumb left by the mouse at y 157: rows 11 (32 tools) and 45 (100 tools).
        {32, 139, Tool_Slider_Key::Page_Down, 21, -1},
        {32, 139, Tool_Slider_Key::Page_Up, 1, -1},
        {100, 174, Tool_Slider_Key::Page_Down, 55, -1},
        {100, 174, Tool_Slider_Key::Page_Up, 35, -1},
        {32, 139, Tool_Slider_Key::Row_Down, 12, -1},
        {100, 174, Tool_Slider_Key::Row_Up, 44, -1},
        // Pages stop at the ends.
        {32, 200, Tool_Slider_Key::Page_Down, 22, -1},
        {100, 40, Tool_Slider_Key::Page_Up, 0, -1},
        // Home and End put the thumb where the mouse pins it.
        {32, 139, Tool_Slider_Key::Home, 0, 34},
        {100, 174, Tool_Slider_Key::Home, 0, 34},
        {32, 139, Tool_Slider_Key::End, 22, 245},
        {100, 174, Tool_Slider_Key::End, 90, 315},
        // A thumb outside the track after the count changed counts from the nearest end.
        {32, 315, Tool_Slider_Key::Row_Up, 21, -1},
    };
    for (const Case& c : cases) {
        const Tool_List_Place place = After_Key(c.Key, c.Thumb_Top, c.Tools);
        EXPECT_EQ(place.First, c.First)
            << c.Tools << " tools from " << c.Thumb_Top << ", key " << static_cast<int>(c.Key);
        if (c.Expected_Thumb_Top >= 0) {
            EXPECT_EQ(place.Thumb_Top, c.Expected_Thumb_Top);
        }
    }
}

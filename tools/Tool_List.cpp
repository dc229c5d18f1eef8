/*
 * Turns a pointer position or a key on the slider into a thumb place and a first row, and makes
 * the row texts. Tool_List_Place_For holds the only mapping; Tool_Slider_Key_Y searches through it
 * and answers with a y that gives the wanted row when passed back to it. Nothing is stored between
 * calls.
 */
#include "tools/Tool_List.h"

#include <algorithm>
#include <cmath>

#include "monitor/Display_Text.h"

namespace talvo {

int Tool_Thumb_Height(int tool_list_count) {
    return tool_list_count == 32 ? 100 : 30;
}

Tool_List_Place Tool_List_Place_For(int y, int tool_list_count, const Tool_Slider_Geometry& g,
                                    int tool_list_rows) {
    const int highest = g.Track_Top + 2;
    const int lowest = g.Track_Top + g.Track_Height - g.Thumb_Height - 1;
    int top = y - g.Thumb_Height / 2 + g.Track_Top;
    if (top < highest)
        top = highest;
    if (top > lowest)
        top = lowest;
    // Division first, in floating point, then the nearest integer with halves to even.
    const double travel = g.Track_Height - g.Thumb_Height - 2;
    // With 100 tools and the default geometry, y = 100 gives top 117 and 90 / 282 * 83 = 26.49, so
    // row 26; the lowest top, 315, gives 89.68 and so 90.
    const double exact =
        static_cast<double>(tool_list_count - 10) / travel * static_cast<double>(top - highest);
    int first = static_cast<int>(std::nearbyint(exact));
    if (first < 0)
        first = 0;
    if (first > tool_list_count - tool_list_rows)
        first = tool_list_count - tool_list_rows;
    return {top, first};
}

int Tool_Slider_Key_Y(Tool_Slider_Key key, int thumb_top, int tool_list_count, const Tool_Slider_Geometry& g,
                      int tool_list_rows) {
    // The exact inverse of the first step in Tool_List_Place_For, so both must change together.
    const auto y_for_top = [&g](int top) { return top + g.Thumb_Height / 2 - g.Track_Top; };
    const auto first_at = [&](int top) {
        return Tool_List_Place_For(y_for_top(top), tool_list_count, g, tool_list_rows).First;
    };
    const int highest = g.Track_Top + 2;
    const int lowest = g.Track_Top + g.Track_Height - g.Thumb_Height - 1;
    // Never below 0, because std::clamp needs its lower bound not to exceed the upper one.
    const int last_first = std::max(0, tool_list_count - tool_list_rows);
    const int current = first_at(std::clamp(thumb_top, highest, lowest));
    int wanted = current;
    switch (key) {
    case Tool_Slider_Key::Row_Up:
        wanted = current - 1;
        break;
    case Tool_Slider_Key::Row_Down:
        wanted = current + 1;
        break;
    case Tool_Slider_Key::Page_Up:
        wanted = current - tool_list_rows;
        break;
    case Tool_Slider_Key::Page_Down:
        wanted = current + tool_list_rows;
        break;
    case Tool_Slider_Key::Home:
        return y_for_top(highest);
    case Tool_Slider_Key::End:
        return y_for_top(lowest);
    }
    wanted = std::clamp(wanted, 0, last_first);
    // The band of thumb places whose first row is the wanted one; the first row never falls as the
    // thumb goes down.
    int band_start = highest;
    // With 100 tools and the default geometry, first row 1 is shown for tops 36 to 38, so the
    // middle is 37 and the answer y = 20.
    while (band_start < lowest && first_at(band_start) < wanted)
        ++band_start;
    int band_end = band_start;
    while (band_end < lowest && first_at(band_end + 1) == wanted)
        ++band_end;
    return y_for_top((band_start + band_end) / 2);
}

QString Tool_Row_Name(const std::string& raw) {
    return Controller_Text(raw);
}

std::array<Tool_List_Row, Tool_List_Rows> Tool_List_Rows_From(int first, const Tools_Data_Table& tools) {
    std::array<Tool_List_Row, Tool_List_Rows> rows;
    for (int k = 0; k < Tool_List_Rows; ++k) {
        const int tool = first + k;
        rows[static_cast<std::size_t>(k)] = {QString::number(tool), Tool_Row_Name(tools.Tool_Name(tool))};
    }
    return rows;
}

} // namespace talvo

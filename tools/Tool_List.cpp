#include "tools/Tool_List.h"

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
    const double exact =
        static_cast<double>(tool_list_count - 10) / travel * static_cast<double>(top - highest);
    int first = static_cast<int>(std::nearbyint(exact));
    if (first < 0)
        first = 0;
    if (first > tool_list_count - tool_list_rows)
        first = tool_list_count - tool_list_rows;
    return {top, first};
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

#pragma once
// The ten-row tool list and its slider, as arithmetic: where the thumb goes for a pointer
// position on the track, which tool the first row shows, and the row texts. There is no scroll
// position of its own: the window asks again on every slider input. GUI thread.

#include <array>
#include <string>

#include <QString>

#include "tools/Tools_Data.h"

namespace talvo {

constexpr int Tool_List_Rows = 10;

// The track and thumb as the window has them, in window pixels.
struct Tool_Slider_Geometry {
    static constexpr int Default_Track_Top = 32;
    static constexpr int Default_Track_Height = 314;

    int Track_Top = Default_Track_Top;
    int Track_Height = Default_Track_Height;
    int Thumb_Height = 30;
};

// The thumb's height for a list of that many tools: 100 px for 32 tools, else 30 px.
int Tool_Thumb_Height(int tool_list_count);

struct Tool_List_Place {
    int Thumb_Top = 0;
    int First = 0; // the tool number of the first row
};

// Thumb top and first row for a pointer at y in the track's own coordinates (0 = its top edge).
// The thumb centres on the pointer and stops two pixels inside the track's top and one above
// its bottom; the first row follows the thumb, rounded to the nearest tool (halves to even).
Tool_List_Place Tool_List_Place_For(int y, int tool_list_count, const Tool_Slider_Geometry& geometry,
                                    int tool_list_rows = Tool_List_Rows);

// Keys that move the list by rows: one row, one page of rows, or to either end.
enum class Tool_Slider_Key { Row_Up, Row_Down, Page_Up, Page_Down, Home, End };

// The track y (as for a pointer) that shows the list moved by the key from where the thumb now
// stands. The keyboard goes through the pointer's arithmetic, so it reaches exactly the rows and
// thumb places the mouse reaches: the thumb lands in the middle of the band of places that show
// the wanted first row.
int Tool_Slider_Key_Y(Tool_Slider_Key key, int thumb_top, int tool_list_count,
                      const Tool_Slider_Geometry& geometry, int tool_list_rows = Tool_List_Rows);

struct Tool_List_Row {
    QString Number;
    QString Name;
};

// What a row shows of a stored name: the raw bytes as UTF-8, up to the first zero byte.
QString Tool_Row_Name(const std::string& raw);

// The ten rows from tool `first` on.
std::array<Tool_List_Row, Tool_List_Rows> Tool_List_Rows_From(int first, const Tools_Data_Table& tools);

// Track mouse handling, any mouse button. Each handler returns whether the list is to be
// redrawn for the pointer's y. The window keeps the pointer captured while a button is held, so
// moves beyond the track's ends still arrive and pin the thumb there.
class Tool_Slider_Drag {
  public:
    bool Mouse_Down() {
        Tool_Slider_Dragging = true;
        return true;
    }
    bool Mouse_Move() const { return Tool_Slider_Dragging; }
    void Mouse_Up() { Tool_Slider_Dragging = false; }
    bool Dragging() const { return Tool_Slider_Dragging; }

  private:
    bool Tool_Slider_Dragging = false;
};

} // namespace talvo

#pragma once
// Terminal texts of the command-line program: the status block, the watch table's lines with
// the window's colours, and the transfer's progress line. Pure functions.

#include <cstdint>
#include <optional>
#include <vector>

#include <QLocale>
#include <QString>

#include "controller/State_Json.h"

namespace talvo::cli {

// The caption as one terminal line: the window's line breaks become spaces.
QString One_Line(const QString& text);

// Controller bytes made harmless for a terminal: control characters show as their visible
// pictures (ESC as U+241B, LF as U+240A, DEL as U+2421), C1 controls and direction overrides as
// U+FFFD. Nothing the controller sends can move the cursor or set the terminal's title.
QString Terminal_Safe(const QString& text);
// A JSON text for a terminal: DEL, C1 controls and direction overrides escaped as \uXXXX (the
// writer already escapes the rest), so the values read back unchanged.
QByteArray Json_Terminal_Safe(const QByteArray& json);
// Terminal columns a text takes: wide East Asian characters two, combining marks none.
int Display_Width(const QString& text);
// The text cut to at most columns terminal columns.
QString Cut_To_Width(const QString& text, int columns);

// The human form of `talvo status`: the window's identity block, then its status texts.
QString Status_Text(const Controller_State& state, const QLocale& locale);

// One watch line, without colour.
QString Watch_Line(const Controller_State& state);
// The ANSI colour (24-bit) of a state, the readers' palette's.
QByteArray Kind_Colour(Machine_Activity kind);
struct Table_Size {
    int Columns = 0; // 0: not known, nothing is cut
    int Rows = 0;    // 0: not known, every controller is shown
};
struct Drawn_Table {
    QByteArray Text;
    int Lines = 0; // screen lines drawn, for the next redraw
};
// The whole table redrawn in place: cursor up over the previous lines_before lines (or, after a
// resize, the screen cleared), then each controller on one line cut short of the width, coloured
// and cleared to its end, then the rest of the screen cleared. At most rows - 1 lines, so that
// nothing scrolls; controllers that do not fit are counted on the last line.
Drawn_Table Watch_Table(const std::vector<Controller_State>& states, int lines_before, Table_Size size = {},
                        bool resized = false);

struct Transfer_Progress {
    int Percent = 0;
    int64_t File_Size = 0;
    double Seconds = 0;
};
// "  45 %   1234.5 KB/s   0:12 left".
QString Progress_Text(const Transfer_Progress& progress);

} // namespace talvo::cli

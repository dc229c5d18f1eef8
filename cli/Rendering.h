#pragma once
// Terminal texts of the command-line program: the status block, the watch table's lines with
// the window's colours, and the transfer's progress line. Pure functions.

#include <cstdint>
#include <optional>
#include <vector>

#include <QLocale>
#include <QString>

#include "publish/Controller_State.h"

namespace talvo::cli {

// The caption as one terminal line: the window's line breaks become spaces.
QString One_Line(const QString& text);

// The human form of `talvo status`: the window's identity block, then its status texts.
QString Status_Text(const publish::Controller_State& state, const QLocale& locale);

// One watch line, without colour.
QString Watch_Line(const publish::Controller_State& state);
// The ANSI colour of a state: machining green, alarm red, tool change amber, connecting grey.
QByteArray Kind_Colour(publish::Machine_Kind kind);
// The whole table redrawn in place: cursor up over the previous lines_before lines, then each
// line coloured and cleared to its end.
QByteArray Watch_Table(const std::vector<publish::Controller_State>& states, int lines_before);

struct Transfer_Progress {
    int Percent = 0;
    int64_t File_Size = 0;
    double Seconds = 0;
};
// "  45 %   1234.5 KB/s   0:12 left".
QString Progress_Text(const Transfer_Progress& progress);

} // namespace talvo::cli

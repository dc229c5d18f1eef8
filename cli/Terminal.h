#pragma once
// The one place that asks the operating system about the terminal.

#include <cstdio>

namespace talvo::cli {

// True when the stream is an interactive terminal (not a pipe or a file).
bool Is_Terminal(std::FILE* stream);

// The terminal's size in character cells; 0 where it cannot be told.
struct Terminal_Cells {
    int Columns = 0;
    int Rows = 0;
    bool operator==(const Terminal_Cells&) const = default;
};
Terminal_Cells Terminal_Size(std::FILE* stream);

} // namespace talvo::cli

#pragma once
// The one place that asks the operating system about the terminal.

#include <cstdio>

namespace talvo::cli {

// True when the stream is an interactive terminal (not a pipe or a file).
bool Is_Terminal(std::FILE* stream);

} // namespace talvo::cli

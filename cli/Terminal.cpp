/*
 * Asks the C runtime and console API on Windows, isatty and ioctl elsewhere; a failed size query
 * leaves both sizes at 0.
 */
#include "cli/Terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace talvo::cli {

bool Is_Terminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

Terminal_Cells Terminal_Size(std::FILE* stream) {
    Terminal_Cells cells;
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (GetConsoleScreenBufferInfo(handle, &info)) {
        // The window's edges are both inclusive: Left 0 and Right 79 make 80 columns.
        cells.Columns = info.srWindow.Right - info.srWindow.Left + 1;
        cells.Rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
#else
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0) {
        cells.Columns = size.ws_col;
        cells.Rows = size.ws_row;
    }
#endif
    return cells;
}

} // namespace talvo::cli

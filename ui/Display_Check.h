#pragma once
// Whether a graphical desktop is there to open windows on.

#include <QString>

namespace talvo {

// Empty when windows can be shown; otherwise one line for the operator. On Linux and other X11
// systems a display is DISPLAY, WAYLAND_DISPLAY or a platform chosen with QT_QPA_PLATFORM.
QString Display_Problem();

} // namespace talvo

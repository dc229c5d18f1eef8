#pragma once
// Whether a graphical desktop is there to open windows on.

#include <QString>
#include <QStringList>

namespace talvo {

// Empty when windows can be shown; otherwise one line for the operator. arguments is the command
// line after the program's name. On Linux and other X11 systems a display is DISPLAY or -display
// for X11, WAYLAND_DISPLAY, or a platform chosen with -platform or QT_QPA_PLATFORM that needs no X
// display (offscreen, wayland, ...); a choice of xcb alone still needs an X display.
QString Display_Problem(const QStringList& arguments);

} // namespace talvo

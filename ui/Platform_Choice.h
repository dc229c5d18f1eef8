#pragma once
// Which windowing platform the program asks Qt for. A Wayland compositor neither tells a program
// where its windows are nor lets it place them, yet the windows hand over at a saved corner and the
// popup centres on the main window; so in a Wayland session that also offers XWayland the program
// runs as an X11 client. The user's own choice (QT_QPA_PLATFORM or -platform) always wins.

#include <string>

namespace talvo {

struct Platform_Environment {
    bool User_Chose_Platform = false; // QT_QPA_PLATFORM set, or -platform given
    bool Wayland_Session = false;     // WAYLAND_DISPLAY set
    bool X_Display = false;           // DISPLAY set or -display given (XWayland runs)
};

// The platform list to hand to Qt ("xcb;wayland": X11 first, native Wayland if the X11 plugin
// cannot start; "wayland" in a Wayland session without XWayland), or empty to leave Qt's own choice.
std::string Choose_Platform(const Platform_Environment& environment);

// The environment of this process and its arguments.
Platform_Environment Current_Platform_Environment(int argc, const char* const* argv);

} // namespace talvo

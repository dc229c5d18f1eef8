#include "ui/Platform_Choice.h"

#include <cstring>

#include <QtGlobal>

namespace talvo {

std::string Choose_Platform(const Platform_Environment& environment) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    if (environment.User_Chose_Platform || !environment.Wayland_Session)
        return {};
    // Without XWayland the native platform, also where the session type is not announced.
    return environment.X_Display ? "xcb;wayland" : "wayland";
#else
    (void)environment;
#endif
    return {};
}

Platform_Environment Current_Platform_Environment(int argc, const char* const* argv) {
    Platform_Environment environment;
    environment.User_Chose_Platform = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    environment.Wayland_Session = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    environment.X_Display = !qEnvironmentVariableIsEmpty("DISPLAY");
    for (int k = 1; k < argc && argv[k] != nullptr; ++k) {
        if (std::strcmp(argv[k], "-platform") == 0 || std::strcmp(argv[k], "--platform") == 0)
            environment.User_Chose_Platform = true;
        // An X display named on the command line counts as XWayland running.
        if (std::strcmp(argv[k], "-display") == 0 || std::strcmp(argv[k], "--display") == 0)
            environment.X_Display = true;
    }
    return environment;
}

} // namespace talvo

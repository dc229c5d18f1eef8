// The platform the program asks for, by session.

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include "ui/Platform_Choice.h"

namespace talvo::test {
namespace {

// Tests the platform decision in two halves: a table drives Choose_Platform with plain flags, and
// the second test fills such flags from environment variables and command-line arguments. The
// first half leaves the process as it was. The second changes three variables of the whole
// process, so it saves them first and restores them at the end, and its later checks depend on
// what earlier steps left set or unset.
TEST(Platform_Choice, Wayland_Sessions_Run_Through_XWayland_Unless_The_User_Chose) {
    struct Case {
        bool User_Chose, Wayland, X;
        const char* Expected;
    };
    const Case cases[] = {
        {false, true, true, "xcb;wayland"}, // Wayland session with XWayland
        {false, true, false, "wayland"},    // no XWayland: native Wayland
        {false, false, true, ""},           // X11 session: nothing to change
        {false, false, false, ""},          // no display at all
        {true, true, true, ""},             // QT_QPA_PLATFORM or -platform wins
        {true, false, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Choose_Platform({c.User_Chose, c.Wayland, c.X}), c.Expected)
            << "user " << c.User_Chose << " wayland " << c.Wayland << " x " << c.X;
    }
}

TEST(Platform_Choice, The_Environment_Is_Read_From_Variables_And_Arguments) {
    const QByteArray saved_platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray saved_wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray saved_display = qgetenv("DISPLAY");
    // Must be unset first: a test run that sets its own platform would otherwise look like a
    // user's choice in the plain case.
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("WAYLAND_DISPLAY", "wayland-7");
    qputenv("DISPLAY", ":7");
    const char* plain[] = {"talvo-link"};
    const Platform_Environment read = Current_Platform_Environment(1, plain);
    EXPECT_FALSE(read.User_Chose_Platform);
    EXPECT_TRUE(read.Wayland_Session);
    EXPECT_TRUE(read.X_Display);
    const char* with_platform[] = {"talvo-link", "-platform", "wayland"};
    // The variable is still unset here, so the argument alone must make this true; the variable
    // gets its own check next.
    EXPECT_TRUE(Current_Platform_Environment(3, with_platform).User_Chose_Platform);
    qputenv("QT_QPA_PLATFORM", "wayland");
    EXPECT_TRUE(Current_Platform_Environment(1, plain).User_Chose_Platform);
    // DISPLAY stays unset through the remaining checks, so the -display case below can find its X
    // display in the argument alone.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const Platform_Environment none = Current_Platform_Environment(1, plain);
    EXPECT_FALSE(none.Wayland_Session);
    EXPECT_FALSE(none.X_Display);
    // An X display named on the command line is an X display too.
    const char* with_display[] = {"talvo-link", "-display", ":7"};
    EXPECT_TRUE(Current_Platform_Environment(3, with_display).X_Display);
    const auto restore = [](const char* name, const QByteArray& value) {
        // A null value means the variable did not exist before, so it is removed instead of being
        // left behind as set.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("QT_QPA_PLATFORM", saved_platform);
    restore("WAYLAND_DISPLAY", saved_wayland);
    restore("DISPLAY", saved_display);
}

} // namespace
} // namespace talvo::test

// The start-up check for a desktop to show windows on.

#include <gtest/gtest.h>

#include <utility>

#include <QStringList>

#include "ui/Display_Check.h"

namespace talvo::test {
namespace {

// Runs the start-up display check over a table of environments and command lines and compares its
// text with the one line expected. For each row the test sets or clears three variables and then
// calls Display_Problem, so the check sees the environment as it stands at that moment. Guards
// hold the values from before the test and put them back when it ends, so later tests in the same
// process find them unchanged.
class Environment_Guard {
  public:
    // Keeps the pointer and no copy of the name, so the name must outlive the guard; string
    // literals do.
    explicit Environment_Guard(const char* name)
        : Name(name), Had(qEnvironmentVariableIsSet(name)), Value(qgetenv(name)) {}
    ~Environment_Guard() {
        // qgetenv gives an empty array for an unset variable as well as for an empty one, so Had
        // decides between restoring and removing.
        if (Had)
            qputenv(Name, Value);
        else
            qunsetenv(Name);
    }

  private:
    const char* Name;
    bool Had;
    QByteArray Value;
};

TEST(Display_Check_Test, Names_The_Missing_Display_In_One_Line) {
    const Environment_Guard display("DISPLAY"), wayland("WAYLAND_DISPLAY"), platform("QT_QPA_PLATFORM");
    const QString missing =
        QStringLiteral("TALVO Link needs a graphical desktop: no display found (DISPLAY is not set).");
    struct Case {
        const char* Display; // environment; nullptr: not set
        const char* Wayland;
        const char* Platform;
        QStringList Arguments;
        bool Refused;
    };
    const QString dash_platform = QStringLiteral("-platform"), dash_display = QStringLiteral("-display");
    const Case cases[] = {
        {nullptr, nullptr, nullptr, {}, true},
        {":0", nullptr, nullptr, {}, false},
        {nullptr, "wayland-0", nullptr, {}, false},
        {nullptr, nullptr, "offscreen", {}, false},
        {nullptr, nullptr, "xcb", {}, true}, // X11 alone needs an X display
        {nullptr, nullptr, "xcb;wayland", {}, false},
        // The command line, as the toolkit reads it, beats the environment.
        {nullptr, nullptr, nullptr, {dash_platform, QStringLiteral("offscreen")}, false},
        {nullptr, nullptr, nullptr, {QStringLiteral("--platform"), QStringLiteral("wayland")}, false},
        {nullptr, nullptr, "xcb", {dash_platform, QStringLiteral("minimal:enable_fonts")}, false},
        {nullptr, nullptr, "offscreen", {dash_platform, QStringLiteral("xcb")}, true},
        {nullptr, nullptr, nullptr, {dash_display, QStringLiteral(":3")}, false},
        {nullptr,
         nullptr,
         nullptr,
         {dash_platform, QStringLiteral("xcb"), dash_display, QStringLiteral(":3")},
         false},
        {nullptr,
         nullptr,
         nullptr,
         {QStringLiteral("part.nc"), dash_display},
         true}, // no value: not an option
        {nullptr, nullptr, nullptr, {QStringLiteral("offscreen.nc")}, true},
    };
    for (const Case& c : cases) {
        // All three are written on each pass, nullptr meaning removed, so no row inherits a value
        // from the row before.
        for (const auto& [name, value] :
             {std::pair{"DISPLAY", c.Display}, std::pair{"WAYLAND_DISPLAY", c.Wayland},
              std::pair{"QT_QPA_PLATFORM", c.Platform}}) {
            if (value != nullptr)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        const QString problem = Display_Problem(c.Arguments);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        EXPECT_EQ(problem, c.Refused ? missing : QString())
            << (c.Platform ? c.Platform : "-") << " " << c.Arguments.join(u' ').toStdString();
#else
        // On other platforms even the rows marked as refused must give no text.
        EXPECT_TRUE(problem.isEmpty());
#endif
    }
}

} // namespace
} // namespace talvo::test

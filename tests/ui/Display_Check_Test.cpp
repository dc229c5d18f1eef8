// The start-up check for a desktop to show windows on.

#include <gtest/gtest.h>

#include "ui/Display_Check.h"

namespace talvo::test {
namespace {

class Environment_Guard {
  public:
    explicit Environment_Guard(const char* name)
        : Name(name), Had(qEnvironmentVariableIsSet(name)), Value(qgetenv(name)) {}
    ~Environment_Guard() {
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
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    EXPECT_EQ(Display_Problem(),
              QStringLiteral("TALVO Link needs a graphical desktop: no display found (DISPLAY is not set)."));
#endif
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        qputenv(name, name == std::string_view("DISPLAY") ? ":0" : "x");
        EXPECT_TRUE(Display_Problem().isEmpty()) << name;
        qunsetenv(name);
    }
}

} // namespace
} // namespace talvo::test

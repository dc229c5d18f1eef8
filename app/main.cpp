// TALVO Link: a desktop companion for a TALVO CNC controller on the local network.

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "ui/Display_Check.h"
#include "ui/Platform_Choice.h"
#include "ui/Program.h"

int main(int argc, char** argv) {
    // Say so plainly instead of letting the toolkit abort with its own message.
    if (const QString problem = talvo::Display_Problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    // In a Wayland session with XWayland the windows run as X11 clients, where their places hold.
    std::string platform = talvo::Choose_Platform(talvo::Current_Platform_Environment(argc, argv));
    std::string platform_option = "-platform";
    std::vector<char*> arguments(argv, argv + argc);
    if (!platform.empty()) {
        arguments.push_back(platform_option.data());
        arguments.push_back(platform.data());
    }
    arguments.push_back(nullptr);
    argc = static_cast<int>(arguments.size()) - 1;
    QApplication application(argc, arguments.data());
    QApplication::setApplicationName(QStringLiteral("talvo-link"));
    QApplication::setApplicationVersion(talvo::Product_Version());
    int result = 0;
    {
        talvo::Program program;
        program.Start();
        result = QApplication::exec();
    }
    return result;
}

// TALVO Link: a desktop companion for a TALVO CNC controller on the local network.

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "app/Launch.h"
#include "app/Open_With.h"
#include "app/Program.h"
#include "ui/Display_Check.h"
#include "ui/Platform_Choice.h"

namespace {

constexpr int Usage_Error = 64;

void Print(std::FILE* to, const QString& text) {
    std::fprintf(to, "%s", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    QStringList launch_arguments;
    for (int i = 1; i < argc; ++i)
        launch_arguments << QString::fromLocal8Bit(argv[i]);
    const talvo::Launch_Parse launch = talvo::Parse_Launch_Arguments(launch_arguments);
    if (!launch.Options) {
        Print(stderr, QStringLiteral("talvo-link: %1 (try --help)\n").arg(launch.Error));
        return Usage_Error;
    }
    if (launch.Help) {
        Print(stdout, talvo::Launch_Usage());
        return 0;
    }
    if (launch.Version) {
        Print(stdout, QStringLiteral("talvo-link %1\n").arg(talvo::Product_Version()));
        return 0;
    }
    // Say so plainly instead of letting the toolkit abort with its own message.
    if (const QString problem = talvo::Display_Problem(launch_arguments); !problem.isEmpty()) {
        Print(stderr, problem + u'\n');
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

    // Started from the menu: the settings, reports and logs go to the user's own folder, not to
    // whatever folder the desktop started the program in. A menu shows no standard error, so a
    // folder that cannot be made is said in a message box too.
    if (launch.Options->User_Data_Folder) {
        if (const QString problem = talvo::Enter_Working_Folder(talvo::User_Data_Folder());
            !problem.isEmpty()) {
            Print(stderr, QStringLiteral("talvo-link: %1\n").arg(problem));
            QMessageBox::critical(
                nullptr, QStringLiteral("TALVO Link"),
                QStringLiteral("TALVO Link cannot start: %1 for its settings and reports.").arg(problem));
            return 1;
        }
    }

    const QString socket_name = talvo::Open_With_Socket_Name(QDir::currentPath());
    const QString& file = launch.Options->File;
    if (!file.isEmpty() && talvo::Hand_Over_File(socket_name, file))
        return 0; // the program already running in this folder has it
    int result = 0;
    {
        talvo::Program_Options options;
        options.Splash_First = true; // on the screen while the other windows are made
        talvo::Program program(options);
        talvo::Open_With_Server open_with(socket_name,
                                          [&program](const QString& path) { program.Open_File(path); });
        // A program already running here keeps the hand-overs; this one then works on without them.
        open_with.Listen();
        program.Start();
        if (!file.isEmpty())
            program.Open_File(file);
        result = QApplication::exec();
    }
    return result;
}

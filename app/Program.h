#pragma once
// The one owner of every long-lived object of a run: the controller (settings, link, state,
// session and the rest), the four windows and the desktop companion, created in their fixed
// order.

#include <functional>
#include <memory>

#include <QString>
#include <QUrl>

#include "controller/Controller.h"
#include "desktop/Desktop_Companion.h"
#include "push/Window_Push.h"
#include "tools/Tool_Report.h"
#include "ui/Connect.h"
#include "ui/Main.h"
#include "ui/Message.h"
#include "ui/Shell.h"
#include "ui/Startup_Screen.h"

namespace talvo {

// What a test or the screenshot tool replaces; the defaults are the real thing.
struct Program_Options {
    QString Settings_Path = QString::fromLatin1(Settings_File::File_Name);
    std::function<Desktop_Size()> Desktop = Virtual_Desktop_Size;
    Settings_Reader Read_Settings = Read_Settings_File;
    int Startup_Time_Ms = TfrmStartup_Screen::Startup_Time_Ms;
    QString Version = Product_Version();
    Link_Timing Timing = {};
    std::function<void()> End_Program;         // default: end the message loop
    std::function<bool(const QUrl&)> Open_Url; // default: the desktop's default application
    QString Notification_Bus;                  // default: the session bus
    // The splash is shown, painted, as soon as it is made, and the other windows are made while
    // it is on the screen (the program's own start); otherwise Start() shows it.
    bool Splash_First = false;
};

class Program {
  public:
    explicit Program(Program_Options options = {});
    // The destroy steps: a transfer ends, the receive thread stops and the window of the current
    // view saves its position; the windows go before the controller that draws into them.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the splash; the message loop does the rest.
    void Start();
    // A file given on the command line or handed over by a second start: chosen as a drop on the
    // main window would choose it (and refused when a drop would be), and the window of the
    // current view comes to the front.
    void Open_File(const QString& path);

    // The controller, whole; the main window is attached to it as its view.
    Controller Core;
    // Its parts, under the names the windows and their tests know them by.
    Settings_File& Settings;
    Link& Controller_Link;
    TALVO_Status_Structure& Controller_Status;
    Session& Controller_Session;
    Tools_Data_Table& Tools_Data;
    Machine_Events& Events;
    Link_Health& Health;
    File_Transfer* const Transfers;

    Shell_Context Shell;
    std::unique_ptr<TfrmStartup_Screen> frmStartup_Screen;
    std::unique_ptr<TfrmConnect> frmConnect;
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmMessage> frmMessage;
    std::unique_ptr<Tool_Report> Tools_Report;
    // The window's push, started by the desktop companion; told its events.
    std::unique_ptr<Window_Push> Push;
    std::unique_ptr<Desktop_Companion> Desktop;

  private:
    void Start_Desktop(const Program_Options& options);
};

} // namespace talvo

#pragma once
// The one owner of every long-lived object of a run: the settings, the link, the controller
// state, the session and the four windows, created in their fixed order.

#include <functional>
#include <memory>

#include <QString>
#include <QUrl>

#include "desktop/Desktop_Companion.h"
#include "link/Link.h"
#include "monitor/Controller_Status.h"
#include "monitor/Poll_Tick.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Session.h"
#include "settings/Settings.h"
#include "tools/Tool_Fetch.h"
#include "tools/Tool_Report.h"
#include "tools/Tools_Data.h"
#include "transfer/File_Transfer.h"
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
    // The destroy steps: the receive thread stops and the window of the current view saves its
    // position.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the splash; the message loop does the rest.
    void Start();
    // A file given on the command line or handed over by a second start: chosen as a drop on the
    // main window would choose it (and refused when a drop would be), and the window of the
    // current view comes to the front.
    void Open_File(const QString& path);

    Settings_File Settings;
    Link Controller_Link;
    TALVO_Status_Structure Controller_Status;
    Reply_Decoder Decoder;
    Session Controller_Session;
    Shell_Context Shell;
    Tools_Data_Table Tools_Data;
    // Watched for the desktop companion: this controller's events and link figures.
    Machine_Events Events;
    Link_Health Health;

    std::unique_ptr<TfrmStartup_Screen> frmStartup_Screen;
    std::unique_ptr<TfrmConnect> frmConnect;
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmMessage> frmMessage;
    // Declared before the poll tick, which reads its shared values, so it goes after it.
    std::unique_ptr<File_Transfer> Transfers;
    std::unique_ptr<Poll_Tick> Monitor;
    std::unique_ptr<Tool_Fetch> Tools_Fetch;
    std::unique_ptr<Tool_Report> Tools_Report;
    std::unique_ptr<Desktop_Companion> Desktop;

  private:
    void Start_Desktop(const Program_Options& options);
};

} // namespace talvo

#include "app/Program.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include "assets/Artwork.h"
#include "controller/State_Json.h"

namespace talvo {

Program::Program(Program_Options options)
    : Core({options.Settings_Path, options.Desktop, options.Read_Settings, options.Timing}),
      Settings(Core.Inside().Settings), Controller_Link(Core.Inside().Controller_Link),
      Controller_Status(Core.Inside().Controller_Status),
      Controller_Session(Core.Inside().Controller_Session), Tools_Data(Core.Inside().Tools_Data),
      Events(Core.Inside().Events), Health(Core.Inside().Health), Transfers(&Core.Inside().Transfers),
      Shell(Core, Core.Settings_Record()) {
    Shell.Desktop = options.Desktop;
    Shell.End_Program = options.End_Program ? options.End_Program : [] { QCoreApplication::quit(); };
    Shell.Open_Url =
        options.Open_Url ? options.Open_Url : [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    // Another TALVO program on this computer that follows the same controller: the connection
    // window asks before it connects; a start that resumes the last connection, and a program
    // that comes later, are said in the popup.
    Core.Claim().Program = QStringLiteral("the TALVO Link window");
    Core.Claim().On_Held_Elsewhere = [this](const QString& who) {
        Shell.Show_Message(QStringLiteral("Also followed by %1:\nboth programs lose replies.").arg(who));
    };
    Core.Claim().On_Newcomer = [this](const QString& who) {
        Shell.Show_Message(Claim_Newcomer_Text(QString::fromStdString(Core.Address()), who));
    };

    // Hiding windows never ends the program; only the close images (or a close request) do.
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(Program_Title));
    QGuiApplication::setWindowIcon(Program_Icon());

    frmStartup_Screen = std::make_unique<TfrmStartup_Screen>(Shell, options.Startup_Time_Ms, options.Version);
    if (options.Splash_First)
        frmStartup_Screen->Show_Painted();
    frmConnect = std::make_unique<TfrmConnect>(Shell);
    frmMain = std::make_unique<TfrmMain>(Shell);
    // Reports go beside the settings file: the working folder.
    Tools_Report = std::make_unique<Tool_Report>(
        Settings, Controller_Status, Tools_Data,
        [this](const QString& path) { Shell.Open_Url(QUrl::fromLocalFile(path)); }, System_Local_Date_Time,
        QLocale::system(), QFileInfo(options.Settings_Path).absolutePath());
    frmMain->Tool_Reporter = Tools_Report.get();
    // The main window's creation ends by starting the link when the last run ended connected.
    if (Settings.Settings.Was_Connected())
        frmMain->Start_Link();
    frmMessage = std::make_unique<TfrmMessage>(Shell);
    Start_Desktop(options);
}

void Program::Start_Desktop(const Program_Options& options) {
    Desktop_Options desktop;
    const QString folder = QFileInfo(options.Settings_Path).absolutePath();
    desktop.Job_Log_Path = QDir(folder).filePath(QString::fromLatin1(Job_Log_File_Name));
    desktop.State_Log_Path = QDir(folder).filePath(QString::fromLatin1(State_Log_File_Name));
    desktop.Ini_Path = Ini_Path_Beside(options.Settings_Path);
    desktop.Notification_Bus = options.Notification_Bus;
    desktop.Machine_Name = [this] {
        const std::string name = Settings.Settings.Machine_Name();
        return name.empty() ? QStringLiteral("TALVO") : QString::fromStdString(name);
    };
    desktop.Controller_IP = [this] { return QString::fromStdString(Controller_Link.Network.Controller_IP); };
    desktop.Show_Window = [this] {
        QWidget* current = frmStartup_Screen->isVisible() ? static_cast<QWidget*>(frmStartup_Screen.get())
                           : Settings.Settings.Was_Connected() ? static_cast<QWidget*>(frmMain.get())
                                                               : static_cast<QWidget*>(frmConnect.get());
        current->setWindowState(current->windowState() & ~Qt::WindowMinimized);
        current->show();
        current->raise();
        current->activateWindow();
    };
    desktop.Quit = [this] { Shell.End_Program(); };
    desktop.Show_Message = [this](const QString& text) { Shell.Show_Message(text); };
    desktop.Message_Showing = [this] { return frmMessage && frmMessage->isVisible(); };
    desktop.Show_Link_Health = [this](const QString& text) { frmMain->lbl_Machine_Status->setToolTip(text); };
    // Push is set in the ini file; the tray menu says whether it is on.
    desktop.Start_Push = [this, ini = desktop.Ini_Path] {
        Push = std::make_unique<Window_Push>(ini, [this](const QString& text) { Shell.Show_Message(text); });
        return Push->Menu_Text();
    };
    desktop.Push = [this](const Machine_Event& event, const QString& machine, const QString& address) {
        if (Push && Push->On())
            Push->Post(event, machine, address, State_Json(Core.State(), Utc_Now_Text()));
    };
    Desktop = std::make_unique<Desktop_Companion>(Core, std::move(desktop));
}

Program::~Program() {
    Desktop.reset();
    Push.reset();
    // A transfer still running ends before the link and the windows it reports to.
    Transfers->Stop_Transfer();
    frmMain->FormDestroy();
    frmConnect->FormDestroy();
    frmMain->Tool_Reporter = nullptr;
    // Windows go first: nothing may draw into a window whose owner is gone.
    frmMessage.reset();
    frmMain.reset();
    frmConnect.reset();
    frmStartup_Screen.reset();
    Shell.frmMessage = nullptr;
    Shell.frmMain = nullptr;
    Shell.frmConnect = nullptr;
    Shell.frmStartup_Screen = nullptr;
}

void Program::Start() {
    frmStartup_Screen->show();
}

void Program::Open_File(const QString& path) {
    frmMain->Open_File(path);
    for (QWidget* window :
         std::initializer_list<QWidget*>{frmMain.get(), frmConnect.get(), frmStartup_Screen.get()}) {
        if (window->isVisible()) {
            window->raise();
            window->activateWindow();
            break;
        }
    }
}

} // namespace talvo

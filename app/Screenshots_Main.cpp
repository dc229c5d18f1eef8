// Renders every window to PNG files without a display, for the README and for looking at the
// artwork in place:  talvo-screenshots <folder>
// The monitoring panel is filled with sample values; nothing is sent anywhere but loopback.

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/Program.h"

namespace {

// Grabbing renders the widget into a pixmap even while it is hidden, so no window has to be shown
// first. The name comes without its extension. A failed write is printed and returned, not fatal.
bool Save(QWidget* window, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return ok;
}

// The picture is built by hand and passed straight to Draw, so no controller status stands behind
// these values. Fields not set here keep their defaults.
void Fill_Sample_Status(talvo::TfrmMain& main) {
    talvo::Window_Picture picture;
    picture.Machine_Name.Text = QStringLiteral("My Mill - Main Workshop");
    picture.Machine_State = {QStringLiteral("Machine Stopped"), talvo::Caption_Look::Stopped, true};
    picture.File_Name.Text = QStringLiteral("bracket_v2.nc");
    picture.File_Time.Text = QStringLiteral("File sent 2 minutes, 5 seconds ago");
    picture.Jobs.Text = QStringLiteral("Jobs: 12");
    picture.Identity.Text = QStringLiteral("Serial No: K5-7000\nMill 3 axis\nCore Version: 3.10");
    picture.Progress = 42;
    main.Draw(picture);
    main.Edit_TALVO_Folder->setText(QStringLiteral("jobs"));
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while being constructed.
    // A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Counted after the QApplication has taken its own options out of argc and argv, so "-platform
    // xcb out" still leaves just the folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvo-screenshots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates missing parents too, and succeeds when the folder already exists.
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Declared before the program so that it is destroyed after it: the folder is still there
    // while the program shuts down.
    QTemporaryDir settings_folder;
    if (!settings_folder.isValid())
        return 1;

    talvo::Program_Options options;
    options.Settings_Path = settings_folder.filePath(QStringLiteral("TALVO_Link.dat"));
    options.Desktop = [] { return talvo::Desktop_Size{1920, 1080}; };
    options.End_Program = [] {};
    options.Open_Url = [](const QUrl&) { return true; };
    talvo::Program program(options);

    // The &= does not short-circuit, so one failed picture does not stop the rest, yet the exit
    // code becomes 1.
    bool ok = true;
    // First start: the settings message, the splash, the connection window.
    ok &= Save(program.frmMessage.get(), folder, "popup");
    ok &= Save(program.frmStartup_Screen.get(), folder, "splash");
    program.frmConnect->Edit_Machine_Name->setText(QStringLiteral("My Mill - Main Workshop"));
    const char* loopback[] = {"127", "0", "0", "1"};
    // These fields still hold the address when Connect is clicked further down, so it must stay
    // loopback.
    for (std::size_t i = 0; i < 4; ++i)
        program.frmConnect->Edit_IP[i]->setText(QString::fromLatin1(loopback[i]));
    ok &= Save(program.frmConnect.get(), folder, "connect");

    talvo::TfrmMain& main = *program.frmMain;
    Fill_Sample_Status(main);
    ok &= Save(&main, folder, "main-normal");

    main.Img_Button_ToolsClick();
    const char* names[] = {"6 mm flat end mill", "3 mm ball nose", "90 deg V-bit", "10 mm drill"};
    for (int tool = 0; tool < 4; ++tool)
        program.Tools_Data.Set_Tool_Name(tool, names[tool]);
    main.Show_Tool_List(0);
    ok &= Save(&main, folder, "main-tools");
    main.Img_Button_ToolsClick();

    // Connecting to a controller on this computer (loopback) that does not answer.
    program.frmConnect->Img_Button_ConnectClick();
    // No message loop runs here, so this one pass handles the events pending after the click
    // before the picture is taken.
    QCoreApplication::processEvents();
    ok &= Save(&main, folder, "main-connecting");
    main.Img_Button_DisconnectClick();
    return ok ? 0 : 1;
}

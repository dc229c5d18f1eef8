#pragma once
// What every window of the program shares: the controller (with its settings), the other
// windows and the few desktop services a test replaces (ending the program, opening a page,
// the size of the desktop).

#include <cstdint>
#include <functional>

#include <QColor>
#include <QString>
#include <QUrl>

#include "settings/Settings.h"

class QIcon;
class QLabel;
class QWidget;

namespace talvo {

class Controller;
class TfrmStartup_Screen;
class TfrmConnect;
class TfrmMain;
class TfrmMessage;

// The program's caption, process title and the caption of every window.
inline constexpr const char* Program_Title = "TALVO Link";

// The window's text colours as 0xRRGGBB.
namespace colour {
constexpr uint32_t Working = 0x64E168;
constexpr uint32_t Neutral = 0xDBC2C2;
constexpr uint32_t Alarm = 0xF43D42;
constexpr uint32_t File_Name = 0x65E2FC;
} // namespace colour

// Text colours: the window's own, and its edit boxes'.
inline const QColor Colour_Working = QColor::fromRgb(colour::Working);
inline const QColor Colour_Neutral = QColor::fromRgb(colour::Neutral);
inline const QColor Colour_Alarm = QColor::fromRgb(colour::Alarm);
inline const QColor Colour_Highlight = QColor::fromRgb(colour::File_Name);
inline const QColor Colour_Edit_Text{0xCB, 0xB5, 0xB6};
inline const QColor Colour_Edit_Back{0x13, 0x1E, 0x24};

struct Shell_Context {
    Shell_Context(Controller& core, Settings_File& settings) : Core(core), Settings(settings) {}

    Controller& Core;
    Settings_File& Settings;

    // The four windows, filled in as they are created.
    TfrmStartup_Screen* frmStartup_Screen = nullptr;
    TfrmConnect* frmConnect = nullptr;
    TfrmMain* frmMain = nullptr;
    TfrmMessage* frmMessage = nullptr;

    // Ends the message loop; the program then shuts down along its normal path.
    std::function<void()> End_Program;
    // Asks the desktop to open a page or a file with its default application.
    std::function<bool(const QUrl&)> Open_Url;
    // Size of the virtual desktop spanning all monitors.
    std::function<Desktop_Size()> Desktop;

    // Saves the settings; a failure is shown in the message popup and the program goes on.
    void Save_Settings();
    // Puts the text in the message popup and shows it. A text that comes before the popup exists
    // waits for it.
    void Show_Message(const QString& text);

    // A window shown later must not cover the popup, also where no window manager keeps it on top.
    void Keep_Message_On_Top();

    QString Pending_Message;
};

// Rounds to the nearest integer, a value exactly halfway to the even neighbour.
int Round_Half_Even(double value);

// The desktop's real size: the virtual screen spanning all monitors.
Desktop_Size Virtual_Desktop_Size();

// Label look shared by every window: plain text (never rich text), a font of the given pixel
// height, a text colour and no background.
void Style_Label(QLabel* label, const QColor& colour, int pixel_size,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
void Set_Label_Colour(QLabel* label, const QColor& colour);
// Narrows the letter spacing of a fixed caption until it fits its label's width, keeping the font
// size: fonts differ between desktops, the places do not.
void Fit_Caption_Width(QLabel* label);

// The windows' icon for the task bar and the window switcher: the installed icon of the desktop's
// icon theme (hicolor as installed by the package), else the program's own icon drawn at the
// theme's sizes.
QIcon Program_Icon();
inline constexpr const char* Program_Icon_Name = "talvo-link";

// Place and size of a child control.
void Place(QWidget* control, int left, int top, int width, int height);

} // namespace talvo

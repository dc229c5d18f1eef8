/*
 * Builds the skinned connection window, keeps its fields in step with the shared settings and
 * hands over to the main window on Connect. The constructor creates and places the controls, wires
 * their signals and moves the window to its saved position. A change of the name or the tick is
 * saved at once. The address is stored only after Connect has read all four boxes and any question
 * about another program has been answered with Yes. The window position travels through the same
 * settings: it is read when the window is built and shown, and written by Connect or by
 * FormDestroy.
 */
#include "ui/Connect.h"

#include <functional>
#include <optional>
#include <utility>

#include <QCloseEvent>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QShowEvent>

#include "assets/Artwork.h"
#include "monitor/Session.h"
#include "ui/Main.h"
#include "ui/Startup_Screen.h"
#include "ui/User_Guide.h"

namespace talvo {

namespace {

// A frameless box in the skin's colours, so that the picture behind it supplies the border. The
// font is set in pixels because the boxes sit at fixed pixel places. The parent owns the box; the
// caller still has to place it.
QLineEdit* Make_Edit_Box(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setFrame(false);
    box->setStyleSheet(QStringLiteral("QLineEdit { background-color: #131E24; color: #CBB5B6; border: none; "
                                      "padding: 0px; }"));
    QFont font = box->font();
    font.setPixelSize(11);
    box->setFont(font);
    box->setTextMargins(0, 0, 0, 0);
    return box;
}

} // namespace

// An empty text fails in toInt, which is how Connect notices an empty box; octet is left unwritten
// then. Larger numbers wrap instead of failing: 999 & 0xFF gives 231.
bool Address_Box_Octet(const QString& text, uint8_t& octet) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 0)
        return false;
    octet = static_cast<uint8_t>(value & 0xFF);
    return true;
}

QString TfrmConnect::Empty_Address_Box_Message() {
    return QStringLiteral("Please enter a number in each\nof the four IP address boxes.");
}

TfrmConnect::TfrmConnect(Shell_Context& shell)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), Shell(shell) {
    setWindowTitle(QString::fromLatin1(Program_Title));
    Shell.frmConnect = this;

    // Created before the other children, so it lies beneath them; created later, this window-sized
    // picture would cover them.
    ImgMain_Window = new QLabel(this);
    ImgMain_Window->setTextFormat(Qt::PlainText);
    ImgMain_Window->setPixmap(assets::Picture(QStringLiteral("frmConnect.ImgMain_Window")));
    Place(ImgMain_Window, 0, 0, Window_Width, Window_Height);

    // Title strip.
    Img_Titlebar_Icon = new QLabel(this);
    Img_Titlebar_Icon->setTextFormat(Qt::PlainText);
    Img_Titlebar_Icon->setPixmap(assets::Picture(QStringLiteral("Img_Titlebar_Icon")));
    Place(Img_Titlebar_Icon, 3, 2, 15, 15);
    lbl_Window_Title = new Mouse_Label(this);
    Style_Label(lbl_Window_Title, Colour_Neutral, 11);
    lbl_Window_Title->setText(QString::fromLatin1(Program_Title));
    Place(lbl_Window_Title, 21, 3, 120, 14);
    lbl_Form_Titlebar_Move = new Title_Drag_Area(this);
    // Ends at x 233, just short of the minimise button at 236, so dragging does not take the
    // clicks of the two window buttons.
    Place(lbl_Form_Titlebar_Move, 0, 0, 233, 19);
    // The fourth value is the picture after release: 0 puts the normal picture back, where the
    // default scheme would show the pointer-over one.
    Img_Minimize_Window = new Image_Button(
        this, assets::Picture_List(QStringLiteral("ImageList_Minimize_Button")), {1, 0, 2, 0});
    Place(Img_Minimize_Window, 236, 3, 13, 13);
    Img_Close_Window = new Image_Button(this, assets::Picture_List(QStringLiteral("ImageList_Close_Button")),
                                        {1, 0, Picture_Scheme::None, Picture_Scheme::None});
    Place(Img_Close_Window, 252, 3, 13, 13);

    // Address.
    Img_My_TALVO_Network_Tick = new Image_Button(
        this, assets::Picture_List(QStringLiteral("ImageList_Tickbox")),
        {Picture_Scheme::None, Picture_Scheme::None, Picture_Scheme::None, Picture_Scheme::None});
    Place(Img_My_TALVO_Network_Tick, 41, 171, 14, 14);
    Img_My_TALVO_Network_Tick->setCursor(Qt::PointingHandCursor);
    lbl_Connected_To_My_TALVO = new QLabel(this);
    Style_Label(lbl_Connected_To_My_TALVO, Colour_Neutral, 11, Qt::AlignCenter);
    lbl_Connected_To_My_TALVO->setText(QStringLiteral("Connected to My TALVO network"));
    Place(lbl_Connected_To_My_TALVO, 60, 171, 168, 14);
    Img_IP_Addr_Boxes = new QLabel(this);
    Img_IP_Addr_Boxes->setTextFormat(Qt::PlainText);
    Img_IP_Addr_Boxes->setPixmap(assets::Picture(QStringLiteral("Img_IP_Addr_Boxes")));
    Place(Img_IP_Addr_Boxes, 55, 194, 159, 20);
    // The pattern also accepts an empty text, so a box can be cleared while typing; Connect
    // refuses it later. With the length limit of 3, a typed value lies between 0 and 999.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    constexpr std::array<int, 4> box_left{56, 98, 140, 182};
    for (std::size_t i = 0; i < Edit_IP.size(); ++i) {
        Edit_IP[i] = Make_Edit_Box(this);
        Edit_IP[i]->setObjectName(QStringLiteral("Edit_IP%1").arg(i));
        Edit_IP[i]->setAlignment(Qt::AlignCenter);
        Edit_IP[i]->setMaxLength(3);
        Edit_IP[i]->setValidator(digits);
        Edit_IP[i]->setText(QStringLiteral("0"));
        Place(Edit_IP[i], box_left[i], 196, 31, 17);
    }

    Img_Button_Connect =
        new Image_Button(this, assets::Picture_List(QStringLiteral("ImageList_Connect_Button")), {});
    Place(Img_Button_Connect, 41, 224, 187, 20);

    // Machine name.
    Edit_Machine_Name = Make_Edit_Box(this);
    // Set before textChanged is connected further down, so this starting text does not overwrite
    // the saved machine name.
    Edit_Machine_Name->setText(QStringLiteral("MY Mill"));
    Place(Edit_Machine_Name, 48, 298, 180, 17);
    lbl_Machine_Name_Hint = new QLabel(this);
    Style_Label(lbl_Machine_Name_Hint, Colour_Neutral, 9, Qt::AlignCenter);
    lbl_Machine_Name_Hint->setText(
        QStringLiteral("Give a name of your machine for your reference.\nExample: My Mill - Main Workshop"));
    Place(lbl_Machine_Name_Hint, 0, 320, 267, 22);

    // Documentation link and version.
    Label2 = new Mouse_Label(this);
    Style_Label(Label2, Colour_Highlight, 11, Qt::AlignCenter);
    Label2->setText(QStringLiteral("TALVO Documentation"));
    Label2->setCursor(Qt::PointingHandCursor);
    Place(Label2, 62, 367, 144, 14);
    lbl_VersionInfo = new Mouse_Label(this);
    Style_Label(lbl_VersionInfo, Colour_Neutral, 11, Qt::AlignRight | Qt::AlignVCenter);
    Place(lbl_VersionInfo, 154, 405, 110, 28);

    // Keyboard order: the name, the four octets, then Connect, the tick and the window buttons.
    QWidget* const tab_order[] = {Edit_Machine_Name,
                                  Edit_IP0,
                                  Edit_IP1,
                                  Edit_IP2,
                                  Edit_IP3,
                                  Img_Button_Connect,
                                  Img_My_TALVO_Network_Tick,
                                  Img_Minimize_Window,
                                  Img_Close_Window};
    // Each call links one control to the one before it, so the pairs have to be made from the
    // front of the list to its end.
    for (std::size_t k = 1; k < std::size(tab_order); ++k)
        setTabOrder(tab_order[k - 1], tab_order[k]);

    // Names for screen readers.
    Img_My_TALVO_Network_Tick->Set_Check_Box(true);
    const std::pair<QWidget*, QString> names[] = {
        {Img_Button_Connect, QStringLiteral("Connect")},
        {Img_Minimize_Window, QStringLiteral("Minimise")},
        {Img_Close_Window, QStringLiteral("Close")},
        {Img_My_TALVO_Network_Tick, lbl_Connected_To_My_TALVO->text()},
        {Edit_Machine_Name, QStringLiteral("Machine name")},
        {Edit_IP0, QStringLiteral("IP address, first octet")},
        {Edit_IP1, QStringLiteral("IP address, second octet")},
        {Edit_IP2, QStringLiteral("IP address, third octet")},
        {Edit_IP3, QStringLiteral("IP address, fourth octet")},
    };
    for (const auto& [control, name] : names)
        control->setAccessibleName(name);

    connect(Img_Minimize_Window, &Image_Button::Clicked, this, &TfrmConnect::Img_Minimize_WindowClick);
    connect(Img_Close_Window, &Image_Button::Clicked, this, &TfrmConnect::Img_Close_WindowClick);
    connect(Img_My_TALVO_Network_Tick, &Image_Button::Clicked, this,
            &TfrmConnect::Img_My_TALVO_Network_TickClick);
    connect(Edit_Machine_Name, &QLineEdit::textChanged, this, &TfrmConnect::Edit_Machine_NameChange);
    connect(Img_Button_Connect, &Image_Button::Clicked, this, &TfrmConnect::Img_Button_ConnectClick);
    // Enter in any box presses Connect.
    for (QLineEdit* box : {Edit_IP0, Edit_IP1, Edit_IP2, Edit_IP3, Edit_Machine_Name})
        connect(box, &QLineEdit::returnPressed, this, &TfrmConnect::Img_Button_ConnectClick);
    // The documentation link, the version text and the window title all open the same guide.
    for (Mouse_Label* link : {Label2, lbl_VersionInfo, lbl_Window_Title})
        connect(link, &Mouse_Label::Clicked, this, &TfrmConnect::Label2Click);

    // FormCreate: size, the saved position brought back when it lies beyond the right or bottom
    // edge of the desktop (a smaller display), the splash's version text.
    setFixedSize(Window_Width, Window_Height);
    // The position is corrected in the settings and not just on the window, because FormShow moves
    // the window to the stored values again.
    Settings_Structure& settings = Shell.Settings.Settings;
    const Desktop_Size desktop = Shell.Desktop ? Shell.Desktop() : Virtual_Desktop_Size();
    // 134 and 217 are half the window's width and height, rounded down. On a 1920 x 1080 desktop a
    // saved left above 1652 (1920 - 268) or a saved top above 645 (1080 - 435) gives the position
    // 826, 323. Either one being out of range resets both.
    const auto centre = [&] {
        settings.Set_Window_Left(desktop.Width / 2 - 134);
        settings.Set_Window_Top(desktop.Height / 2 - 217);
    };
    if (desktop.Width - Window_Width < settings.Window_Left())
        centre();
    if (desktop.Height - Window_Height < settings.Window_Top())
        centre();
    move(settings.Window_Left(), settings.Window_Top());
    if (Shell.frmStartup_Screen != nullptr)
        lbl_VersionInfo->setText(Shell.frmStartup_Screen->lbl_VersionInfo->text());
    // Comes last, once the captions have their texts; the version text is only filled in just
    // above, and stays empty without a startup screen.
    for (QLabel* caption :
         {static_cast<QLabel*>(lbl_Window_Title), lbl_Connected_To_My_TALVO, lbl_Machine_Name_Hint,
          static_cast<QLabel*>(Label2), static_cast<QLabel*>(lbl_VersionInfo)})
        Fit_Caption_Width(caption);
}

void TfrmConnect::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They skip FormShow, so the window is not thrown back to its saved position and the
    // focus stays where it was.
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
    Shell.Keep_Message_On_Top();
}

void TfrmConnect::FormShow() {
    ImgMain_Window->update();
    move(Shell.Settings.Settings.Window_Left(), Shell.Settings.Settings.Window_Top());
    // Typing goes into the name when the window comes up, and Space or Enter press no window
    // button by accident. Taken when the window is activated.
    Edit_Machine_Name->setFocus(Qt::OtherFocusReason);
}

void TfrmConnect::closeEvent(QCloseEvent* event) {
    // A close from the window system ends the program like the close image; hiding this window
    // alone would leave the program running with no window.
    event->ignore();
    Img_Close_WindowClick();
}

// Picture, screen reader state and address boxes change together here. Hidden boxes keep their
// text, so clearing the tick brings the same address back.
void TfrmConnect::Show_Network_Tick(bool state) {
    Network_Tick_State = state;
    Img_My_TALVO_Network_Tick->Show_Picture(state ? 1 : 0);
    Img_My_TALVO_Network_Tick->Set_Checked(state);
    Img_IP_Addr_Boxes->setVisible(!state);
    for (QLineEdit* box : Edit_IP)
        box->setVisible(!state);
}

void TfrmConnect::Img_My_TALVO_Network_TickClick() {
    Show_Network_Tick(!Network_Tick_State);
    Shell.Settings.Settings.Set_My_TALVO_Network(Network_Tick_State);
    Shell.Save_Settings();
}

// Runs for every change of the text, so the settings are saved with each typed character.
void TfrmConnect::Edit_Machine_NameChange() {
    Shell.Settings.Settings.Set_Machine_Name(Edit_Machine_Name->text().toUtf8().toStdString());
    Shell.Save_Settings();
}

// Works in three stages: read the boxes, ask about another program, then store and switch windows.
// Both early returns lie before the first change to the settings.
void TfrmConnect::Img_Button_ConnectClick() {
    // Every box is checked before anything changes: an empty box leaves the address, the view and
    // the settings file as they were.
    std::array<uint8_t, 4> octets{};
    for (std::size_t i = 0; i < Edit_IP.size(); ++i) {
        if (!Address_Box_Octet(Edit_IP[i]->text(), octets[i])) {
            Shell.Show_Message(Empty_Address_Box_Message());
            // With the tick set the boxes are hidden but still read, and a hidden box cannot
            // usefully take the focus.
            if (Edit_IP[i]->isVisible())
                Edit_IP[i]->setFocus();
            return;
        }
    }
    // Another TALVO program on this computer that follows the controller: asked before anything
    // changes; No stays here.
    Settings_Structure aimed = Shell.Settings.Settings;
    aimed.Set_IP_Address(octets);
    const QString address = QString::fromStdString(Controller_Address(aimed));
    const std::optional<QString> holder = Shell.Core.Claim().Holder(address.toStdString());
    if (holder && !Connect_Anyway(Claim_Question_Text(address, *holder)))
        return;
    Settings_Structure& settings = Shell.Settings.Settings;
    settings.Set_IP_Address(octets);
    // From here on FormDestroy leaves the stored position alone, so this window's place has to be
    // stored now.
    settings.Set_Was_Connected(true);
    settings.Set_Window_Left(x());
    settings.Set_Window_Top(y());
    Shell.Save_Settings();
    hide();
    if (Shell.frmMain != nullptr) {
        // Placed before it is shown as well: a window manager that places a window when it is
        // first mapped (weston's XWayland) takes the place the window has then.
        Shell.frmMain->move(x(), y());
        Shell.frmMain->show();
        // Asked just now: the popup does not say it again.
        std::function<void(const QString&)> told;
        // The callback is taken out only while Start_Link runs and put back straight after, so a
        // claim met at a later time is still reported.
        if (holder)
            told = std::exchange(Shell.Core.Claim().On_Held_Elsewhere, nullptr);
        Shell.frmMain->Start_Link();
        if (holder)
            Shell.Core.Claim().On_Held_Elsewhere = std::move(told);
    }
}

// Continues the sentence from Claim_Held_Text, which therefore has to come without a closing full
// stop.
QString TfrmConnect::Claim_Question_Text(const QString& address, const QString& holder) {
    return Claim_Held_Text(address, holder) +
           QStringLiteral(".\n\nWhere that program serves the floor dashboard (talvo watch --http), open "
                          "the dashboard in a browser instead.\n\nConnect anyway?");
}

// Blocks until the operator answers. Only Yes returns true, so dismissing the box counts as No.
// Plain text keeps characters such as < in the holder's description from being read as markup.
bool TfrmConnect::Connect_Anyway(const QString& question) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(Program_Title), question,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void TfrmConnect::Label2Click() {
    if (Shell.Open_Url)
        Shell.Open_Url(User_Guide_Url());
}

void TfrmConnect::Img_Minimize_WindowClick() {
    // Adds the minimised flag to the present state, so other state flags survive.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TfrmConnect::Img_Close_WindowClick() {
    if (Shell.End_Program)
        Shell.End_Program();
}

// Must run while the window still exists, since it reads x() and y(). It stores nothing while
// Was_Connected is set, as this hidden window's place would otherwise replace the stored one.
void TfrmConnect::FormDestroy() {
    Settings_Structure& settings = Shell.Settings.Settings;
    if (settings.Was_Connected())
        return;
    settings.Set_Window_Left(x());
    settings.Set_Window_Top(y());
    Shell.Save_Settings();
}

} // namespace talvo

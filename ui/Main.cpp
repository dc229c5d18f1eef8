/*
 * Builds the main window at fixed pixel positions and turns clicks, drops, keys and window events
 * into calls on the controller, Shell.Core. The constructor creates the controls in stacking
 * order, connects their signals, fills them from the settings, then subscribes to controller
 * events and draws the current picture. From there on button presses go out to the controller and
 * changes come back as events, so most click handlers draw nothing themselves. The layout methods
 * switch between a narrow and a wide window by the Tools_Window_Open setting. Start_Link is a
 * separate call to make once the window is built.
 */
#include "ui/Main.h"

#include "ui/Keep_Selection_Line_Edit.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QUrl>

#include "assets/Artwork.h"
#include "monitor/Session.h"
#include "transfer/NC_File_Choice.h"
#include "ui/Connect.h"
#include "ui/Startup_Screen.h"

namespace talvo {

namespace {

// Left edges of the close button in the two layouts. With its 13 pixels it ends at 265 of 268 in
// the normal window and at 532 of 536 in the tools window.
constexpr int Normal_Close_Left = 252;
constexpr int Tools_Close_Left = 519;
// In the normal layout 252 - 16 = 236, so the 13 pixel minimise button ends at 249, 3 pixels
// before the close button.
constexpr int Close_To_Minimize = 16;   // minimize button left = close button left - 16
// In the normal layout 252 - 19 = 233, so the drag strip ends 3 pixels before the minimise button
// and does not cover it.
constexpr int Close_To_Drag_Width = 19; // drag area width = close button left - 19

// The row spacing is uneven (28 to 30 pixels), so the tops are listed, not computed from a step.
constexpr std::array<int, TfrmMain::Tool_Rows> Tool_Name_Row_Top{59,  87,  116, 145, 174,
                                                                 203, 232, 260, 290, 319};
constexpr std::array<int, TfrmMain::Tool_Rows> Tool_No_Row_Top{59,  87,  116, 145, 174,
                                                               203, 232, 260, 288, 319};

// An empty list gives a null pixmap, which a label shows as nothing; QList::first() must not be
// called on an empty list.
QPixmap First(const QList<QPixmap>& list) {
    return list.isEmpty() ? QPixmap() : list.first();
}

// The label is a child of parent, so Qt deletes it with the window; the callers keep a plain
// pointer and never delete it.
QLabel* Make_Picture(QWidget* parent, const QPixmap& picture, int left, int top, int width, int height) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setPixmap(picture);
    Place(label, left, top, width, height);
    return label;
}

Image_Button* Make_Button(QWidget* parent, const char* list, Picture_Scheme scheme, int left, int top,
                          int width, int height) {
    auto* button = new Image_Button(parent, assets::Picture_List(QString::fromLatin1(list)), scheme);
    Place(button, left, top, width, height);
    return button;
}

QLabel* Make_Label(QWidget* parent, const QColor& colour, int pixel_size, Qt::Alignment alignment, int left,
                   int top, int width, int height) {
    auto* label = new QLabel(parent);
    Style_Label(label, colour, pixel_size, alignment);
    Place(label, left, top, width, height);
    return label;
}

} // namespace

// The window has no frame, so moving, minimising and closing rely on its own controls. The shell
// is kept by reference and must outlive the window. The order of the steps matters: the settings
// and layout calls near the end use controls that must exist by then.
TfrmMain::TfrmMain(Shell_Context& shell)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), Shell(shell) {
    setWindowTitle(QString::fromLatin1(Program_Title));
    // The pointer is published before the controls exist, so code called from this constructor
    // must not reach the controls through it.
    Shell.frmMain = this;

    ImageList_Normal_Window = assets::Picture_List(QStringLiteral("ImageList_Normal_Window"));
    ImageList_Tools_Window = assets::Picture_List(QStringLiteral("ImageList_Tools_Window"));
    // The ring's frames are drawn when shown (see Show_Progress); the list holds them undrawn.
    ImageList_ProgressBar.resize(assets::Picture_List_Count(QStringLiteral("ImageList_ProgressBar")));
    ImageList_Tools_Sliderbar_32_Tools =
        assets::Picture_List(QStringLiteral("ImageList_Tools_Sliderbar_32_Tools"));
    ImageList_Tools_Sliderbar_100_Tools =
        assets::Picture_List(QStringLiteral("ImageList_Tools_Sliderbar_100_Tools"));
    ImageList_Tickbox = assets::Picture_List(QStringLiteral("ImageList_Tickbox"));

    // Stacking follows creation: the background first, the hit areas last.
    ImgMain_Window = Make_Picture(this, First(ImageList_Normal_Window), 0, 0, Normal_Width, Window_Height);

    // Title strip.
    Img_Titlebar_Icon =
        Make_Picture(this, assets::Picture(QStringLiteral("Img_Titlebar_Icon")), 3, 2, 15, 15);
    lbl_Window_Title = Make_Label(this, Colour_Neutral, 11, Qt::AlignLeft | Qt::AlignVCenter, 21, 3, 120, 14);
    lbl_Window_Title->setText(QString::fromLatin1(Program_Title));

    // Monitoring panel.
    lbl_Machine_Name = Make_Label(this, Colour_Neutral, 12, Qt::AlignCenter, 17, 25, 234, 14);
    lbl_Machine_Status = Make_Label(this, Colour_Working, 12, Qt::AlignCenter, 17, 38, 234, 34);
    {
        // The machine state is sized in points, like the rest of its styles.
        QFont font = lbl_Machine_Status->font();
        // Apply_Look later changes this label's size in points too, for instance to 18 for the
        // running state.
        font.setPointSize(12);
        lbl_Machine_Status->setFont(font);
    }
    Img_Button_Disconnect = Make_Button(this, "ImageList_Disconnect_Button",
                                        {1, 0, Picture_Scheme::None, Picture_Scheme::None}, 41, 72, 187, 20);
    Img_ProgressBar = new Progress_Ring_Label(this);
    Place(Img_ProgressBar, 63, 99, 142, 142);
    lbl_Progress_Bar_Percentage = Make_Label(this, Colour_Highlight, 26, Qt::AlignCenter, 63, 150, 142, 40);
    Img_Drop_NC_File =
        Make_Picture(this, assets::Picture(QStringLiteral("Img_Drop_NC_File")), 115, 193, 39, 40);
    lbl_NC_File_Name = new Fit_Label(this);
    Style_Label(lbl_NC_File_Name, Colour_Highlight, 13, Qt::AlignCenter);
    // The same top and height (246, 20) that Place_File_Name uses for the connected view; change
    // them together.
    Place(lbl_NC_File_Name, 17, 246, 234, 20);
    lbl_NC_File_Sent_Time = Make_Label(this, Colour_Neutral, 11, Qt::AlignCenter, 17, 268, 234, 16);
    Img_Editbox_TALVO_Folder_Name = Make_Picture(
        this, assets::Picture(QStringLiteral("Img_Editbox_TALVO_Folder_Name")), 40, 283, 187, 20);
    // Created after its frame picture so that it lies on top of it: 155 by 17 at (44, 285) fits
    // inside 187 by 20 at (40, 283).
    Edit_TALVO_Folder = new Keep_Selection_Line_Edit(this);
    Edit_TALVO_Folder->setFrame(false);
    // A file dragged over the box belongs to the window's drop, never to the folder name: the
    // drag passes on to the window, which applies its own rules.
    Edit_TALVO_Folder->setAcceptDrops(false);
    Edit_TALVO_Folder->setStyleSheet(QStringLiteral(
        "QLineEdit { background-color: #131E24; color: #CBB5B6; border: none; padding: 0px; }"));
    {
        QFont font = Edit_TALVO_Folder->font();
        font.setPixelSize(11);
        Edit_TALVO_Folder->setFont(font);
    }
    Place(Edit_TALVO_Folder, 44, 285, 155, 17);
    Img_Send_File_Connect = Make_Button(this, "ImageList_Send_File_Button", {}, 41, 309, 187, 20);
    Img_Button_Tools =
        Make_Button(this, "ImageList_Tools_Button", {1, 0, 2, Picture_Scheme::None}, 41, 337, 187, 20);
    lbl_Jobs = Make_Label(this, Colour_Neutral, 13, Qt::AlignLeft | Qt::AlignVCenter, 43, 360, 109, 24);
    Img_Button_Parts_Reset = Make_Button(this, "ImageList_Reset_Button", {}, 155, 364, 73, 18);
    lbl_TALVO_Info = Make_Label(this, Colour_Neutral, 10, Qt::AlignCenter, 12, 392, 244, 36);

    // Tool panel.
    Img_Get_Tools_Data = Make_Button(this, "ImageList_Get_Tools_Button", {}, 277, 360, 226, 27);
    Img_Generate_Text_File = Make_Button(this, "ImageList_Generate_Text_File_Button", {}, 277, 398, 226, 27);
    // The rows start as numbers 0 to 9 with "-" for a name, and keep that until Show_Tool_List
    // fills them.
    for (int row = 0; row < Tool_Rows; ++row) {
        const auto k = static_cast<std::size_t>(row);
        lbl_Tool_No_Row[k] =
            Make_Label(this, Colour_Highlight, 13, Qt::AlignCenter, 301, Tool_No_Row_Top[k], 48, 29);
        lbl_Tool_No_Row[k]->setText(QString::number(row));
        lbl_Tool_Name_Row[k] =
            Make_Label(this, Colour_Neutral, 13, Qt::AlignCenter, 352, Tool_Name_Row_Top[k], 138, 29);
        lbl_Tool_Name_Row[k]->setText(QStringLiteral("-"));
    }
    // The thumb lies under the track, so every click on the slider reaches the track.
    Img_Tools_Scrrolbar = Make_Picture(this, QPixmap(), 516, 34, 8, 30);
    // The thumb is 8 wide in a track of 16, so it starts 4 pixels in: 512 + 4 = 516.
    Img_Tools_Scrrolbar->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbl_Tools_Sliderbar_Back = new Slider_Track(this);
    lbl_Tools_Sliderbar_Back->setText(QString());
    // The track is handed its thumb here, so the thumb has to be created first.
    lbl_Tools_Sliderbar_Back->Set_Thumb(Img_Tools_Scrrolbar);
    Place(lbl_Tools_Sliderbar_Back, 512, 32, 16, 314);
    Tool_List_Access = new Tool_List_View(this, lbl_Tool_No_Row, lbl_Tool_Name_Row);
    // One area over both columns of rows: from 301 to 352 + 138 = 490 it is 189 wide, and from 59
    // to 319 + 29 = 348 it is 289 high.
    Place(Tool_List_Access, 301, Tool_Name_Row_Top.front(), 189,
          Tool_Name_Row_Top.back() + 29 - Tool_Name_Row_Top.front());

    // The drag strip and the window buttons lie over everything else in the strip.
    lbl_Form_Titlebar_Move = new Title_Drag_Area(this);
    Place(lbl_Form_Titlebar_Move, 0, 0, Normal_Close_Left - Close_To_Drag_Width, 19);
    // Drawn from the connection window's lists; the minimise image keeps "pressed" when released.
    Img_Minimize_Window = Make_Button(this, "ImageList_Minimize_Button", {1, 0, 2, 2}, 236, 3, 13, 13);
    Img_Close_Window = Make_Button(this, "ImageList_Close_Button",
                                   {1, 0, Picture_Scheme::None, Picture_Scheme::None}, 252, 3, 13, 13);

    // The controller runs the timers; the window draws what their handlers decide.
    tmr_Get_TALVO_Info = &Shell.Core.Timer(Tick_Timer::Poll);
    tmr_Connection_Timeout = &Shell.Core.Timer(Tick_Timer::Watchdog);
    tmr_Messgae_Blink = &Shell.Core.Timer(Tick_Timer::Blink);
    tmr_File_Sent_Time = &Shell.Core.Timer(Tick_Timer::File_Time);

    connect(Img_Minimize_Window, &Image_Button::Clicked, this, &TfrmMain::Img_Minimize_WindowClick);
    connect(Img_Close_Window, &Image_Button::Clicked, this, &TfrmMain::Img_Close_WindowClick);
    connect(Img_Button_Disconnect, &Image_Button::Clicked, this, &TfrmMain::Img_Button_DisconnectClick);
    connect(Img_Button_Parts_Reset, &Image_Button::Clicked, this, &TfrmMain::Img_Button_Parts_ResetClick);
    connect(Img_Get_Tools_Data, &Image_Button::Clicked, this, &TfrmMain::Img_Get_Tools_DataClick);
    connect(Img_Send_File_Connect, &Image_Button::Clicked, this, &TfrmMain::Img_Send_File_ConnectClick);
    connect(Img_Generate_Text_File, &Image_Button::Clicked, this, &TfrmMain::Img_Generate_Text_FileClick);
    connect(Img_Generate_Text_File, &Image_Button::Double_Clicked, this,
            &TfrmMain::Img_Generate_Text_FileDblClick);
    connect(Img_Button_Tools, &Image_Button::Clicked, this, &TfrmMain::Img_Button_ToolsClick);
    // textChanged also fires when the program sets the text, so code that fills the box without
    // wanting a save has to block its signals, as Fill_From_Settings does.
    connect(Edit_TALVO_Folder, &QLineEdit::textChanged, this, &TfrmMain::Edit_TALVO_FolderChange);
    connect(lbl_Tools_Sliderbar_Back, &Mouse_Label::Mouse_Down, this,
            &TfrmMain::lbl_Tools_Sliderbar_BackMouseDown);
    connect(lbl_Tools_Sliderbar_Back, &Mouse_Label::Mouse_Move, this,
            &TfrmMain::lbl_Tools_Sliderbar_BackMouseMove);
    connect(lbl_Tools_Sliderbar_Back, &Mouse_Label::Mouse_Up, this,
            &TfrmMain::lbl_Tools_Sliderbar_BackMouseUp);
    connect(lbl_Tools_Sliderbar_Back, &Slider_Track::Key_Pressed, this,
            &TfrmMain::lbl_Tools_Sliderbar_BackKeyPress);

    // Keyboard order: top to bottom through the monitoring panel, then the tool panel, then the
    // window buttons.
    QWidget* const tab_order[] = {Img_Button_Disconnect,  Edit_TALVO_Folder,        Img_Send_File_Connect,
                                  Img_Button_Tools,       Img_Button_Parts_Reset,   Img_Get_Tools_Data,
                                  Img_Generate_Text_File, lbl_Tools_Sliderbar_Back, Img_Minimize_Window,
                                  Img_Close_Window};
    // Each call puts one control right after the one before it, so the pairs must be linked in
    // order; the ten controls need nine calls, hence the start at 1.
    for (std::size_t k = 1; k < std::size(tab_order); ++k)
        setTabOrder(tab_order[k - 1], tab_order[k]);

    // Names for screen readers: the buttons by their captions.
    const std::pair<QWidget*, const char*> names[] = {
        {Img_Button_Disconnect, "Disconnect"},
        {Img_Send_File_Connect, "Send file"},
        {Img_Button_Tools, "Tools"},
        {Img_Button_Parts_Reset, "Reset"},
        {Img_Get_Tools_Data, "Get tools data"},
        {Img_Generate_Text_File, "Generate text file"},
        {Img_Minimize_Window, "Minimise"},
        {Img_Close_Window, "Close"},
        {Img_ProgressBar, "Job progress"},
        {Edit_TALVO_Folder, "Folder on the USB drive"},
        {lbl_Tools_Sliderbar_Back, "Tool list position"},
        {Tool_List_Access, "Tool list"},
    };
    for (const auto& [control, name] : names)
        control->setAccessibleName(QString::fromLatin1(name));

    // acceptDrops() is also the gate that dragEnterEvent, dropEvent and Open_File test, and Draw
    // switches it when the picture's Accept_Drops changes.
    setAcceptDrops(true);

    // FormCreate.
    Tool_List_Count = 100;
    // Needs the thumb lists loaded and Tool_List_Count set, since both the picture and the height
    // come from the count.
    Set_Tool_Slider_Image();
    // The tools button starts on its design picture; its next pointer event follows the flag.
    Img_Button_Tools->Picture_Offset = Shell.Settings.Settings.Tools_Window_Open() ? 3 : 0;
    Update_Main_Window_Layout();
    Fill_From_Settings();
    // From now on the window draws what its controller shows, starting with the connecting view.
    // The link itself is started by the program's owner once the logic behind this window is in
    // place.
    Drawing = Shell.Core.Subscribe([this](const Controller_Event& event) {
        switch (event.Kind) {
        case Controller_Event_Kind::Picture:
            Draw(event.Picture);
            break;
        case Controller_Event_Kind::Message:
            Shell.Show_Message(event.Message);
            break;
        // New tools are shown as if the pointer were at the top of the track, which moves the
        // thumb and rewrites all the rows.
        case Controller_Event_Kind::Tools_Read:
            Show_Tool_List(0);
            break;
        default:
            break;
        }
    });
    // Draws the picture the controller holds now, without waiting for the next Picture event.
    Draw(Shell.Core.Picture());
}

// Copies the stored values into this window and, when it exists, the connection window. The
// connection window must therefore be registered in the shell before this window is built, or its
// fields are not filled here.
void TfrmMain::Fill_From_Settings() {
    const Settings_Structure& settings = Shell.Settings.Settings;
    move(settings.Window_Left(), settings.Window_Top());
    {
        // Without the blocker, setting the text would run Edit_TALVO_FolderChange and send the
        // value just read back to the controller as if the user had typed it.
        const QSignalBlocker quiet(Edit_TALVO_Folder);
        Edit_TALVO_Folder->setText(QString::fromStdString(settings.Folder_Name()));
    }
    const QString machine_name = QString::fromStdString(settings.Machine_Name());
    lbl_Machine_Name->setText(machine_name);
    if (TfrmConnect* connect_window = Shell.frmConnect) {
        // This window loads the tick pictures, so they are handed over before Show_Network_Tick
        // picks a state.
        connect_window->Img_My_TALVO_Network_Tick->Set_Pictures(ImageList_Tickbox);
        connect_window->Show_Network_Tick(settings.My_TALVO_Network());
        {
            const QSignalBlocker quiet(connect_window->Edit_Machine_Name);
            connect_window->Edit_Machine_Name->setText(machine_name);
        }
        // QString::number takes the octet as an integer, so 10 becomes "10" and not the character
        // with code 10. Edit_IP needs at least four boxes.
        const std::array<uint8_t, 4> octets = settings.IP_Address();
        for (std::size_t i = 0; i < octets.size(); ++i)
            connect_window->Edit_IP[i]->setText(QString::number(octets[i]));
    }
    lbl_NC_File_Sent_Time->setText(QString());
}

void TfrmMain::Start_Link() {
    Shell.Core.Start();
}

// Only the horizontal place changes; tops and strip height stay as the constructor set them. For
// the tools layout, 519 puts the minimise button at 503 and makes the drag strip 500 wide.
void TfrmMain::Place_Window_Buttons(int close_left) {
    Img_Close_Window->move(close_left, Img_Close_Window->y());
    Img_Minimize_Window->move(close_left - Close_To_Minimize, Img_Minimize_Window->y());
    lbl_Form_Titlebar_Move->resize(close_left - Close_To_Drag_Width, lbl_Form_Titlebar_Move->height());
}

// Call this after changing Tools_Window_Open, as it reads the flag and does not set it. Both
// layouts run the same steps, so a step added to one is needed in the other to undo it.
void TfrmMain::Update_Main_Window_Layout() {
    if (!Shell.Settings.Settings.Tools_Window_Open()) {
        Set_Normal_Window_Layout();
        return;
    }
    ImgMain_Window->setPixmap(First(ImageList_Tools_Window));
    // No Qt layout manages the background, so it has to be resized by hand along with its picture.
    ImgMain_Window->resize(Tools_Width, Window_Height);
    Place_Window_Buttons(Tools_Close_Left);
    setFixedSize(Tools_Width, Window_Height);
    Set_Tool_Panel_Focus(true);
}

// In the narrow window the tool panel is not hidden but lies beyond the right edge: its buttons
// start at 277 and the window ends at 268. Without Qt::NoFocus, Tab would stop on controls nobody
// can see.
void TfrmMain::Set_Tool_Panel_Focus(bool open) {
    const Qt::FocusPolicy policy = open ? Qt::TabFocus : Qt::NoFocus;
    for (QWidget* control :
         {static_cast<QWidget*>(Img_Get_Tools_Data), static_cast<QWidget*>(Img_Generate_Text_File),
          static_cast<QWidget*>(lbl_Tools_Sliderbar_Back)}) {
        control->setFocusPolicy(policy);
        // Changing the policy does not take the focus from a control that already has it, so it is
        // moved to the tools button, which stays in view.
        if (!open && control->hasFocus())
            Img_Button_Tools->setFocus(Qt::TabFocusReason);
    }
    Tool_List_Access->setVisible(open);
}

// Leaves the Tools_Window_Open flag alone, so a later Update_Main_Window_Layout can bring the
// tools layout back.
void TfrmMain::Set_Normal_Window_Layout() {
    ImgMain_Window->setPixmap(First(ImageList_Normal_Window));
    ImgMain_Window->resize(Normal_Width, Window_Height);
    Place_Window_Buttons(Normal_Close_Left);
    setFixedSize(Normal_Width, Window_Height);
    Set_Tool_Panel_Focus(false);
}

// Any count other than 32 uses the pictures for 100 tools. The height has to be right before the
// slider is used, since Show_Tool_List and the key handler pass it on in their geometry.
void TfrmMain::Set_Tool_Slider_Image() {
    const QList<QPixmap>& list =
        Tool_List_Count == 32 ? ImageList_Tools_Sliderbar_32_Tools : ImageList_Tools_Sliderbar_100_Tools;
    Img_Tools_Scrrolbar->setPixmap(First(list));
    // The thumb's height follows its picture.
    Img_Tools_Scrrolbar->resize(Img_Tools_Scrrolbar->width(), Tool_Thumb_Height(Tool_List_Count));
}

// Tool_Slider keeps the drag state over press, move and release; its answer decides whether the
// list follows the pointer. The release must reach it as well, or the drag would not be ended.
void TfrmMain::lbl_Tools_Sliderbar_BackMouseDown(QPoint position) {
    if (Tool_Slider.Mouse_Down())
        Show_Tool_List(position.y());
}

void TfrmMain::lbl_Tools_Sliderbar_BackMouseMove(QPoint position) {
    if (Tool_Slider.Mouse_Move())
        Show_Tool_List(position.y());
}

void TfrmMain::lbl_Tools_Sliderbar_BackMouseUp() {
    Tool_Slider.Mouse_Up();
}

// A key is turned into the pointer position that would have the same effect, starting from where
// the thumb is now, so keys and mouse share Show_Tool_List. The geometry is built as it is there.
void TfrmMain::lbl_Tools_Sliderbar_BackKeyPress(Tool_Slider_Key key) {
    const Tool_Slider_Geometry geometry{lbl_Tools_Sliderbar_Back->y(), lbl_Tools_Sliderbar_Back->height(),
                                        Img_Tools_Scrrolbar->height()};
    Show_Tool_List(Tool_Slider_Key_Y(key, Img_Tools_Scrrolbar->y(), Tool_List_Count, geometry));
}

// Qt delivers no drop unless the drag was accepted on entry.
void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptDrops() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    // Tested again because Draw can switch drops off while a drag is already over the window.
    if (!acceptDrops() || !event->mimeData()->hasUrls())
        return;
    QStringList paths;
    // A local file becomes a plain path; any other URL is passed on as its full text, leaving the
    // decision to the controller.
    for (const QUrl& url : event->mimeData()->urls())
        paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    event->acceptProposedAction();
    if (!paths.isEmpty())
        FormDropFiles(paths);
}

void TfrmMain::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; only a show by the program itself should reset the position and the focus.
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
    Shell.Keep_Message_On_Top();
}

void TfrmMain::FormShow() {
    ImgMain_Window->update();
    // Img_Button_DisconnectClick stores the position before hiding, so the next show comes up in
    // the same place.
    move(Shell.Settings.Settings.Window_Left(), Shell.Settings.Settings.Window_Top());
    // The window itself holds the keyboard when it comes up, so the Enter that connected, or a
    // stray Space, presses no button unseen; Tab goes on to the first button, with its mark.
    setFocus(Qt::OtherFocusReason);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A close from the window system ends the program like the close image; hiding this window
    // alone would leave the program running with no window.
    event->ignore();
    Img_Close_WindowClick();
}

// Lets a minimise by the window's own image through and hands any other state change to
// Keep_Normal_Window_State. The flag covers one change: the image sets it, the minimise clears it,
// and the later restore takes the ordinary path.
void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (Minimizing_By_Image && (windowState() & Qt::WindowMinimized)) {
        Minimizing_By_Image = false;
        return;
    }
    // Cleared here too, so a flag left over from a change that was no minimise cannot exempt a
    // later one.
    Minimizing_By_Image = false;
    Keep_Normal_Window_State(this);
}

void TfrmMain::Img_Minimize_WindowClick() {
    // Set before the state changes, because changeEvent may already run inside setWindowState.
    Minimizing_By_Image = true;
    setWindowState(windowState() | Qt::WindowMinimized);
}

// Without an End_Program handler this does nothing, and since closeEvent has ignored its event the
// window then stays open.
void TfrmMain::Img_Close_WindowClick() {
    if (Shell.End_Program)
        Shell.End_Program();
}

void TfrmMain::Img_Button_ToolsClick() {
    Settings_Structure& settings = Shell.Settings.Settings;
    settings.Set_Tools_Window_Open(!settings.Tools_Window_Open());
    const bool open = settings.Tools_Window_Open();
    // The offset steers the pictures of later pointer events, while Show_Picture changes the one
    // on show now.
    Img_Button_Tools->Picture_Offset = open ? 3 : 0;
    Img_Button_Tools->Show_Picture(open ? 3 : 1);
    Shell.Save_Settings();
    // Comes after the flag is flipped, as the layout is chosen from it.
    Update_Main_Window_Layout();
}

// Runs on every change of the text, so each keystroke hands the whole folder name to the
// controller; a failed save is reported at once.
void TfrmMain::Edit_TALVO_FolderChange() {
    if (const Settings_Io_Result saved = Shell.Core.Set_Folder_Text(Edit_TALVO_Folder->text()); !saved.Ok())
        Shell.Show_Message(saved.Error);
}

// Stops the link first, then stores the position while the window is still on show. Clearing
// Was_Connected makes a later FormDestroy leave that stored position alone.
void TfrmMain::Img_Button_DisconnectClick() {
    Shell.Core.Stop();
    Settings_Structure& settings = Shell.Settings.Settings;
    settings.Set_Was_Connected(false);
    settings.Set_Window_Left(x());
    settings.Set_Window_Top(y());
    Shell.Save_Settings();
    // The connection window comes up before this one hides, so the user is not left without a
    // window in between.
    if (Shell.frmConnect != nullptr)
        Shell.frmConnect->show();
    hide();
}

// Not a Qt event: the program's owner has to call it. When Was_Connected is false it stops the
// link if needed but writes no settings.
void TfrmMain::FormDestroy() {
    Shell.Core.Stop_If_Running();
    Settings_Structure& settings = Shell.Settings.Settings;
    if (!settings.Was_Connected())
        return;
    settings.Set_Window_Left(x());
    settings.Set_Window_Top(y());
    Shell.Save_Settings();
}

// The constructor connects no timer to this slot or the three tick slots after it. The controller
// runs the timers, so connecting them here as well would handle each tick twice.
void TfrmMain::tmr_Get_TALVO_InfoTimer() {
    Shell.Core.Poll_Timer_Tick();
}

void TfrmMain::tmr_Connection_TimeoutTimer() {
    Shell.Core.Watchdog_Tick();
}

void TfrmMain::tmr_File_Sent_TimeTimer() {
    Shell.Core.File_Sent_Tick();
}

void TfrmMain::tmr_Messgae_BlinkTimer() {
    Shell.Core.Blink_Tick();
}

// Nothing is drawn here; what the press changes arrives as a Picture event and goes through Draw.
// The reset and get-tools handlers work the same way.
void TfrmMain::Img_Send_File_ConnectClick() {
    Shell.Core.Press_Send();
}

// The file check comes first, so an unreadable name gets its message even while drops are refused.
// A readable file that arrives while they are refused is dropped without a message.
void TfrmMain::Open_File(const QString& path) {
    // A name that is no readable file is said at once, not found out at the send.
    if (const QString problem = Unreadable_File_Message(path); !problem.isEmpty()) {
        Shell.Show_Message(problem);
        return;
    }
    // Refused exactly when a drop would be (machining, fetching tools).
    if (acceptDrops())
        FormDropFiles({path});
}

// The shared end of dropEvent and Open_File. It does not test acceptDrops() itself, so a caller
// has to do that first.
void TfrmMain::FormDropFiles(const QStringList& paths) {
    Shell.Core.Drop_Files(paths);
}

void TfrmMain::Img_Button_Parts_ResetClick() {
    Shell.Core.Press_Reset();
}

void TfrmMain::Img_Get_Tools_DataClick() {
    Shell.Core.Press_Get_Tools();
}

// Tool_Reporter is null until the owner sets it; until then a click or double click on this button
// does nothing.
void TfrmMain::Img_Generate_Text_FileDblClick() {
    if (Tool_Reporter)
        Tool_Reporter->Img_Generate_Text_FileDblClick();
}

void TfrmMain::Img_Generate_Text_FileClick() {
    if (Tool_Reporter)
        Tool_Reporter->Img_Generate_Text_FileClick();
}

} // namespace talvo

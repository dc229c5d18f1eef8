#pragma once
// The main window, the connected view: the monitoring panel and, in the tools layout, the tool
// panel. The window owns its controls, hands its commands to its controller and draws the
// picture the controller tells; the timers are the controller's.

#include <array>
#include <functional>

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "controller/Controller.h"
#include "monitor/Window_Picture.h"
#include "tools/Tool_List.h"
#include "tools/Tool_Report.h"
#include "ui/Accessibility.h"
#include "ui/Fit_Label.h"
#include "ui/Image_Button.h"
#include "ui/Mouse_Label.h"
#include "ui/Shell.h"
#include "ui/Slider_Track.h"

namespace talvo {

// The font size (0: the caption keeps its own) and colour the window gives a caption's look.
struct Caption_Style {
    int Point_Size = 0;
    uint32_t Rgb = 0;
};
Caption_Style Caption_Style_Of(Caption_Look look);

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Normal_Width = 268;
    static constexpr int Tools_Width = 536;
    static constexpr int Window_Height = 435;
    static constexpr int Tool_Rows = 10;

    explicit TfrmMain(Shell_Context& shell);

    // Program end: stops the receive thread; the window of the connected view stores its position.
    void FormDestroy();

    // Starts the link to the configured controller: the receive thread, the send endpoint and the
    // connection procedure.
    void Start_Link();

    // The tools layout when Tools_Window_Open is set, else the normal layout.
    void Update_Main_Window_Layout();
    // The normal layout whatever the flag says (the window is narrow while it connects).
    void Set_Normal_Window_Layout();
    // The slider thumb for Tool_List_Count tools.
    void Set_Tool_Slider_Image();
    // Ring frame percent (0..100; other values keep the picture) and the "<percent>%" caption.
    void Show_Progress(int percent);

    // Draws what differs between picture and the picture drawn last.
    void Draw(const Window_Picture& picture);
    // A caption's font size and colour for its look.
    static void Apply_Look(QWidget* caption, Caption_Look look);
    // Places the slider thumb for a pointer at y (track coordinates) and fills the ten rows.
    void Show_Tool_List(int y);

    // The report buttons' logic; set by the program's owner.
    Tool_Report* Tool_Reporter = nullptr;

    // --- Controls.
    QLabel* ImgMain_Window;
    QLabel* Img_Titlebar_Icon;
    QLabel* lbl_Window_Title;
    Title_Drag_Area* lbl_Form_Titlebar_Move;
    Image_Button* Img_Minimize_Window;
    Image_Button* Img_Close_Window;

    QLabel* lbl_Machine_Name;
    QLabel* lbl_Machine_Status;
    Image_Button* Img_Button_Disconnect;
    Progress_Ring_Label* Img_ProgressBar;
    QLabel* lbl_Progress_Bar_Percentage;
    QLabel* Img_Drop_NC_File;
    Fit_Label* lbl_NC_File_Name;
    QLabel* lbl_NC_File_Sent_Time;
    QLabel* Img_Editbox_TALVO_Folder_Name;
    QLineEdit* Edit_TALVO_Folder;
    Image_Button* Img_Send_File_Connect;
    Image_Button* Img_Button_Tools;
    QLabel* lbl_Jobs;
    Image_Button* Img_Button_Parts_Reset;
    QLabel* lbl_TALVO_Info;

    Image_Button* Img_Get_Tools_Data;
    Image_Button* Img_Generate_Text_File;
    std::array<QLabel*, Tool_Rows> lbl_Tool_No_Row{};
    std::array<QLabel*, Tool_Rows> lbl_Tool_Name_Row{};
    QLabel* Img_Tools_Scrrolbar;
    Slider_Track* lbl_Tools_Sliderbar_Back;
    // What screen readers see of the ten rows: one list.
    Tool_List_View* Tool_List_Access;

    // The controller's timers, under the window's names.
    QTimer* tmr_Get_TALVO_Info;
    QTimer* tmr_Connection_Timeout;
    QTimer* tmr_Messgae_Blink;
    QTimer* tmr_File_Sent_Time;

    // --- Picture lists of this window.
    QList<QPixmap> ImageList_Normal_Window;
    QList<QPixmap> ImageList_Tools_Window;
    // Null frames are drawn when shown; a frame put here is shown as it is.
    QList<QPixmap> ImageList_ProgressBar;
    QList<QPixmap> ImageList_Tools_Sliderbar_32_Tools;
    QList<QPixmap> ImageList_Tools_Sliderbar_100_Tools;
    QList<QPixmap> ImageList_Tickbox;

    int Tool_List_Count = 100;
    Tool_Slider_Drag Tool_Slider;

  public slots:
    // The controller's timer handlers, for a test to call.
    void tmr_Get_TALVO_InfoTimer();
    void tmr_Connection_TimeoutTimer();
    void tmr_File_Sent_TimeTimer();
    void tmr_Messgae_BlinkTimer();

    void Img_Button_DisconnectClick();
    void Img_Button_Parts_ResetClick();
    void Img_Get_Tools_DataClick();
    void Img_Send_File_ConnectClick();
    void FormDropFiles(const QStringList& paths);
    // A file from outside the window (the command line, a second start): the drop rules apply, and
    // a name that is no readable file gets a message in the popup instead.
    void Open_File(const QString& path);
    void Img_Generate_Text_FileClick();
    void Img_Generate_Text_FileDblClick();
    void Img_Button_ToolsClick();
    void Edit_TALVO_FolderChange();
    void Img_Minimize_WindowClick();
    void Img_Close_WindowClick();
    void lbl_Tools_Sliderbar_BackMouseDown(QPoint position);
    void lbl_Tools_Sliderbar_BackMouseMove(QPoint position);
    void lbl_Tools_Sliderbar_BackMouseUp();
    void lbl_Tools_Sliderbar_BackKeyPress(talvo::Tool_Slider_Key key);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void FormShow();
    void Place_Window_Buttons(int close_left);
    void Fill_From_Settings();
    // The tool panel's controls take the keyboard focus only while the panel is open.
    void Set_Tool_Panel_Focus(bool open);

    Shell_Context& Shell;
    // Set while the minimise image minimises the window, so that change is not undone.
    bool Minimizing_By_Image = false;
    void Draw_Caption(QLabel* label, const Shown_Caption& now, const Shown_Caption& before);
    void Place_File_Name(File_Name_Place place);

    // What the window has drawn of its controller, and its hold on the controller's events.
    Window_Picture Drawn;
    Controller_Subscription Drawing;
    // The ring frame last drawn for a null entry of ImageList_ProgressBar, and its percent.
    QPixmap Ring_Frame;
    int Ring_Frame_Percent = -1;
};

} // namespace talvo

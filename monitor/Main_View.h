#pragma once
// What the monitoring logic needs from the main window: its controls and its timers. The
// controller implements it over the attached window; tests use a recording view. Everything here
// runs on the GUI thread.

#include <cstdint>

#include <QString>

namespace talvo {

enum class Main_Control {
    lbl_Progress_Bar_Percentage,
    Img_Drop_NC_File,
    lbl_NC_File_Name,
    lbl_NC_File_Sent_Time,
    Img_Send_File_Connect,
    Img_Button_Tools,
    lbl_Jobs,
    Img_Button_Parts_Reset,
    lbl_TALVO_Info,
    lbl_Machine_Status,
    lbl_Machine_Name,
    Img_Get_Tools_Data,
    Img_Generate_Text_File,
    Edit_TALVO_Folder,
    Img_Editbox_TALVO_Folder_Name,
};

enum class Main_Timer {
    tmr_Get_TALVO_Info,     // the poll tick
    tmr_Connection_Timeout, // the watchdog
    tmr_Messgae_Blink,
    tmr_File_Sent_Time,
};

// How a caption looks; the window gives each look its font size and colour.
enum class Caption_Look {
    Busy,    // connecting, sending a file, reading the tools
    Running, // machining
    Stopped,
    Alarm,
    Tool_Change,
    File_Name, // the file chosen or running: the colour only
    Warning,   // no file chosen, or one refused: the colour only
};

// Where the file-name line stands: the two lines of "Trying to connect to" under the
// "Connecting..." caption, or one line in the connected view.
enum class File_Name_Place { Connecting, Connected };

// The window's text colours as 0xRRGGBB.
namespace colour {
constexpr uint32_t Working = 0x64E168;
constexpr uint32_t Neutral = 0xDBC2C2;
constexpr uint32_t Alarm = 0xF43D42;
constexpr uint32_t File_Name = 0x65E2FC;
} // namespace colour

// What a window draws: the controls of the connected view. The window implements it and is
// attached to its controller; the controller keeps the timers.
class Main_Drawing {
  public:
    virtual ~Main_Drawing() = default;

    virtual void Set_Visible(Main_Control control, bool visible) = 0;
    virtual bool Is_Visible(Main_Control control) const = 0;
    virtual void Set_Caption(Main_Control control, const QString& text) = 0;
    virtual void Set_Look(Main_Control control, Caption_Look look) = 0;
    virtual void Place_File_Name(File_Name_Place place) = 0;

    virtual void Show_Progress(int percent) = 0;
    virtual void Set_Accept_Drops(bool accept) = 0;
    virtual void Show_Message(const QString& text) = 0;

    virtual void Set_Normal_Window_Layout() = 0;
    virtual void Update_Main_Window_Layout() = 0;
    // The tool list: the slider picture for the tool count, and the rows from slider position y.
    virtual void Set_Tool_Slider_Image(int tool_count) = 0;
    virtual void Show_Tool_List(int y) = 0;
};

// What the monitoring logic drives: the drawing and the timers that call it back.
class Main_View : public Main_Drawing {
  public:
    virtual void Set_Timer_Enabled(Main_Timer timer, bool enabled) = 0;
    virtual void Set_Poll_Interval(int ms) = 0;
    virtual int Poll_Interval() const = 0;
};

} // namespace talvo

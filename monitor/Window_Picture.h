#pragma once
// What the window shows of its controller, as a value: the monitoring logic writes it and the
// window draws it after each step. Moments that are no value (a popup, the tool list shown again
// from its top) are told as they happen. The logic names looks and places; the window gives
// them fonts, colours and pixels.

#include <functional>
#include <optional>

#include <QString>

namespace talvo {

// How a caption looks.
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

// The window's width: narrow while it connects, else the layout the operator chose (with or
// without the tool panel).
enum class Window_Layout { Narrow, As_Chosen };

// A caption; what the logic never said (nullopt) stays as the window was made.
struct Shown_Caption {
    std::optional<QString> Text;
    std::optional<Caption_Look> Look;
    bool Shown = true;

    bool operator==(const Shown_Caption&) const = default;
};

struct Window_Picture {
    Shown_Caption Machine_Name;
    Shown_Caption Machine_State; // its Shown is the blink's phase
    Shown_Caption File_Name;
    std::optional<File_Name_Place> File_Name_At;
    Shown_Caption File_Time; // the job time, the file size or the time since a file was sent
    Shown_Caption Jobs;
    Shown_Caption Identity;
    // The ring's percent (0..100; another value shows as a caption only) and its caption.
    std::optional<int> Progress;
    bool Progress_Shown = true;
    bool Drop_Shown = true;
    bool Send_Shown = true;
    bool Tools_Button_Shown = true;
    bool Reset_Shown = true;
    bool Get_Tools_Shown = true;
    bool Tool_Report_Shown = true;
    bool Folder_Shown = true;
    bool Accept_Drops = true;
    std::optional<Window_Layout> Layout;
    // The tool slider's picture is the one for this many tools.
    std::optional<int> Slider_Tools;

    bool operator==(const Window_Picture&) const = default;
};

// What the logic draws into.
struct Window_Output {
    Window_Picture Picture;
    std::function<void(const QString&)> On_Message;
    std::function<void()> On_Tool_List_From_Top;

    // The popup's text.
    void Message(const QString& text) {
        if (On_Message)
            On_Message(text);
    }
    // A tool fetch has ended: the list is shown again from its first row.
    void Tool_List_From_Top() {
        if (On_Tool_List_From_Top)
            On_Tool_List_From_Top();
    }
};

} // namespace talvo

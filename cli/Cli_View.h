#pragma once
// The main window without a window: remembers what the monitoring logic draws, so that the
// command-line program shows the window's own texts, and runs the poll and watchdog timers.

#include <array>
#include <functional>

#include <QString>
#include <QTimer>

#include "monitor/Main_View.h"

namespace talvo::cli {

class Cli_View : public Main_View {
  public:
    Cli_View();

    void Set_Visible(Main_Control control, bool visible) override;
    bool Is_Visible(Main_Control control) const override;
    void Set_Caption(Main_Control control, const QString& text) override;
    void Set_Font(Main_Control control, int point_size, uint32_t rgb) override;
    void Set_Colour(Main_Control control, uint32_t rgb) override;
    void Set_Top_And_Height(Main_Control, int, int) override {}
    void Set_Timer_Enabled(Main_Timer timer, bool enabled) override;
    void Set_Poll_Interval(int ms) override;
    int Poll_Interval() const override { return Poll_Timer.interval(); }
    void Show_Progress(int percent) override { Progress = percent; }
    void Set_Accept_Drops(bool) override {}
    void Show_Message(const QString& text) override;
    void Set_Normal_Window_Layout() override {}
    void Update_Main_Window_Layout() override {}
    void Set_Tool_Slider_Image(int) override {}
    void Show_Tool_List(int y) override;

    QString Caption(Main_Control control) const;
    uint32_t Colour(Main_Control control) const;
    int Font_Size(Main_Control control) const;
    // The connected view is up: the watchdog runs only then.
    bool Connected() const { return Watchdog_Timer.isActive(); }
    bool Blinking() const { return Blink; }
    int Last_Progress() const { return Progress; }

    QTimer Poll_Timer;
    QTimer Watchdog_Timer;

    // What the window would pop up or start; the commands listen here.
    std::function<void(const QString&)> On_Message;
    std::function<void()> On_File_Sent;
    std::function<void()> On_Tool_List;

  private:
    struct Control {
        bool Visible = true;
        QString Caption;
        int Font_Size = 0;
        uint32_t Colour = 0;
    };
    static constexpr std::size_t Control_Count =
        static_cast<std::size_t>(Main_Control::Img_Editbox_TALVO_Folder_Name) + 1;
    Control& At(Main_Control control) { return Controls[static_cast<std::size_t>(control)]; }
    const Control& At(Main_Control control) const { return Controls[static_cast<std::size_t>(control)]; }

    std::array<Control, Control_Count> Controls{};
    bool Blink = false;
    int Progress = 0;
};

} // namespace talvo::cli

#pragma once
// What the controller's logic draws through: the controller's own timers, and the window when
// one is attached. Without a window the drawing goes nowhere and the timers still run the
// logic, so a controller runs headless with nothing pretending to be a window.

#include <functional>

#include <QString>
#include <QTimer>

#include "monitor/Main_View.h"

namespace talvo {

class Controller_View : public Main_View {
  public:
    static constexpr int Blink_Interval_Ms = 500;
    static constexpr int File_Sent_Interval_Ms = 1000;

    Controller_View();

    // The window of the connected view; nullptr: headless.
    void Attach(Main_Drawing* window) { Window = window; }
    Main_Drawing* Attached() const { return Window; }

    void Set_Visible(Main_Control control, bool visible) override;
    bool Is_Visible(Main_Control control) const override;
    void Set_Caption(Main_Control control, const QString& text) override;
    void Set_Look(Main_Control control, Caption_Look look) override;
    void Place_File_Name(File_Name_Place place) override;
    void Set_Timer_Enabled(Main_Timer timer, bool enabled) override;
    void Set_Poll_Interval(int ms) override;
    int Poll_Interval() const override { return Poll_Timer.interval(); }
    void Show_Progress(int percent) override;
    void Set_Accept_Drops(bool accept) override;
    void Show_Message(const QString& text) override;
    void Set_Normal_Window_Layout() override;
    void Update_Main_Window_Layout() override;
    void Set_Tool_Slider_Image(int tool_count) override;
    void Show_Tool_List(int y) override;

    QTimer& Timer(Main_Timer timer);
    // The connected view is up: the watchdog runs only then.
    bool Connected() const { return Watchdog_Timer.isActive(); }

    // The popup's text, and the tool list redrawn from the top when a fetch ends: the controller
    // turns them into events.
    std::function<void(const QString&)> On_Message;
    std::function<void()> On_Tools_Read;

    QTimer Poll_Timer;
    QTimer Watchdog_Timer;
    QTimer Blink_Timer;
    QTimer File_Sent_Timer;

  private:
    Main_Drawing* Window = nullptr;
};

} // namespace talvo

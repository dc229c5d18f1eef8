/*
 * Passes the logic's drawing calls to the attached window, or drops them when there is none, and
 * runs the timers itself in both cases. Popups and the tool list also go to a callback, so the
 * controller hears of them without a window. The window is held by a plain pointer and is not
 * owned, so it must be detached before it is destroyed.
 */
#include "controller/Controller_View.h"

#include "monitor/Poll_Tick.h"
#include "monitor/Session.h"

namespace talvo {

// Only the periods are set; a timer runs once Set_Timer_Enabled switches it on.
Controller_View::Controller_View() {
    Poll_Timer.setInterval(Poll_Tick::Normal_Interval_Ms);
    Watchdog_Timer.setInterval(Session::Watchdog_Interval_Ms);
    Blink_Timer.setInterval(Blink_Interval_Ms);
    File_Sent_Timer.setInterval(File_Sent_Interval_Ms);
}

void Controller_View::Set_Visible(Main_Control control, bool visible) {
    if (Window)
        Window->Set_Visible(control, visible);
}

// Without a window every control counts as visible, so logic that asks first goes on as if it were
// shown.
bool Controller_View::Is_Visible(Main_Control control) const {
    return Window == nullptr || Window->Is_Visible(control);
}

void Controller_View::Set_Caption(Main_Control control, const QString& text) {
    if (Window)
        Window->Set_Caption(control, text);
}

void Controller_View::Set_Look(Main_Control control, Caption_Look look) {
    if (Window)
        Window->Set_Look(control, look);
}

void Controller_View::Place_File_Name(File_Name_Place place) {
    if (Window)
        Window->Place_File_Name(place);
}

// The last case leaves the switch, so the function returns a timer on every path.
QTimer& Controller_View::Timer(Main_Timer timer) {
    switch (timer) {
    case Main_Timer::tmr_Get_TALVO_Info:
        return Poll_Timer;
    case Main_Timer::tmr_Connection_Timeout:
        return Watchdog_Timer;
    case Main_Timer::tmr_Messgae_Blink:
        return Blink_Timer;
    case Main_Timer::tmr_File_Sent_Time:
        break;
    }
    return File_Sent_Timer;
}

// Switching the watchdog also changes what Connected() answers. Starting a running timer would
// begin its period anew: a 500 ms blink enabled again every 300 ms would never fire.
void Controller_View::Set_Timer_Enabled(Main_Timer timer, bool enabled) {
    QTimer& target = Timer(timer);
    // Switching on a running timer keeps its period.
    if (enabled && !target.isActive())
        target.start();
    else if (!enabled)
        target.stop();
}

void Controller_View::Set_Poll_Interval(int ms) {
    // A running timer restarts on every setInterval, even to the same value.
    if (Poll_Timer.interval() != ms)
        Poll_Timer.setInterval(ms);
}

void Controller_View::Show_Progress(int percent) {
    if (Window)
        Window->Show_Progress(percent);
}

void Controller_View::Set_Accept_Drops(bool accept) {
    if (Window)
        Window->Set_Accept_Drops(accept);
}

void Controller_View::Show_Message(const QString& text) {
    if (Window)
        Window->Show_Message(text);
    // Called after the window's own call has returned, and also when no window is attached.
    if (On_Message)
        On_Message(text);
}

void Controller_View::Set_Normal_Window_Layout() {
    if (Window)
        Window->Set_Normal_Window_Layout();
}

void Controller_View::Update_Main_Window_Layout() {
    if (Window)
        Window->Update_Main_Window_Layout();
}

void Controller_View::Set_Tool_Slider_Image(int tool_count) {
    if (Window)
        Window->Set_Tool_Slider_Image(tool_count);
}

// The position matters only to the window; the callback is told whatever y is.
void Controller_View::Show_Tool_List(int y) {
    if (Window)
        Window->Show_Tool_List(y);
    if (On_Tools_Read)
        On_Tools_Read();
}

} // namespace talvo

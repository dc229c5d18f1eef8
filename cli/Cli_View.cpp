/*
 * Stands in for the main window by storing what the monitoring logic sets for each control, so
 * that the command-line program can read it back. Two of the logic's timers are real QTimers here;
 * the blink timer is only a flag, and the file-sent timer becomes a direct callback. Callbacks
 * that nobody has set are skipped.
 */
#include "cli/Cli_View.h"

namespace talvo::cli {

Cli_View::Cli_View() {
    Poll_Timer.setInterval(200);
    Watchdog_Timer.setInterval(100);
}

void Cli_View::Set_Visible(Main_Control control, bool visible) {
    At(control).Visible = visible;
}

bool Cli_View::Is_Visible(Main_Control control) const {
    return At(control).Visible;
}

void Cli_View::Set_Caption(Main_Control control, const QString& text) {
    At(control).Caption = text;
}

void Cli_View::Set_Font(Main_Control control, int point_size, uint32_t rgb) {
    At(control).Font_Size = point_size;
    At(control).Colour = rgb;
}

void Cli_View::Set_Colour(Main_Control control, uint32_t rgb) {
    At(control).Colour = rgb;
}

void Cli_View::Set_Timer_Enabled(Main_Timer timer, bool enabled) {
    switch (timer) {
    case Main_Timer::tmr_Get_TALVO_Info:
        // Enabling a timer that already runs starts its interval afresh.
        enabled ? Poll_Timer.start() : Poll_Timer.stop();
        break;
    case Main_Timer::tmr_Connection_Timeout:
        enabled ? Watchdog_Timer.start() : Watchdog_Timer.stop();
        break;
    case Main_Timer::tmr_Messgae_Blink:
        Blink = enabled;
        break;
    case Main_Timer::tmr_File_Sent_Time:
        // Started by the tick that finds every chunk acknowledged.
        if (enabled && On_File_Sent)
            On_File_Sent();
        break;
    }
}

void Cli_View::Set_Poll_Interval(int ms) {
    // Setting the interval of a running QTimer restarts its countdown, so an unchanged value is
    // left alone; repeated calls could otherwise keep putting off the next poll.
    if (Poll_Timer.interval() != ms)
        Poll_Timer.setInterval(ms);
}

void Cli_View::Show_Message(const QString& text) {
    if (On_Message)
        On_Message(text);
}

void Cli_View::Show_Tool_List(int) {
    if (On_Tool_List)
        On_Tool_List();
}

QString Cli_View::Caption(Main_Control control) const {
    return At(control).Caption;
}

uint32_t Cli_View::Colour(Main_Control control) const {
    return At(control).Colour;
}

int Cli_View::Font_Size(Main_Control control) const {
    return At(control).Font_Size;
}

} // namespace talvo::cli

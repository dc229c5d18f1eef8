/*
 * Carries a connection through its life. Start_Link readies the address and the receive thread,
 * and Connect_To_Controller sets the state that makes the poll tick ask for the identity. Once
 * that is answered the tick calls Show_Connected_View, which arms the watchdog; when the countdown
 * runs out, the watchdog goes back to Connect_To_Controller with the same receive thread. Output,
 * Timers, Events and Health may be null, so each use is checked.
 */
#include "monitor/Session.h"

#include "monitor/Display_Text.h"

namespace talvo {

std::string Controller_Address(const Settings_Structure& settings) {
    // The controller's own network wins: the stored octets are then not read.
    if (settings.My_TALVO_Network())
        return "192.168.4.1";
    const auto ip = settings.IP_Address();
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

namespace {

// The controls of the connected view, hidden while it connects.
void Show_Connected_Controls(Window_Picture& picture, bool shown) {
    // Hiding and showing share this one list, so a control added here follows both views.
    for (bool* flag :
         {&picture.Progress_Shown, &picture.Drop_Shown, &picture.File_Time.Shown, &picture.Send_Shown,
          &picture.Tools_Button_Shown, &picture.Jobs.Shown, &picture.Reset_Shown, &picture.Identity.Shown,
          &picture.Get_Tools_Shown, &picture.Tool_Report_Shown, &picture.Folder_Shown})
        *flag = shown;
}

} // namespace

Session::Session(Settings_File& settings, Link& link, TALVO_Status_Structure& status, Reply_Handler& replies)
    : Settings(settings), Controller_Link(link), Controller_Status(status), Replies(replies) {}

void Session::Start_Link() {
    // A receive thread left from an earlier start would hold the port and the old address.
    Controller_Link.Stop_Server_Thread();
    // Must come before the state is set to Identify: an old acknowledgement applied later would
    // move it to Polling and skip the identity request.
    Replies.Settle();
    Controller_Link.Network.Controller_IP = Controller_Address(Settings.Settings);
    // Named by the connection Connect_To_Controller is about to open, so that replies of an
    // earlier one are no status of this one.
    if (Events)
        Events->Link_Started(Controller_Status.Connection.load(std::memory_order_acquire) + 1);
    // Cleared before the receive thread starts, so the first reply's figures are not wiped.
    if (Health)
        Health->Reset();
    Controller_Link.Start_Server_Thread(Replies);
    Connect_To_Controller();
}

void Session::Connect_To_Controller() {
    if (Output && Timers) {
        Window_Picture& picture = Output->Picture;
        Show_Connected_Controls(picture, false);
        picture.Machine_State = {Connecting_Text(), Caption_Look::Busy, true};
        Timers->Set_Running(Tick_Timer::Blink, true);
        picture.File_Name_At = File_Name_Place::Connecting;
        picture.File_Name = {QStringLiteral("Trying to connect to\nIP: ") +
                                 QString::fromStdString(Controller_Link.Network.Controller_IP),
                             Caption_Look::File_Name, true};
        picture.Layout = Window_Layout::Narrow;
        Timers->Set_Running(Tick_Timer::Poll, true);
        Timers->Set_Running(Tick_Timer::Watchdog, false);
        picture.Progress = 100;
    }
    // The next poll tick sees this and sends the identity request, again on each tick until the
    // state moves on.
    Controller_Status.Comm_State = Identify;
    // After the state: see Decode_Status_Reply.
    Controller_Status.Connection.fetch_add(1, std::memory_order_acq_rel);
    if (Output) {
        const std::string name = Settings.Settings.Machine_Name();
        Output->Picture.Machine_Name.Text =
            name.empty() ? QStringLiteral("TALVO") : QString::fromStdString(name);
    }
    // Uses the address Start_Link fixed, so a changed setting takes effect at the next Start_Link,
    // not at a reconnection.
    Controller_Link.Open_Send_Endpoint(Controller_Link.Network.Controller_IP);
}

void Session::Show_Connected_View() {
    if (Output) {
        Window_Picture& picture = Output->Picture;
        Show_Connected_Controls(picture, true);
        picture.File_Name.Shown = true;
        picture.File_Name_At = File_Name_Place::Connected;
        picture.File_Name.Text = QString();
    }
    // Refilled before the watchdog starts, since a countdown left at zero would reconnect on its
    // first tick.
    Controller_Status.Link_Timeout = Link_Timeout_Ms;
    if (Events)
        Events->Link_Up();
    if (Timers)
        Timers->Set_Running(Tick_Timer::Watchdog, true);
    if (Output)
        Output->Picture.Layout = Window_Layout::As_Chosen;
}

void Session::tmr_Connection_TimeoutTimer() {
    // With 300 ms left and no reply, three ticks bring it to 0 and the fourth reconnects.
    if (Controller_Status.Link_Timeout.load() > 0)
        Controller_Status.Link_Timeout.fetch_sub(Watchdog_Interval_Ms);
    else {
        // Told before Connect_To_Controller raises the counter, hence the + 1 to name the coming
        // connection.
        if (Events)
            Events->Link_Lost(Controller_Status.Connection.load(std::memory_order_acquire) + 1);
        Connect_To_Controller();
    }
}

void Session::Stop_Link() {
    if (Events)
        Events->Link_Stopped();
    Controller_Link.Stop_Server_Thread();
    // Once the receive thread has ended nothing more is posted, so this applies the last replies
    // received.
    Replies.Settle();
    Controller_Link.Close_Send_Endpoint();
    if (Timers) {
        Timers->Set_Running(Tick_Timer::Poll, false);
        Timers->Set_Running(Tick_Timer::Watchdog, false);
    }
}

} // namespace talvo

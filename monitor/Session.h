#pragma once
// One controller session: starting the link, the connecting and connected views, the silence
// watchdog and taking the link down. Runs on the GUI thread.

#include <string>

#include "link/Link.h"
#include "monitor/Controller_Status.h"
#include "monitor/Link_Health.h"
#include "monitor/Machine_Events.h"
#include "monitor/Tick_Timers.h"
#include "monitor/Window_Picture.h"
#include "settings/Settings.h"

namespace talvo {

// "192.168.4.1" on the controller's own network, otherwise the four octets in decimal.
std::string Controller_Address(const Settings_Structure& settings);

class Session {
  public:
    static constexpr int Watchdog_Interval_Ms = 100;

    Session(Settings_File& settings, Link& link, TALVO_Status_Structure& status, Reply_Handler& replies);

    // What the window shows and the timers; without them the session runs the link alone
    // (console, tests of the core).
    void Attach(Window_Output* output, Tick_Timers* timers) {
        Output = output;
        Timers = timers;
    }

    // Fixes the controller's address, starts the receive thread and runs Connect_To_Controller.
    void Start_Link();
    // The connecting view, Comm_State 1 and a new send endpoint. Sends nothing itself.
    void Connect_To_Controller();
    // The connected view; arms the watchdog.
    void Show_Connected_View();
    // The watchdog tick: counts the silence down, starts over when it has run out.
    void tmr_Connection_TimeoutTimer();
    // Stops and joins the receive thread, closes the send endpoint, stops the poll and watchdog.
    void Stop_Link();

    Settings_File& Settings;
    Link& Controller_Link;
    TALVO_Status_Structure& Controller_Status;
    // This controller's event source and link figures, when the owner keeps them.
    Machine_Events* Events = nullptr;
    Link_Health* Health = nullptr;

  private:
    Reply_Handler& Replies;
    Window_Output* Output = nullptr;
    Tick_Timers* Timers = nullptr;
};

} // namespace talvo

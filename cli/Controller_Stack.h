#pragma once
// One controller as the window runs it, without the window: its own settings record, link,
// state, decoder, session, poll tick, file transfer and tool fetch, driven by the timers of a
// Cli_View on this thread's event loop. Several stacks live side by side in one process.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "cli/Cli_View.h"
#include "cli/Reply_Watch.h"
#include "link/Link.h"
#include "monitor/Controller_Status.h"
#include "monitor/Link_Health.h"
#include "monitor/Machine_Events.h"
#include "monitor/Poll_Tick.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Session.h"
#include "publish/Controller_State.h"
#include "settings/Settings.h"
#include "tools/Tool_Fetch.h"
#include "tools/Tools_Data.h"
#include "transfer/File_Transfer.h"

namespace talvo::cli {

class Controller_Stack {
  public:
    // address: dotted-decimal IPv4, already checked.
    explicit Controller_Stack(const std::string& address, Link_Timing timing = {});
    // Stops a transfer and the receive thread before anything they use goes.
    ~Controller_Stack();
    Controller_Stack(const Controller_Stack&) = delete;
    Controller_Stack& operator=(const Controller_Stack&) = delete;

    // Starts the receive thread and the connection procedure, as the Connect button does.
    void Start();
    // Stops the receive thread (waits up to one receive time-out) and the timers.
    void Stop();

    // The controller's state as the window shows it, with link health.
    publish::Controller_State State() const;

    const std::string& Address() const { return Controller_Address_Text; }

    // Called after every poll tick; status_replies_before is the count of status replies
    // decoded before the tick began (the tick draws those).
    std::function<void(int status_replies_before)> On_Tick;
    // The watchdog ran out after the connected view: the window starts over with "Connecting...".
    std::function<void()> On_Link_Lost;

    Settings_File Settings;
    Link Controller_Link;
    TALVO_Status_Structure Controller_Status;
    Reply_Decoder Decoder{Controller_Status};
    Reply_Watch Replies{Decoder};
    Session Controller_Session{Settings, Controller_Link, Controller_Status, Replies};
    Cli_View View;
    File_Transfer Transfers{Controller_Link, Controller_Status, Settings, View};
    Poll_Tick Monitor{Controller_Session, View, Transfers.Transfer, Transfers.NC_File_To_Send};
    Tools_Data_Table Tools_Data;
    Tool_Fetch Tools_Fetch{Controller_Link, Controller_Status, Tools_Data, View};
    // Fed by the session, the poll tick and the decoder, as in the window.
    Machine_Events Events;
    Link_Health Health;

  private:
    void Poll_Timer_Tick();
    void Watchdog_Tick();

    std::string Controller_Address_Text;
};

// "192.168.4.1" → four octets; false for anything that is not a usable controller address.
bool Parse_Controller_Address(const std::string& text, std::array<uint8_t, 4>& octets);

} // namespace talvo::cli

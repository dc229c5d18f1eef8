#pragma once
// One controller session: owns the link-level steps of connecting and disconnecting.
// The windows call it; the poll tick and the watchdog build on it.

#include <string>

#include "link/Link.h"
#include "monitor/Controller_Status.h"
#include "settings/Settings.h"

namespace talvo {

// "192.168.4.1" on the controller's own network, otherwise the four octets in decimal.
std::string Controller_Address(const Settings_Structure& settings);

class Session {
public:
    Session(Settings_File& settings, Link& link, TALVO_Status_Structure& status, Reply_Handler& replies);

    // Fixes the controller's address, starts the receive thread and aims a new send endpoint.
    void Start_Link();
    // Stops and joins the receive thread and closes the send endpoint.
    void Stop_Link();

    Settings_File& Settings;
    Link& Controller_Link;
    TALVO_Status_Structure& Controller_Status;

private:
    Reply_Handler& Replies;
};

} // namespace talvo

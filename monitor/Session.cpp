#include "monitor/Session.h"

namespace talvo {

std::string Controller_Address(const Settings_Structure& settings) {
    if (settings.My_TALVO_Network())
        return "192.168.4.1";
    const auto ip = settings.IP_Address();
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

Session::Session(Settings_File& settings, Link& link, TALVO_Status_Structure& status, Reply_Handler& replies)
    : Settings(settings), Controller_Link(link), Controller_Status(status), Replies(replies) {}

void Session::Start_Link() {
    Controller_Link.Stop_Server_Thread();
    Controller_Link.Network.Controller_IP = Controller_Address(Settings.Settings);
    Controller_Link.Start_Server_Thread(Replies);
    Controller_Status.Comm_State = Identify;
    Controller_Link.Open_Send_Endpoint(Controller_Link.Network.Controller_IP);
}

void Session::Stop_Link() {
    Controller_Link.Stop_Server_Thread();
    Controller_Link.Close_Send_Endpoint();
}

} // namespace talvo

#include "monitor/Session.h"

#include "monitor/Display_Text.h"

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
    // A receive thread left from an earlier start would hold the port and the old address.
    Controller_Link.Stop_Server_Thread();
    Replies.Settle();
    Controller_Link.Network.Controller_IP = Controller_Address(Settings.Settings);
    if (Events)
        Events->Link_Started();
    if (Health)
        Health->Reset();
    Controller_Link.Start_Server_Thread(Replies);
    Connect_To_Controller();
}

void Session::Connect_To_Controller() {
    if (View) {
        for (auto control : {Main_Control::lbl_Progress_Bar_Percentage, Main_Control::Img_Drop_NC_File,
                             Main_Control::lbl_NC_File_Sent_Time, Main_Control::Img_Send_File_Connect,
                             Main_Control::Img_Button_Tools, Main_Control::lbl_Jobs,
                             Main_Control::Img_Button_Parts_Reset, Main_Control::lbl_TALVO_Info,
                             Main_Control::Img_Get_Tools_Data, Main_Control::Img_Generate_Text_File,
                             Main_Control::Edit_TALVO_Folder, Main_Control::Img_Editbox_TALVO_Folder_Name})
            View->Set_Visible(control, false);
        View->Set_Visible(Main_Control::lbl_Machine_Status, true);
        View->Set_Caption(Main_Control::lbl_Machine_Status, Connecting_Text());
        View->Set_Look(Main_Control::lbl_Machine_Status, Caption_Look::Busy);
        View->Set_Timer_Enabled(Main_Timer::tmr_Messgae_Blink, true);
        View->Place_File_Name(File_Name_Place::Connecting);
        View->Set_Visible(Main_Control::lbl_NC_File_Name, true);
        View->Set_Look(Main_Control::lbl_NC_File_Name, Caption_Look::File_Name);
        View->Set_Caption(Main_Control::lbl_NC_File_Name,
                          QStringLiteral("Trying to connect to\nIP: ") +
                              QString::fromStdString(Controller_Link.Network.Controller_IP));
        View->Set_Normal_Window_Layout();
        View->Set_Timer_Enabled(Main_Timer::tmr_Get_TALVO_Info, true);
        View->Set_Timer_Enabled(Main_Timer::tmr_Connection_Timeout, false);
        View->Show_Progress(100);
    }
    Controller_Status.Comm_State = Identify;
    // After the state: see Decode_Status_Reply.
    Controller_Status.Connection.fetch_add(1, std::memory_order_acq_rel);
    if (View) {
        const std::string name = Settings.Settings.Machine_Name();
        View->Set_Caption(Main_Control::lbl_Machine_Name,
                          name.empty() ? QStringLiteral("TALVO") : QString::fromStdString(name));
    }
    Controller_Link.Open_Send_Endpoint(Controller_Link.Network.Controller_IP);
}

void Session::Show_Connected_View() {
    if (View) {
        for (auto control :
             {Main_Control::lbl_Progress_Bar_Percentage, Main_Control::Img_Drop_NC_File,
              Main_Control::lbl_NC_File_Name, Main_Control::lbl_NC_File_Sent_Time,
              Main_Control::Img_Send_File_Connect, Main_Control::Img_Button_Tools, Main_Control::lbl_Jobs,
              Main_Control::Img_Button_Parts_Reset, Main_Control::lbl_TALVO_Info,
              Main_Control::Img_Get_Tools_Data, Main_Control::Img_Generate_Text_File,
              Main_Control::Edit_TALVO_Folder, Main_Control::Img_Editbox_TALVO_Folder_Name})
            View->Set_Visible(control, true);
        View->Place_File_Name(File_Name_Place::Connected);
        View->Set_Caption(Main_Control::lbl_NC_File_Name, QString());
    }
    Controller_Status.Link_Timeout = Link_Timeout_Ms;
    if (Events)
        Events->Link_Up();
    if (View) {
        View->Set_Timer_Enabled(Main_Timer::tmr_Connection_Timeout, true);
        View->Update_Main_Window_Layout();
    }
}

void Session::tmr_Connection_TimeoutTimer() {
    if (Controller_Status.Link_Timeout.load() > 0)
        Controller_Status.Link_Timeout.fetch_sub(Watchdog_Interval_Ms);
    else {
        if (Events)
            Events->Link_Lost();
        Connect_To_Controller();
    }
}

void Session::Stop_Link() {
    if (Events)
        Events->Link_Stopped();
    Controller_Link.Stop_Server_Thread();
    Replies.Settle();
    Controller_Link.Close_Send_Endpoint();
    if (View) {
        View->Set_Timer_Enabled(Main_Timer::tmr_Get_TALVO_Info, false);
        View->Set_Timer_Enabled(Main_Timer::tmr_Connection_Timeout, false);
    }
}

} // namespace talvo

#include "monitor/Poll_Tick.h"

#include "monitor/Display_Text.h"

namespace talvo {

Poll_Tick::Poll_Tick(Session& session, Main_View& view, Transfer_Shared& transfer,
                     NC_File_To_Send_Structure& nc_file, Clock_Function clock, QLocale locale)
    : Current(session), Controller_Link(session.Controller_Link), Status(session.Controller_Status),
      View(view), Transfer(transfer), NC_File(nc_file), Clock(std::move(clock)), Locale(std::move(locale)) {}

void Poll_Tick::Set_Poll_Interval(int ms) {
    // Setting a running timer's interval restarts it, even to the same value: only a change may.
    if (View.Poll_Interval() != ms)
        View.Set_Poll_Interval(ms);
}

void Poll_Tick::tmr_Get_TALVO_InfoTimer() {
    // Each step looks at Comm_State as it is at that moment: a step that moves it lets the
    // later steps of the same tick act on the new value.
    Take_New_Status();
    if (const uint32_t ended = Transfer.Transfers_Ended.load(std::memory_order_acquire);
        ended != Transfers_Seen) {
        // The transfer drew over the machine state and the job progress.
        Transfers_Seen = ended;
        Redraw_Status();
    }
    if (Status.Comm_State == Fetching_Tools) {
        if (Status.Tool_Fetch_Wait >= 100) {
            Status.Tool_Fetch_Wait = 0;
            Send_Tool_Request(Controller_Link, Status.Tool_Fetch_Index);
        } else {
            Status.Tool_Fetch_Wait += View.Poll_Interval();
        }
    }
    if (Status.Comm_State == File_Sent) {
        View.Set_Timer_Enabled(Main_Timer::tmr_File_Sent_Time, true);
        View.Set_Visible(Main_Control::lbl_NC_File_Sent_Time, true);
        Status.Comm_State = Polling;
        if (Current.Events)
            Current.Events->Transfer_Ended(0, QStringLiteral("File sent: ") + NC_File.File_Name);
    }
    for (int32_t code = 1; code <= 5; ++code) {
        int32_t expected = code;
        if (Status.Transfer_Error.compare_exchange_strong(expected, 0)) {
            if (Current.Events)
                Current.Events->Transfer_Ended(code, Transfer_Error_Message(code));
            View.Show_Message(Transfer_Error_Message(code));
            View.Set_Visible(Main_Control::lbl_NC_File_Sent_Time, true);
        }
    }
    if (Status.Comm_State == Sending_File) {
        View.Show_Progress(Transfer.Transfer_Percent);
        Set_Poll_Interval(Busy_Interval_Ms);
        return;
    }
    if (Status.Comm_State == Identify) {
        // Everything is drawn anew once the controller has answered.
        Redraw_Status();
        Drawn.Job_Count = 255;
        Send_Identity_Request(Controller_Link);
    }
    if (Status.Comm_State == Identified) {
        View.Set_Caption(Main_Control::lbl_TALVO_Info,
                         Identity_Text(Status.Is_K5_Model, Status.Serial_Number,
                                       Status.Software_Version.Get(), Status.Core_Version, Locale));
        View.Set_Tool_Slider_Image(Status.Tool_Count);
        Status.Comm_State = Send_Date_Time;
        Current.Show_Connected_View();
    }
    if (Status.Comm_State == Send_Date_Time)
        Send_Date_Time_Request(Controller_Link, Clock());
    if (Status.Comm_State == Reset_Job_Count)
        Send_Reset_Request(Controller_Link);
    if (Status.Comm_State == Polling) {
        Set_Poll_Interval(Normal_Interval_Ms);
        // An answered tick asks twice, so a lost reply costs one tick and no more.
        if (Controller_Link.Reply_Received)
            Send_Status(true);
        Send_Status(false);
        // The record holds zeros or the last connection's values until a status reply of this
        // connection is decoded: the window goes on showing "Connecting..." until then.
        if (Has_Current_Status(Status)) {
            Drawn_Connection = Status.Connection.load(std::memory_order_acquire);
            if (!Draw_Status())
                return;
        }
    }
    if (Status.Comm_State == Fetching_Tools)
        View.Show_Progress(Percent_Half_Even(Status.Tool_Fetch_Index, Status.Tool_Count));
    if (Status.Comm_State == Tools_Fetched) {
        Status.Comm_State = Polling;
        Redraw_Status();
        View.Show_Tool_List(0);
    }
}

void Poll_Tick::Send_Status(bool clear_reply) {
    // Recorded first: on a fast link the receive thread handles the reply before the send returns.
    if (Current.Health)
        Current.Health->Request_Sent(std::chrono::steady_clock::now());
    Send_Status_Request(Controller_Link, clear_reply);
}

void Poll_Tick::Take_New_Status() {
    const uint32_t replies = Status.Status_Replies.load(std::memory_order_acquire);
    if (replies == Status_Replies_Seen)
        return;
    Status_Replies_Seen = replies;
    if (Current.Events && Has_Current_Status(Status))
        Current.Events->Status_Polled(Take_Status_Snapshot(Status));
}

bool Poll_Tick::Draw_Status() {
    const int32_t progress = Status.Job_Progress;
    if (progress != Drawn.Job_Progress) {
        Drawn.Job_Progress = progress;
        View.Show_Progress(progress);
    }
    const int32_t count = Status.Job_Count;
    if (count != Drawn.Job_Count) {
        Drawn.Job_Count = count;
        View.Set_Caption(Main_Control::lbl_Jobs, QStringLiteral("Jobs: %1").arg(count));
    }
    const int32_t time = Status.Job_Time;
    if (time != Drawn.Job_Time) {
        Drawn.Job_Time = time;
        View.Set_Caption(Main_Control::lbl_NC_File_Sent_Time, Job_Time_Text(time));
    }
    if (!Draw_Machine_State_And_Alarm())
        return false;
    Draw_Tool_Change_Alert();
    return true;
}

bool Poll_Tick::Draw_Machine_State_And_Alarm() {
    const uint8_t alarm = Status.Alarm_Code;
    if (alarm == No_Alarm) {
        const uint8_t state = Status.Machine_State;
        if (state != Drawn.Machine_State) {
            Drawn.Machine_State = state;
            Draw_Machine_State(state);
        }
        return true;
    }
    // Redraw the machine state once the alarm is gone.
    Drawn.Machine_State = 255;
    View.Set_Look(Main_Control::lbl_Machine_Status, Caption_Look::Alarm);
    View.Set_Timer_Enabled(Main_Timer::tmr_Messgae_Blink, true);
    // A code without a text of its own gets a neutral one, never the caption left by another alarm.
    View.Set_Caption(Main_Control::lbl_Machine_Status, Alarm_Caption(alarm));
    return !Alarm_Text(alarm).has_value();
}

void Poll_Tick::Draw_Machine_State(uint8_t state) {
    View.Set_Timer_Enabled(Main_Timer::tmr_Messgae_Blink, false);
    View.Set_Visible(Main_Control::lbl_Machine_Status, true);
    if (state == Machining) {
        View.Set_Accept_Drops(false);
        View.Set_Caption(Main_Control::lbl_Machine_Status, Machine_State_Text(state));
        View.Set_Look(Main_Control::lbl_Machine_Status, Caption_Look::Running);
        View.Set_Visible(Main_Control::Img_Send_File_Connect, false);
        View.Set_Visible(Main_Control::Img_Drop_NC_File, false);
        View.Set_Look(Main_Control::lbl_NC_File_Name, Caption_Look::File_Name);
        View.Set_Caption(Main_Control::lbl_NC_File_Name, Controller_Text(Status.Running_File_Name.Get()));
        return;
    }
    View.Set_Accept_Drops(true);
    View.Set_Caption(Main_Control::lbl_Machine_Status, Machine_State_Text(state));
    View.Set_Look(Main_Control::lbl_Machine_Status, Caption_Look::Stopped);
    View.Set_Visible(Main_Control::Img_Send_File_Connect, true);
    View.Set_Visible(Main_Control::Img_Drop_NC_File, true);
    if (NC_File.File_Chosen) {
        View.Set_Look(Main_Control::lbl_NC_File_Name, Caption_Look::File_Name);
    } else {
        View.Set_Look(Main_Control::lbl_NC_File_Name, Caption_Look::Warning);
        NC_File.File_Name.clear();
    }
    View.Set_Caption(Main_Control::lbl_NC_File_Name, NC_File.File_Name);
}

void Poll_Tick::Draw_Tool_Change_Alert() {
    const bool pending = Status.Tool_Change_Pending;
    if (pending && !Drawn.Tool_Change) {
        Drawn.Tool_Change = true;
        View.Set_Caption(Main_Control::lbl_Machine_Status, Tool_Change_Text());
        View.Set_Look(Main_Control::lbl_Machine_Status, Caption_Look::Tool_Change);
        View.Set_Timer_Enabled(Main_Timer::tmr_Messgae_Blink, true);
    } else if (!pending && Drawn.Tool_Change) {
        Drawn.Tool_Change = false;
        View.Set_Timer_Enabled(Main_Timer::tmr_Messgae_Blink, false);
        Drawn.Machine_State = 255;
    }
}

void Poll_Tick::tmr_Messgae_BlinkTimer() {
    View.Set_Visible(Main_Control::lbl_Machine_Status, !View.Is_Visible(Main_Control::lbl_Machine_Status));
}

void Poll_Tick::Img_Button_Parts_ResetClick() {
    const int32_t state = Status.Comm_State;
    if (state == Sending_File || state == Fetching_Tools)
        return;
    Status.Comm_State = Reset_Job_Count;
}

} // namespace talvo

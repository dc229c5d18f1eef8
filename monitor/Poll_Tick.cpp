#include "monitor/Poll_Tick.h"

#include "monitor/Display_Text.h"

namespace talvo {

Poll_Tick::Poll_Tick(Session& session, Window_Output& output, Tick_Timers& timers, Transfer_Shared& transfer,
                     NC_File_To_Send_Structure& nc_file, Clock_Function clock, QLocale locale)
    : Current(session), Controller_Link(session.Controller_Link), Status(session.Controller_Status),
      Output(output), Picture(output.Picture), Timers(timers), Transfer(transfer), NC_File(nc_file),
      Clock(std::move(clock)), Locale(std::move(locale)) {}

void Poll_Tick::Set_Poll_Interval(int ms) {
    // Setting a running timer's interval restarts it, even to the same value: only a change may.
    if (Timers.Poll_Interval() != ms)
        Timers.Set_Poll_Interval(ms);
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
            Status.Tool_Fetch_Wait += Timers.Poll_Interval();
        }
    }
    if (Status.Comm_State == File_Sent) {
        Timers.Set_Running(Tick_Timer::File_Time, true);
        Picture.File_Time.Shown = true;
        Status.Comm_State = Polling;
        if (Current.Events)
            Current.Events->Transfer_Ended(0, QStringLiteral("File sent: ") + NC_File.File_Name);
    }
    for (int32_t code = 1; code <= 5; ++code) {
        int32_t expected = code;
        if (Status.Transfer_Error.compare_exchange_strong(expected, 0)) {
            if (Current.Events)
                Current.Events->Transfer_Ended(code, Transfer_Error_Message(code));
            Output.Message(Transfer_Error_Message(code));
            Picture.File_Time.Shown = true;
        }
    }
    if (Status.Comm_State == Sending_File) {
        Picture.Progress = Transfer.Transfer_Percent;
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
        Picture.Identity.Text = Identity_Text(Status.Is_K5_Model, Status.Serial_Number,
                                              Status.Software_Version.Get(), Status.Core_Version, Locale);
        Picture.Slider_Tools = Status.Tool_Count;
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
        Picture.Progress = Percent_Half_Even(Status.Tool_Fetch_Index, Status.Tool_Count);
    if (Status.Comm_State == Tools_Fetched) {
        Status.Comm_State = Polling;
        Redraw_Status();
        Output.Tool_List_From_Top();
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
        Picture.Progress = progress;
    }
    const int32_t count = Status.Job_Count;
    if (count != Drawn.Job_Count) {
        Drawn.Job_Count = count;
        Picture.Jobs.Text = QStringLiteral("Jobs: %1").arg(count);
    }
    const int32_t time = Status.Job_Time;
    if (time != Drawn.Job_Time) {
        Drawn.Job_Time = time;
        Picture.File_Time.Text = Job_Time_Text(time);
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
    Picture.Machine_State.Look = Caption_Look::Alarm;
    Timers.Set_Running(Tick_Timer::Blink, true);
    // A code without a text of its own gets a neutral one, never the caption left by another alarm.
    Picture.Machine_State.Text = Alarm_Caption(alarm);
    return !Alarm_Text(alarm).has_value();
}

void Poll_Tick::Draw_Machine_State(uint8_t state) {
    Timers.Set_Running(Tick_Timer::Blink, false);
    const bool machining = state == Machining;
    Picture.Machine_State = {Machine_State_Text(state),
                             machining ? Caption_Look::Running : Caption_Look::Stopped, true};
    Picture.Accept_Drops = !machining;
    Picture.Send_Shown = !machining;
    Picture.Drop_Shown = !machining;
    if (machining) {
        Picture.File_Name.Look = Caption_Look::File_Name;
        Picture.File_Name.Text = Controller_Text(Status.Running_File_Name.Get());
        return;
    }
    if (NC_File.File_Chosen) {
        Picture.File_Name.Look = Caption_Look::File_Name;
    } else {
        Picture.File_Name.Look = Caption_Look::Warning;
        NC_File.File_Name.clear();
    }
    Picture.File_Name.Text = NC_File.File_Name;
}

void Poll_Tick::Draw_Tool_Change_Alert() {
    const bool pending = Status.Tool_Change_Pending;
    if (pending && !Drawn.Tool_Change) {
        Drawn.Tool_Change = true;
        Picture.Machine_State.Text = Tool_Change_Text();
        Picture.Machine_State.Look = Caption_Look::Tool_Change;
        Timers.Set_Running(Tick_Timer::Blink, true);
    } else if (!pending && Drawn.Tool_Change) {
        Drawn.Tool_Change = false;
        Timers.Set_Running(Tick_Timer::Blink, false);
        Drawn.Machine_State = 255;
    }
}

void Poll_Tick::tmr_Messgae_BlinkTimer() {
    Picture.Machine_State.Shown = !Picture.Machine_State.Shown;
}

void Poll_Tick::Img_Button_Parts_ResetClick() {
    // A reset during a file send or tool fetch would overwrite the state that keeps that work
    // going, so the click is ignored. Otherwise the tick sends the reset until its acknowledgement
    // returns the state to Polling.
    const int32_t state = Status.Comm_State;
    if (state == Sending_File || state == Fetching_Tools)
        return;
    Status.Comm_State = Reset_Job_Count;
}

} // namespace talvo

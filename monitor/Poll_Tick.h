#pragma once
// The poll tick: every 200 ms (10 ms while a file is sent or tools are read) it sends what
// Comm_State calls for and draws what the receive and file send threads stored since the last
// tick. Also the blink tick and the job-counter reset button. GUI thread only.

#include <QLocale>

#include "monitor/Requests.h"
#include "monitor/Session.h"
#include "monitor/Tick_Timers.h"
#include "monitor/Transfer_State.h"
#include "monitor/Window_Picture.h"

namespace talvo {

class Poll_Tick {
  public:
    static constexpr int Normal_Interval_Ms = 200;
    static constexpr int Busy_Interval_Ms = 10;

    Poll_Tick(Session& session, Window_Output& output, Tick_Timers& timers, Transfer_Shared& transfer,
              NC_File_To_Send_Structure& nc_file, Clock_Function clock = System_Local_Date_Time,
              QLocale locale = QLocale::system());

    void tmr_Get_TALVO_InfoTimer();
    void tmr_Messgae_BlinkTimer();
    void Img_Button_Parts_ResetClick();

    // A status reply of the current connection has been drawn: the window shows this
    // connection's values, not "Connecting..." or another connection's.
    bool Status_Shown() const {
        return Drawn_Connection == Status.Connection.load(std::memory_order_acquire);
    }

    // The tool-change alert is up: the window shows "Tool Change" for the pending change.
    bool Tool_Change_Shown() const { return Drawn.Tool_Change; }

    // Hands a status reply decoded since it last looked to the machine events. The tick looks
    // first; the controller also looks after each reply it applies, so that every status the
    // controller sends is taken, not only the last one before a tick.
    void Take_New_Status();

  private:
    // What the connected view shows of the status, so that only a change is drawn; 255 draws anew.
    struct Drawn_Status {
        uint8_t Machine_State = 0;
        int32_t Job_Progress = 0;
        int32_t Job_Time = 0;
        int32_t Job_Count = 0;
        bool Tool_Change = false;
    };

    // The machine state and the job progress are drawn at the next status whatever they are.
    void Redraw_Status() {
        Drawn.Machine_State = 255;
        Drawn.Job_Progress = 255;
    }
    void Set_Poll_Interval(int ms);
    // State 5's drawing; false when a recognised alarm ends the tick.
    bool Draw_Status();
    bool Draw_Machine_State_And_Alarm();
    void Draw_Tool_Change_Alert();
    void Draw_Machine_State(uint8_t state);
    void Send_Status(bool clear_reply);

    Session& Current;
    Link& Controller_Link;
    TALVO_Status_Structure& Status;
    Window_Output& Output;
    Window_Picture& Picture;
    Tick_Timers& Timers;
    Transfer_Shared& Transfer;
    NC_File_To_Send_Structure& NC_File;
    Clock_Function Clock;
    QLocale Locale;
    uint32_t Status_Replies_Seen = 0;
    uint32_t Drawn_Connection = 0;
    uint32_t Transfers_Seen = 0;
    Drawn_Status Drawn;
};

} // namespace talvo

#include "tools/Tool_Fetch.h"

#include "monitor/Display_Text.h"
#include "monitor/Requests.h"

namespace talvo {

namespace {
constexpr int Fetch_Poll_Interval_Ms = 10;
}

void Send_Next_Tool_Request(Link& link, int32_t index) {
    link.Send(Tool_Request(index).Clear_Reply());
}

Tool_Fetch::Tool_Fetch(Link& link, TALVO_Status_Structure& status, Tools_Data_Table& tools,
                       Window_Picture& picture, Tick_Timers& timers)
    : Controller_Link(link), Status(status), Tools(tools), Picture(picture), Timers(timers) {}

void Tool_Fetch::Attach(Reply_Decoder& decoder) {
    decoder.Tool_Reply_Step = [this](const Tool_Name_Reply& reply) { Tool_Reply_Step(reply); };
}

void Tool_Fetch::Img_Get_Tools_DataClick() {
    const int32_t state = Status.Comm_State;
    if (state == Fetching_Tools || state == Sending_File)
        return;
    Picture.Accept_Drops = false;
    Picture.Machine_State = {Getting_Tools_Text(), Caption_Look::Busy, true};
    Picture.Send_Shown = false;
    Picture.Drop_Shown = false;
    Timers.Set_Poll_Interval(Fetch_Poll_Interval_Ms);
    // The counters are ready before state 9 lets the receive thread act on tool replies.
    Status.Tool_Fetch_Index = 0;
    Status.Tool_Fetch_Wait = 0;
    Tools.Set_Read_Source({});
    Status.Comm_State = Fetching_Tools;
    Send_Next_Tool_Request(Controller_Link, 0);
}

void Tool_Fetch::Tool_Reply_Step(const Tool_Name_Reply& reply) {
    if (Status.Comm_State != Fetching_Tools)
        return;
    const int index = reply.Index;
    if (!Tools_Data_Table::Has_Index(index))
        return;
    Tools.Set_Tool_Name(index, reply.Name);

    const int32_t current = Status.Tool_Fetch_Index;
    if (index != current)
        return;
    Status.Tool_Fetch_Wait = 0;
    if (current < Status.Tool_Count - 1) {
        Status.Tool_Fetch_Index = current + 1;
        Send_Next_Tool_Request(Controller_Link, current + 1);
        return;
    }
    // Every tool of this controller has been read: said before the state that ends the fetch.
    Tools.Set_Read_Source({true, Status.Is_K5_Model, Status.Serial_Number, Status.Tool_Count});
    // Only a running fetch ends here: a reconnect on the GUI thread may have moved the state on.
    int32_t expected = Fetching_Tools;
    Status.Comm_State.compare_exchange_strong(expected, Tools_Fetched);
}

} // namespace talvo

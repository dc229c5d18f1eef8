#pragma once
// Reading the controller's tool table, one name per request. The button starts the fetch on the
// GUI thread; each reply is stored as it is applied, and the next tool is asked for at once.
// Repeats, progress and completion are steps of the poll tick.

#include <cstdint>

#include "link/Link.h"
#include "monitor/Controller_Reply.h"
#include "monitor/Controller_Status.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Tick_Timers.h"
#include "monitor/Window_Picture.h"
#include "tools/Tools_Data.h"

namespace talvo {

// Command 8 for index, with Reply_Received cleared before it leaves.
void Send_Next_Tool_Request(Link& link, int32_t index);

class Tool_Fetch {
  public:
    Tool_Fetch(Link& link, TALVO_Status_Structure& status, Tools_Data_Table& tools, Window_Picture& picture,
               Tick_Timers& timers);

    // Hands the reply step to the decoder; call before the link starts.
    void Attach(Reply_Decoder& decoder);

    // GUI thread: starts a fetch unless one runs or a file is being sent.
    void Img_Get_Tools_DataClick();

    // The thread replies are applied on: a tool reply. Stores the name under the index it carries
    // (0..99) and moves the fetch on only when that index is the one asked for last, so a late or
    // repeated reply can neither end the fetch early nor skip a tool.
    void Tool_Reply_Step(const Tool_Name_Reply& reply);

  private:
    Link& Controller_Link;
    TALVO_Status_Structure& Status;
    Tools_Data_Table& Tools;
    Window_Picture& Picture;
    Tick_Timers& Timers;
};

} // namespace talvo

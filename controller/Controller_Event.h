#pragma once
// What a controller tells its readers: machine events (a job finished, an alarm raised or
// cleared, a tool change, the link lost or back, a transfer ended, the job counter reset), a
// change of its state, what the window shows, the popup's text, the end of a tool fetch, and
// each poll tick.

#include <QString>

#include "controller/Controller_State.h"
#include "monitor/Machine_Events.h"
#include "monitor/Window_Picture.h"

namespace talvo {

enum class Controller_Event_Kind {
    Machine,       // Machine holds the event
    State_Changed, // State holds the new state
    Message,       // Message holds the text the window pops up
    Tools_Read,    // the tool table has been read to its end
    Polled,        // a poll tick has run: commands take their next step
    Picture,       // Picture holds what the window shows now, after a step that changed it
};

struct Controller_Event {
    Controller_Event_Kind Kind = Controller_Event_Kind::Polled;
    Machine_Event Machine;
    Controller_State State;
    QString Message;
    Window_Picture Picture;
};

} // namespace talvo

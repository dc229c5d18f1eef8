#pragma once
// A controller's four timers, at the window's periods. They run the logic whether or not a
// window draws it, so a controller runs headless with nothing pretending to be a window.

#include <QTimer>

#include "monitor/Tick_Timers.h"

namespace talvo {

class Controller_Timers : public Tick_Timers {
  public:
    static constexpr int Blink_Interval_Ms = 500;
    static constexpr int File_Sent_Interval_Ms = 1000;

    Controller_Timers();

    void Set_Running(Tick_Timer timer, bool running) override;
    void Set_Poll_Interval(int ms) override;
    int Poll_Interval() const override { return Poll.interval(); }

    QTimer& Timer(Tick_Timer timer);

    QTimer Poll;
    QTimer Watchdog;
    QTimer Blink;
    QTimer File_Time;
};

} // namespace talvo

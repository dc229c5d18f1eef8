#include "controller/Controller_Timers.h"

#include "monitor/Poll_Tick.h"
#include "monitor/Session.h"

namespace talvo {

Controller_Timers::Controller_Timers() {
    Poll.setInterval(Poll_Tick::Normal_Interval_Ms);
    Watchdog.setInterval(Session::Watchdog_Interval_Ms);
    Blink.setInterval(Blink_Interval_Ms);
    File_Time.setInterval(File_Sent_Interval_Ms);
}

QTimer& Controller_Timers::Timer(Tick_Timer timer) {
    switch (timer) {
    case Tick_Timer::Poll:
        return Poll;
    case Tick_Timer::Watchdog:
        return Watchdog;
    case Tick_Timer::Blink:
        return Blink;
    case Tick_Timer::File_Time:
        break;
    }
    return File_Time;
}

void Controller_Timers::Set_Running(Tick_Timer timer, bool running) {
    QTimer& target = Timer(timer);
    // Switching on a running timer keeps its period.
    if (running && !target.isActive())
        target.start();
    else if (!running)
        target.stop();
}

void Controller_Timers::Set_Poll_Interval(int ms) {
    // A running timer restarts on every setInterval, even to the same value.
    if (Poll.interval() != ms)
        Poll.setInterval(ms);
}

} // namespace talvo

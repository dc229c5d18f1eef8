#pragma once
// The timers the monitoring logic starts and stops: the poll tick, the silence watchdog, the
// caption's blink and the time since a file was sent. The controller keeps them; core tests
// record what was asked.

namespace talvo {

enum class Tick_Timer { Poll, Watchdog, Blink, File_Time };

class Tick_Timers {
  public:
    virtual ~Tick_Timers() = default;
    // Starting a running timer keeps its period.
    virtual void Set_Running(Tick_Timer timer, bool running) = 0;
    virtual void Set_Poll_Interval(int ms) = 0;
    virtual int Poll_Interval() const = 0;
};

// Timers that only remember the poll interval: the core run without an event loop
// (benchmarks, fuzzing).
class Still_Timers : public Tick_Timers {
  public:
    explicit Still_Timers(int poll_interval_ms = 200) : Interval(poll_interval_ms) {}
    void Set_Running(Tick_Timer, bool) override {}
    void Set_Poll_Interval(int ms) override { Interval = ms; }
    int Poll_Interval() const override { return Interval; }

  private:
    int Interval;
};

} // namespace talvo

#pragma once
// What the monitoring logic drew and which timers it asked for, kept for a test to read.

#include <map>
#include <vector>

#include <QString>

#include "monitor/Tick_Timers.h"
#include "monitor/Window_Picture.h"

namespace talvo::test {

class Recording_Output : public Tick_Timers {
  public:
    Recording_Output() {
        Output.On_Message = [this](const QString& text) { Messages.push_back(text); };
        Output.On_Tool_List_From_Top = [this] { ++Tool_Lists_From_Top; };
    }
    Recording_Output(const Recording_Output&) = delete;
    Recording_Output& operator=(const Recording_Output&) = delete;

    void Set_Running(Tick_Timer t, bool running) override { Timers[t] = running; }
    void Set_Poll_Interval(int ms) override {
        Interval = ms;
        ++Interval_Sets;
    }
    int Poll_Interval() const override { return Interval; }

    bool Timer(Tick_Timer t) const {
        auto it = Timers.find(t);
        return it != Timers.end() && it->second;
    }

    Window_Output Output;
    Window_Picture& Picture = Output.Picture;
    std::vector<QString> Messages;
    int Tool_Lists_From_Top = 0;
    std::map<Tick_Timer, bool> Timers;
    int Interval = 200;
    int Interval_Sets = 0;
};

// A caption's text; empty while the logic never said one.
inline QString Text(const Shown_Caption& caption) {
    return caption.Text.value_or(QString());
}

} // namespace talvo::test

/*
 * Stores each call in public fields for a test to read, drawing nothing. Settings such as
 * captions, looks and timers keep just the last value, while progress, messages and tool list
 * positions are appended in call order. Nothing is locked, so the calls and the test's reads
 * belong on one thread.
 */
#pragma once
// A main window stand-in that remembers what the monitoring logic asked it to show.

#include <map>
#include <optional>
#include <vector>

#include "monitor/Main_View.h"

namespace talvo::test {

struct Control_State {
    // Must agree with Is_Visible's answer for a control without an entry, or a first Set_Caption
    // would seem to hide it.
    bool Visible = true;
    QString Caption;
    std::optional<Caption_Look> Look;
};

class Recording_View : public Main_View {
  public:
    void Set_Visible(Main_Control c, bool visible) override { Controls[c].Visible = visible; }
    bool Is_Visible(Main_Control c) const override {
        auto it = Controls.find(c);
        return it == Controls.end() || it->second.Visible;
    }
    void Set_Caption(Main_Control c, const QString& text) override {
        Controls[c].Caption = text;
        // Counts rewrites of the same text too, so a test can tell a repeated write from none.
        ++Caption_Writes[c];
    }
    void Set_Look(Main_Control c, Caption_Look look) override { Controls[c].Look = look; }
    void Place_File_Name(File_Name_Place place) override { File_Name_At = place; }
    void Set_Timer_Enabled(Main_Timer t, bool enabled) override { Timers[t] = enabled; }
    void Set_Poll_Interval(int ms) override {
        Interval = ms;
        ++Interval_Sets;
    }
    int Poll_Interval() const override { return Interval; }
    void Show_Progress(int percent) override { Progress.push_back(percent); }
    void Set_Accept_Drops(bool accept) override { Accept_Drops = accept; }
    void Show_Message(const QString& text) override { Messages.push_back(text); }
    void Set_Normal_Window_Layout() override { ++Normal_Layouts; }
    void Update_Main_Window_Layout() override { ++Layout_Updates; }
    void Set_Tool_Slider_Image(int tool_count) override { Slider_Tool_Count = tool_count; }
    void Show_Tool_List(int y) override { Tool_List_Shown.push_back(y); }

    // Adds a default entry when the control has none, so even a look changes the size of Controls.
    Control_State& operator[](Main_Control c) { return Controls[c]; }
    // A timer that was never set reads as stopped.
    bool Timer(Main_Timer t) const {
        auto it = Timers.find(t);
        return it != Timers.end() && it->second;
    }

    std::map<Main_Control, Control_State> Controls;
    std::optional<File_Name_Place> File_Name_At;
    std::map<Main_Control, int> Caption_Writes;
    std::map<Main_Timer, bool> Timers;
    int Interval = 200;
    // Stays 0 while Interval still holds its starting 200, which tells that from an explicit set
    // to 200.
    int Interval_Sets = 0;
    std::vector<int> Progress;
    bool Accept_Drops = true;
    std::vector<QString> Messages;
    int Normal_Layouts = 0;
    int Layout_Updates = 0;
    int Slider_Tool_Count = 0;
    std::vector<int> Tool_List_Shown;
};

} // namespace talvo::test

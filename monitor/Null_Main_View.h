/*
 * Every drawing call is accepted and its argument dropped, so code that drives the view runs
 * unchanged. The poll interval is the one value kept: Poll_Interval gives back the last one set,
 * or 200 ms at first, without any timer behind it.
 */
#pragma once
// A main window that draws nothing: for running the core without windows (benchmarks, fuzzing).

#include "monitor/Main_View.h"

namespace talvo {

class Null_Main_View : public Main_View {
  public:
    explicit Null_Main_View(int poll_interval_ms = 200) : Interval(poll_interval_ms) {}

    void Set_Visible(Main_Control, bool) override {}
    // Also true for a control just hidden with Set_Visible, so it tells nothing about earlier
    // calls.
    bool Is_Visible(Main_Control) const override { return true; }
    void Set_Caption(Main_Control, const QString&) override {}
    void Set_Look(Main_Control, Caption_Look) override {}
    void Place_File_Name(File_Name_Place) override {}
    void Set_Timer_Enabled(Main_Timer, bool) override {}
    void Set_Poll_Interval(int ms) override { Interval = ms; }
    int Poll_Interval() const override { return Interval; }
    void Show_Progress(int) override {}
    void Set_Accept_Drops(bool) override {}
    void Show_Message(const QString&) override {}
    void Set_Normal_Window_Layout() override {}
    void Update_Main_Window_Layout() override {}
    void Set_Tool_Slider_Image(int) override {}
    void Show_Tool_List(int) override {}

  private:
    int Interval;
};

} // namespace talvo

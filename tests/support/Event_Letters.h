#pragma once
// Machine events as letters, one or two per event in order, for tables of expected events:
// J<d/s/a/u> job finished (done, stopped, alarm, unobserved), A alarm raised, C cleared, T tool
// change, R reset, S counter set, L lost, B back, X transfer ended.

#include <vector>

#include <QString>

#include "monitor/Machine_Event.h"

namespace talvo::test {

inline QString Event_Letters(const std::vector<Machine_Event>& events) {
    QString out;
    for (const Machine_Event& e : events) {
        switch (e.Kind) {
        case Event_Kind::Job_Finished:
            out += e.Result == Job_Result::Done         ? "Jd"
                   : e.Result == Job_Result::Stopped    ? "Js"
                   : e.Result == Job_Result::Unobserved ? "Ju"
                                                        : "Ja";
            break;
        case Event_Kind::Alarm_Raised:
            out += "A";
            break;
        case Event_Kind::Alarm_Cleared:
            out += "C";
            break;
        case Event_Kind::Tool_Change:
            out += "T";
            break;
        case Event_Kind::Job_Count_Reset:
            out += "R";
            break;
        case Event_Kind::Job_Count_Set:
            out += "S";
            break;
        case Event_Kind::Link_Lost:
            out += "L";
            break;
        case Event_Kind::Link_Back:
            out += "B";
            break;
        case Event_Kind::Transfer_Ended:
            out += "X";
            break;
        }
    }
    return out;
}

} // namespace talvo::test

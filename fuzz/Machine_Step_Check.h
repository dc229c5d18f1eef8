#pragma once
// Random sequences for the machine-event step, shared by the fuzz target and the seeded test:
// inputs made from bytes (link changes, statuses with counters that jump anywhere, other
// controllers, transfers, times that stand still or leap), and the step's invariants. A broken
// invariant is returned as text, empty when all hold.

#include <cstdint>
#include <iterator>
#include <limits>
#include <span>

#include <QString>

#include "monitor/Machine_Step.h"

namespace talvo::fuzzing {

// Reads bytes from the front of the span; zeros when it runs out.
class Byte_Source {
  public:
    explicit Byte_Source(std::span<const uint8_t> bytes) : Bytes(bytes) {}
    bool Empty() const { return Bytes.empty(); }
    uint8_t Next() {
        if (Bytes.empty())
            return 0;
        const uint8_t b = Bytes.front();
        Bytes = Bytes.subspan(1);
        return b;
    }
    int32_t Next_Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Next();
        return static_cast<int32_t>(v);
    }

  private:
    std::span<const uint8_t> Bytes;
};

// The next input after last (whose status it may vary), at a time at or after the last one.
inline Machine_Input Next_Input(Byte_Source& in, const Machine_Input& last) {
    Machine_Input input;
    input.Time = last.Time;
    input.Status = last.Status;
    const uint8_t pick = in.Next();
    const uint8_t time = in.Next();
    // Mostly a tick apart; sometimes no time at all, sometimes hours.
    input.Time = input.Time.addMSecs(time < 200 ? 200 : time < 230 ? 0 : int64_t(time) * 3'600'000);
    // One input in four changes the link or ends a transfer; the rest are statuses.
    constexpr Machine_Input_Kind Others[] = {
        Machine_Input_Kind::Link_Started, Machine_Input_Kind::Link_Stopped, Machine_Input_Kind::Link_Up,
        Machine_Input_Kind::Link_Lost, Machine_Input_Kind::Transfer_Ended};
    if (pick % 16 < std::size(Others)) {
        input.Kind = Others[pick % 16];
        input.Transfer_Result = in.Next() % 6;
        // A start or a loss names the connection that follows (or none); the statuses after it
        // are mostly of that connection, sometimes late ones of the last.
        const uint8_t connection = in.Next();
        input.Connection = connection % 4;
        if (connection & 0x80)
            input.Status.Connection = input.Connection;
        return input;
    }
    input.Kind = pick & 0x80 ? Machine_Input_Kind::Status_Received : Machine_Input_Kind::Status_Polled;
    Status_Snapshot& s = input.Status;
    if ((pick & 0x70) == 0x70)
        s.Connection = in.Next() % 4;
    const uint8_t what = in.Next();
    if (what & 0x01)
        s.Machine_State = in.Next() % 5;
    if (what & 0x02)
        s.Alarm_Code = in.Next() & 0x01 ? No_Alarm : in.Next();
    if (what & 0x04)
        s.Tool_Change_Pending = !s.Tool_Change_Pending;
    if (what & 0x08) {
        // Up by a few, or anywhere at all.
        const uint8_t step = in.Next();
        if (step < 200)
            s.Job_Count =
                s.Job_Count > std::numeric_limits<int32_t>::max() - 12 ? 0 : s.Job_Count + step % 13;
        else
            s.Job_Count = in.Next_Int();
    }
    if (what & 0x10)
        s.Job_Time =
            what & 0x80 || s.Job_Time == std::numeric_limits<int32_t>::max() ? in.Next_Int() : s.Job_Time + 1;
    if (what & 0x20)
        s.Running_File_Name = in.Next() & 0x01 ? QString() : QStringLiteral("P%1.NC").arg(in.Next() % 4);
    if (what & 0x40) {
        s.Serial_Number = in.Next() % 3;
        s.Is_K5_Model = in.Next() & 0x01;
    }
    return input;
}

// The invariants of one step from before with input to after.
inline QString Broken_Invariant(const Machine_Model& before, const Machine_Input& input,
                                const Machine_Step_Result& after) {
    if (after.Events.size() > Max_Events_Per_Step)
        return QStringLiteral("%1 events from one step").arg(after.Events.size());
    for (const Machine_Event& e : after.Events) {
        // A job held for its count keeps the time it ended.
        if (e.Time > input.Time || (e.Time != input.Time && e.Kind != Event_Kind::Job_Finished))
            return QStringLiteral("an event not at its step's time");
        switch (e.Kind) {
        case Event_Kind::Link_Lost:
            if (!before.Connected || input.Kind != Machine_Input_Kind::Link_Lost)
                return QStringLiteral("link lost while not connected");
            break;
        case Event_Kind::Link_Back:
            if (!before.Lost || input.Kind != Machine_Input_Kind::Link_Up)
                return QStringLiteral("link back without a loss");
            break;
        case Event_Kind::Alarm_Raised:
        case Event_Kind::Alarm_Cleared:
            if (e.Alarm_Code == No_Alarm || e.Alarm_Text.isEmpty())
                return QStringLiteral("an alarm event without its alarm");
            break;
        case Event_Kind::Job_Finished:
            if (e.Result == Job_Result::Unobserved && e.Unobserved_Jobs < 1)
                return QStringLiteral("a row for no unobserved jobs");
            if (e.Result == Job_Result::Alarm && e.Alarm_Code == No_Alarm)
                return QStringLiteral("a job ended by no alarm");
            break;
        case Event_Kind::Transfer_Ended:
            if (input.Kind != Machine_Input_Kind::Transfer_Ended || e.Transfer_Ok != (e.Transfer_Result == 0))
                return QStringLiteral("a transfer's end not from its input");
            break;
        default:
            break;
        }
    }
    const bool status =
        input.Kind == Machine_Input_Kind::Status_Received || input.Kind == Machine_Input_Kind::Status_Polled;
    const bool old_connection = status && before.Connection != 0 && input.Status.Connection != 0 &&
                                input.Status.Connection != before.Connection;
    if (old_connection && (!after.Events.empty() || !(after.Next == before)))
        return QStringLiteral("a reply of another connection changed something");
    const Machine_Model& m = after.Next;
    const bool names_connection = input.Kind == Machine_Input_Kind::Link_Started ||
                                  input.Kind == Machine_Input_Kind::Link_Stopped ||
                                  input.Kind == Machine_Input_Kind::Link_Lost;
    if (m.Connection != (names_connection ? input.Connection : before.Connection))
        return QStringLiteral("the current connection not the one the link last named");
    if (input.Kind == Machine_Input_Kind::Link_Stopped &&
        (m.Watching || m.Connected || m.Last || m.Unconfirmed || m.Held))
        return QStringLiteral("something still watched after a stop");
    if (input.Kind == Machine_Input_Kind::Link_Started && (!m.Watching || m.Connected || m.Last || m.Held))
        return QStringLiteral("a new connection that is not a new baseline");
    if (m.Connected && m.Lost)
        return QStringLiteral("connected and lost at once");
    return {};
}

} // namespace talvo::fuzzing

#pragma once
// Machine events decided from successive status records and the link's ups and downs, told to
// listeners: the step's model kept between calls, each call one step at the wall clock's time.
// Each occurrence is raised once; the first status after connecting is the starting point, not a
// change. One instance per controller; its caller's thread only.

#include <functional>
#include <optional>
#include <vector>

#include "monitor/Machine_Event.h"
#include "monitor/Machine_Step.h"

namespace talvo {

class Machine_Events {
  public:
    using Listener = std::function<void(const Machine_Event&)>;
    using Wall_Clock = std::function<QDateTime()>;

    explicit Machine_Events(Wall_Clock now = [] { return QDateTime::currentDateTime(); });

    // Listeners are called in the order they subscribed, on the thread that feeds the events,
    // once the step that raised them is complete.
    void Subscribe(Listener listener);

    // connection: the one the link opens next (the record's Connection once the attempt begins),
    // so that late replies of earlier ones are told apart; 0 when not known, and every status
    // counts.
    void Link_Started(uint32_t connection = 0) { Step_Link(Machine_Input_Kind::Link_Started, connection); }
    void Link_Stopped() { Step(Machine_Input_Kind::Link_Stopped); }
    void Link_Up() { Step(Machine_Input_Kind::Link_Up); }
    void Link_Lost(uint32_t connection = 0) { Step_Link(Machine_Input_Kind::Link_Lost, connection); }
    void Status_Received(const Status_Snapshot& status) { Step(Machine_Input_Kind::Status_Received, status); }
    void Status_Polled(const Status_Snapshot& status) { Step(Machine_Input_Kind::Status_Polled, status); }
    void Transfer_Ended(int32_t result_code, const QString& message);

    // What the last status said; nothing since the link started.
    const std::optional<Status_Snapshot>& Last_Status() const { return Model.Last; }
    // Between the connected view and the watchdog or a stop.
    bool Connected() const { return Model.Connected; }
    // Between the start of the link and its stop.
    bool Watching() const { return Model.Watching; }

  private:
    void Step(Machine_Input_Kind kind, const Status_Snapshot& status = {});
    void Step_Link(Machine_Input_Kind kind, uint32_t connection);
    void Step(Machine_Input input);

    Wall_Clock Now;
    std::vector<Listener> Listeners;
    Machine_Model Model;
};

} // namespace talvo

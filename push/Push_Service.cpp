/*
 * Turns each machine event into one message per target, in that target's format, and queues it to
 * the service's own thread, where the matching sender takes it.
 */
#include "push/Push_Service.h"

#include <QMetaObject>

namespace talvo::push {

Push_Service::Push_Service(Push_Plan plan, Push_Sender::Say say) : Plan(std::move(plan)) {
    for (const Target_Options& t : Plan.Targets)
        Senders.push_back(std::make_unique<Push_Sender>(Network, t, say));
}

Push_Service::~Push_Service() {
    // The senders must go before Network, whose replies they abort.
    Senders.clear();
}

void Push_Service::Post(const Machine_Event& event, const Event_Context& context) {
    if (!Plan.Events.Shows(event.Kind))
        return;
    for (std::size_t i = 0; i < Senders.size(); ++i) {
        auto message = Message_For(event, context, Plan.Targets[i].Format);
        if (!message)
            continue;
        // Bound to this object, so a call still queued at its destruction is dropped.
        QMetaObject::invokeMethod(
            this, [this, i, m = std::move(*message)]() mutable { Senders[i]->Send(std::move(m)); },
            Qt::QueuedConnection);
    }
}

} // namespace talvo::push

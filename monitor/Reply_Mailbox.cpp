#include "monitor/Reply_Mailbox.h"

#include <utility>

namespace talvo {

Reply_Mailbox::Reply_Mailbox(std::function<void(const Controller_Reply&)> apply,
                             std::function<void()> after_batch)
    : Apply(std::move(apply)), After_Batch(std::move(after_batch)) {}

void Reply_Mailbox::Post(Controller_Reply reply) {
    bool ring = false;
    {
        std::lock_guard lock(Guard);
        if (Waiting.size() >= Capacity) {
            Waiting.pop_front();
            ++Lost;
        }
        Waiting.push_back(std::move(reply));
        ring = !std::exchange(Rung, true);
    }
    // By the method's name, not a functor: the call crosses threads inside Qt with nothing of
    // ours in it, and the data goes through the lock above, where sanitizers can follow it.
    if (ring)
        QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

uint64_t Reply_Mailbox::Dropped() const {
    std::lock_guard lock(Guard);
    return Lost;
}

void Reply_Mailbox::Drain() {
    std::deque<Controller_Reply> taken;
    {
        std::lock_guard lock(Guard);
        taken.swap(Waiting);
        Rung = false;
    }
    for (const Controller_Reply& reply : taken)
        Apply(reply);
    if (!taken.empty() && After_Batch)
        After_Batch();
}

} // namespace talvo

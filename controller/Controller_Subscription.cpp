#include "controller/Controller_Subscription.h"

#include <algorithm>

namespace talvo {

uint64_t Controller_Listeners::Add(Listener listener) {
    Entries.push_back({Next_Id, std::move(listener), false});
    return Next_Id++;
}

void Controller_Listeners::Remove(uint64_t id) {
    for (Entry& entry : Entries)
        if (entry.Id == id)
            entry.Gone = true;
    Drop_Gone();
}

void Controller_Listeners::Emit(const Controller_Event& event) {
    ++Emitting;
    // By index: a reader may subscribe another while it is told.
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (!Entries[i].Gone)
            Entries[i].Tell(event);
    --Emitting;
    Drop_Gone();
}

void Controller_Listeners::Clear() {
    for (Entry& entry : Entries)
        entry.Gone = true;
    Drop_Gone();
}

void Controller_Listeners::Drop_Gone() {
    // Not while a reader is told: its own listener may be the one cancelled.
    if (Emitting == 0)
        std::erase_if(Entries, [](const Entry& entry) { return entry.Gone; });
}

Controller_Subscription& Controller_Subscription::operator=(Controller_Subscription&& other) noexcept {
    if (this != &other) {
        Cancel();
        Listeners = std::move(other.Listeners);
        Id = other.Id;
        other.Listeners.reset();
    }
    return *this;
}

void Controller_Subscription::Cancel() {
    if (const auto listeners = Listeners.lock())
        listeners->Remove(Id);
    Listeners.reset();
}

} // namespace talvo

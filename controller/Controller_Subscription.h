#pragma once
// A reader's hold on a controller's events: the reader is told until its subscription is
// cancelled or destroyed, whichever comes first, and a subscription that outlives its controller
// is harmless. Readers are told in the order they subscribed; one may subscribe or cancel,
// itself or another, while it is told.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controller/Controller_Event.h"

namespace talvo {

class Controller_Listeners {
  public:
    using Listener = std::function<void(const Controller_Event&)>;

    uint64_t Add(Listener listener);
    void Remove(uint64_t id);
    void Emit(const Controller_Event& event);
    void Clear();

  private:
    struct Entry {
        uint64_t Id = 0;
        Listener Tell;
        bool Gone = false; // cancelled; removed once no reader is being told
    };
    void Drop_Gone();

    std::vector<Entry> Entries;
    uint64_t Next_Id = 1;
    int Emitting = 0;
};

class [[nodiscard]] Controller_Subscription {
  public:
    Controller_Subscription() = default;
    Controller_Subscription(std::weak_ptr<Controller_Listeners> listeners, uint64_t id)
        : Listeners(std::move(listeners)), Id(id) {}
    Controller_Subscription(Controller_Subscription&& other) noexcept { *this = std::move(other); }
    Controller_Subscription& operator=(Controller_Subscription&& other) noexcept;
    Controller_Subscription(const Controller_Subscription&) = delete;
    Controller_Subscription& operator=(const Controller_Subscription&) = delete;
    ~Controller_Subscription() { Cancel(); }

    // From now on the reader is not told; again is harmless.
    void Cancel();

  private:
    std::weak_ptr<Controller_Listeners> Listeners;
    uint64_t Id = 0;
};

} // namespace talvo

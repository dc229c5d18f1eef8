#pragma once
// Hands decoded replies from the receive thread to the thread this object lives on, in order.
// The receive thread only appends under a lock and rings once; the owner's thread takes
// everything waiting and applies it. Only values cross: no record is written from two threads.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include <QObject>

#include "monitor/Controller_Reply.h"

namespace talvo {

class Reply_Mailbox : public QObject {
    Q_OBJECT

  public:
    // Replies waiting beyond this (the owner's thread held up, or a flood from the controller's
    // address) push the oldest out: the newest say most about the controller.
    static constexpr std::size_t Capacity = 1024;

    // after_batch, when set, is called once after a drain that applied anything: what follows
    // from the replies together (a state told) costs once per batch, not once per reply, so a
    // flood from the controller's address makes bigger batches, not more work per reply.
    explicit Reply_Mailbox(std::function<void(const Controller_Reply&)> apply,
                           std::function<void()> after_batch = {});

    // Any thread.
    void Post(Controller_Reply reply);
    // Replies pushed out unapplied since this object was made.
    uint64_t Dropped() const;

    // The owner's thread: applies every waiting reply in the order they came. The doorbell calls
    // it; so does anyone who must see all replies received so far (a tick, the watchdog, a stop).
    Q_INVOKABLE void Drain();

  private:
    std::function<void(const Controller_Reply&)> Apply;
    std::function<void()> After_Batch;
    mutable std::mutex Guard;
    std::deque<Controller_Reply> Waiting; // guarded
    bool Rung = false;                    // guarded: a doorbell is on its way
    uint64_t Lost = 0;                    // guarded
};

} // namespace talvo

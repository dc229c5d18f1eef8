#pragma once
// Hands decoded replies from the receive thread to the thread this object lives on, in order.
// The receive thread only appends under a lock and rings once; the owner's thread takes
// everything waiting and applies it. Only values cross: no record is written from two threads.
// The bell is a one-byte datagram to a loopback socket of the owner's thread, not a call posted
// through Qt's event queue: nothing of Qt's is made on one thread and ended on another, so a
// thread checker sees every hand-over (the lock) whole.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

#include "link/Udp_Socket.h"
#include "monitor/Controller_Reply.h"

class QUdpSocket;

namespace talvo {

class Reply_Mailbox {
  public:
    // Replies waiting beyond this (the owner's thread held up, or a flood from the controller's
    // address) push the oldest out: the newest say most about the controller.
    static constexpr std::size_t Capacity = 1024;

    // after_batch, when set, is called once after a drain that applied anything: what follows
    // from the replies together (a state told) costs once per batch, not once per reply, so a
    // flood from the controller's address makes bigger batches, not more work per reply.
    explicit Reply_Mailbox(std::function<void(const Controller_Reply&)> apply,
                           std::function<void()> after_batch = {});
    ~Reply_Mailbox();
    Reply_Mailbox(const Reply_Mailbox&) = delete;
    Reply_Mailbox& operator=(const Reply_Mailbox&) = delete;

    // Any thread.
    void Post(Controller_Reply reply);
    // Replies pushed out unapplied since this object was made.
    uint64_t Dropped() const;

    // The owner's thread: applies every waiting reply in the order they came. The doorbell calls
    // it; so does anyone who must see all replies received so far (a tick, the watchdog, a stop).
    // Without a bell (no loopback socket could be had) only those calls apply the replies.
    void Drain();
    bool Has_Bell() const { return Bell_Port != 0; }

  private:
    std::function<void(const Controller_Reply&)> Apply;
    std::function<void()> After_Batch;
    mutable std::mutex Guard;
    std::deque<Controller_Reply> Waiting; // guarded
    bool Rung = false;                    // guarded: a doorbell is on its way
    uint64_t Lost = 0;                    // guarded
    std::unique_ptr<QUdpSocket> Bell;     // the owner's thread
    uint16_t Bell_Port = 0;
    Udp_Socket Ringer; // guarded
};

} // namespace talvo

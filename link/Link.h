#pragma once
// The controller link: the one outgoing buffer and its lock (private to the link), the send endpoint aimed at
// the controller, the receive thread, and the hand-over of accepted replies to waiting senders.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/Command_Codes.h"
#include "link/Datagram_Tap.h"
#include "link/Request.h"
#include "link/Udp_Socket.h"

namespace talvo {

using Datagram = std::vector<uint8_t>;
using Datagram_Ptr = std::shared_ptr<const Datagram>;

struct Network_Structure {
    // Set before the receive thread starts and unchanged while it runs.
    std::string Controller_IP;
    std::atomic<int32_t> Local_Port{0};
};

// What the receive thread does with an accepted datagram beyond storing it. The monitor
// implements it: decoders before Reply_Received is raised, the watchdog and tool step after (or
// all of it later, on the controller's thread, when it hands replies over).
class Reply_Handler {
  public:
    virtual ~Reply_Handler() = default;
    virtual void Decode_Reply(std::span<const uint8_t> datagram) = 0;
    virtual void Reply_Accepted(std::span<const uint8_t> datagram) = 0;
    // Whether the datagram may be taken as the answer a sender waits for: stored as
    // Received_Datagram and announced by Reply_Received. Asked before decoding.
    virtual bool Answers_Waiting_Sender(std::span<const uint8_t>) const { return true; }
    // Once the receive thread has ended, on the thread that started it: a handler that hands
    // replies over to be applied later applies what it still holds, so that a restart finds
    // every reply of the last run applied, as one that applies at once would.
    virtual void Settle() {}
};

struct Link_Timing {
    int Receive_Timeout_Ms = 1000;
    int Receive_Pause_Ms = 1;
    int Reply_Wait_Step_Ms = 200;
    int Reply_Wait_Tests = 11;
    uint16_t First_Port = 11000;
    uint16_t Last_Port = 11050;
};

class Link;

// The receive thread: binds the first free port of the range, accepts datagrams from the
// controller's address only, and hands them to the Reply_Handler.
class UDP_Server_Thread_Class {
  public:
    UDP_Server_Thread_Class(Link& link, Reply_Handler& handler);
    ~UDP_Server_Thread_Class(); // stops and joins
    UDP_Server_Thread_Class(const UDP_Server_Thread_Class&) = delete;
    UDP_Server_Thread_Class& operator=(const UDP_Server_Thread_Class&) = delete;

    void Start();
    // Requests the stop and waits for the thread's end (about one receive time-out at most).
    void Stop();
    // Requests the stop without waiting: many threads asked at once end within one time-out.
    void Request_Stop() { Stop_Requested = true; }

  private:
    void Execute();
    bool Accept(Datagram data);

    Link& Owner;
    Reply_Handler& Handler;
    std::atomic<bool> Stop_Requested{false};
    std::thread Worker;
};

class Link {
  public:
    explicit Link(Link_Timing timing = {});
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // --- Sending. Requests from any thread go out one at a time through the one send buffer.
    // Under the send lock: writes the request's bytes into the buffer, clears Reply_Received when
    // it asks so, writes bytes 0 and 1 and sends its length; without a send endpoint nothing is
    // sent, but the bytes stay written. False, and nothing written, when it does not fit.
    bool Send(const Request& request);
    // Replaces the send endpoint with a new one aimed at ip, port 65535 (takes the send lock).
    void Open_Send_Endpoint(const std::string& ip, uint16_t port = Controller_Port);
    // Closes the send endpoint (takes the send lock); afterwards sends are dropped.
    void Close_Send_Endpoint();
    bool Has_Send_Endpoint();

    // --- Receiving.
    Network_Structure Network;
    std::atomic<bool> Reply_Received{false};
    std::atomic<bool> Server_Thread_Running{false};

    // The most recent accepted datagram, whole; empty before the first.
    Datagram_Ptr Received_Datagram() const;

    // Starts the receive thread for Network.Controller_IP; the caller does not wait for the bind.
    // The handler must outlive the thread: stop the thread before destroying it.
    void Start_Server_Thread(Reply_Handler& handler);
    // Stops the receive thread and waits for it; harmless when none runs.
    void Stop_Server_Thread();
    // Asks the receive thread to end without waiting for it; Stop_Server_Thread then waits.
    void Request_Server_Stop() {
        if (Server_Thread)
            Server_Thread->Request_Stop();
    }
    bool Has_Server_Thread() const { return Server_Thread != nullptr; }

    // Bounded wait for Reply_Received: watches it from 0 to 2000 ms and answers true the moment it
    // is set; false after 2200 ms (a reply during the last 200 ms is not noticed). A set stop flag
    // (announced with Wake_Reply_Waiters) ends the wait early with false.
    bool Wait_For_Reply(const std::atomic<bool>* stop = nullptr);
    // Waits at most timeout for Reply_Received or the stop flag; true when Reply_Received is set.
    bool Wait_For_Reply_For(std::chrono::milliseconds timeout, const std::atomic<bool>* stop = nullptr);
    // Looks at Reply_Received without sleeping for at most limit, giving the processor away between
    // looks; true the moment it is set. For a sender that expects its answer within a loopback or
    // LAN round trip, where being woken by the receive thread costs as much as the trip itself.
    bool Spin_For_Reply(std::chrono::microseconds limit, const std::atomic<bool>* stop = nullptr) const;
    // Wakes every waiter so that it looks at Reply_Received and its stop flag again. The receive
    // thread calls it after each accepted datagram; a thread that sets a stop flag calls it too.
    void Wake_Reply_Waiters();

    const Link_Timing& Timing() const { return Timing_; }

    // Every datagram sent to or received from the controller's address is shown to tap (none
    // when null). Set it before the receive thread starts; the tap must outlive the thread.
    void Set_Tap(Datagram_Tap* tap) { Tap.store(tap, std::memory_order_release); }

  private:
    friend class UDP_Server_Thread_Class;
    void Store_Received_Datagram(Datagram_Ptr data);
    // Writes bytes 0 and 1 and sends bytes 0..length-1. Called with Send_Lock held.
    void Send_Datagram(std::size_t length);

    Link_Timing Timing_;
    std::mutex Send_Lock;
    // Bytes a request does not write keep what the previous one left. Guarded by Send_Lock.
    std::array<uint8_t, Request::Buffer_Size> Send_Buffer{};
    // Guarded by Send_Lock.
    std::unique_ptr<Udp_Socket> Send_Endpoint;
    std::string Send_Target_IP;
    uint16_t Send_Target_Port = Controller_Port;
    std::mutex Reply_Signal_Lock;
    std::condition_variable Reply_Signal;
    mutable std::mutex Received_Lock;
    Datagram_Ptr Received;
    std::unique_ptr<UDP_Server_Thread_Class> Server_Thread;
    std::atomic<Datagram_Tap*> Tap{nullptr};
};

} // namespace talvo

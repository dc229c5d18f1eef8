#include "link/Link.h"

#include <algorithm>
#include <thread>

namespace talvo {

Link::Link(Link_Timing timing) : Timing_(timing) {}

Link::~Link() {
    Stop_Server_Thread();
    Close_Send_Endpoint();
}

bool Link::Send(const Request& request) {
    std::lock_guard lock(Send_Lock);
    if (!request.Fits(Send_Buffer.size()))
        return false;
    request.Apply(Send_Buffer);
    if (request.Clears_Reply())
        Reply_Received.store(false, std::memory_order_release);
    Send_Datagram(request.Length());
    return true;
}

void Link::Send_Datagram(std::size_t length) {
    Send_Buffer[0] = 2;
    Send_Buffer[1] = 0;
    if (!Send_Endpoint)
        return;
    const std::span<const uint8_t> datagram(Send_Buffer.data(), length);
    // Shown before it leaves, so that a recording never holds the answer before the request.
    if (Datagram_Tap* tap = Tap.load(std::memory_order_acquire))
        tap->Tap_Datagram(Tap_Direction::To_Controller, datagram);
    // The result is not examined: a failed send is the same as a datagram lost on the way.
    Send_Endpoint->Send_To(datagram, Send_Target_IP, Send_Target_Port);
}

void Link::Open_Send_Endpoint(const std::string& ip, uint16_t port) {
    // Aimed by address, not connected: a network that is not up yet, or an unreachable port,
    // must not leave the link without an endpoint; later sends simply go out again.
    auto endpoint = Is_IPv4_Text(ip) ? std::make_unique<Udp_Socket>() : nullptr;
    std::lock_guard lock(Send_Lock);
    Send_Endpoint = std::move(endpoint);
    Send_Target_IP = ip;
    Send_Target_Port = port;
}

void Link::Close_Send_Endpoint() {
    std::unique_ptr<Udp_Socket> old;
    std::lock_guard lock(Send_Lock);
    old = std::move(Send_Endpoint);
}

bool Link::Has_Send_Endpoint() {
    std::lock_guard lock(Send_Lock);
    return Send_Endpoint != nullptr;
}

Datagram_Ptr Link::Received_Datagram() const {
    std::lock_guard lock(Received_Lock);
    return Received ? Received : std::make_shared<const Datagram>();
}

void Link::Store_Received_Datagram(Datagram_Ptr data) {
    std::lock_guard lock(Received_Lock);
    Received = std::move(data);
}

void Link::Start_Server_Thread(Reply_Handler& handler) {
    Stop_Server_Thread();
    Server_Thread = std::make_unique<UDP_Server_Thread_Class>(*this, handler);
    Server_Thread->Start();
}

void Link::Stop_Server_Thread() {
    if (!Server_Thread)
        return;
    Server_Thread->Stop();
    Server_Thread.reset();
}

bool Link::Wait_For_Reply(const std::atomic<bool>* stop) {
    const auto step = std::chrono::milliseconds(Timing_.Reply_Wait_Step_Ms);
    const auto start = std::chrono::steady_clock::now();
    // Step by step, so that the flag is also looked at without a wake-up, as often as before.
    for (int n = 1; n < Timing_.Reply_Wait_Tests; ++n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            start + step * n - std::chrono::steady_clock::now());
        if (Wait_For_Reply_For(std::max(left, std::chrono::milliseconds(0)), stop))
            return true;
        if (stop != nullptr && stop->load(std::memory_order_acquire))
            return false;
    }
    if (Reply_Received.load(std::memory_order_acquire))
        return true;
    // The last step passes unwatched: a reply arriving now does not count.
    const auto end = start + step * std::max(1, Timing_.Reply_Wait_Tests);
    std::unique_lock lock(Reply_Signal_Lock);
    Reply_Signal.wait_until(lock, end,
                            [&] { return stop != nullptr && stop->load(std::memory_order_acquire); });
    return false;
}

bool Link::Wait_For_Reply_For(std::chrono::milliseconds timeout, const std::atomic<bool>* stop) {
    if (Reply_Received.load(std::memory_order_acquire))
        return true;
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(Reply_Signal_Lock);
    Reply_Signal.wait_until(lock, end, [&] {
        return Reply_Received.load(std::memory_order_acquire) ||
               (stop != nullptr && stop->load(std::memory_order_acquire));
    });
    return Reply_Received.load(std::memory_order_acquire);
}

bool Link::Spin_For_Reply(std::chrono::microseconds limit, const std::atomic<bool>* stop) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (Reply_Received.load(std::memory_order_acquire))
            return true;
        if (stop != nullptr && stop->load(std::memory_order_acquire))
            return false;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return Reply_Received.load(std::memory_order_acquire);
}

void Link::Wake_Reply_Waiters() {
    // Taking the lock orders this wake after a waiter's look at the flags, so none is missed.
    { std::lock_guard lock(Reply_Signal_Lock); }
    Reply_Signal.notify_all();
}

} // namespace talvo

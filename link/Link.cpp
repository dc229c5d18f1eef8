#include "link/Link.h"

#include <thread>

namespace talvo {

Link::Link(Link_Timing timing) : Timing_(timing) {}

Link::~Link() {
    Stop_Server_Thread();
    Close_Send_Endpoint();
}

void Link::Send_Datagram(int length) {
    Send_Buffer[0] = 2;
    Send_Buffer[1] = 0;
    if (!Send_Endpoint || length < 3 || static_cast<std::size_t>(length) > Send_Buffer.size())
        return;
    // The result is not examined: a failed send is the same as a datagram lost on the way.
    Send_Endpoint->Send(std::span<const uint8_t>(Send_Buffer.data(), static_cast<std::size_t>(length)));
}

void Link::Open_Send_Endpoint(const std::string& ip, uint16_t port) {
    auto endpoint = std::make_unique<Udp_Socket>();
    if (!endpoint->Connect(ip, port))
        endpoint.reset();
    std::lock_guard lock(Send_Lock);
    Send_Endpoint = std::move(endpoint);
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

bool Link::Wait_For_Reply() {
    for (int n = 0;; ++n) {
        if (Reply_Received.load(std::memory_order_acquire))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(Timing_.Reply_Wait_Step_Ms));
        if (n >= Timing_.Reply_Wait_Tests - 1)
            return false;
    }
}

} // namespace talvo

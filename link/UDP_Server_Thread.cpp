#include "link/Link.h"

namespace talvo {

UDP_Server_Thread_Class::UDP_Server_Thread_Class(Link& link, Reply_Handler& handler)
    : Owner(link), Handler(handler) {}

UDP_Server_Thread_Class::~UDP_Server_Thread_Class() {
    Stop();
}

void UDP_Server_Thread_Class::Start() {
    Stop_Requested = false;
    Worker = std::thread([this] { Execute(); });
}

void UDP_Server_Thread_Class::Stop() {
    Stop_Requested = true;
    if (Worker.joinable())
        Worker.join();
}

void UDP_Server_Thread_Class::Execute() {
    const Link_Timing& timing = Owner.Timing();
    Udp_Socket endpoint;
    bool bound = false;
    for (uint32_t port = timing.First_Port; port <= timing.Last_Port && !bound; ++port) {
        bound = endpoint.Bind("0.0.0.0", static_cast<uint16_t>(port));
        if (bound)
            Owner.Network.Local_Port = static_cast<int32_t>(port);
    }
    if (!bound)
        return;
    Owner.Server_Thread_Running = true;
    const std::string controller = Owner.Network.Controller_IP;
    while (!Stop_Requested) {
        auto datagram = endpoint.Receive(timing.Receive_Timeout_Ms);
        // Only the controller's address counts; its source port may be any. The pause keeps
        // time-outs, errors and strangers' datagrams from spinning the loop; an accepted reply is
        // followed at once by the next receive, so acknowledgements in a transfer are not held up.
        const bool from_controller = datagram && datagram->Sender_IP == controller;
        if (from_controller)
            if (Datagram_Tap* tap = Owner.Tap.load(std::memory_order_acquire))
                tap->Tap_Datagram(Tap_Direction::From_Controller, datagram->Data);
        const bool accepted = from_controller && Accept(std::move(datagram->Data));
        if (!accepted)
            std::this_thread::sleep_for(std::chrono::milliseconds(timing.Receive_Pause_Ms));
    }
    endpoint.Close();
    Owner.Server_Thread_Running = false;
}

bool UDP_Server_Thread_Class::Accept(Datagram data) {
    // Fewer than three bytes carry no reply type: such a datagram is not accepted.
    if (data.size() < 3)
        return false;
    auto stored = std::make_shared<const Datagram>(std::move(data));
    const bool answer = Handler.Answers_Waiting_Sender(*stored);
    if (answer)
        Owner.Store_Received_Datagram(stored);
    Handler.Decode_Reply(*stored);
    if (answer) {
        Owner.Reply_Received.store(true, std::memory_order_release);
        Owner.Wake_Reply_Waiters();
    }
    Handler.Reply_Accepted(*stored);
    return true;
}

} // namespace talvo

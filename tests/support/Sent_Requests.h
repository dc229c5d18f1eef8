#pragma once
// The requests a link puts out, exactly as they go on the wire: a tap on the link, whose send
// endpoint is aimed at a socket of the test's own on 127.0.0.1, so that nothing else gets them.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "link/Link.h"

namespace talvo::test {

class Sent_Requests : public Datagram_Tap {
  public:
    explicit Sent_Requests(Link& link) : Owner(link) {
        Sink.Bind("127.0.0.1", 0);
        Owner.Open_Send_Endpoint("127.0.0.1", Sink.Local_Port());
        Owner.Set_Tap(this);
    }
    ~Sent_Requests() override { Owner.Set_Tap(nullptr); }
    Sent_Requests(const Sent_Requests&) = delete;
    Sent_Requests& operator=(const Sent_Requests&) = delete;

    void Tap_Datagram(Tap_Direction direction, std::span<const uint8_t> datagram) override {
        if (direction != Tap_Direction::To_Controller)
            return;
        std::lock_guard lock(Guard);
        Sent.emplace_back(datagram.begin(), datagram.end());
    }

    std::size_t Count() const {
        std::lock_guard lock(Guard);
        return Sent.size();
    }
    // The last datagram put out; empty before the first.
    std::vector<uint8_t> Last() const {
        std::lock_guard lock(Guard);
        return Sent.empty() ? std::vector<uint8_t>{} : Sent.back();
    }

  private:
    Link& Owner;
    Udp_Socket Sink;
    mutable std::mutex Guard;
    std::vector<std::vector<uint8_t>> Sent;
};

} // namespace talvo::test

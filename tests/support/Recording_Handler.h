#pragma once
// A reply handler for link tests: passes everything to the real one and keeps a copy of every
// datagram the receive thread accepted.

#include <algorithm>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "link/Link.h"

namespace talvo::test {

class Recording_Handler : public Reply_Handler {
  public:
    explicit Recording_Handler(Reply_Handler& inner) : Inner(inner) {}
    void Decode_Reply(std::span<const uint8_t> d) override { Inner.Decode_Reply(d); }
    void Reply_Accepted(std::span<const uint8_t> d) override {
        {
            std::lock_guard lock(Lock);
            Accepted.emplace_back(d.begin(), d.end());
        }
        Inner.Reply_Accepted(d);
    }
    bool Answers_Waiting_Sender(std::span<const uint8_t> d) const override {
        return Inner.Answers_Waiting_Sender(d);
    }
    // Whether d was accepted and not yet taken: the receive thread decodes a reply before it
    // accepts it, so what the decoded record shows may not be here yet.
    bool Holds(const std::vector<uint8_t>& d) {
        std::lock_guard lock(Lock);
        return std::find(Accepted.begin(), Accepted.end(), d) != Accepted.end();
    }
    std::vector<std::vector<uint8_t>> Take() {
        std::lock_guard lock(Lock);
        return std::exchange(Accepted, {});
    }

  private:
    Reply_Handler& Inner;
    std::mutex Lock;
    std::vector<std::vector<uint8_t>> Accepted;
};

} // namespace talvo::test

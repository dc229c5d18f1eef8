#pragma once
// A listener for every datagram the link exchanges with its controller, for recording a
// session. Called on the sending thread (under the link's send lock) and on the receive thread.

#include <cstdint>
#include <span>

namespace talvo {

enum class Tap_Direction : uint8_t {
    To_Controller = 1,
    From_Controller = 2,
};

class Datagram_Tap {
  public:
    virtual ~Datagram_Tap() = default;
    // Must be thread-safe and quick: it runs inside the link's send and receive paths.
    virtual void Tap_Datagram(Tap_Direction direction, std::span<const uint8_t> datagram) = 0;
};

} // namespace talvo

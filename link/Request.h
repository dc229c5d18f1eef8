#pragma once
// One request to the controller as a value: the bytes it writes at which offsets and how many
// bytes of the link's send buffer go out. Bytes it does not write keep what the previous request
// left in that buffer, as the controller's datagrams expect.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace talvo {

class Request {
  public:
    // The size of the link's one send buffer: no request writes or sends beyond it.
    static constexpr std::size_t Buffer_Size = 10000;

    // length: the bytes sent, counted from byte 0 (bytes 0 and 1 are the link's framing).
    explicit Request(std::size_t length) : Length_(length) {}

    // Each write replaces what an earlier one wrote at the same bytes.
    Request& Put(std::size_t offset, uint8_t byte);
    Request& Put(std::size_t offset, std::span<const uint8_t> bytes);
    Request& Put_Text(std::size_t offset, std::string_view text);
    Request& Put_Int32_LE(std::size_t offset, int32_t value);
    // Reply_Received is cleared under the link's send lock, just before the datagram leaves.
    Request& Clear_Reply(bool clear = true);

    std::size_t Length() const { return Length_; }
    bool Clears_Reply() const { return Clear_Reply_; }
    // Whether the length (at least framing and command) and every write fall inside size bytes.
    bool Fits(std::size_t size) const;
    // Writes the request's bytes into buffer in the order they were put, leaving the rest as it
    // is. Nothing is written unless the request Fits the buffer.
    void Apply(std::span<uint8_t> buffer) const;

  private:
    struct Run {
        std::size_t Offset;
        std::size_t Size; // taken from Bytes in order
    };
    std::size_t Length_;
    bool Clear_Reply_ = false;
    std::vector<Run> Runs;
    std::vector<uint8_t> Bytes;
};

} // namespace talvo

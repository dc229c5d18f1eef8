/*
 * Gathers the writes of one request as runs (offset and size), with the bytes of all runs end to
 * end in one vector. The other writers go through the span form of Put, the one place where runs
 * and bytes grow together. Apply walks both in that same order.
 */
#include "link/Request.h"

#include <algorithm>

#include "link/Byte_Order.h"

namespace talvo {

Request& Request::Put(std::size_t offset, std::span<const uint8_t> bytes) {
    if (bytes.empty())
        return *this;
    // A write that continues the last one extends its run.
    if (!Runs.empty() && Runs.back().Offset + Runs.back().Size == offset)
        Runs.back().Size += bytes.size();
    else
        Runs.push_back({offset, bytes.size()});
    Bytes.insert(Bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

Request& Request::Put(std::size_t offset, uint8_t byte) {
    // The span points at the parameter itself, which is enough because the bytes are copied before
    // the call returns.
    return Put(offset, std::span<const uint8_t>(&byte, 1));
}

Request& Request::Put_Text(std::size_t offset, std::string_view text) {
    return Put(offset, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Request& Request::Put_Int32_LE(std::size_t offset, int32_t value) {
    uint8_t bytes[4];
    Write_Int32_LE(bytes, value);
    return Put(offset, bytes);
}

Request& Request::Clear_Reply(bool clear) {
    Clear_Reply_ = clear;
    return *this;
}

bool Request::Fits(std::size_t size) const {
    if (Length_ < 3 || Length_ > size)
        return false;
    // Subtracting avoids the wrap-around that Offset + Size could have: with size 10, a run of 3
    // bytes at offset 8 fails because 3 > 10 - 8.
    return std::all_of(Runs.begin(), Runs.end(),
                       [&](const Run& r) { return r.Offset <= size && r.Size <= size - r.Offset; });
}

void Request::Apply(std::span<uint8_t> buffer) const {
    if (!Fits(buffer.size()))
        return;
    auto from = Bytes.begin();
    for (const Run& r : Runs) {
        std::copy_n(from, r.Size, buffer.begin() + static_cast<std::ptrdiff_t>(r.Offset));
        from += static_cast<std::ptrdiff_t>(r.Size);
    }
}

} // namespace talvo

/*
 * Builds and splits 32-bit values byte by byte, so pointers need no alignment; the caller must
 * provide four bytes.
 */
#pragma once
// Little-endian field access at fixed offsets, independent of the host's byte order.

#include <bit>
#include <cstdint>
#include <cstring>

namespace talvo {

inline int32_t Read_Int32_LE(const uint8_t* p) {
    // Widened before shifting, because a byte of 128 or more shifted by 24 would not fit a signed
    // int. Bytes 1, 2, 0, 0 give 1 + 512 = 513.
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

inline uint32_t Read_UInt32_LE(const uint8_t* p) {
    return static_cast<uint32_t>(Read_Int32_LE(p));
}

inline float Read_Float_LE(const uint8_t* p) {
    return std::bit_cast<float>(Read_UInt32_LE(p));
}

inline void Write_UInt32_LE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void Write_Int32_LE(uint8_t* p, int32_t v) {
    Write_UInt32_LE(p, static_cast<uint32_t>(v));
}

inline void Write_Float_LE(uint8_t* p, float v) {
    Write_UInt32_LE(p, std::bit_cast<uint32_t>(v));
}

} // namespace talvo

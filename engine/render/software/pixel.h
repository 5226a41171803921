#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Pixels travel as one 32-bit word whose bytes are R, G, B, A in memory order.
static_assert(std::endian::native == std::endian::little,
              "the software rasterizer packs RGBA bytes as little-endian words");

namespace engine::pixel {

constexpr std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}
constexpr std::uint32_t Alpha(std::uint32_t c) {
    return c >> 24;
}

inline std::uint32_t Load(const std::uint8_t* p) {
    std::uint32_t c;
    std::memcpy(&c, p, 4);
    return c;
}
inline void Store(std::uint8_t* p, std::uint32_t c) {
    std::memcpy(p, &c, 4);
}

// The four channels spread into 16-bit lanes of one word, so one multiply scales all four.
constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
constexpr std::uint64_t Expand(std::uint32_t c) {
    std::uint64_t x = c;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & kLanes;
}
constexpr std::uint32_t Compact(std::uint64_t x) {
    x &= kLanes;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(x | (x >> 16));
}
// Lane-wise round(x / 255) for lanes up to 255 * 255.
constexpr std::uint64_t Divide255(std::uint64_t x) {
    x += 0x0080008000800080ull;
    return ((x + ((x >> 8) & kLanes)) >> 8) & kLanes;
}
// Lane-wise a + (b - a) * f / 256 with f in 0..256.
constexpr std::uint64_t Lerp(std::uint64_t a, std::uint64_t b, std::uint32_t f) {
    return ((a * (256 - f) + b * f) >> 8) & kLanes;
}

// round(a * b / 255) for bytes.
constexpr std::uint32_t MultiplyBytes(std::uint32_t a, std::uint32_t b) {
    std::uint32_t x = a * b + 128;
    return (x + (x >> 8)) >> 8;
}

// Channel-wise product with a colour of 0..255 channels.
constexpr std::uint32_t Modulate(std::uint32_t c, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                 std::uint32_t a) {
    return Pack(MultiplyBytes(c & 0xFF, r), MultiplyBytes((c >> 8) & 0xFF, g),
                MultiplyBytes((c >> 16) & 0xFF, b), MultiplyBytes(c >> 24, a));
}

}  // namespace engine::pixel

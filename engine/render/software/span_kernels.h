#pragma once

#include <cstdint>

namespace engine::span {

// The per-pixel inner loops of the software backend, on packed RGBA words (R, G, B, A bytes in
// memory order). Every kernel set computes exactly the results of the scalar one; wider sets only
// compute them several pixels at a time. Pointers need no particular alignment.
struct Kernels {
    const char* name;
    // out[i] = per channel (row0[i] * (256 - f) + row1[i] * f) / 256 rounded down; f in 0..255.
    void (*blendRows)(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t f,
                      int count, std::uint32_t* out);
    // out[i] = per channel (texel[x] * (256 - f) + texel[x + 1] * f) / 256 rounded down, where
    // t = start + i * step, x = t >> 16 and f = (t >> 8) & 255. Every t must be at least zero and
    // every texel[x + 1] among the first `readable` texels, which may be read.
    void (*lerpAlong)(const std::uint8_t* texels, int readable, std::int32_t start,
                      std::int32_t step, int count, std::uint32_t* out);
    // The same along two rows at once: each texel is first blended with the one of row1 below
    // it as blendRows does, then along the row as lerpAlong does. For samples far apart.
    void (*bilinearAlong)(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t f,
                          std::int32_t start, std::int32_t step, int count, std::uint32_t* out);
    // Each channel of pixels[i] times the matching channel of `color`, over 255 and rounded.
    void (*modulate)(std::uint32_t* pixels, int count, std::uint32_t color);
    // Straight alpha over the destination: colour = src * a + dst * (255 - a), alpha =
    // 255 * a + dst.a * (255 - a), both over 255 and rounded.
    void (*blendNormal)(std::uint8_t* row, const std::uint32_t* source, int count);
    // Premultiplied colour over the destination: src + dst * (255 - a) / 255 rounded, at most 255.
    void (*blendPremultiplied)(std::uint8_t* row, const std::uint32_t* source, int count);
};

// The portable reference.
const Kernels& Scalar();
// Null where the build or the processor lacks the instructions.
const Kernels* Sse2();
const Kernels* Avx2();
// The widest set the processor runs, chosen once.
const Kernels& Active();

}  // namespace engine::span

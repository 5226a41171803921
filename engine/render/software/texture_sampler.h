#pragma once

#include <cstdint>

#include "engine/assets/texture2d.h"
#include "engine/core/math.h"
#include "engine/render/render_texture.h"

namespace engine {

// Reads a texture at uv coordinates (0..1 across the image, v up), point or bilinear, clamped or
// repeated. Texel centres sit at (i + 0.5) / size. A sampler without a texture reads opaque
// white. It borrows the pixels: the texture must outlive it and keep its size.
class TextureSampler {
  public:
    TextureSampler() = default;
    explicit TextureSampler(const Texture2D* texture);
    TextureSampler(const Texture2D* texture, TextureSampling sampling);

    bool HasTexture() const { return m_pixels != nullptr; }
    std::uint32_t Sample(Vector2 uv) const;
    // `count` samples from `uv` on, `step` apart, into `out` as packed RGBA.
    void SampleSpan(Vector2 uv, Vector2 step, int count, std::uint32_t* out) const;

  private:
    const std::uint8_t* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    TextureSampling m_sampling;
};

}  // namespace engine

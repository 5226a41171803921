#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/texture2d.h"

namespace engine {

enum class FilterMode : std::uint8_t { Point, Bilinear };
enum class WrapMode : std::uint8_t { Clamp, Repeat };

// Only 8-bit RGBA today; the pool keys on it so other formats can join.
enum class RenderTextureFormat : std::uint8_t { Rgba8 };

// A texture that draw items and blits render into, readable as a texture afterwards (set it on a
// material). Besides its colour pixels it has an 8-bit stencil buffer, allocated on the first
// draw that uses the stencil. Sampling it follows its filter and wrap modes.
class RenderTexture : public Texture2D {
  public:
    RenderTexture(std::string name, int width, int height,
                  RenderTextureFormat format = RenderTextureFormat::Rgba8);

    RenderTextureFormat Format() const { return m_format; }
    FilterMode Filter() const { return m_filter; }
    void SetFilter(FilterMode filter) { m_filter = filter; }
    WrapMode Wrap() const { return m_wrap; }
    void SetWrap(WrapMode wrap) { m_wrap = wrap; }

    // Fills every pixel with `color`; clears the stencil to `stencil` when it exists.
    void Clear(Color32 color, std::uint8_t stencil = 0);
    void ClearStencil(std::uint8_t value);

    bool HasStencil() const { return !m_stencil.empty(); }
    // The stencil values, bottom row first, allocated (zeroed) by the first call.
    std::span<std::uint8_t> Stencil();
    std::span<const std::uint8_t> StencilValues() const { return m_stencil; }

  protected:
    void DestroyNow() override;

  private:
    RenderTextureFormat m_format;
    FilterMode m_filter = FilterMode::Bilinear;
    WrapMode m_wrap = WrapMode::Clamp;
    std::vector<std::uint8_t> m_stencil;
};

// Sampling settings of any drawable texture. Render textures carry their own; an image
// texture is sampled bilinear with clamped edges.
struct TextureSampling {
    FilterMode filter = FilterMode::Bilinear;
    WrapMode wrap = WrapMode::Clamp;

    static TextureSampling Of(const Texture2D& texture);
};

// Temporary render textures for effects (blur chains and the like): `Acquire` hands out an idle
// one of the same size and format when there is one, else a new one; `Release` gives it back.
// Textures idle for more than `framesToKeep` calls of `EndFrame` are freed.
class RenderTexturePool {
  public:
    explicit RenderTexturePool(int framesToKeep = 4) : m_framesToKeep(framesToKeep) {}

    // The texture comes with the given filter, clamped edges, and undefined contents.
    std::shared_ptr<RenderTexture> Acquire(int width, int height,
                                           RenderTextureFormat format = RenderTextureFormat::Rgba8,
                                           FilterMode filter = FilterMode::Bilinear);
    // Throws ArgumentError for a texture this pool did not hand out or that is already idle.
    void Release(const std::shared_ptr<RenderTexture>& texture);
    void EndFrame();
    void Clear();

    size_t IdleCount() const { return m_idle.size(); }
    // Textures of that size this pool holds, idle or handed out.
    size_t CountOfSize(int width, int height) const;
    size_t InUseCount() const { return m_inUse.size(); }

  private:
    struct Idle {
        std::shared_ptr<RenderTexture> texture;
        int idleFrames = 0;
    };
    int m_framesToKeep;
    int m_created = 0;
    std::vector<Idle> m_idle;
    std::vector<std::shared_ptr<RenderTexture>> m_inUse;
};

}  // namespace engine

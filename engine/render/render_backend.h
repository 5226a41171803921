#pragma once

#include "engine/assets/material.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_texture.h"

namespace engine {

// What draws a frame. The canvas and effects speak only to this; the software rasterizer is
// today's one implementation.
class RenderBackend {
  public:
    virtual ~RenderBackend() = default;

    // The frame's target, what DrawItem::target null stands for.
    virtual RenderTexture& FrameBuffer() = 0;
    // Clears colour and stencil of a target (null: the frame buffer).
    virtual void Clear(RenderTexture* target, Color color, std::uint8_t stencil = 0) = 0;
    // Draws every item in order.
    virtual void Submit(const DrawList& list) = 0;
    // Covers `destination` with `source` stretched over it, drawn by `pass` of `material`'s
    // shader with `source` as its main texture (a copy when `material` is null). The destination
    // is replaced, not blended, and its stencil is left alone.
    virtual void Blit(const Texture2D& source, RenderTexture& destination,
                      const Material* material = nullptr, int pass = 0) = 0;
};

}  // namespace engine

#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_backend.h"

namespace engine {

class SoftwareRasterizer;

// Draws the UI in the frame's render phase: the frame buffer (the size of the screen) is cleared,
// then every root canvas in a screen mode, lowest sorting order first (enabling order among
// equals), draws its graphics in hierarchy order with the default UI pass. A nested canvas that
// overrides sorting takes its own turn by its own order, with what is below it. The root canvas
// maps its space to the screen as its layout placed it: over the screen one world unit is one
// pixel. World canvases are not drawn here.
//
// Each graphic draws with the material its hooks choose (Graphic::MaterialForDrawing, then the
// material modifiers on its object), with that material's stencil state and colour mask; a
// stencil mask is taken away again right after the last graphic below it, and maskable
// graphics below clip rectangles (RectClip) are clipped to them. docs/rendering.md has the
// stencil conventions.
class CanvasDrawing {
  public:
    // The drawing of the running engine; made, with its render hook, on first use, and gone with
    // the engine. Hooks added to the render phase after this call see the frame drawn.
    static CanvasDrawing& Current();

    CanvasDrawing();
    ~CanvasDrawing();
    CanvasDrawing(const CanvasDrawing&) = delete;
    CanvasDrawing& operator=(const CanvasDrawing&) = delete;

    RenderBackend& Backend();
    // What the last drawn frame left.
    const RenderTexture& FrameBuffer();

    Color ClearColor() const { return m_clearColor; }
    void SetClearColor(Color color) { m_clearColor = color; }

    // The draws of the frame as it stands (meshes as the last rebuild left them); also sets the
    // graphics' depths.
    void BuildDrawList(DrawList& list) const;
    // What the render hook runs; nothing while frames are not drawn.
    void DrawFrame();
    // Frames are drawn unless a host that never looks at the pixels (a test of game logic)
    // turns it off, which saves the rasterizer's work on every frame.
    bool DrawsFrames() const { return m_drawsFrames; }
    void SetDrawsFrames(bool draws) { m_drawsFrames = draws; }
    std::uint64_t FramesDrawn() const { return m_framesDrawn; }

  private:
    void FitScreen();

    std::unique_ptr<SoftwareRasterizer> m_backend;
    DrawList m_list;
    Color m_clearColor = Color::Black();
    std::uint64_t m_framesDrawn = 0;
    bool m_drawsFrames = true;
};

}  // namespace engine

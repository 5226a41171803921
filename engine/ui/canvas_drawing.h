#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>

#include "engine/core/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_backend.h"

namespace engine {

class Camera;
class MeshDrawer;
class SoftwareRasterizer;
struct CanvasTurn;

// Draws the UI in the frame's render phase. A frame: the frame buffer (the size of the screen) is
// cleared with the clear colour; then every camera (Camera::AllCameras, by depth) clears its
// target as its clear mode says (SolidColor: the background colour and the stencil; DepthOnly:
// the stencil, since UI draws in order and has no depth buffer; Nothing) and draws its turns
// (CanvasTurnsInDrawOrder) into its target texture, or the frame buffer without one; last the
// overlay turns draw over everything the cameras left. A target texture that is not a
// RenderTexture is an error, logged once per camera, and its camera is skipped.
//
// A camera with image hooks (Camera::ImageHooks) draws into a temporary texture of its target's
// size instead, which starts as a copy of the target (cleared to the background colour for
// SolidColor); the hooks' chain then runs from that temporary into the target, whose pixels the
// last hook's result replaces. The target's stencil is left as the clear mode set it.
//
// Within a turn, graphics draw in hierarchy order, each with the material its hooks choose
// (Graphic::MaterialForDrawing, then the material modifiers on its object), with that material's
// stencil state and colour mask; a stencil mask is taken away again right after the last graphic
// below it, and maskable graphics below clip rectangles (RectClip) are clipped to them in the
// target's pixels. docs/rendering.md has the stencil conventions. A nested canvas that overrides
// sorting takes its own turn by its own order, with what is below it.
//
// Mapping: an overlay root canvas maps its space to the screen as its layout placed it, one world
// unit a pixel. A camera maps world positions through its view and projection to its target's
// pixels (Camera::WorldToPixelsMatrix), cutting away what lies outside its near and far planes.
// Perspective divides per vertex and the rasterizer interpolates uvs and colours affinely in
// screen space: exact for graphics facing the camera (a camera-mode canvas, whose placement makes
// it cover the camera's pixels exactly as an overlay canvas covers the screen), slightly off for
// large graphics seen at a slant. Those slanted meshes are drawn as copies with their positions
// in target pixels, so a pass reading mesh-space positions (SpanInputs::canvas) sees pixels there.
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
    // Temporary targets for image hooks and effects, freed when idle for a few frames.
    RenderTexturePool& Temporaries() { return m_temporaries; }
    // What the last drawn frame left.
    const RenderTexture& FrameBuffer();

    Color ClearColor() const { return m_clearColor; }
    void SetClearColor(Color color) { m_clearColor = color; }

    // The draws of one view as the meshes stand, into `target` (null: the frame buffer): the
    // overlay turns without a camera, else the turns `camera` draws, mapped through it (a target
    // other than the camera's own should have its size). Sets the depths of the graphics drawn.
    // Meshes it makes for slanted perspective draws are kept until the next frame is drawn.
    void BuildDrawList(DrawList& list, const Camera* camera = nullptr,
                       RenderTexture* target = nullptr);
    // What the render hook runs; nothing while frames are not drawn.
    void DrawFrame();
    // Frames are drawn unless a host that never looks at the pixels (a test of game logic)
    // turns it off, which saves the rasterizer's work on every frame.
    bool DrawsFrames() const { return m_drawsFrames; }
    void SetDrawsFrames(bool draws) { m_drawsFrames = draws; }
    std::uint64_t FramesDrawn() const { return m_framesDrawn; }

  private:
    void FitScreen();
    // The target the camera draws into: null for the frame buffer, or its RenderTexture; false
    // when it has a target that cannot be drawn into.
    bool DrawableTarget(const Camera& camera, RenderTexture*& target);
    void DrawCamera(const Camera& camera);
    void DrawView(const Camera* camera, RenderTexture* target);
    void AddTurn(DrawList& list, const CanvasTurn& turn, const Camera* camera,
                 RenderTexture* target);
    void AddMeshDrawer(DrawList& list, const MeshDrawer& drawer, const Camera& camera,
                       RenderTexture* target);
    Mesh& ScratchMesh();

    std::unique_ptr<SoftwareRasterizer> m_backend;
    DrawList m_list;
    RenderTexturePool m_temporaries;
    // Projected copies of slanted meshes; a deque keeps them in place while the list holds them.
    std::deque<Mesh> m_projected;
    size_t m_projectedUsed = 0;
    // Copies of the materials of renderers lit by a light map, carrying it; reused every view.
    std::vector<std::unique_ptr<Material>> m_lit;
    size_t m_litUsed = 0;
    // Cameras whose undrawable target was already reported.
    std::set<int> m_reportedCameras;
    Color m_clearColor = Color::Black();
    std::uint64_t m_framesDrawn = 0;
    bool m_drawsFrames = true;
};

}  // namespace engine

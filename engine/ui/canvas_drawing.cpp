#include "engine/ui/canvas_drawing.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/software/software_rasterizer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/draw_order.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

std::weak_ptr<CanvasDrawing>& Installed() {
    static std::weak_ptr<CanvasDrawing> installed;
    return installed;
}

// From the root canvas's own space to target pixels: the rectangle, centred on its pivot, spans
// the canvas's pixels.
Matrix4x4 CanvasToPixels(const Canvas& canvas) {
    Vector2 pixels = canvas.PixelSize();
    float factor = canvas.ScaleFactor();
    return Matrix4x4::TRS({pixels.x * 0.5f, pixels.y * 0.5f, 0}, Quaternion::Identity(),
                          {factor, factor, 1});
}

}  // namespace

CanvasDrawing& CanvasDrawing::Current() {
    if (auto existing = Installed().lock()) {
        return *existing;
    }
    auto drawing = std::make_shared<CanvasDrawing>();
    Engine::Current().AddFrameHook(FramePhase::Render, [drawing] { drawing->DrawFrame(); });
    Installed() = drawing;
    return *drawing;
}

CanvasDrawing::CanvasDrawing() {
    FitScreen();
}

CanvasDrawing::~CanvasDrawing() = default;

RenderBackend& CanvasDrawing::Backend() {
    return *m_backend;
}

const RenderTexture& CanvasDrawing::FrameBuffer() {
    return m_backend->FrameBuffer();
}

void CanvasDrawing::FitScreen() {
    int width = std::max(1, Screen::Width());
    int height = std::max(1, Screen::Height());
    if (!m_backend || m_backend->FrameBuffer().Width() != width ||
        m_backend->FrameBuffer().Height() != height) {
        m_backend = std::make_unique<SoftwareRasterizer>(width, height);
    }
}

void CanvasDrawing::BuildDrawList(DrawList& list) const {
    for (Graphic* graphic : Graphic::ActiveGraphics()) {
        graphic->m_depth = -1;
    }
    for (const CanvasTurn& turn : CanvasTurnsInDrawOrder()) {
        const Canvas& root = *turn.canvas->RootCanvas();
        Matrix4x4 toPixels = CanvasToPixels(root) * root.GetTransform().WorldToLocalMatrix();
        int depth = 0;
        for (Graphic* graphic : turn.graphics) {
            graphic->m_depth = depth++;
            if (graphic->m_mesh.indices.empty()) {
                continue;
            }
            // A fading group scales the alpha of the tint, so a fade costs no mesh rebuild.
            float alpha = EffectiveCanvasGroupState(graphic->GetGameObject()).alpha;
            Material& material = *graphic->m_drawnMaterial;
            Color tint = graphic->m_material && graphic->m_material->HasColor(kTintColorName)
                             ? graphic->m_material->GetColor(kTintColorName)
                             : Color::White();
            tint.a *= alpha;
            material.SetColor(kTintColorName, tint);
            DrawItem item;
            item.mesh = &graphic->m_mesh;
            item.material = &material;
            item.toTarget = toPixels * graphic->GetTransform().LocalToWorldMatrix();
            list.Add(item);
        }
    }
}

void CanvasDrawing::DrawFrame() {
    if (!m_drawsFrames) {
        return;
    }
    FitScreen();
    m_list.Clear();
    BuildDrawList(m_list);
    m_backend->Clear(nullptr, m_clearColor);
    m_backend->Submit(m_list);
    ++m_framesDrawn;
}

}  // namespace engine

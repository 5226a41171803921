#include "engine/ui/canvas_drawing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/software/software_rasterizer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/draw_order.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_clip.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/stencil_mask.h"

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

// The pixels whose centres fall inside the clip's rectangle (the box around its corners) as the
// canvas maps it, within `enclosing`.
std::optional<PixelRect> ClipPixels(const RectClip& clip, const Matrix4x4& toPixels,
                                    const std::optional<PixelRect>& enclosing) {
    const RectTransform* rect = clip.GetRectTransform();
    if (!rect) {
        return enclosing;
    }
    Matrix4x4 toTarget = toPixels * rect->LocalToWorldMatrix();
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Vector3 corner : rect->LocalCorners()) {
        Vector3 p = toTarget.MultiplyPoint(corner);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    // Pixel i is in when x0 <= i + 0.5 < x1.
    auto first = [](float edge) {
        return static_cast<int>(std::clamp(std::ceil(edge - 0.5f), -1e9f, 1e9f));
    };
    PixelRect pixels{first(x0), first(y0), 0, 0};
    pixels.width = std::max(0, first(x1) - pixels.x);
    pixels.height = std::max(0, first(y1) - pixels.y);
    if (enclosing) {
        int right = std::min(pixels.x + pixels.width, enclosing->x + enclosing->width);
        int top = std::min(pixels.y + pixels.height, enclosing->y + enclosing->height);
        pixels.x = std::max(pixels.x, enclosing->x);
        pixels.y = std::max(pixels.y, enclosing->y);
        pixels.width = std::max(0, right - pixels.x);
        pixels.height = std::max(0, top - pixels.y);
    }
    return pixels;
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
        std::vector<std::optional<PixelRect>> clips;
        clips.reserve(turn.clips.size());
        for (const TurnClip& clip : turn.clips) {
            clips.push_back(ClipPixels(*clip.clip, toPixels,
                                       clip.enclosing < 0 ? std::nullopt : clips[clip.enclosing]));
        }
        // Masks whose subtree is being drawn, innermost last.
        std::vector<const TurnMask*> open;
        auto nextMask = turn.masks.begin();
        std::vector<DrawItem> pushes(turn.graphics.size());
        for (size_t i = 0; i < turn.graphics.size(); ++i) {
            Graphic* graphic = turn.graphics[i];
            graphic->m_depth = static_cast<int>(i);
            graphic->CheckMaskNesting(turn.maskNesting[i]);
            if (nextMask != turn.masks.end() && nextMask->graphic == static_cast<int>(i)) {
                open.push_back(&*nextMask++);
            }
            const Material& chosen = graphic->ChooseMaterial();
            graphic->DrawFrom(chosen);
            DrawItem& item = pushes[i];
            item.mesh = &graphic->m_mesh;
            // A fading group scales the alpha of the tint, so a fade costs no mesh rebuild.
            float alpha = EffectiveCanvasGroupState(graphic->GetGameObject()).alpha;
            Material& material = *graphic->m_drawnMaterial;
            Color tint =
                chosen.HasColor(kTintColorName) ? chosen.GetColor(kTintColorName) : Color::White();
            tint.a *= alpha;
            material.SetColor(kTintColorName, tint);
            item.material = &material;
            item.toTarget = toPixels * graphic->GetTransform().LocalToWorldMatrix();
            item.stencil = material.Stencil();
            item.colorMask = material.ColorMask();
            if (int clip = turn.clipIndex[i]; clip >= 0 && graphic->Maskable()) {
                item.clip = clips[clip];
            }
            if (!graphic->m_mesh.indices.empty()) {
                list.Add(item);
            }
            // Taking a mask away redraws its graphic's mesh where it was drawn, colourless.
            while (!open.empty() && open.back()->end == static_cast<int>(i) + 1) {
                const TurnMask& mask = *open.back();
                open.pop_back();
                const DrawItem& push = pushes[mask.graphic];
                const Material* pop = mask.mask->PopMaterial();
                if (pop && !push.mesh->indices.empty()) {
                    DrawItem removal = push;
                    removal.material = pop;
                    removal.stencil = pop->Stencil();
                    removal.colorMask = pop->ColorMask();
                    list.Add(removal);
                }
            }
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

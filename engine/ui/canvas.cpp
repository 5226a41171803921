/*
 * Gives root canvases their rectangles and drives the canvas part of each frame. Enabling a canvas
 * lists it and installs the frame hook, which runs RebuildAll: that walks the list, lays out each
 * root, and only then rebuilds the dirty layouts and graphic meshes that depend on it. Setters
 * that affect the rectangle apply it at once through UpdateLayout. Nested canvases skip that
 * layout and read scale factor, camera and pixel size through RootCanvas.
 */
#include "engine/ui/canvas.h"

#include <cmath>
#include <exception>
#include <memory>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout_rebuild.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

std::vector<Ref<Canvas>>& EnabledCanvases() {
    static std::vector<Ref<Canvas>> canvases;
    return canvases;
}

// One canvas-rebuild hook per running engine: a stopped engine drops its hooks, and the token
// with them.
void EnsureFrameHook() {
    // The hook's lambda holds the only lasting copy of the token, so this expires when the engine
    // drops the hook, and the next canvas enabled installs a new one. Without that capture it
    // would expire on return, and each enable would add another hook.
    static std::weak_ptr<int> installed;
    if (!installed.expired()) {
        return;
    }
    auto token = std::make_shared<int>(0);
    Engine::Current().AddFrameHook(FramePhase::CanvasRebuild, [token] { Canvas::RebuildAll(); });
    installed = token;
    CanvasDrawing::Current();
}

template <class T, class Setter>
void SetIfChanged(T current, T wanted, Setter set) {
    // UpdateLayout runs every frame; one with unchanged inputs should call no setter.
    if (!current.SameBits(wanted)) {
        set(wanted);
    }
}

}  // namespace

void Canvas::SetRenderMode(CanvasRenderMode mode) {
    m_renderMode = mode;
    UpdateLayout();
}

void Canvas::SetWorldCamera(Camera* camera) {
    m_camera = camera;
    UpdateLayout();
}

void Canvas::SetPlaneDistance(float distance) {
    m_planeDistance = distance;
    UpdateLayout();
}

float Canvas::ScaleFactor() const {
    return static_cast<float>(ScaleFactorExact());
}

double Canvas::ScaleFactorExact() const {
    const Canvas* root = RootCanvas();
    return root ? root->m_scaleFactor : m_scaleFactor;
}

void Canvas::SetScaleFactor(double factor) {
    // The negated test refuses NaN along with zero and negative values; UpdateLayout divides by
    // the factor.
    if (!(factor > 0) || !std::isfinite(factor)) {
        return;
    }
    m_scaleFactor = factor;
    UpdateLayout();
}

int Canvas::EffectiveSortingOrder() const {
    if (m_overrideSorting) {
        return m_sortingOrder;
    }
    const Canvas* root = RootCanvas();
    return root ? root->m_sortingOrder : m_sortingOrder;
}

bool Canvas::IsRootCanvas() const {
    return RootCanvas() == this;
}

Canvas* Canvas::RootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    // Goes on to the top after a match, so the highest enabled canvas wins; the break leaves only
    // the component loop. With none above, a canvas is its own root, even when disabled.
    for (Transform* t = GetTransform().Parent(); t; t = t->Parent()) {
        for (Canvas* canvas : t->GetGameObject().GetComponents<Canvas>()) {
            if (canvas->IsActiveAndEnabled()) {
                root = canvas;
                break;
            }
        }
    }
    return root;
}

Camera* Canvas::ScreenCamera() const {
    const Canvas* root = RootCanvas();
    if (root->m_renderMode == CanvasRenderMode::ScreenOverlay) {
        return nullptr;
    }
    return root->m_camera.Get();
}

Vector2 Canvas::PixelSize() const {
    const Canvas* root = RootCanvas();
    const Camera* camera =
        root->m_renderMode == CanvasRenderMode::ScreenCamera ? root->m_camera.Get() : nullptr;
    if (camera) {
        return {static_cast<float>(camera->PixelWidth()),
                static_cast<float>(camera->PixelHeight())};
    }
    return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}

void Canvas::UpdateLayout() {
    if (!IsActiveAndEnabled() || m_renderMode == CanvasRenderMode::World || !IsRootCanvas()) {
        return;
    }
    RectTransform& rect = EnsureRectTransform();
    Vector2 pixels = PixelSize();
    // 1920 x 1080 pixels at factor 1.5 make 1280 x 720 units. The division is done in double and
    // rounded once.
    Vector2 size{static_cast<float>(pixels.x / m_scaleFactor),
                 static_cast<float>(pixels.y / m_scaleFactor)};
    SetIfChanged(rect.AnchorMin(), Vector2::Zero(), [&](Vector2 v) { rect.SetAnchorMin(v); });
    SetIfChanged(rect.AnchorMax(), Vector2::Zero(), [&](Vector2 v) { rect.SetAnchorMax(v); });
    SetIfChanged(rect.Pivot(), Vector2{0.5f, 0.5f}, [&](Vector2 v) { rect.SetPivot(v); });
    SetIfChanged(rect.SizeDelta(), size, [&](Vector2 v) { rect.SetSizeDelta(v); });

    Vector3 scale, position;
    Quaternion rotation;
    const Camera* camera =
        m_renderMode == CanvasRenderMode::ScreenCamera ? m_camera.Get() : nullptr;
    if (camera) {
        // A plane in front of the camera that exactly fills its view.
        const Transform& eye = camera->GetTransform();
        rotation = eye.Rotation();
        position = eye.Position() + rotation * Vector3{0, 0, m_planeDistance};
        // Orthographic size 5 gives a height of 10; a 60 degree view at distance 100 gives 2 * 100
        // * tan(30), about 115.5.
        float viewHeight =
            camera->Orthographic()
                ? 2 * camera->OrthographicSize()
                : 2 * m_planeDistance * std::tan(camera->FieldOfView() * 0.5f * kDeg2Rad);
        // One factor serves both axes, as the rectangle has the shape of the camera's target. A
        // height of 10 over 720 units gives about 0.0139.
        float unit = size.y > 0 ? viewHeight / size.y : 1.0f;
        scale = {unit, unit, unit};
    } else {
        // World units are screen pixels: the lower-left corner sits at the origin.
        float factor = static_cast<float>(m_scaleFactor);
        // Undoes the division above: 1280 units * 1.5 are 1920 again. The pivot is the centre, so
        // the position is half the screen.
        scale = {factor, factor, factor};
        position = {pixels.x * 0.5f, pixels.y * 0.5f, 0};
    }
    SetIfChanged(rect.LocalScale(), scale, [&](Vector3 v) { rect.SetLocalScale(v); });
    if (!rect.Rotation().ApproximatelyEquals(rotation, 1e-7f)) {
        rect.SetRotation(rotation);
    }
    SetIfChanged(rect.Position(), position, [&](Vector3 v) { rect.SetPosition(v); });
}

std::vector<Canvas*> Canvas::ActiveCanvases() {
    std::vector<Canvas*> canvases;
    for (const Ref<Canvas>& ref : EnabledCanvases()) {
        if (Canvas* canvas = ref.Get(); canvas && canvas->IsActiveAndEnabled()) {
            canvases.push_back(canvas);
        }
    }
    return canvases;
}

void Canvas::RebuildAll() {
    // A copy, because applying a layout may enable or disable canvases, which edits the list. Each
    // entry is tested again just before use for the same reason.
    std::vector<Ref<Canvas>> canvases(EnabledCanvases());
    for (const Ref<Canvas>& ref : canvases) {
        Canvas* canvas = ref.Get();
        if (!canvas || !canvas->IsActiveAndEnabled()) {
            continue;
        }
        // Caught per canvas, so that one failure does not keep the others from their layout.
        try {
            CanvasScaler* scaler = canvas->GetComponent<CanvasScaler>();
            if (scaler && scaler->IsActiveAndEnabled()) {
                scaler->Apply();
            } else {
                canvas->UpdateLayout();
            }
        } catch (const std::exception& error) {
            Debug::LogException("canvas '" + canvas->Name() + "': " + error.what());
        }
    }
    RebuildDirtyLayouts();
    // Meshes follow the rectangles the layouts just placed.
    Graphic::RebuildAllDirty();
}

void Canvas::Awake() {
    EnsureRectTransform();
}

void Canvas::OnEnable() {
    EnsureFrameHook();
    auto& canvases = EnabledCanvases();
    // Also drops entries of destroyed canvases. Enabling again moves a canvas to the end and never
    // lists it twice.
    std::erase_if(canvases, [this](const Ref<Canvas>& ref) { return !ref || ref.Get() == this; });
    canvases.emplace_back(this);
    UpdateLayout();
}

void Canvas::OnDisable() {
    std::erase_if(EnabledCanvases(),
                  [this](const Ref<Canvas>& ref) { return !ref || ref.Get() == this; });
}

RectTransform& Canvas::EnsureRectTransform() {
    if (auto* rect = dynamic_cast<RectTransform*>(&GetTransform())) {
        return *rect;
    }
    RectTransform* rect = GetGameObject().AddComponent<RectTransform>();
    if (!rect) {
        throw std::logic_error("cannot give '" + Name() + "' a rectangle transform");
    }
    return *rect;
}

}  // namespace engine

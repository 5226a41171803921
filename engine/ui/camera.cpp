/*
 * Converts points and rays between world, viewport (0 to 1 across the view) and screen pixels,
 * runs the image hooks on a camera's object and keeps the list of enabled cameras. Point
 * conversions pass through camera space, where z is the distance ahead, and take their proportions
 * from the render target or, without one, the screen. Enabling and disabling a camera edits the
 * shared list; AllCameras filters and sorts it at each call, and Main picks from that result.
 */
#include "engine/ui/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/render_texture.h"
#include "engine/ui/canvas_drawing.h"

namespace engine {
namespace {

// Enabled cameras in the order they were enabled; destroyed ones read as empty.
std::vector<Ref<Camera>>& EnabledCameras() {
    static std::vector<Ref<Camera>> cameras;
    return cameras;
}

}  // namespace

bool Camera::SeesLayer(int layer) const {
    // The range is tested first because shifting by a negative count or by the full width is
    // undefined. A mask of 5 shows layers 0 and 2.
    return layer >= 0 && layer < 32 && (m_cullingMask >> layer & 1u) != 0;
}

int Camera::PixelWidth() const {
    return m_target ? m_target->Width() : Screen::Width();
}

int Camera::PixelHeight() const {
    return m_target ? m_target->Height() : Screen::Height();
}

float Camera::Aspect() const {
    int width = PixelWidth(), height = PixelHeight();
    // Without a usable size the aspect is 1, which avoids a division by zero.
    return width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
}

Matrix4x4 Camera::CameraToWorldMatrix() const {
    const Transform& transform = GetTransform();
    // The scale is left at one, so scaling the camera's object does not change the view.
    return Matrix4x4::TRS(transform.Position(), transform.Rotation(), Vector3::One());
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
    return CameraToWorldMatrix().Inverse();
}

Matrix4x4 Camera::WorldToPixelsMatrix() const {
    const auto width = static_cast<float>(PixelWidth());
    const auto height = static_cast<float>(PixelHeight());
    // Half the view's height at distance 1 (perspective) or anywhere (orthographic).
    float halfHeight =
        m_orthographic ? m_orthographicSize : std::tan(m_fieldOfView * 0.5f * kDeg2Rad);
    // Deriving the width from the aspect keeps pixels square: at 200 x 100 with orthographic size
    // 5, the halves are 10 and 5, and both axes get 10 pixels per unit.
    float halfWidth = halfHeight * Aspect();
    Matrix4x4 projection;
    projection.At(0, 0) = width * 0.5f / halfWidth;
    projection.At(1, 1) = height * 0.5f / halfHeight;
    if (m_orthographic) {
        projection.At(0, 3) = width * 0.5f;
        projection.At(1, 3) = height * 0.5f;
    } else {
        // The centre offset grows with the distance, which w divides out again.
        projection.At(0, 2) = width * 0.5f;
        projection.At(1, 2) = height * 0.5f;
        // Makes w the distance z. In a view 800 wide, a point straight ahead at distance 10 gets x
        // = 400 * 10, and dividing by w brings it back to 400, the centre.
        projection.At(3, 2) = 1;
        projection.At(3, 3) = 0;
    }
    return projection * WorldToCameraMatrix();
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 p = WorldToCameraMatrix().MultiplyPoint(world);
    // In perspective the visible height grows with distance: a field of view of 60 degrees shows
    // about 5.77 units either side of the centre at distance 10.
    float halfHeight =
        m_orthographic ? m_orthographicSize : p.z * std::tan(m_fieldOfView * 0.5f * kDeg2Rad);
    float halfWidth = halfHeight * Aspect();
    // z stays a distance in world units rather than 0 to 1, because ViewportToWorldPoint needs it
    // to undo the projection.
    return {p.x / halfWidth * 0.5f + 0.5f, p.y / halfHeight * 0.5f + 0.5f, p.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
    float halfHeight = m_orthographic ? m_orthographicSize
                                      : viewport.z * std::tan(m_fieldOfView * 0.5f * kDeg2Rad);
    float halfWidth = halfHeight * Aspect();
    // Reverses WorldToViewportPoint: a viewport x of 0.75 with a half width of 10 lies 0.25 * 2 *
    // 10 = 5 units right of the centre.
    Vector3 p{(viewport.x - 0.5f) * 2 * halfWidth, (viewport.y - 0.5f) * 2 * halfHeight,
              viewport.z};
    return CameraToWorldMatrix().MultiplyPoint(p);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 viewport = WorldToViewportPoint(world);
    return {viewport.x * static_cast<float>(PixelWidth()),
            viewport.y * static_cast<float>(PixelHeight()), viewport.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    int width = PixelWidth(), height = PixelHeight();
    // An axis without pixels falls back to the middle of the view instead of dividing by zero.
    return ViewportToWorldPoint({width > 0 ? screen.x / static_cast<float>(width) : 0.5f,
                                 height > 0 ? screen.y / static_cast<float>(height) : 0.5f,
                                 screen.z});
}

Ray Camera::ViewportPointToRay(Vector2 viewport) const {
    Vector3 origin = ViewportToWorldPoint(viewport.ToVector3(m_near));
    // Orthographic rays are parallel and all follow the camera's forward axis; perspective rays
    // spread from the camera's position through the point on the near plane.
    if (m_orthographic) {
        return Ray(origin, GetTransform().Rotation() * Vector3{0, 0, 1});
    }
    return Ray(origin, origin - GetTransform().Position());
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    int width = PixelWidth(), height = PixelHeight();
    return ViewportPointToRay({width > 0 ? screen.x / static_cast<float>(width) : 0.5f,
                               height > 0 ? screen.y / static_cast<float>(height) : 0.5f});
}

std::vector<PostRenderImageHook*> Camera::ImageHooks() const {
    std::vector<PostRenderImageHook*> hooks;
    const GameObject& object = GetGameObject();
    if (!object.ActiveInHierarchy()) {
        return hooks;
    }
    for (size_t i = 0; i < object.ComponentCount(); ++i) {
        Component* component = object.ComponentAt(i);
        auto* hook = dynamic_cast<PostRenderImageHook*>(component);
        if (!hook || component->IsDestroyed()) {
            continue;
        }
        // Only a Behaviour can be switched off; a hook on another kind of component runs as long
        // as the object is active.
        if (auto* behaviour = dynamic_cast<Behaviour*>(component);
            behaviour && !behaviour->IsActiveAndEnabled()) {
            continue;
        }
        hooks.push_back(hook);
    }
    return hooks;
}

bool Camera::ApplyImageHooks(RenderTexture& rendered, RenderTexture& destination,
                             const TemporaryImage& makeTemporary) const {
    std::vector<PostRenderImageHook*> hooks = ImageHooks();
    // Nothing has been written to the destination at this point, so on false the caller still has
    // to deliver the image itself.
    if (hooks.empty()) {
        return false;
    }
    // Two temporaries are enough: each step reads the previous one and writes the other.
    std::shared_ptr<RenderTexture> temporaries[2];
    RenderTexture* source = &rendered;
    for (size_t i = 0; i < hooks.size(); ++i) {
        RenderTexture* target = &destination;
        if (i + 1 < hooks.size()) {
            // Alternating slots keep a hook from reading the image it writes. Four hooks go from
            // rendered to temporary 0, 1, 0 and then the destination; a single hook writes
            // straight to the destination and makes no temporary.
            auto& slot = temporaries[i % 2];
            if (!slot) {
                slot = makeTemporary(rendered.Width(), rendered.Height());
            }
            target = slot.get();
        }
        hooks[i]->OnRenderedImage(*source, *target);
        source = target;
    }
    return true;
}

std::vector<Camera*> Camera::AllCameras() {
    std::vector<Camera*> cameras;
    for (const Ref<Camera>& ref : EnabledCameras()) {
        if (Camera* camera = ref.Get(); camera && camera->IsActiveAndEnabled()) {
            cameras.push_back(camera);
        }
    }
    // Lower depths come first, and the stable sort keeps cameras of equal depth in the order they
    // were enabled.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->Depth() < b->Depth(); });
    return cameras;
}

Camera* Camera::Main() {
    for (Camera* camera : AllCameras()) {
        // With several main cameras, the one of lowest depth wins, because the list is already
        // sorted.
        if (camera->IsMainCamera()) {
            return camera;
        }
    }
    return nullptr;
}

void Camera::OnEnable() {
    // A camera draws meshes without any canvas: the frame's drawing must exist.
    CanvasDrawing::Current();
    auto& cameras = EnabledCameras();
    // Removing this camera before adding it prevents a duplicate and moves it to the end, as the
    // latest enabled. References to destroyed cameras are cleared in the same pass.
    std::erase_if(cameras, [this](const Ref<Camera>& ref) { return !ref || ref.Get() == this; });
    cameras.emplace_back(this);
}

void Camera::OnDisable() {
    std::erase_if(EnabledCameras(),
                  [this](const Ref<Camera>& ref) { return !ref || ref.Get() == this; });
}

}  // namespace engine

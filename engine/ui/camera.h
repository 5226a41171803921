#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class RenderTexture;
class Texture2D;

enum class CameraClearMode { SolidColor, DepthOnly, Nothing };

// A component that rewrites a camera's finished image: `source` is what the camera (or the hook
// before this one) produced; the hook writes its result into `destination`, which has the same
// size. Only hooks on enabled behaviours of active objects run.
class PostRenderImageHook {
  public:
    virtual ~PostRenderImageHook() = default;
    virtual void OnRenderedImage(RenderTexture& source, RenderTexture& destination) = 0;
};

// A view of the scene: looks along its object's +z with +y up, draws the layers of its culling
// mask after the cameras of lower depth, into its target texture or (without one) the screen.
// Screen points are pixels of that target from its lower-left corner, with z the distance along
// the viewing direction. The camera's own scale plays no part.
class Camera : public Behaviour {
  public:
    bool Orthographic() const { return m_orthographic; }
    void SetOrthographic(bool orthographic) { m_orthographic = orthographic; }
    // Half the view's height in world units (orthographic).
    float OrthographicSize() const { return m_orthographicSize; }
    void SetOrthographicSize(float size) { m_orthographicSize = size; }
    // The vertical view angle in degrees (perspective).
    float FieldOfView() const { return m_fieldOfView; }
    void SetFieldOfView(float degrees) { m_fieldOfView = degrees; }
    float NearClipPlane() const { return m_near; }
    void SetNearClipPlane(float distance) { m_near = distance; }
    float FarClipPlane() const { return m_far; }
    void SetFarClipPlane(float distance) { m_far = distance; }

    float Depth() const { return m_depth; }
    void SetDepth(float depth) { m_depth = depth; }
    // One bit per object layer (bit n: layer n).
    std::uint32_t CullingMask() const { return m_cullingMask; }
    void SetCullingMask(std::uint32_t mask) { m_cullingMask = mask; }
    bool SeesLayer(int layer) const;
    CameraClearMode ClearMode() const { return m_clearMode; }
    void SetClearMode(CameraClearMode mode) { m_clearMode = mode; }
    Color BackgroundColor() const { return m_background; }
    void SetBackgroundColor(Color color) { m_background = color; }

    // What the camera draws into; null for the screen. The frame's drawing draws only into a
    // RenderTexture: a plain texture gives the camera its sizes, but the camera is not drawn.
    const std::shared_ptr<Texture2D>& TargetTexture() const { return m_target; }
    void SetTargetTexture(std::shared_ptr<Texture2D> texture) { m_target = std::move(texture); }
    int PixelWidth() const;
    int PixelHeight() const;
    // Width / height of the target; 1 for an empty one.
    float Aspect() const;

    Vector3 WorldToScreenPoint(Vector3 world) const;
    // `screen.z` is the distance along the viewing direction.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // Viewport points are fractions of the target, 0 to 1.
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    // Starts on the near plane.
    Ray ScreenPointToRay(Vector2 screen) const;
    Ray ViewportPointToRay(Vector2 viewport) const;

    Matrix4x4 WorldToCameraMatrix() const;
    Matrix4x4 CameraToWorldMatrix() const;
    // World points to the target's pixels in homogeneous form, what WorldToScreenPoint does as a
    // matrix: a point (x, y, z, w) lands on pixel (x / w, y / w); z is the distance along the
    // viewing direction, and w that distance in perspective, 1 orthographic.
    Matrix4x4 WorldToPixelsMatrix() const;

    // The post-render hooks on the camera's object, in component order.
    std::vector<PostRenderImageHook*> ImageHooks() const;
    // Runs the hooks as a chain from `rendered` to `destination`, taking intermediate images of
    // the same size from `makeTemporary`. False, with nothing written, when there is no hook:
    // the caller then copies `rendered` itself.
    using TemporaryImage = std::function<std::shared_ptr<RenderTexture>(int width, int height)>;
    bool ApplyImageHooks(RenderTexture& rendered, RenderTexture& destination,
                         const TemporaryImage& makeTemporary) const;

    // Enabled cameras of active objects, by depth (equal depths in the order they were enabled).
    static std::vector<Camera*> AllCameras();

    // Whether it is the scene's main camera: the one that helpers casting rays into the scene
    // look through.
    bool IsMainCamera() const { return m_main; }
    void SetMainCamera(bool main) { m_main = main; }
    // The first of AllCameras() marked main, or null.
    static Camera* Main();

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    bool m_orthographic = false;
    float m_orthographicSize = 5;
    float m_fieldOfView = 60;
    float m_near = 0.3f;
    float m_far = 1000;
    float m_depth = 0;
    std::uint32_t m_cullingMask = ~std::uint32_t{0};
    CameraClearMode m_clearMode = CameraClearMode::SolidColor;
    Color m_background{0.19f, 0.3f, 0.47f, 0};
    std::shared_ptr<Texture2D> m_target;
    bool m_main = false;
};

}  // namespace engine

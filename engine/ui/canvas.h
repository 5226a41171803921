#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Camera;
class RectTransform;

enum class CanvasRenderMode {
    // Drawn over the screen: the root canvas covers it, one world unit per screen pixel.
    ScreenOverlay,
    // Drawn by a camera, on a plane `PlaneDistance` in front of it that fills its view; without
    // a camera, as ScreenOverlay.
    ScreenCamera,
    // A rectangle in the scene like any other; its transform is left alone.
    World,
};

// The root of a UI tree. A root canvas (one with no enabled canvas above it) in a screen mode
// owns its rectangle transform: its size is the screen (or camera target) in pixels divided by
// the scale factor, its pivot the centre, and it is placed and scaled to cover the screen. That
// layout is applied when the canvas is enabled, when its settings change, and in every frame's
// canvas-rebuild phase, after the scalers (CanvasScaler) have set the scale factors.
//
// A nested canvas takes the scale factor and camera of its root, and its sorting order too
// unless it overrides sorting.
class Canvas : public Behaviour {
  public:
    CanvasRenderMode RenderMode() const { return m_renderMode; }
    void SetRenderMode(CanvasRenderMode mode);
    Camera* WorldCamera() const { return m_camera.Get(); }
    void SetWorldCamera(Camera* camera);
    float PlaneDistance() const { return m_planeDistance; }
    void SetPlaneDistance(float distance);

    // The root's for a nested canvas.
    float ScaleFactor() const;
    // Values of 0 or less are ignored. Kept in double precision, so that canvas sizes computed
    // from exact screen ratios come out exact.
    void SetScaleFactor(double factor);
    double ScaleFactorExact() const;
    float ReferencePixelsPerUnit() const { return m_referencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float pixels) { m_referencePixelsPerUnit = pixels; }

    int SortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int order) { m_sortingOrder = order; }
    const std::string& SortingLayerName() const { return m_sortingLayer; }
    void SetSortingLayerName(std::string name) { m_sortingLayer = std::move(name); }
    bool OverrideSorting() const { return m_overrideSorting; }
    void SetOverrideSorting(bool value) { m_overrideSorting = value; }
    // The order the canvas draws in: its own on a root or with override sorting, else its
    // root's.
    int EffectiveSortingOrder() const;

    bool IsRootCanvas() const;
    // The topmost enabled canvas at or above this one.
    Canvas* RootCanvas() const;
    // The camera that shows this canvas on screen: null over the screen, the world camera in
    // the camera and world modes. Screen conversions for this canvas take it.
    Camera* ScreenCamera() const;
    // The pixels the root canvas covers: the camera's target in camera mode, else the screen.
    Vector2 PixelSize() const;

    // Applies the root canvas layout now (nothing for nested or world canvases).
    void UpdateLayout();

    // Enabled canvases of active objects, in the order they were enabled.
    static std::vector<Canvas*> ActiveCanvases();
    // What the canvas-rebuild phase runs: every enabled scaler, then every canvas layout, then the
    // layouts marked for rebuild (layout_rebuild.h), then the dirty graphic meshes.
    static void RebuildAll();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    RectTransform& EnsureRectTransform();

    CanvasRenderMode m_renderMode = CanvasRenderMode::ScreenOverlay;
    Ref<Camera> m_camera;
    float m_planeDistance = 100;
    double m_scaleFactor = 1;
    float m_referencePixelsPerUnit = 100;
    int m_sortingOrder = 0;
    std::string m_sortingLayer = "Default";
    bool m_overrideSorting = false;
};

}  // namespace engine

#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Canvas;

enum class CanvasScaleMode {
    // The scale factor is a fixed number.
    ConstantPixelSize,
    // The scale factor follows the screen size against a reference resolution.
    ScaleWithScreenSize,
};

enum class ScreenMatchMode {
    // Blend the width and height ratios in log space by the match value (0 width, 1 height).
    MatchWidthOrHeight,
    // The smaller ratio: the reference resolution always fits on the screen.
    Expand,
    // The larger ratio: the reference resolution always covers the screen.
    Shrink,
};

// Sets the scale factor (and the reference pixels per unit) of the root canvas on the same
// object: when enabled, when its settings change, and in every frame's canvas-rebuild phase,
// so a screen-size change is seen before the frame's end-of-frame routines run.
class CanvasScaler : public Behaviour {
  public:
    CanvasScaleMode ScaleMode() const { return m_mode; }
    void SetScaleMode(CanvasScaleMode mode);
    // The factor in constant-pixel-size mode.
    float ConstantScaleFactor() const { return m_constantFactor; }
    void SetConstantScaleFactor(float factor);
    Vector2 ReferenceResolution() const { return m_referenceResolution; }
    void SetReferenceResolution(Vector2 resolution);
    ScreenMatchMode MatchMode() const { return m_matchMode; }
    void SetMatchMode(ScreenMatchMode mode);
    float MatchWidthOrHeight() const { return m_match; }
    // Clamped to 0..1.
    void SetMatchWidthOrHeight(float match);
    float ReferencePixelsPerUnit() const { return m_referencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float pixels);

    // The factor for a screen of this size. With screen-size scaling and width-or-height
    // matching it is 2^lerp(log2(w / refW), log2(h / refH), match), the plain ratio at match 0
    // or 1; a screen or reference size of 0 or less gives 1.
    double ComputeScaleFactor(Vector2 screenSize) const;

    // Sets the canvas's factor now and lays it out.
    void Apply();

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    Canvas* TargetCanvas() const;

    CanvasScaleMode m_mode = CanvasScaleMode::ConstantPixelSize;
    float m_constantFactor = 1;
    Vector2 m_referenceResolution{800, 600};
    ScreenMatchMode m_matchMode = ScreenMatchMode::MatchWidthOrHeight;
    float m_match = 0;
    float m_referencePixelsPerUnit = 100;
};

}  // namespace engine

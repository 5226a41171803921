/*
 * Turns the canvas's pixel size into a scale factor and hands it, with the reference pixels per
 * unit, to the root canvas on the same object. Every setter stores its value and calls Apply,
 * which does nothing while the component is inactive; OnEnable then applies what was stored
 * meanwhile.
 */
#include "engine/ui/canvas_scaler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"

namespace engine {

void CanvasScaler::SetScaleMode(CanvasScaleMode mode) {
    m_mode = mode;
    Apply();
}

void CanvasScaler::SetConstantScaleFactor(float factor) {
    m_constantFactor = factor;
    Apply();
}

void CanvasScaler::SetReferenceResolution(Vector2 resolution) {
    m_referenceResolution = resolution;
    Apply();
}

void CanvasScaler::SetMatchMode(ScreenMatchMode mode) {
    m_matchMode = mode;
    Apply();
}

void CanvasScaler::SetMatchWidthOrHeight(float match) {
    m_match = std::clamp(match, 0.0f, 1.0f);
    Apply();
}

void CanvasScaler::SetReferencePixelsPerUnit(float pixels) {
    m_referencePixelsPerUnit = pixels;
    Apply();
}

double CanvasScaler::ComputeScaleFactor(Vector2 screenSize) const {
    if (m_mode == CanvasScaleMode::ConstantPixelSize) {
        return m_constantFactor;
    }
    // Written as a negated "all positive" so that NaN, which fails every comparison, also ends
    // here instead of reaching the divisions.
    if (!(screenSize.x > 0 && screenSize.y > 0 && m_referenceResolution.x > 0 &&
          m_referenceResolution.y > 0)) {
        return 1;
    }
    // A 1600 by 600 screen against 800 by 600 gives ratios 2 and 1: Expand returns 1, Shrink 2,
    // and a match of 0.5 about 1.41.
    double widthRatio = static_cast<double>(screenSize.x) / m_referenceResolution.x;
    double heightRatio = static_cast<double>(screenSize.y) / m_referenceResolution.y;
    switch (m_matchMode) {
        case ScreenMatchMode::Expand:
            return std::min(widthRatio, heightRatio);
        case ScreenMatchMode::Shrink:
            return std::max(widthRatio, heightRatio);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    // The ends are the plain ratios, so that a canvas matched to one side has exactly the
    // reference length on it.
    if (m_match <= 0) {
        return widthRatio;
    }
    if (m_match >= 1) {
        return heightRatio;
    }
    // In log space opposite ratios cancel: 2 and 0.5 have logs 1 and -1, so a match of 0.5 gives
    // 2^0 = 1, where a plain average would give 1.25.
    double logWidth = std::log2(widthRatio);
    double logHeight = std::log2(heightRatio);
    return std::exp2(logWidth + (logHeight - logWidth) * m_match);
}

void CanvasScaler::Apply() {
    if (!IsActiveAndEnabled()) {
        return;
    }
    Canvas* canvas = TargetCanvas();
    if (!canvas) {
        return;
    }
    canvas->SetReferencePixelsPerUnit(m_referencePixelsPerUnit);
    canvas->SetScaleFactor(ComputeScaleFactor(canvas->PixelSize()));
}

void CanvasScaler::OnEnable() {
    Apply();
}

// Puts back fixed values, the same as this class's defaults, so the canvas does not keep the last
// computed scale.
void CanvasScaler::OnDisable() {
    if (Canvas* canvas = TargetCanvas()) {
        canvas->SetReferencePixelsPerUnit(100);
        canvas->SetScaleFactor(1);
    }
}

// Looked up on each call, so a canvas added or nested later is judged as it stands. Null makes
// Apply and OnDisable leave the canvas alone.
Canvas* CanvasScaler::TargetCanvas() const {
    Canvas* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->IsRootCanvas() || canvas->RenderMode() == CanvasRenderMode::World) {
        return nullptr;
    }
    return canvas;
}

}  // namespace engine

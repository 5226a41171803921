#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {
class RectTransform;
}

namespace Tessel {

// Scales its object up to fill a canvas larger than the reference resolution, and tells others
// the factor (GetFillScale). The canvas is the "Canvas" child of the GameManager's object, or,
// without a GameManager, the object three levels up.
class UIRatioScale : public engine::Behaviour {
  public:
    bool adaptX = true;
    bool adaptY = true;
    bool adaptWidthToHeight = true;
    bool adaptHeightToWidth = true;

    // 1 when the canvas is not larger than the reference on either side; otherwise the factor
    // the flags choose. Throws engine::MissingReferenceError when the canvas or its scaler is
    // missing.
    float GetFillScale() const;

  protected:
    void Start() override;

  private:
    struct Ratios {
        bool larger = false;  // the canvas exceeds the reference on some side
        bool wider = false;
        bool taller = false;
        float sx = 1;
        float sy = 1;
        float m = 1;
    };
    Ratios ReadRatios() const;
    engine::RectTransform& FindCanvas() const;
    float ChooseUniform(const Ratios& ratios) const;
};

}  // namespace Tessel

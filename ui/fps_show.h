#pragma once

#include <string>

#include "engine/core/component.h"

namespace Tessel {

// The general float format: the shortest of fixed and exponent notation for `value` rounded to
// `digits` significant digits, without trailing zeros ("30", "29.97003", "1E-05", "1.234568E+07").
std::string FormatGeneralFloat(float value, int digits = 7);

// A frame-rate counter: about once a second (m_UpdateShowDeltaTime of real time) the text on its
// object becomes "FPS: " and the frames counted since the last update divided by the time gone.
class FPSShow : public engine::Behaviour {
  public:
    float m_LastUpdateShowTime = 0;
    float m_UpdateShowDeltaTime = 1;
    int m_FrameUpdate = 0;
    float m_FPS = 0;

  protected:
    void Start() override;
    // Throws MissingReferenceError when an update is due and the object has no text.
    void Update() override;
};

}  // namespace Tessel

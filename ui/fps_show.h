#pragma once

#include "engine/core/component.h"

namespace Tessel {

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

#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace Tessel {

// A floating notice: destroys its object `times` seconds after it starts. With `showUpAnim` it
// rises 80 units over `times` - 1 seconds; with `showGradualChange` as well, the image (or else
// the text) of each of its children then fades out over 0.8 seconds. Without `showUpAnim` it
// neither rises nor fades.
class TimingToStop : public engine::Behaviour {
  public:
    static constexpr float kRise = 80;
    static constexpr float kFadeSeconds = 0.8f;

    float times = 2;
    bool showGradualChange = false;
    bool showUpAnim = false;

    // The two routines while they wait.
    bool Destroying() const { return static_cast<bool>(m_destroyRoutine); }
    bool Fading() const { return static_cast<bool>(m_fadeRoutine); }

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    engine::Routine DestroyAfterTimes();
    engine::Routine FadeChildren();

    engine::Coroutine m_destroyRoutine;
    engine::Coroutine m_fadeRoutine;
};

}  // namespace Tessel

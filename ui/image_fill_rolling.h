#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"

namespace engine {
class Image;
}

namespace Tessel {

// Fills the image of its object: `proNum` full bars first, each from empty, then up to
// `targePersent`, every pass over `duration` seconds with the tweening library's default
// easing. With proNum 2 and targePersent 0.3 the bar fills twice and then to 0.3; a fractional
// proNum such as 0.5 fills once to 1, becomes -0.5 and the bar stays full.
class ImageFillRolling : public engine::Behaviour {
  public:
    float duration = 0;
    float targePersent = 1;
    float proNum = 0;
    engine::Ref<engine::Image> imageCom;
    engine::Tween tweener;

    // Does nothing before the component has started or while `duration` ≤ 0 (an object without
    // an image logs an error instead). Otherwise runs the fill from where it is to 1 while
    // `proNum` is not 0, else to `targePersent`. A run still going is stopped where it is.
    void PlayAnim();
    // Stops the run going now where it is; the fill stays as it is.
    void StopAnim();

    bool Started() const { return bStart; }

  protected:
    void Start() override;
    // A full bar with passes left starts the next pass from empty.
    void Update() override;

  private:
    bool bStart = false;
};

}  // namespace Tessel

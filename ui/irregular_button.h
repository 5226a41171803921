#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/event_listeners.h"

namespace engine {
class Image;
}

namespace Tessel {

// Makes the image of its object refuse pointers over the transparent parts of its sprite, so
// that a button of any outline takes only the presses on what it shows.
class IrregularButton : public engine::Behaviour, public engine::ClickListener {
  public:
    engine::Ref<engine::Image> image;
    // Pixels with less alpha than this let pointers through.
    float m_EventAlphaThreshold = 0.1f;

    // Takes the clicks on its object; the button beside it acts on them.
    void OnPointerClick(engine::PointerEvent& event) override;

  protected:
    // Takes the image; one with a sprite gets the threshold as its alpha hit threshold. Without
    // an image it logs a warning and does nothing.
    void Start() override;
};

}  // namespace Tessel

#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Transform;
}

namespace Tessel {

class UIRatioScale;

// Cancels the fill scale of the UIRatioScale on the same object on the object and everything
// active below it, so that marked parts ("sacle", "dian5_1") alone keep the enlargement.
class SetChildScale : public engine::Behaviour {
  public:
    engine::Ref<UIRatioScale> uiScale;
    std::vector<engine::Ref<engine::Transform>> tasList;
    float scale = 1;

  protected:
    // Throws engine::MissingReferenceError when the object has no UIRatioScale.
    void Start() override;
};

}  // namespace Tessel

#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/model/model_graphic.h"
#include "engine/model/model_hit_test.h"

namespace Tessel {

// Forwards taps on a character model to the scripts. When it starts it takes the hit test beside
// `Model` (when `Model` is set) and makes room for 4 hits. In every frame in which the primary
// pointer went down, it casts a ray through the first press of the frame from the main camera
// (engine::Camera::Main; without one, from the camera that shows the model's canvas, none over
// the screen) against the model's drawables, and hands the names of what it hit, front-most
// first, to ModelLuaUtils::touchCallback. A tap that hits nothing calls nothing.
class ModelRaycastHitUtil : public engine::Behaviour {
  public:
    engine::Ref<engine::ModelGraphic> Model;
    engine::Ref<engine::ModelHitTest> Raycaster;
    std::vector<engine::ModelHit> Results;

    static constexpr int kMaxHits = 4;

  protected:
    void Start() override;
    void Update() override;
};

}  // namespace Tessel

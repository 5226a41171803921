#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class SkeletonBone;
class SkeletonFigure;
class Transform;
}  // namespace engine

namespace Tessel {

// Keeps a UI object on a bone of a skeleton graphic: after every frame it is placed at the
// bone's position (in the canvas's units, through the skeleton's transform), and, as the
// options say, turned with the bone, scaled by the bone's local scale and mirrored with the
// skeleton. The bone is named by a slot: the object follows the bone that slot hangs on.
class BoneFollowerGraphic : public engine::Behaviour {
  public:
    engine::Ref<engine::SkeletonFigure> SkeletonGraphic;
    bool initializeOnAwake = true;
    // The name of a slot.
    std::string boneName;
    bool followBoneRotation = true;
    bool followSkeletonFlip = true;
    bool followLocalScale = false;
    // Whether the object sits in the skeleton's plane (z 0) or keeps its own z.
    bool followZPosition = true;
    std::shared_ptr<engine::SkeletonBone> bone;
    bool valid = false;

    void SetSkeletonGraphic(engine::SkeletonFigure* skeletonGraphic);
    // Follows the bone of the slot `name` (true), or writes the error "Bone not found: " + name
    // and keeps what it followed (false).
    bool SetBone(std::string_view name);
    void Initialize();

    // The engine's entry points: when created and after every frame.
    void Awake() override;
    void LateUpdate() override;

  private:
    void Follow();

    engine::Ref<engine::Transform> skeletonTransform;
    bool skeletonTransformIsParent = false;
};

}  // namespace Tessel

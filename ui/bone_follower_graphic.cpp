/*
 * Resolves a slot name to a bone and copies that bone's pose to the object's transform each frame.
 * Initialize records what the later steps rely on: whether the graphic is usable, its transform,
 * and whether that is the object's parent. LateUpdate checks this again, and only with a valid
 * graphic and a bone does it call Follow, which dereferences both unchecked.
 */
#include "ui/bone_follower_graphic.h"

#include <cmath>

#include "engine/assets/sprite.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/ui/canvas.h"

namespace Tessel {

void BoneFollowerGraphic::SetSkeletonGraphic(engine::SkeletonFigure* skeletonGraphic) {
    SkeletonGraphic = skeletonGraphic;
    Initialize();
}

bool BoneFollowerGraphic::SetBone(std::string_view name) {
    engine::SkeletonFigure* graphic = SkeletonGraphic.Get();
    engine::Skeleton* skeleton = graphic && graphic->IsValid() ? graphic->GetSkeleton() : nullptr;
    const engine::SkeletonSlot* slot = skeleton ? skeleton->FindSlot(name) : nullptr;
    if (!slot) {
        engine::Debug::LogError("Bone not found: " + std::string(name));
        return false;
    }
    // The entry is taken from Bones() because LateUpdate compares this same pointer with the one
    // at the same index to notice a replaced skeleton.
    bone = skeleton->Bones()[static_cast<size_t>(slot->bone->Index())];
    boneName = std::string(name);
    return true;
}

void BoneFollowerGraphic::Initialize() {
    // Cleared first, so that a failed lookup below cannot leave a bone of the former skeleton
    // behind.
    bone = nullptr;
    engine::SkeletonFigure* graphic = SkeletonGraphic.Get();
    valid = graphic && graphic->IsValid();
    if (!valid) {
        return;
    }
    skeletonTransform = &graphic->GetTransform();
    // Decided only here: a change of parent counts from the next Initialize.
    skeletonTransformIsParent = GetTransform().Parent() == skeletonTransform.Get();
    if (!boneName.empty()) {
        SetBone(boneName);
    }
}

void BoneFollowerGraphic::Awake() {
    if (initializeOnAwake) {
        Initialize();
    }
}

void BoneFollowerGraphic::LateUpdate() {
    engine::SkeletonFigure* graphic = SkeletonGraphic.Get();
    // A skeleton made again (new data) is a new set of bones.
    if (valid &&
        (!graphic || !graphic->IsValid() || !skeletonTransform ||
         (bone && graphic->GetSkeleton()->Bones().size() <= static_cast<size_t>(bone->Index())) ||
         (bone && graphic->GetSkeleton()->Bones()[static_cast<size_t>(bone->Index())] != bone))) {
        valid = false;
    }
    if (!valid) {
        Initialize();
        // The new bone is first followed in the next frame.
        return;
    }
    if (!bone) {
        // Reached when Initialize found no such slot, or when the name was set later; the lookup
        // is repeated each frame until it succeeds.
        if (boneName.empty() || !SetBone(boneName)) {
            return;
        }
    }
    Follow();
}

void BoneFollowerGraphic::Follow() {
    engine::SkeletonFigure& graphic = *SkeletonGraphic.Get();
    const engine::Skeleton& skeleton = *graphic.GetSkeleton();
    const engine::Canvas* canvas = graphic.GetCanvas();
    float scale = canvas ? canvas->ReferencePixelsPerUnit() : engine::Sprite::kDefaultPixelsPerUnit;
    engine::Transform& transform = GetTransform();
    // Bone coordinates are in skeleton units: 1.5 at 100 pixels per unit becomes 150.
    engine::Vector3 onSkeleton{bone->WorldX() * scale, bone->WorldY() * scale, 0};

    // The factor enters both the angle and the x scale. For an unrotated bone (A 1, C 0) and flipX
    // -1 the angle is a half turn, and the negative scale turns the x axis back along the bone.
    float flipX = followSkeletonFlip && skeleton.FlipX() ? -1.0f : 1.0f;
    float flipY = followSkeletonFlip && skeleton.FlipY() ? -1.0f : 1.0f;
    // The angle that lays the object's (possibly mirrored) x axis along the bone's.
    float angle = std::atan2(bone->C() * flipX, bone->A() * flipX) * engine::kRad2Deg;

    if (skeletonTransformIsParent) {
        float z = followZPosition ? 0 : transform.LocalPosition().z;
        // Under the skeleton, the bone's coordinates are already local ones.
        transform.SetLocalPosition({onSkeleton.x, onSkeleton.y, z});
        if (followBoneRotation) {
            transform.SetLocalRotation(engine::Quaternion::Euler({0, 0, angle}));
        }
    } else {
        engine::Vector3 world = skeletonTransform.Get()->TransformPoint(onSkeleton);
        if (!followZPosition) {
            world.z = transform.Position().z;
        }
        transform.SetPosition(world);
        if (followBoneRotation) {
            transform.SetRotation(skeletonTransform.Get()->Rotation() *
                                  engine::Quaternion::Euler({0, 0, angle}));
        }
    }

    if (followLocalScale || followSkeletonFlip) {
        engine::Vector3 current = transform.LocalScale();
        // The absolute value removes the mirroring written in the previous frame. With flipX -1, a
        // scale of -2 gives 2 * -1 = -2 again; without it the sign would change every frame.
        float x = followLocalScale ? bone->scaleX : std::abs(current.x);
        float y = followLocalScale ? bone->scaleY : std::abs(current.y);
        transform.SetLocalScale({x * flipX, y * flipY, current.z});
    }
}

}  // namespace Tessel

#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_graphic.h"
#include "engine/ui/camera.h"
#include "engine/ui/rect_transform.h"
#include "lua/class.h"
#include "lua/state.h"
#include "ui/bone_follower_graphic.h"
#include "ui/circle_guidance_controller.h"
#include "ui/get_world_corners_util.h"
#include "ui/guidance_event_penetrate.h"
#include "ui/guide_highlight_mask.h"
#include "ui/skeleton_skin_change_util.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {

void RegisterUiBindings(lua::State& state) {
    using engine::Camera;
    using engine::Vector2;

    lua::Class<UIRatioScale>(state, "UIRatioScale")
        .Base<engine::Behaviour>()
        .Function("GetFillScale", &UIRatioScale::GetFillScale)
        .Field("adaptX", &UIRatioScale::adaptX)
        .Field("adaptY", &UIRatioScale::adaptY)
        .Field("adaptWidthToHeight", &UIRatioScale::adaptWidthToHeight)
        .Field("adaptHeightToWidth", &UIRatioScale::adaptHeightToWidth);

    // The event camera is nil for a canvas drawn over the screen.
    lua::Class<GuideHighlightMask>(state, "GuideHighlightMask")
        .Base<engine::Behaviour>()
        .Function("DoUpdate", &GuideHighlightMask::DoUpdate)
        .Function("RegisterCallFunc", &GuideHighlightMask::RegisterCallFunc)
        .Function("MoveCallFunc", &GuideHighlightMask::MoveCallFunc)
        .Function("SetArrow", &GuideHighlightMask::SetArrow)
        .Function("IsRaycastLocationValid",
                  [](GuideHighlightMask& self, const Vector2& sp, std::optional<Camera*> camera) {
                      return self.IsRaycastLocationValid(sp, camera.value_or(nullptr));
                  })
        .Field("arrow", &GuideHighlightMask::arrow)
        .Field("center", &GuideHighlightMask::center)
        .Field("size", &GuideHighlightMask::size);

    lua::Class<CircleGuidanceController>(state, "CircleGuidanceController")
        .Base<engine::Behaviour>()
        .Function("SetTarget", &CircleGuidanceController::SetTarget)
        .Field("Target", &CircleGuidanceController::Target);

    lua::Class<GuidanceEventPenetrate>(state, "GuidanceEventPenetrate")
        .Base<engine::Behaviour>()
        .Function("SetTargetObject", &GuidanceEventPenetrate::SetTargetObject)
        .Function(
            "IsRaycastLocationValid",
            [](GuidanceEventPenetrate& self, const Vector2& sp, std::optional<Camera*> camera) {
                return self.IsRaycastLocationValid(sp, camera.value_or(nullptr));
            })
        .Field("_targetGo", &GuidanceEventPenetrate::_targetGo);

    // Corners come as a new array of four, lower-left first, clockwise.
    lua::Class<GetWorldCornersUtil>(state, "GetWorldCornersUtil")
        .Constructor<>()
        .StaticFunction("GetCorners", [](const engine::GameObject* go) {
            auto corners = GetWorldCornersUtil::GetCorners(go);
            return std::vector<engine::Vector3>(corners.begin(), corners.end());
        });

    // The skeleton classes the skeleton helpers hand to scripts. Bones are shared data of the
    // skeleton; a bone kept past its skeleton reads its last pose.
    using engine::SkeletonBone;
    lua::Class<SkeletonBone>(state, "SkeletonBone")
        .Property("name", &SkeletonBone::Name)
        .Field("x", &SkeletonBone::x)
        .Field("y", &SkeletonBone::y)
        .Field("rotation", &SkeletonBone::rotation)
        .Field("scaleX", &SkeletonBone::scaleX)
        .Field("scaleY", &SkeletonBone::scaleY)
        .Property("worldX", &SkeletonBone::WorldX)
        .Property("worldY", &SkeletonBone::WorldY)
        .Property("worldRotation", &SkeletonBone::WorldRotation);

    using engine::SkeletonGraphic;
    lua::Class<SkeletonGraphic>(state, "SkeletonGraphic")
        .Base<engine::Graphic>()
        .Property("valid", &SkeletonGraphic::IsValid)
        .Property("timeScale", &SkeletonGraphic::TimeScale, &SkeletonGraphic::SetTimeScale)
        .Property(
            "flipX",
            [](const SkeletonGraphic& self) {
                return self.IsValid() && self.GetSkeleton()->FlipX();
            },
            [](SkeletonGraphic& self, bool flip) {
                if (self.IsValid()) {
                    self.GetSkeleton()->SetFlipX(flip);
                    self.UpdatePose(0);
                }
            })
        .Property(
            "flipY",
            [](const SkeletonGraphic& self) {
                return self.IsValid() && self.GetSkeleton()->FlipY();
            },
            [](SkeletonGraphic& self, bool flip) {
                if (self.IsValid()) {
                    self.GetSkeleton()->SetFlipY(flip);
                    self.UpdatePose(0);
                }
            })
        .Function("Initialize", &SkeletonGraphic::Initialize)
        .Function("FindBone",
                  [](const SkeletonGraphic& self, std::string_view name) {
                      return self.IsValid() ? self.GetSkeleton()->FindBone(name) : nullptr;
                  })
        .Function("SetAnimation",
                  [](SkeletonGraphic& self, int track, std::string_view name, bool loop) {
                      if (!self.IsValid()) {
                          throw engine::ArgumentError("the skeleton graphic has no skeleton");
                      }
                      self.GetAnimationState()->SetAnimation(track, name, loop);
                  })
        .Function("UpdatePose", &SkeletonGraphic::UpdatePose);

    lua::Class<SkeletonSkinChangeUtil>(state, "SkeletonSkinChangeUtil")
        .Base<engine::Behaviour>()
        .Function("SetChangeSkin", &SkeletonSkinChangeUtil::SetChangeSkin)
        .Function("GetAttachmentImgName", &SkeletonSkinChangeUtil::GetAttachmentImgName)
        .Function("ToChangeSkin", &SkeletonSkinChangeUtil::ToChangeSkin)
        .Function("LoadAssetCallbck", &SkeletonSkinChangeUtil::LoadAssetCallbck)
        .Field("baseSkinName", &SkeletonSkinChangeUtil::baseSkinName)
        .Field("skinSprite", &SkeletonSkinChangeUtil::skinSprite);

    lua::Class<BoneFollowerGraphic>(state, "BoneFollowerGraphic")
        .Base<engine::Behaviour>()
        .Function("SetSkeletonGraphic", &BoneFollowerGraphic::SetSkeletonGraphic)
        .Function("SetBone", &BoneFollowerGraphic::SetBone)
        .Function("Initialize", &BoneFollowerGraphic::Initialize)
        .Function("Awake", &BoneFollowerGraphic::Awake)
        .Function("LateUpdate", &BoneFollowerGraphic::LateUpdate)
        .Field("SkeletonGraphic", &BoneFollowerGraphic::SkeletonGraphic)
        .Field("bone", &BoneFollowerGraphic::bone)
        .Field("boneName", &BoneFollowerGraphic::boneName)
        .Field("followBoneRotation", &BoneFollowerGraphic::followBoneRotation)
        .Field("followLocalScale", &BoneFollowerGraphic::followLocalScale)
        .Field("followSkeletonFlip", &BoneFollowerGraphic::followSkeletonFlip)
        .Field("followZPosition", &BoneFollowerGraphic::followZPosition)
        .Field("initializeOnAwake", &BoneFollowerGraphic::initializeOnAwake)
        .Field("valid", &BoneFollowerGraphic::valid);
}

}  // namespace Tessel

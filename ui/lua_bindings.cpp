#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/camera.h"
#include "engine/ui/rect_transform.h"
#include "lua/class.h"
#include "lua/state.h"
#include "ui/circle_guidance_controller.h"
#include "ui/get_world_corners_util.h"
#include "ui/guidance_event_penetrate.h"
#include "ui/guide_highlight_mask.h"
#include "ui/model_lua_utils.h"
#include "ui/model_raycast_hit_util.h"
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

    // The process-wide instance; the handle scripts get does not own it.
    lua::Class<ModelLuaUtils>(state, "ModelLuaUtils")
        .StaticFunction("GetInstance",
                        [] {
                            return std::shared_ptr<ModelLuaUtils>(ModelLuaUtils::GetInstance(),
                                                                  [](ModelLuaUtils*) {});
                        })
        .Function("registerTouchCallback", &ModelLuaUtils::registerTouchCallback)
        .Function("unRegisterTouchCallback", &ModelLuaUtils::unRegisterTouchCallback)
        .Function("touchCallback", &ModelLuaUtils::touchCallback);

    lua::Class<ModelRaycastHitUtil>(state, "ModelRaycastHitUtil")
        .Base<engine::Behaviour>()
        .Field("Model", &ModelRaycastHitUtil::Model)
        .Field("Raycaster", &ModelRaycastHitUtil::Raycaster);

    // Corners come as a new array of four, lower-left first, clockwise.
    lua::Class<GetWorldCornersUtil>(state, "GetWorldCornersUtil")
        .Constructor<>()
        .StaticFunction("GetCorners", [](const engine::GameObject* go) {
            auto corners = GetWorldCornersUtil::GetCorners(go);
            return std::vector<engine::Vector3>(corners.begin(), corners.end());
        });
}

}  // namespace Tessel

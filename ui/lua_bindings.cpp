#include <optional>
#include <string>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/camera.h"
#include "engine/ui/input_event.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "lua/class.h"
#include "lua/state.h"
#include "ui/circle_guidance_controller.h"
#include "ui/get_world_corners_util.h"
#include "ui/guidance_event_penetrate.h"
#include "ui/guide_highlight_mask.h"
#include "ui/link_image_text.h"
#include "ui/ui_image_anima.h"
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

    // The text's own members come from Text. Scripts set the click function; the native
    // callback is for shell code.
    lua::Class<LinkImageText>(state, "LinkImageText")
        .Base<engine::Text>()
        .Function("SetClickFunc", [](LinkImageText& self,
                                     lua::Function func) { self.SetClickFunc(std::move(func)); })
        .Function("SetVerticesDirty", &LinkImageText::SetVerticesDirty)
        .Function("SetImageText", &LinkImageText::SetImageText)
        .StaticFunction("GetImageText", &LinkImageText::GetImageText)
        .Function("SetEmotionPath", &LinkImageText::SetEmotionPath)
        .Function("OnPointerClick", &LinkImageText::OnPointerClick)
        .Function("AutoSetHeight", &LinkImageText::AutoSetHeight)
        .Property("TextHeight", [](LinkImageText& self) { return self.TextHeight(); })
        .Property("TextWidth", [](LinkImageText& self) { return self.TextWidth(); });

    lua::Class<UIImageAnima>(state, "UIImageAnima")
        .Base<engine::Behaviour>()
        .Function("InitSpriteList", &UIImageAnima::InitSpriteList)
        .Field("m_fps", &UIImageAnima::m_fps)
        .Field("m_loop", &UIImageAnima::m_loop)
        .Field("m_spriteList", &UIImageAnima::m_spriteList);
}

}  // namespace Tessel

#include <optional>
#include <vector>

#include "engine/assets/shader.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/camera.h"
#include "engine/ui/rect_transform.h"
#include "lua/class.h"
#include "lua/state.h"
#include "ui/change_material_texture.h"
#include "ui/circle_guidance_controller.h"
#include "ui/eff_layer.h"
#include "ui/get_world_corners_util.h"
#include "ui/guidance_event_penetrate.h"
#include "ui/guide_highlight_mask.h"
#include "ui/rapid_blur_effect_utlis.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {
namespace {

// Shaders reach scripts as Object: one that is not a shader is refused.
std::shared_ptr<engine::Shader> ShaderOf(const std::shared_ptr<engine::Object>& object,
                                         const char* what) {
    auto shader = std::dynamic_pointer_cast<engine::Shader>(object);
    if (object && !shader) {
        throw lua::Error(std::string(what) + " takes a shader, not '" + object->Name() + "'");
    }
    return shader;
}

void RegisterRenderingEffectBindings(lua::State& state) {
    lua::Class<RapidBlurEffectUtlis>(state, "RapidBlurEffectUtlis")
        .Base<engine::Behaviour>()
        .Function("SetShader",
                  [](RapidBlurEffectUtlis& self, const std::shared_ptr<engine::Object>& s) {
                      self.SetShader(ShaderOf(s, "RapidBlurEffectUtlis.SetShader"));
                  })
        .Property(
            "CurShader",
            [](const RapidBlurEffectUtlis& self) -> std::shared_ptr<engine::Object> {
                return self.CurShader;
            },
            [](RapidBlurEffectUtlis& self, const std::shared_ptr<engine::Object>& s) {
                self.CurShader = ShaderOf(s, "RapidBlurEffectUtlis.CurShader");
            })
        .Field("DownSampleNum", &RapidBlurEffectUtlis::DownSampleNum)
        .Field("BlurSpreadSize", &RapidBlurEffectUtlis::BlurSpreadSize)
        .Field("BlurIterations", &RapidBlurEffectUtlis::BlurIterations);

    lua::Class<EffLayer>(state, "EffLayer")
        .Base<engine::Behaviour>()
        .Field("layer", &EffLayer::layer)
        .Field("canvasObj", &EffLayer::canvasObj);

    lua::Class<ChangeMaterialTexture>(state, "ChangeMaterialTexture")
        .Base<engine::Behaviour>()
        .Function("ChangeTexture", &ChangeMaterialTexture::ChangeTexture)
        .Function("LoadAssetCallbck", &ChangeMaterialTexture::LoadAssetCallbck)
        .Function("PlayDead", &ChangeMaterialTexture::PlayDead)
        .Function("SetAlive", &ChangeMaterialTexture::SetAlive);
}

}  // namespace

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

    RegisterRenderingEffectBindings(state);

    // Corners come as a new array of four, lower-left first, clockwise.
    lua::Class<GetWorldCornersUtil>(state, "GetWorldCornersUtil")
        .Constructor<>()
        .StaticFunction("GetCorners", [](const engine::GameObject* go) {
            auto corners = GetWorldCornersUtil::GetCorners(go);
            return std::vector<engine::Vector3>(corners.begin(), corners.end());
        });
}

}  // namespace Tessel

#include "ui/ui_components.h"

#include <mutex>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "ui/adaptation_utli.h"
#include "ui/max_ratio_ui_canvas.h"
#include "ui/model_raycast_hit_util.h"
#include "ui/npc_animation_ctrl.h"
#include "ui/set_child_scale.h"
#include "ui/ui_adaptive_fill.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {

void RegisterUiComponents() {
    static std::once_flag once;
    std::call_once(once, [] {
        using engine::Json;
        auto& registry = engine::ComponentRegistry::Global();
        // What these find by name when they start is not a setting.
        registry.Register<UIAdaptiveFill>("UIAdaptiveFill", {}, {});
        registry.Register<SetChildScale>("SetChildScale", {}, {});
        registry.Register<MaxAspectUICanvas>("MaxAspectUICanvas", {}, {});
        registry.Register<NPCAnimationCtrl>("NPCAnimationCtrl", {}, {});
        registry.Register<ModelRaycastHitUtil>(
            "ModelRaycastHitUtil",
            [](ModelRaycastHitUtil& util, const Json& settings,
               const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "ModelRaycastHitUtil settings");
                if (auto model = settings.find("Model"); model != settings.end()) {
                    util.Model = refs.ReadComponent<engine::ModelGraphic>(*model);
                }
                if (auto raycaster = settings.find("Raycaster"); raycaster != settings.end()) {
                    util.Raycaster = refs.ReadComponent<engine::ModelHitTest>(*raycaster);
                }
            },
            [](const ModelRaycastHitUtil& util, engine::SettingsWriter& refs) {
                Json settings = Json::object();
                settings["Model"] = refs.WriteComponent(util.Model.Get());
                settings["Raycaster"] = refs.WriteComponent(util.Raycaster.Get());
                return settings;
            });
        registry.Register<UIRatioScale>(
            "UIRatioScale",
            [](UIRatioScale& ratio, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "UIRatioScale settings");
                ratio.adaptX = engine::ReadBool(settings, "adaptX", ratio.adaptX);
                ratio.adaptY = engine::ReadBool(settings, "adaptY", ratio.adaptY);
                ratio.adaptWidthToHeight =
                    engine::ReadBool(settings, "adaptWidthToHeight", ratio.adaptWidthToHeight);
                ratio.adaptHeightToWidth =
                    engine::ReadBool(settings, "adaptHeightToWidth", ratio.adaptHeightToWidth);
            },
            [](const UIRatioScale& ratio, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["adaptX"] = ratio.adaptX;
                settings["adaptY"] = ratio.adaptY;
                settings["adaptWidthToHeight"] = ratio.adaptWidthToHeight;
                settings["adaptHeightToWidth"] = ratio.adaptHeightToWidth;
                return settings;
            });
        registry.Register<AdaptationUtli>(
            "AdaptationUtli",
            [](AdaptationUtli& panel, const Json& settings, const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "AdaptationUtli settings");
                panel.isFightUI = engine::ReadBool(settings, "isFightUI", panel.isFightUI);
                if (auto effect = settings.find("adaptEffObject"); effect != settings.end()) {
                    panel.adaptEffObject = refs.ReadObject(*effect);
                }
            },
            [](const AdaptationUtli& panel, engine::SettingsWriter& refs) {
                Json settings = Json::object();
                settings["isFightUI"] = panel.isFightUI;
                settings["adaptEffObject"] = refs.WriteObject(panel.adaptEffObject.Get());
                return settings;
            });
    });
}

}  // namespace Tessel

#include "ui/ui_components.h"

#include <mutex>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "ui/adaptation_utli.h"
#include "ui/init_on_start.h"
#include "ui/max_ratio_ui_canvas.h"
#include "ui/nested_scroll_rect.h"
#include "ui/nested_scroll_rect2.h"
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
        registry.Register<InitOnStart>(
            "InitOnStart",
            [](InitOnStart& front, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "InitOnStart settings");
                front.totalCount = engine::ReadInt(settings, "totalCount", front.totalCount);
            },
            [](const InitOnStart& front, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["totalCount"] = front.totalCount;
                return settings;
            });
        registry.Register<NestedScrollRect>(
            "NestedScrollRect",
            [](NestedScrollRect& nested, const Json& settings, const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "NestedScrollRect settings");
                if (auto outer = settings.find("anotherScrollRect"); outer != settings.end()) {
                    nested.anotherScrollRect = refs.ReadComponent<engine::ScrollView>(*outer);
                }
                nested.thisIsUpAndDown =
                    engine::ReadBool(settings, "thisIsUpAndDown", nested.thisIsUpAndDown);
            },
            [](const NestedScrollRect& nested, engine::SettingsWriter& refs) {
                Json settings = Json::object();
                settings["anotherScrollRect"] = refs.WriteComponent(nested.anotherScrollRect.Get());
                settings["thisIsUpAndDown"] = nested.thisIsUpAndDown;
                return settings;
            });
        registry.Register<NestedScrollRect2>(
            "NestedScrollRect2",
            [](NestedScrollRect2& nested, const Json& settings,
               const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "NestedScrollRect2 settings");
                if (auto outer = settings.find("anotherScrollRect"); outer != settings.end()) {
                    nested.anotherScrollRect =
                        refs.ReadComponent<engine::VerticalRecyclingList>(*outer);
                }
                if (auto inner = settings.find("thisScrollRect"); inner != settings.end()) {
                    nested.thisScrollRect = refs.ReadComponent<engine::ScrollView>(*inner);
                }
                nested.thisIsUpAndDown =
                    engine::ReadBool(settings, "thisIsUpAndDown", nested.thisIsUpAndDown);
                nested.IsInitWhenAwake =
                    engine::ReadBool(settings, "IsInitWhenAwake", nested.IsInitWhenAwake);
            },
            [](const NestedScrollRect2& nested, engine::SettingsWriter& refs) {
                Json settings = Json::object();
                settings["anotherScrollRect"] = refs.WriteComponent(nested.anotherScrollRect.Get());
                settings["thisScrollRect"] = refs.WriteComponent(nested.thisScrollRect.Get());
                settings["thisIsUpAndDown"] = nested.thisIsUpAndDown;
                settings["IsInitWhenAwake"] = nested.IsInitWhenAwake;
                return settings;
            });
    });
}

}  // namespace Tessel

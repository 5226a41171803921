#include "ui/ui_components.h"

#include <cstdint>
#include <mutex>
#include <string_view>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/ui/text.h"
#include "ui/adaptation_utli.h"
#include "ui/font_status.h"
#include "ui/max_ratio_ui_canvas.h"
#include "ui/set_child_scale.h"
#include "ui/string_get_width.h"
#include "ui/text_extend.h"
#include "ui/text_gradient.h"
#include "ui/text_spacing.h"
#include "ui/ui_adaptive_fill.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {
namespace {

// Template colours are [r, g, b, a] in 0..1 everywhere; the gradient keeps 8-bit ones.
engine::Color32 ReadColor32(const engine::Json& settings, std::string_view key,
                            engine::Color32 fallback) {
    auto value = settings.find(key);
    if (value == settings.end()) {
        return fallback;
    }
    engine::Color c = engine::ReadColor(*value, key);
    auto byte = [](float f) {
        f = !(f > 0) ? 0 : f > 1 ? 1 : f;
        return static_cast<std::uint8_t>(f * 255 + 0.5f);
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

engine::Json ToJson(engine::Color32 c) {
    return engine::ToJson(engine::Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
}

}  // namespace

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
        registry.Register<TextGradient>(
            "TextGradient",
            [](TextGradient& gradient, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "TextGradient settings");
                gradient.topColor = ReadColor32(settings, "topColor", gradient.topColor);
                gradient.bottomColor = ReadColor32(settings, "bottomColor", gradient.bottomColor);
                gradient.center = engine::ReadFloat(settings, "center", gradient.center);
            },
            [](const TextGradient& gradient, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["topColor"] = ToJson(gradient.topColor);
                settings["bottomColor"] = ToJson(gradient.bottomColor);
                settings["center"] = gradient.center;
                return settings;
            });
        registry.Register<TextSpacing>(
            "TextSpacing",
            [](TextSpacing& spacing, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "TextSpacing settings");
                spacing._textSpacing =
                    engine::ReadFloat(settings, "_textSpacing", spacing._textSpacing);
            },
            [](const TextSpacing& spacing, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["_textSpacing"] = spacing._textSpacing;
                return settings;
            });
        registry.Register<FontStatus>(
            "FontStatus",
            [](FontStatus& typewriter, const Json& settings, const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "FontStatus settings");
                if (auto text = settings.find("text"); text != settings.end()) {
                    typewriter.text = refs.ReadComponent<engine::Text>(*text);
                }
            },
            [](const FontStatus& typewriter, engine::SettingsWriter& refs) {
                Json settings = Json::object();
                settings["text"] = refs.WriteComponent(typewriter.text.Get());
                return settings;
            });
        registry.Register<TextExtend>(
            "TextExtend",
            [](TextExtend& localizer, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "TextExtend settings");
                localizer.LocalStringKey =
                    engine::ReadString(settings, "LocalStringKey", localizer.LocalStringKey);
            },
            [](const TextExtend& localizer, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["LocalStringKey"] = localizer.LocalStringKey;
                return settings;
            });
        registry.Register<StringGetWidth>("StringGetWidth", {}, {});
    });
}

}  // namespace Tessel

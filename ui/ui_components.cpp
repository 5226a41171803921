#include "ui/ui_components.h"

#include <mutex>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/assets/sprite.h"
#include "engine/core/errors.h"
#include "ui/adaptation_utli.h"
#include "ui/link_image_text.h"
#include "ui/max_ratio_ui_canvas.h"
#include "ui/set_child_scale.h"
#include "ui/ui_adaptive_fill.h"
#include "ui/ui_image_anima.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {

namespace {

// LinkImageText takes every Text setting plus "m_motionPath"; UIImageAnima takes "m_fps",
// "m_loop" and "m_spriteList" (Sprite assets or null).
void RegisterRichTextComponents(engine::ComponentRegistry& registry) {
    using engine::Json;
    const engine::ComponentType* text = registry.Find("Text");
    registry.Register<LinkImageText>(
        "LinkImageText",
        [text](LinkImageText& widget, const Json& settings, const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "LinkImageText settings");
            widget.SetEmotionPath(
                engine::ReadString(settings, "m_motionPath", widget.MotionPath()));
            text->read(widget, settings, refs);
        },
        [text](const LinkImageText& widget, engine::SettingsWriter& refs) {
            Json settings = text->write(widget, refs);
            settings["m_motionPath"] = widget.MotionPath();
            return settings;
        });
    registry.Register<UIImageAnima>(
        "UIImageAnima",
        [](UIImageAnima& anima, const Json& settings, const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "UIImageAnima settings");
            anima.m_fps = engine::ReadInt(settings, "m_fps", anima.m_fps);
            anima.m_loop = engine::ReadBool(settings, "m_loop", anima.m_loop);
            if (auto frames = settings.find("m_spriteList"); frames != settings.end()) {
                if (!frames->is_array()) {
                    throw engine::FormatError("'m_spriteList' must be an array of sprites");
                }
                anima.m_spriteList.clear();
                for (const Json& frame : *frames) {
                    anima.m_spriteList.push_back(refs.ReadAsset<engine::Sprite>(frame));
                }
            }
        },
        [](const UIImageAnima& anima, engine::SettingsWriter& refs) {
            Json settings = Json::object();
            settings["m_fps"] = anima.m_fps;
            settings["m_loop"] = anima.m_loop;
            Json frames = Json::array();
            for (const auto& sprite : anima.m_spriteList) {
                frames.push_back(refs.WriteAsset(sprite));
            }
            settings["m_spriteList"] = std::move(frames);
            return settings;
        });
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
        RegisterRichTextComponents(registry);
    });
}

}  // namespace Tessel

#include "ui/ui_components.h"

#include <mutex>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/skeleton/skeleton_graphic.h"
#include "ui/adaptation_utli.h"
#include "ui/bone_follower_graphic.h"
#include "ui/max_ratio_ui_canvas.h"
#include "ui/set_child_scale.h"
#include "ui/skeleton_animation_preview.h"
#include "ui/skeleton_play_anim_by_name.h"
#include "ui/skeleton_skin_change.h"
#include "ui/skeleton_skin_change_util.h"
#include "ui/ui_adaptive_fill.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {
namespace {

// The skeleton helpers: what layouts configure.
void RegisterSkeletonComponents(engine::ComponentRegistry& registry) {
    using engine::Json;
    registry.Register<SkeletonSkinChange>(
        "SkeletonSkinChange",
        [](SkeletonSkinChange& change, const Json& settings, const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "SkeletonSkinChange settings");
            change.baseSkinName = engine::ReadString(settings, "baseSkinName", change.baseSkinName);
            if (auto material = settings.find("sourceMaterial"); material != settings.end()) {
                change.sourceMaterial = refs.ReadAsset<engine::Material>(*material);
            }
            for (const SkeletonSkinChange::Part& part : SkeletonSkinChange::Parts()) {
                std::string name(part.name);
                if (auto sprite = settings.find(name + "_Sprite"); sprite != settings.end()) {
                    change.*part.sprite = refs.ReadAsset<engine::Sprite>(*sprite);
                }
                change.*part.slot = engine::ReadString(settings, name + "_Slot", change.*part.slot);
                change.*part.key = engine::ReadString(settings, name + "_Key", change.*part.key);
            }
            change.repack = engine::ReadBool(settings, "repack", change.repack);
        },
        [](const SkeletonSkinChange& change, engine::SettingsWriter& refs) {
            Json settings = Json::object();
            settings["baseSkinName"] = change.baseSkinName;
            settings["sourceMaterial"] = refs.WriteAsset(change.sourceMaterial);
            for (const SkeletonSkinChange::Part& part : SkeletonSkinChange::Parts()) {
                std::string name(part.name);
                settings[name + "_Sprite"] = refs.WriteAsset(change.*part.sprite);
                settings[name + "_Slot"] = change.*part.slot;
                settings[name + "_Key"] = change.*part.key;
            }
            settings["repack"] = change.repack;
            return settings;
        });
    registry.Register<SkeletonSkinChangeUtil>(
        "SkeletonSkinChangeUtil",
        [](SkeletonSkinChangeUtil& change, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "SkeletonSkinChangeUtil settings");
            change.baseSkinName = engine::ReadString(settings, "baseSkinName", change.baseSkinName);
        },
        [](const SkeletonSkinChangeUtil& change, engine::SettingsWriter&) {
            Json settings = Json::object();
            settings["baseSkinName"] = change.baseSkinName;
            return settings;
        });
    registry.Register<SkeletonPlayAnimByName>(
        "SkeletonPlayAnimByName",
        [](SkeletonPlayAnimByName& play, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "SkeletonPlayAnimByName settings");
            play.playAnimationName =
                engine::ReadString(settings, "playAnimationName", play.playAnimationName);
            if (auto current = settings.find("curAnimatioName"); current != settings.end()) {
                if (current->is_null()) {
                    play.curAnimatioName.reset();
                } else if (current->is_string()) {
                    play.curAnimatioName = current->get<std::string>();
                } else {
                    throw engine::FormatError("'curAnimatioName' must be a string or null");
                }
            }
        },
        [](const SkeletonPlayAnimByName& play, engine::SettingsWriter&) {
            Json settings = Json::object();
            settings["playAnimationName"] = play.playAnimationName;
            settings["curAnimatioName"] =
                play.curAnimatioName ? Json(*play.curAnimatioName) : Json(nullptr);
            return settings;
        });
    registry.Register<BoneFollowerGraphic>(
        "BoneFollowerGraphic",
        [](BoneFollowerGraphic& follower, const Json& settings,
           const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "BoneFollowerGraphic settings");
            if (auto graphic = settings.find("SkeletonGraphic"); graphic != settings.end()) {
                follower.SkeletonGraphic = refs.ReadComponent<engine::SkeletonGraphic>(*graphic);
            }
            follower.initializeOnAwake =
                engine::ReadBool(settings, "initializeOnAwake", follower.initializeOnAwake);
            follower.boneName = engine::ReadString(settings, "boneName", follower.boneName);
            follower.followBoneRotation =
                engine::ReadBool(settings, "followBoneRotation", follower.followBoneRotation);
            follower.followSkeletonFlip =
                engine::ReadBool(settings, "followSkeletonFlip", follower.followSkeletonFlip);
            follower.followLocalScale =
                engine::ReadBool(settings, "followLocalScale", follower.followLocalScale);
            follower.followZPosition =
                engine::ReadBool(settings, "followZPosition", follower.followZPosition);
        },
        [](const BoneFollowerGraphic& follower, engine::SettingsWriter& refs) {
            Json settings = Json::object();
            settings["SkeletonGraphic"] = refs.WriteComponent(follower.SkeletonGraphic.Get());
            settings["initializeOnAwake"] = follower.initializeOnAwake;
            settings["boneName"] = follower.boneName;
            settings["followBoneRotation"] = follower.followBoneRotation;
            settings["followSkeletonFlip"] = follower.followSkeletonFlip;
            settings["followLocalScale"] = follower.followLocalScale;
            settings["followZPosition"] = follower.followZPosition;
            return settings;
        });
    registry.Register<SkeletonAnimationPreview>(
        "SkeletonAnimationPreview",
        [](SkeletonAnimationPreview& preview, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "SkeletonAnimationPreview settings");
            preview.animationName =
                engine::ReadString(settings, "animationName", preview.animationName);
        },
        [](const SkeletonAnimationPreview& preview, engine::SettingsWriter&) {
            Json settings = Json::object();
            settings["animationName"] = preview.animationName;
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
        RegisterSkeletonComponents(registry);
    });
}

}  // namespace Tessel

/*
 * Registers UI component types with the global ComponentRegistry, each under a name and with a
 * function that reads its fields from JSON and one that writes them back, or with an empty pair.
 * RegisterUiComponents is the entry point and calls the group helpers above it. Most readers pass
 * a field's present value as the fallback, so a missing key leaves the field alone. References to
 * assets, objects and components go through the SettingsReader and SettingsWriter. Both functions
 * of a type must use the same keys, or a saved layout would not load as it was.
 */
#include "ui/ui_components.h"

#include <cstdint>
#include <mutex>
#include <string_view>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/core/errors.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/ui/text.h"
#include "ui/adaptation_utli.h"
#include "ui/bone_follower_graphic.h"
#include "ui/btn2_statu_component.h"
#include "ui/delay.h"
#include "ui/destroy_control.h"
#include "ui/effect_components.h"
#include "ui/font_status.h"
#include "ui/image_fill_rolling.h"
#include "ui/init_on_start.h"
#include "ui/irregular_button.h"
#include "ui/link_image_text.h"
#include "ui/max_ratio_ui_canvas.h"
#include "ui/model_raycast_hit_util.h"
#include "ui/nested_scroll_rect.h"
#include "ui/nested_scroll_rect2.h"
#include "ui/npc_animation_ctrl.h"
#include "ui/number_rolling.h"
#include "ui/scroll_page_one.h"
#include "ui/scroll_rect_scroll.h"
#include "ui/set_child_scale.h"
#include "ui/skeleton_animation_preview.h"
#include "ui/skeleton_play_anim_by_name.h"
#include "ui/skeleton_skin_change.h"
#include "ui/skeleton_skin_change_util.h"
#include "ui/string_get_width.h"
#include "ui/tab_component.h"
#include "ui/text_extend.h"
#include "ui/text_gradient.h"
#include "ui/text_spacing.h"
#include "ui/timing_to_stop.h"
#include "ui/ui_adaptive_fill.h"
#include "ui/ui_button_action.h"
#include "ui/ui_image_anima.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {
namespace {

// Template colours are [r, g, b, a] in 0..1 everywhere; the gradient keeps 8-bit ones.
engine::Color32 ReadColor32(const engine::Json& settings, std::string_view key,
                            engine::Color32 fallback) {
    // A missing key returns the fallback bytes as they are, without a trip through floating point.
    auto value = settings.find(key);
    if (value == settings.end()) {
        return fallback;
    }
    engine::Color c = engine::ReadColor(*value, key);
    auto byte = [](float f) {
        // The negated test sends NaN to 0 along with zero and negative values, since NaN fails
        // every ordered comparison. After the clamp the product cannot leave the range of a byte.
        f = !(f > 0) ? 0 : f > 1 ? 1 : f;
        // Adding 0.5 before the cast rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and
        // 1 gives 255.5, cut to 255.
        return static_cast<std::uint8_t>(f * 255 + 0.5f);
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// The inverse of ReadColor32. Byte 128 is written as about 0.502, which times 255 plus 0.5 is
// about 128.5 and reads back as 128, so saving and loading again does not make a colour drift.
engine::Json ToJson(engine::Color32 c) {
    return engine::ToJson(engine::Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
}

// The controls: pagers, list reveals, tabs and buttons.
void RegisterControls(engine::ComponentRegistry& registry) {
    using engine::Json;
    // The quoted string is the name the registry files the type under, and the first lambda reads
    // while the second writes. A new field needs a line in both, or it is either never saved or
    // never loaded.
    registry.Register<ScrollPageOne>(
        "ScrollPageOne",
        [](ScrollPageOne& pager, const Json& settings, const engine::SettingsReader&) {
            // Comes first because the steps below look up keys in `settings`; the label is there
            // to tell which component's settings were at fault.
            engine::RequireObject(settings, "ScrollPageOne settings");
            // The direction is stored as a word, not as the enum's number, so reordering ScrollDir
            // would not change what a saved layout means. The match is exact and case-sensitive:
            // "vertical" ends in the FormatError, while a missing key keeps the present direction.
            if (settings.contains("Dir")) {
                // Read without a fallback, since the key is known to be there.
                std::string dir = engine::ReadString(settings, "Dir");
                if (dir == "Horizontal") {
                    pager.Dir = ScrollDir::Horizontal;
                } else if (dir == "Vertical") {
                    pager.Dir = ScrollDir::Vertical;
                } else {
                    throw engine::FormatError("'Dir' is '" + dir +
                                              "', expected one of Horizontal, Vertical");
                }
            }
            pager.MoveToCenterSpeed =
                engine::ReadFloat(settings, "MoveToCenterSpeed", pager.MoveToCenterSpeed);
        },
        [](const ScrollPageOne& pager, engine::SettingsWriter&) {
            Json settings = Json::object();
            // Writes one of the two words the reader accepts. A third direction would come out as
            // "Horizontal" until both lambdas learn it.
            settings["Dir"] = pager.Dir == ScrollDir::Vertical ? "Vertical" : "Horizontal";
            settings["MoveToCenterSpeed"] = pager.MoveToCenterSpeed;
            return settings;
        });
    registry.Register<ScrollRectScroll>(
        "ScrollRectScroll",
        [](ScrollRectScroll& reveal, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "ScrollRectScroll settings");
            // The current value is the fallback, so the default is defined in one place, the
            // component's class.
            reveal.interval = engine::ReadFloat(settings, "interval", reveal.interval);
        },
        [](const ScrollRectScroll& reveal, engine::SettingsWriter&) {
            return Json{{"interval", reveal.interval}};
        });
    registry.Register<TabComponent>(
        "TabComponent",
        [](TabComponent& tabs, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "TabComponent settings");
            // These names are what TabComponent looks for under each button, so they must match
            // the layout's child names; a mismatch shows up as a MissingReferenceError at the
            // first click, not here.
            tabs.SelectName = engine::ReadString(settings, "SelectName", tabs.SelectName);
            tabs.NormalName = engine::ReadString(settings, "NormalName", tabs.NormalName);
            // Awake reads this flag to decide whether to list the buttons, so a value read after
            // Awake would no longer affect it.
            tabs.IsInitWhenAwake =
                engine::ReadBool(settings, "IsInitWhenAwake", tabs.IsInitWhenAwake);
        },
        [](const TabComponent& tabs, engine::SettingsWriter&) {
            return Json{{"SelectName", tabs.SelectName},
                        {"NormalName", tabs.NormalName},
                        {"IsInitWhenAwake", tabs.IsInitWhenAwake}};
        });
    // Has the same three keys as TabComponent plus "isSelect". The two registrations share no
    // code, so a change to the common keys has to be made in both.
    registry.Register<Btn2StatuComponent>(
        "Btn2StatuComponent",
        [](Btn2StatuComponent& toggle, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "Btn2StatuComponent settings");
            toggle.SelectName = engine::ReadString(settings, "SelectName", toggle.SelectName);
            toggle.NormalName = engine::ReadString(settings, "NormalName", toggle.NormalName);
            toggle.IsInitWhenAwake =
                engine::ReadBool(settings, "IsInitWhenAwake", toggle.IsInitWhenAwake);
            toggle.isSelect = engine::ReadBool(settings, "isSelect", toggle.isSelect);
        },
        [](const Btn2StatuComponent& toggle, engine::SettingsWriter&) {
            return Json{{"SelectName", toggle.SelectName},
                        {"NormalName", toggle.NormalName},
                        {"IsInitWhenAwake", toggle.IsInitWhenAwake},
                        {"isSelect", toggle.isSelect}};
        });
    // The resting scale is taken when it starts.
    registry.Register<UIButtonAction>("UIButtonAction", {}, {});
    // The threshold goes into the field as read, with no clamp at this point.
    registry.Register<IrregularButton>(
        "IrregularButton",
        [](IrregularButton& button, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "IrregularButton settings");
            button.m_EventAlphaThreshold =
                engine::ReadFloat(settings, "m_EventAlphaThreshold", button.m_EventAlphaThreshold);
        },
        [](const IrregularButton& button, engine::SettingsWriter&) {
            return Json{{"m_EventAlphaThreshold", button.m_EventAlphaThreshold}};
        });
}

// LinkImageText takes every Text setting plus "m_motionPath"; UIImageAnima takes "m_fps",
// "m_loop" and "m_spriteList" (Sprite assets or null).
void RegisterRichTextComponents(engine::ComponentRegistry& registry) {
    using engine::Json;
    // Both LinkImageText lambdas keep this pointer and use it each time a widget is read or
    // written. "Text" therefore has to be registered before this function runs, and its entry must
    // stay at the same address afterwards.
    const engine::ComponentType* text = registry.Find("Text");
    registry.Register<LinkImageText>(
        "LinkImageText",
        [text](LinkImageText& widget, const Json& settings, const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "LinkImageText settings");
            // The path is set before the Text settings are read, so anything that reader sets off
            // in the widget already sees the new path.
            widget.SetEmotionPath(
                engine::ReadString(settings, "m_motionPath", widget.MotionPath()));
            // Hands over the whole object, "m_motionPath" included, so the Text reader has to
            // accept a key that is not its own. In return, a setting added to Text works here with
            // no further change.
            text->read(widget, settings, refs);
        },
        [text](const LinkImageText& widget, engine::SettingsWriter& refs) {
            // Starts from the object the Text writer builds and adds one key to it. Text must not
            // use "m_motionPath" itself, as the assignment below would replace its value.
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
            // A missing key keeps the present frames and an empty array removes them all. Null for
            // the whole list is not an array and throws, although a single frame may be null.
            if (auto frames = settings.find("m_spriteList"); frames != settings.end()) {
                if (!frames->is_array()) {
                    throw engine::FormatError("'m_spriteList' must be an array of sprites");
                }
                // Emptied after the type check, so a value of the wrong type leaves the old frames
                // in place, and before the loop, so the new frames replace the old ones instead of
                // following them.
                anima.m_spriteList.clear();
                for (const Json& frame : *frames) {
                    // Array order becomes list order, and null entries are added too, so a frame's
                    // index in the settings is its index in the list.
                    anima.m_spriteList.push_back(refs.ReadAsset<engine::Sprite>(frame));
                }
            }
        },
        [](const UIImageAnima& anima, engine::SettingsWriter& refs) {
            Json settings = Json::object();
            settings["m_fps"] = anima.m_fps;
            settings["m_loop"] = anima.m_loop;
            // Created as an array so that an empty list is written as [] and passes the reader's
            // is_array check.
            Json frames = Json::array();
            for (const auto& sprite : anima.m_spriteList) {
                frames.push_back(refs.WriteAsset(sprite));
            }
            // Moved to avoid copying the array; `frames` is not used again.
            settings["m_spriteList"] = std::move(frames);
            return settings;
        });
}

// The skeleton helpers: what layouts configure.
void RegisterSkeletonComponents(engine::ComponentRegistry& registry) {
    using engine::Json;
    // The replaceable parts are not spelled out here. Both lambdas walk
    // SkeletonSkinChange::Parts(), whose entries hold a name and pointers to the members for
    // sprite, slot and key.
    registry.Register<SkeletonSkinChange>(
        "SkeletonSkinChange",
        [](SkeletonSkinChange& change, const Json& settings, const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "SkeletonSkinChange settings");
            change.baseSkinName = engine::ReadString(settings, "baseSkinName", change.baseSkinName);
            // Looked up by hand because ReadAsset takes the value itself and no fallback; a
            // missing key leaves the material as it is.
            if (auto material = settings.find("sourceMaterial"); material != settings.end()) {
                change.sourceMaterial = refs.ReadAsset<engine::Material>(*material);
            }
            for (const SkeletonSkinChange::Part& part : SkeletonSkinChange::Parts()) {
                // The part's name is the prefix of its three keys: a part named "hat" would use
                // "hat_Sprite", "hat_Slot" and "hat_Key". Names in the table must differ, or two
                // parts would share their settings, and renaming one makes its saved keys
                // unreadable.
                std::string name(part.name);
                if (auto sprite = settings.find(name + "_Sprite"); sprite != settings.end()) {
                    // `change.*part.sprite` reads as change.*(part.sprite): the table entry says
                    // which member, and `change` is the object that holds it.
                    change.*part.sprite = refs.ReadAsset<engine::Sprite>(*sprite);
                }
                // Slot and key are read even when the sprite key is absent, so a part can be set
                // up without a sprite.
                change.*part.slot = engine::ReadString(settings, name + "_Slot", change.*part.slot);
                change.*part.key = engine::ReadString(settings, name + "_Key", change.*part.key);
            }
            change.repack = engine::ReadBool(settings, "repack", change.repack);
        },
        [](const SkeletonSkinChange& change, engine::SettingsWriter& refs) {
            Json settings = Json::object();
            settings["baseSkinName"] = change.baseSkinName;
            settings["sourceMaterial"] = refs.WriteAsset(change.sourceMaterial);
            // Walks the same table as the reader, so a part added to Parts() is saved and loaded
            // without a change here.
            for (const SkeletonSkinChange::Part& part : SkeletonSkinChange::Parts()) {
                std::string name(part.name);
                settings[name + "_Sprite"] = refs.WriteAsset(change.*part.sprite);
                settings[name + "_Slot"] = change.*part.slot;
                settings[name + "_Key"] = change.*part.key;
            }
            settings["repack"] = change.repack;
            return settings;
        });
    // Only the base skin is stored. The sprite, custom skin, atlas and runtime material come about
    // through calls made while running, so they are left out of the settings.
    registry.Register<SkeletonSkinChangeUtil>(
        "SkeletonSkinChangeUtil",
        [](SkeletonSkinChangeUtil& change, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "SkeletonSkinChangeUtil settings");
            // An empty string is a valid value here and stands for the default skin.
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
            // Tells three cases apart: a missing key keeps the present value, null clears it, and
            // a string replaces it. Anything else, such as a number, throws instead of being
            // converted.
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
            // An unset name is written as null, not left out or written as "", so reading it back
            // clears the optional again and an empty string stays distinct from no name.
            settings["curAnimatioName"] =
                play.curAnimatioName ? Json(*play.curAnimatioName) : Json(nullptr);
            return settings;
        });
    // Mixes one component reference with plain values. The reference needs `refs`, which is why
    // this reader names its third parameter where others leave it unnamed.
    registry.Register<BoneFollowerGraphic>(
        "BoneFollowerGraphic",
        [](BoneFollowerGraphic& follower, const Json& settings,
           const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "BoneFollowerGraphic settings");
            if (auto graphic = settings.find("SkeletonGraphic"); graphic != settings.end()) {
                // The type argument says which component is expected, so this key has to refer to
                // a SkeletonFigure.
                follower.SkeletonGraphic = refs.ReadComponent<engine::SkeletonFigure>(*graphic);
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
            // Get() turns the held reference into the plain pointer that WriteComponent takes.
            settings["SkeletonGraphic"] = refs.WriteComponent(follower.SkeletonGraphic.Get());
            // The switches are written even when they hold their defaults, so a later change of a
            // default in the class does not alter layouts already saved.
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
            // Stores just the name; whether the skeleton has such an animation is not checked
            // while reading.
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

// May be called repeatedly and from several threads: one call does the registering, and calls made
// meanwhile wait until it is done, so the types are there for each caller when it returns.
void RegisterUiComponents() {
    static std::once_flag once;
    // If a registration throws, the exception reaches the caller and the flag stays unset. The
    // next call then runs the whole lambda again from the top, including the registrations that
    // had already succeeded.
    std::call_once(once, [] {
        using engine::Json;
        // One shared registry, passed by reference to the helpers below, so all types end up in
        // the same place.
        auto& registry = engine::ComponentRegistry::Global();
        // What these find by name when they start is not a setting.
        registry.Register<UIAdaptiveFill>("UIAdaptiveFill", {}, {});
        // The empty braces stand for the reader and the writer: this type and the next two have no
        // settings handled here.
        registry.Register<SetChildScale>("SetChildScale", {}, {});
        registry.Register<MaxAspectUICanvas>("MaxAspectUICanvas", {}, {});
        registry.Register<NPCAnimationCtrl>("NPCAnimationCtrl", {}, {});
        // Both settings are references to other components. They are read independently, so a
        // layout may give one and leave the other as it was.
        registry.Register<ModelRaycastHitUtil>(
            "ModelRaycastHitUtil",
            [](ModelRaycastHitUtil& util, const Json& settings,
               const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "ModelRaycastHitUtil settings");
                if (auto model = settings.find("Model"); model != settings.end()) {
                    util.Model = refs.ReadComponent<engine::ModelGraphic>(*model);
                }
                if (auto raycaster = settings.find("Raycaster"); raycaster != settings.end()) {
                    // Expects a ModelHitTest, while "Model" above expects a ModelGraphic; the two
                    // keys are not interchangeable.
                    util.Raycaster = refs.ReadComponent<engine::ModelHitTest>(*raycaster);
                }
            },
            [](const ModelRaycastHitUtil& util, engine::SettingsWriter& refs) {
                Json settings = Json::object();
                settings["Model"] = refs.WriteComponent(util.Model.Get());
                settings["Raycaster"] = refs.WriteComponent(util.Raycaster.Get());
                return settings;
            });
        // Four independent switches. The reader does not check combinations, so how they act
        // together is up to UIRatioScale.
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
                    // Uses ReadObject because the field refers to a whole object, not to a
                    // component on it; the writer uses WriteObject to match.
                    panel.adaptEffObject = refs.ReadObject(*effect);
                }
            },
            [](const AdaptationUtli& panel, engine::SettingsWriter& refs) {
                Json settings = Json::object();
                settings["isFightUI"] = panel.isFightUI;
                settings["adaptEffObject"] = refs.WriteObject(panel.adaptEffObject.Get());
                return settings;
            });
        // Stores what the roll is to reach, how long it takes and a string. Progress of a running
        // roll is not part of the settings.
        registry.Register<NumberRolling>(
            "NumberRolling",
            [](NumberRolling& rolling, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "NumberRolling settings");
                // Read as a float, so large whole numbers can lose digits: 16777217 becomes
                // 16777216.
                rolling.targetValue =
                    engine::ReadFloat(settings, "targetValue", rolling.targetValue);
                rolling.duration = engine::ReadFloat(settings, "duration", rolling.duration);
                rolling.addStr = engine::ReadString(settings, "addStr", rolling.addStr);
            },
            [](const NumberRolling& rolling, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["targetValue"] = rolling.targetValue;
                settings["duration"] = rolling.duration;
                settings["addStr"] = rolling.addStr;
                return settings;
            });
        registry.Register<ImageFillRolling>(
            "ImageFillRolling",
            [](ImageFillRolling& rolling, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "ImageFillRolling settings");
                rolling.duration = engine::ReadFloat(settings, "duration", rolling.duration);
                // The key is spelled like the field. Correcting the spelling on the reading side
                // alone would make layouts saved under this key silently fall back to the present
                // value.
                rolling.targePersent =
                    engine::ReadFloat(settings, "targePersent", rolling.targePersent);
                rolling.proNum = engine::ReadFloat(settings, "proNum", rolling.proNum);
            },
            [](const ImageFillRolling& rolling, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["duration"] = rolling.duration;
                settings["targePersent"] = rolling.targePersent;
                settings["proNum"] = rolling.proNum;
                return settings;
            });
        // Start reads all three values once, so settings have to be applied before the component
        // starts; a later change of "times" does not move a wait already begun.
        registry.Register<TimingToStop>(
            "TimingToStop",
            [](TimingToStop& notice, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "TimingToStop settings");
                notice.times = engine::ReadFloat(settings, "times", notice.times);
                // Has an effect only together with "showUpAnim": TimingToStop::Start returns
                // before the fade when that one is off. The combination is accepted here without
                // complaint.
                notice.showGradualChange =
                    engine::ReadBool(settings, "showGradualChange", notice.showGradualChange);
                notice.showUpAnim = engine::ReadBool(settings, "showUpAnim", notice.showUpAnim);
            },
            [](const TimingToStop& notice, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["times"] = notice.times;
                settings["showGradualChange"] = notice.showGradualChange;
                settings["showUpAnim"] = notice.showUpAnim;
                return settings;
            });
        // This type and DestroyControl below each keep a single float, but under different keys,
        // "delayTime" and "Life".
        registry.Register<Delay>(
            "Delay",
            [](Delay& delay, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "Delay settings");
                delay.delayTime = engine::ReadFloat(settings, "delayTime", delay.delayTime);
            },
            [](const Delay& delay, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["delayTime"] = delay.delayTime;
                return settings;
            });
        registry.Register<DestroyControl>(
            "DestroyControl",
            [](DestroyControl& control, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "DestroyControl settings");
                // The key is capitalised like the field, and the lookup is case-sensitive, so
                // "life" would be ignored.
                control.Life = engine::ReadFloat(settings, "Life", control.Life);
            },
            [](const DestroyControl& control, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["Life"] = control.Life;
                return settings;
            });
        RegisterControls(registry);
        registry.Register<TextGradient>(
            "TextGradient",
            [](TextGradient& gradient, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "TextGradient settings");
                // The fallback is the component's own colour: without either key the gradient
                // stays white at the top and black at the bottom. A stored [1, 0, 0, 1] becomes
                // the bytes 255, 0, 0, 255.
                gradient.topColor = ReadColor32(settings, "topColor", gradient.topColor);
                gradient.bottomColor = ReadColor32(settings, "bottomColor", gradient.bottomColor);
                // Taken as given, without a clamp to 0..1. TextGradient treats exactly 0 and
                // exactly 1 as special cases that give one flat colour.
                gradient.center = engine::ReadFloat(settings, "center", gradient.center);
            },
            [](const TextGradient& gradient, engine::SettingsWriter&) {
                Json settings = Json::object();
                // Picks the Color32 overload defined above, which scales bytes to 0..1 before
                // handing them to the engine's own ToJson.
                settings["topColor"] = ToJson(gradient.topColor);
                settings["bottomColor"] = ToJson(gradient.bottomColor);
                settings["center"] = gradient.center;
                return settings;
            });
        registry.Register<TextSpacing>(
            "TextSpacing",
            [](TextSpacing& spacing, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "TextSpacing settings");
                // Negative values are accepted and pull letters together. At 2 the first three
                // characters of a line move by 0, 2 and 4 units; at -1 by 0, -1 and -2.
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
                // The key "text" holds a reference to a Text component, not the words to show.
                // Without it the field keeps what it had.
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
                // An empty key is valid and makes TextExtend leave its text alone, so a component
                // without this setting does nothing at start as long as the class default is
                // empty.
                localizer.LocalStringKey =
                    engine::ReadString(settings, "LocalStringKey", localizer.LocalStringKey);
            },
            [](const TextExtend& localizer, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["LocalStringKey"] = localizer.LocalStringKey;
                return settings;
            });
        // Has nothing to store, because the font path is a constant of the class.
        registry.Register<StringGetWidth>("StringGetWidth", {}, {});
        // Needs "Text" in the registry already, as the helper looks it up straight away. None of
        // the registrations above adds it, so the engine's own types have to be registered before
        // RegisterUiComponents is called.
        RegisterRichTextComponents(registry);
        // Declared in ui/effect_components.h and given the same registry. It runs inside the
        // call_once as well, so it must not call RegisterUiComponents itself.
        RegisterEffectComponents(registry);
        RegisterSkeletonComponents(registry);
        registry.Register<InitOnStart>(
            "InitOnStart",
            [](InitOnStart& front, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "InitOnStart settings");
                // Read with ReadInt, as the field is a whole number; the writer stores the field
                // unchanged.
                front.totalCount = engine::ReadInt(settings, "totalCount", front.totalCount);
            },
            [](const InitOnStart& front, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["totalCount"] = front.totalCount;
                return settings;
            });
        // Refers to the other list as a ScrollView. NestedScrollRect2 below uses the same key
        // "anotherScrollRect" for a VerticalRecyclingList, so settings cannot simply be moved from
        // one type to the other.
        registry.Register<NestedScrollRect>(
            "NestedScrollRect",
            [](NestedScrollRect& nested, const Json& settings, const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "NestedScrollRect settings");
                if (auto outer = settings.find("anotherScrollRect"); outer != settings.end()) {
                    nested.anotherScrollRect = refs.ReadComponent<engine::ScrollView>(*outer);
                }
                // Read whether or not the outer list was given, so the direction can be set while
                // the reference is filled in elsewhere.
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
                // Unlike NestedScrollRect, this type also takes its own ScrollView from the
                // settings. The two references are looked up separately, and a missing one leaves
                // its field as it was.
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
                // Both lists go through WriteComponent, mirroring the two ReadComponent calls; the
                // two switches after them are plain values and need no help from `refs`.
                settings["anotherScrollRect"] = refs.WriteComponent(nested.anotherScrollRect.Get());
                settings["thisScrollRect"] = refs.WriteComponent(nested.thisScrollRect.Get());
                settings["thisIsUpAndDown"] = nested.thisIsUpAndDown;
                settings["IsInitWhenAwake"] = nested.IsInitWhenAwake;
                return settings;
            });
    });
}

}  // namespace Tessel

/*
 * Ties each effect component to a name, a reader that fills it from JSON settings and a writer
 * that turns it back into JSON. Readers start from the component as it stands and hand its current
 * values on as fallbacks, so settings need to name only what differs. References to assets,
 * objects and components go through the SettingsReader and SettingsWriter, while plain numbers,
 * strings and flags are stored directly. The texture-list and mode helpers serve the scene
 * light-map component. A key has to be spelled the same in a component's reader and writer, or a
 * saved value is not found again.
 */
#include "ui/effect_components.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/assets/shader.h"
#include "engine/assets/texture2d.h"
#include "ui/change_material_texture.h"
#include "ui/eff_layer.h"
#include "ui/fps_show.h"
#include "ui/group_lightmap_data.h"
#include "ui/rapid_blur_effect_utlis.h"
#include "ui/red_uv_scroller.h"
#include "ui/renderer_light_map_setting.h"
#include "ui/scene_light_map_setting.h"

namespace Tessel {
namespace {

using engine::Json;
using Textures = std::vector<std::shared_ptr<engine::Texture2D>>;

// Replaces `into` with the textures listed under `key`, in the order of the list. An absent key
// leaves `into` as it was, while an empty list empties it, so the two are not the same setting.
void ReadTextures(const Json& settings, const char* key, const engine::SettingsReader& refs,
                  Textures& into) {
    auto list = settings.find(key);
    if (list == settings.end()) {
        return;
    }
    if (!list->is_array()) {
        throw engine::FormatError(std::string("'") + key + "' is not a list of textures");
    }
    Textures textures;
    for (const Json& entry : *list) {
        textures.push_back(refs.ReadAsset<engine::Texture2D>(entry));
    }
    // Assigned only after every entry has been read: if one throws, `into` keeps its old textures
    // instead of half of the new ones.
    into = std::move(textures);
}

// The counterpart of ReadTextures: one entry for each texture, in order, so an index into the
// vector is also the index into the written list. An empty vector gives an empty array, which
// empties the list when read back.
Json WriteTextures(const Textures& textures, engine::SettingsWriter& refs) {
    Json list = Json::array();
    for (const auto& texture : textures) {
        list.push_back(refs.WriteAsset(texture));
    }
    return list;
}

// Names are matched exactly, case included: "colorOnly" is accepted and "ColorOnly" throws. Both
// names must stay equal to those the SceneLightMapSetting writer uses, or written settings no
// longer load.
engine::LightMapMode ReadMode(const Json& settings, engine::LightMapMode fallback) {
    if (!settings.contains("mode")) {
        return fallback;
    }
    std::string mode = engine::ReadString(settings, "mode");
    if (mode == "colorOnly") {
        return engine::LightMapMode::ColorOnly;
    }
    if (mode == "colorAndDirection") {
        return engine::LightMapMode::ColorAndDirection;
    }
    // An unknown name is an error rather than a reason to use the fallback, so a misspelt mode
    // does not pass unnoticed.
    throw engine::FormatError("'mode' is '" + mode +
                              "', expected one of colorOnly, colorAndDirection");
}

void RegisterBlurAndLayers(engine::ComponentRegistry& registry) {
    // The string is the registered name and is independent of the C++ class name: renaming the
    // class must not change it while templates still use it.
    registry.Register<RapidBlurEffectUtlis>(
        "RapidBlurEffectUtlis",
        [](RapidBlurEffectUtlis& blur, const Json& settings, const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "RapidBlurEffectUtlis settings");
            // ReadAsset takes no fallback, so the key is looked up first; without it the component
            // keeps the shader it already has.
            if (auto shader = settings.find("CurShader"); shader != settings.end()) {
                blur.CurShader = refs.ReadAsset<engine::Shader>(*shader);
            }
            // The field itself is the fallback. Settings that hold only "BlurIterations" change
            // that one field and leave DownSampleNum and BlurSpreadSize at their current values.
            blur.DownSampleNum = engine::ReadInt(settings, "DownSampleNum", blur.DownSampleNum);
            blur.BlurSpreadSize =
                engine::ReadFloat(settings, "BlurSpreadSize", blur.BlurSpreadSize);
            blur.BlurIterations = engine::ReadInt(settings, "BlurIterations", blur.BlurIterations);
        },
        [](const RapidBlurEffectUtlis& blur, engine::SettingsWriter& refs) {
            // Every setting is written, even one equal to its default, so the output keeps its
            // meaning if a default in the class changes later.
            Json settings = Json::object();
            settings["CurShader"] = refs.WriteAsset(blur.CurShader);
            settings["DownSampleNum"] = blur.DownSampleNum;
            settings["BlurSpreadSize"] = blur.BlurSpreadSize;
            settings["BlurIterations"] = blur.BlurIterations;
            return settings;
        });
    registry.Register<Red_UVScroller>(
        "Red_UVScroller",
        [](Red_UVScroller& scroller, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "Red_UVScroller settings");
            scroller.targetMaterialSlot =
                engine::ReadInt(settings, "targetMaterialSlot", scroller.targetMaterialSlot);
            scroller.speedX = engine::ReadFloat(settings, "speedX", scroller.speedX);
            scroller.speedY = engine::ReadFloat(settings, "speedY", scroller.speedY);
        },
        [](const Red_UVScroller& scroller, engine::SettingsWriter&) {
            Json settings = Json::object();
            settings["targetMaterialSlot"] = scroller.targetMaterialSlot;
            settings["speedX"] = scroller.speedX;
            settings["speedY"] = scroller.speedY;
            return settings;
        });
    registry.Register<EffLayer>(
        "EffLayer",
        [](EffLayer& layer, const Json& settings, const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "EffLayer settings");
            layer.layer = engine::ReadInt(settings, "layer", layer.layer);
            // Without the key `canvasObj` is left alone. When it stays unset, EffLayer::Start
            // sorts by `layer` instead of by a canvas.
            if (auto canvas = settings.find("canvasObj"); canvas != settings.end()) {
                layer.canvasObj = refs.ReadObject(*canvas);
            }
        },
        [](const EffLayer& layer, engine::SettingsWriter& refs) {
            Json settings = Json::object();
            settings["layer"] = layer.layer;
            // Get() yields null when no canvas object is set, so the key is written in that case
            // too.
            settings["canvasObj"] = refs.WriteObject(layer.canvasObj.Get());
            return settings;
        });
    registry.Register<FPSShow>(
        "FPSShow",
        [](FPSShow& fps, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "FPSShow settings");
            // Only the interval is a setting. The frame count, the time of the last update and the
            // computed rate are running state, so they are neither read here nor written below.
            fps.m_UpdateShowDeltaTime =
                engine::ReadFloat(settings, "m_UpdateShowDeltaTime", fps.m_UpdateShowDeltaTime);
        },
        [](const FPSShow& fps, engine::SettingsWriter&) {
            Json settings = Json::object();
            settings["m_UpdateShowDeltaTime"] = fps.m_UpdateShowDeltaTime;
            return settings;
        });
    registry.Register<ChangeMaterialTexture>(
        "ChangeMaterialTexture",
        [](ChangeMaterialTexture& change, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "ChangeMaterialTexture settings");
            change.textureName = engine::ReadString(settings, "textureName", change.textureName);
            change.canvasRender = engine::ReadBool(settings, "canvasRender", change.canvasRender);
        },
        [](const ChangeMaterialTexture& change, engine::SettingsWriter&) {
            Json settings = Json::object();
            settings["textureName"] = change.textureName;
            settings["canvasRender"] = change.canvasRender;
            return settings;
        });
}

void RegisterLighting(engine::ComponentRegistry& registry) {
    registry.Register<SceneLightMapSetting>(
        "SceneLightMapSetting",
        [](SceneLightMapSetting& scene, const Json& settings, const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "SceneLightMapSetting settings");
            // Each list is replaced on its own as soon as it has been read: if "lightmapNear"
            // throws, `lightmapFar` already holds the new textures. The lengths of the three lists
            // are not compared here.
            ReadTextures(settings, "lightmapFar", refs, scene.lightmapFar);
            ReadTextures(settings, "lightmapNear", refs, scene.lightmapNear);
            ReadTextures(settings, "shadowMask", refs, scene.shadowMask);
            scene.mode = ReadMode(settings, scene.mode);
        },
        [](const SceneLightMapSetting& scene, engine::SettingsWriter& refs) {
            Json settings = Json::object();
            settings["lightmapFar"] = WriteTextures(scene.lightmapFar, refs);
            settings["lightmapNear"] = WriteTextures(scene.lightmapNear, refs);
            settings["shadowMask"] = WriteTextures(scene.shadowMask, refs);
            // Every mode other than ColorOnly is written as "colorAndDirection", so a further mode
            // needs its own name both here and in ReadMode.
            settings["mode"] =
                scene.mode == engine::LightMapMode::ColorOnly ? "colorOnly" : "colorAndDirection";
            return settings;
        });
    registry.Register<RendererLightMapSetting>(
        "RendererLightMapSetting",
        [](RendererLightMapSetting& setting, const Json& settings, const engine::SettingsReader&) {
            engine::RequireObject(settings, "RendererLightMapSetting settings");
            setting.lightmapIndex =
                engine::ReadInt(settings, "lightmapIndex", setting.lightmapIndex);
            // Looked up first because ReadVector4 takes the value itself and no fallback; without
            // the key the current scale and offset remain.
            if (auto place = settings.find("lightmapScaleOffset"); place != settings.end()) {
                setting.lightmapScaleOffset = engine::ReadVector4(*place, "lightmapScaleOffset");
            }
        },
        [](const RendererLightMapSetting& setting, engine::SettingsWriter&) {
            Json settings = Json::object();
            settings["lightmapIndex"] = setting.lightmapIndex;
            settings["lightmapScaleOffset"] = engine::ToJson(setting.lightmapScaleOffset);
            return settings;
        });
    registry.Register<GroupLightmapData>(
        "GroupLightmapData",
        [](GroupLightmapData& group, const Json& settings, const engine::SettingsReader& refs) {
            engine::RequireObject(settings, "GroupLightmapData settings");
            auto list = settings.find("m_RendererInfo");
            // No key means the records are left as they are; clearing them takes an explicit empty
            // list.
            if (list == settings.end()) {
                return;
            }
            if (!list->is_array()) {
                throw engine::FormatError("'m_RendererInfo' is not a list");
            }
            // Records are gathered aside and handed over at the end, so a malformed record leaves
            // the group's existing list whole.
            std::vector<GroupLightmapData::RendererInfo> infos;
            for (const Json& entry : *list) {
                engine::RequireObject(entry, "an m_RendererInfo record");
                // Each record starts from the struct's defaults, not from the group's earlier
                // record at that position. An empty object `{}` thus gives no renderer, index -1
                // and a scale and offset of (1, 1, 0, 0), and LoadLightmap passes over it because
                // it has no renderer.
                GroupLightmapData::RendererInfo info;
                if (auto renderer = entry.find("renderer"); renderer != entry.end()) {
                    info.renderer = refs.ReadComponent<engine::Renderer>(*renderer);
                }
                info.lightmapIndex = engine::ReadInt(entry, "lightmapIndex", info.lightmapIndex);
                if (auto place = entry.find("lightmapOffsetScale"); place != entry.end()) {
                    info.lightmapOffsetScale = engine::ReadVector4(*place, "lightmapOffsetScale");
                }
                infos.push_back(info);
            }
            // The new list replaces the old one as a whole; records are not merged by renderer.
            group.m_RendererInfo = std::move(infos);
        },
        [](const GroupLightmapData& group, engine::SettingsWriter& refs) {
            Json list = Json::array();
            for (const GroupLightmapData::RendererInfo& info : group.m_RendererInfo) {
                Json entry = Json::object();
                // A record whose renderer is gone is still written, with a null pointer handed to
                // the writer, so the list keeps its length and order.
                entry["renderer"] = refs.WriteComponent(info.renderer.Get());
                entry["lightmapIndex"] = info.lightmapIndex;
                entry["lightmapOffsetScale"] = engine::ToJson(info.lightmapOffsetScale);
                list.push_back(std::move(entry));
            }
            Json settings = Json::object();
            settings["m_RendererInfo"] = std::move(list);
            return settings;
        });
}

}  // namespace

// The only way in from outside: both helpers sit in the unnamed namespace, so neither group can be
// registered alone. A new effect component belongs in one of them.
void RegisterEffectComponents(engine::ComponentRegistry& registry) {
    RegisterBlurAndLayers(registry);
    RegisterLighting(registry);
}

}  // namespace Tessel

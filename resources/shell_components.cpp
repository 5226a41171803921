/*
 * Tells the engine's component registry how to fill the shell's components from JSON settings and
 * how to write them out again. The entries with settings pair a reader with a writer over the same
 * keys, so what one writes the other can restore. Guidance masks share two helpers for their
 * graphic settings, and the hole image borrows the functions of the engine's image entry.
 * References to objects, components and assets pass through the settings reader and writer instead
 * of being stored directly in the JSON.
 */
#include "resources/shell_components.h"

#include <mutex>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/assets/material.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "frame/main.h"
#include "script/scroll_index_callback.h"
#include "ui/circle_guidance_controller.h"
#include "ui/guidance_event_penetrate.h"
#include "ui/guide_highlight_mask.h"
#include "ui/hole_image.h"
#include "ui/out_mask_test.h"
#include "ui/recycle_list_hooks.h"
#include "ui/ui_components.h"
#include "util/game_utils.h"

namespace Tessel {
namespace {

using engine::Json;

// The settings every guidance mask shares with the engine's graphics.
void ReadMaskGraphic(engine::Graphic& graphic, const Json& settings,
                     const engine::SettingsReader& refs) {
    // A key that is absent leaves the graphic as it was: colour and material are set only when
    // found, and the two flags fall back to their present values. A layout can therefore name just
    // the settings it changes.
    if (auto color = settings.find("color"); color != settings.end()) {
        graphic.SetColor(engine::ReadColor(*color, "color"));
    }
    graphic.SetRaycastTarget(engine::ReadBool(settings, "raycastTarget", graphic.RaycastTarget()));
    graphic.SetMaskable(engine::ReadBool(settings, "maskable", graphic.Maskable()));
    if (auto material = settings.find("material"); material != settings.end()) {
        graphic.SetMaterial(refs.ReadAsset<engine::Material>(*material));
    }
}

// Writes the four keys ReadMaskGraphic looks for, whether or not they differ from the defaults. A
// key added to one of the two functions has to be added to the other, or the setting is lost
// between writing and reading.
Json WriteMaskGraphic(const engine::Graphic& graphic, engine::SettingsWriter& refs) {
    Json settings = Json::object();
    settings["color"] = engine::ToJson(graphic.GetColor());
    settings["raycastTarget"] = graphic.RaycastTarget();
    settings["maskable"] = graphic.Maskable();
    settings["material"] = refs.WriteAsset(graphic.GetMaterial());
    return settings;
}

}  // namespace

void RegisterShellComponents() {
    static std::once_flag once;
    // Later calls return at once, and a call from another thread waits until the first has
    // finished. If a registration throws, the exception reaches the caller and the flag stays
    // unset, so the next call runs the whole list again.
    std::call_once(once, [] {
        auto& registry = engine::ComponentRegistry::Global();
        registry.Register<Main>("Tessel.Main", {}, {});
        registry.Register<GameUtils>("GameUtils", {}, {});
        RegisterUiComponents();
        InstallRecycleListHooks();
        // Cells of recycling lists carry it in their templates.
        registry.Register<ScrollIndexCallback>(
            "ScrollIndexCallback",
            [](ScrollIndexCallback& cell, const Json& settings, const engine::SettingsReader&) {
                engine::RequireObject(settings, "ScrollIndexCallback settings");
                // The cell's present value is the fallback, so settings without this key change
                // nothing.
                cell.SetLuaCallbackCtrl(
                    engine::ReadString(settings, "luaCallbackCtrl", cell.LuaCallbackCtrl()));
            },
            [](const ScrollIndexCallback& cell, engine::SettingsWriter&) {
                Json settings = Json::object();
                settings["luaCallbackCtrl"] = cell.LuaCallbackCtrl();
                return settings;
            });
        // A hole image's settings are an image's, read and written by the engine's image entry.
        const engine::ComponentType& image = *registry.Find(typeid(engine::Image));
        // The engine's image entry must be registered before this point. Its two functions are
        // copied into the lambdas, so the new entry does not depend on the reference into the
        // registry staying valid. Nothing specific to HoleImage is read or written here.
        registry.Register<HoleImage>(
            "HoleImage",
            [read = image.read](HoleImage& hole, const Json& settings,
                                const engine::SettingsReader& refs) { read(hole, settings, refs); },
            [write = image.write](const HoleImage& hole, engine::SettingsWriter& refs) {
                return write(hole, refs);
            });
        registry.Register<GuideHighlightMask>(
            "GuideHighlightMask",
            [](GuideHighlightMask& mask, const Json& settings, const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "GuideHighlightMask settings");
                ReadMaskGraphic(mask, settings, refs);
                // The arrow is a reference to a RectTransform component, resolved by the reader,
                // while center and size are plain vectors. Each of the three keeps its value when
                // its key is absent.
                if (auto arrow = settings.find("arrow"); arrow != settings.end()) {
                    mask.arrow = refs.ReadComponent<engine::RectTransform>(*arrow);
                }
                if (auto center = settings.find("center"); center != settings.end()) {
                    mask.center = engine::ReadVector2(*center, "center");
                }
                if (auto size = settings.find("size"); size != settings.end()) {
                    mask.size = engine::ReadVector2(*size, "size");
                }
            },
            [](const GuideHighlightMask& mask, engine::SettingsWriter& refs) {
                // The shared helper creates a new object, so it has to run first; the mask's own
                // keys are then added beside the graphic's.
                Json settings = WriteMaskGraphic(mask, refs);
                settings["arrow"] = refs.WriteComponent(mask.arrow.Get());
                settings["center"] = engine::ToJson(mask.center);
                settings["size"] = engine::ToJson(mask.size);
                return settings;
            });
        registry.Register<CircleGuidanceController>(
            "CircleGuidanceController",
            [](CircleGuidanceController& controller, const Json& settings,
               const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "CircleGuidanceController settings");
                // The key is spelled with a capital T here and in the writer. A different spelling
                // would raise no error, as a key that is not found is skipped and Target stays as
                // it was.
                if (auto target = settings.find("Target"); target != settings.end()) {
                    controller.Target = refs.ReadObject(*target);
                }
            },
            [](const CircleGuidanceController& controller, engine::SettingsWriter& refs) {
                Json settings = Json::object();
                settings["Target"] = refs.WriteObject(controller.Target.Get());
                return settings;
            });
        registry.Register<GuidanceEventPenetrate>(
            "GuidanceEventPenetrate",
            [](GuidanceEventPenetrate& penetrate, const Json& settings,
               const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "GuidanceEventPenetrate settings");
                // Refers to a whole object, so it goes through ReadObject and WriteObject, unlike
                // the highlight mask's arrow, which is a component reference.
                if (auto target = settings.find("_targetGo"); target != settings.end()) {
                    penetrate._targetGo = refs.ReadObject(*target);
                }
            },
            [](const GuidanceEventPenetrate& penetrate, engine::SettingsWriter& refs) {
                Json settings = Json::object();
                settings["_targetGo"] = refs.WriteObject(penetrate._targetGo.Get());
                return settings;
            });
        // Its target comes through SetTarget, never from a layout.
        registry.Register<OutMaskTest>(
            "OutMaskTest",
            [](OutMaskTest& mask, const Json& settings, const engine::SettingsReader& refs) {
                engine::RequireObject(settings, "OutMaskTest settings");
                // The shared graphic settings are all this mask stores, so WriteMaskGraphic itself
                // serves as its writer.
                ReadMaskGraphic(mask, settings, refs);
            },
            WriteMaskGraphic);
    });
}

}  // namespace Tessel

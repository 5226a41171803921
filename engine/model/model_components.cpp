/*
 * Connects the model components to the registry, pairing each type name with a reader that applies
 * JSON settings and a writer that produces JSON from the component. The readers use the
 * component's present value as the fallback for a missing key, so settings may be partial. Assets
 * pass through the reader and writer helpers, which turn a JSON value into an asset and back. A
 * reader and its writer must agree on their keys, or a value written by one is not picked up by
 * the other.
 */
#include "engine/model/model_components.h"

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/assets/material.h"
#include "engine/model/character_model.h"
#include "engine/model/eye_blink.h"
#include "engine/model/model_graphic.h"
#include "engine/model/model_hit_test.h"

namespace engine {
namespace {

// Setters refuse values out of range with an ArgumentError; in a template that is a format
// problem of the setting.
template <class Set>
void Setting(const char* key, Set set) {
    // Only ArgumentError, with whatever derives from it, is translated; other exceptions pass
    // through unchanged.
    try {
        set();
    } catch (const ArgumentError& error) {
        // The key leads the message: a refusal "too small" of "interval" reads 'interval': too
        // small.
        throw FormatError("'" + std::string(key) + "': " + error.what());
    }
}

}  // namespace

void RegisterModelComponents(ComponentRegistry& registry) {
    registry.Register<ModelGraphic>(
        "ModelGraphic",
        [](ModelGraphic& graphic, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "ModelGraphic settings");
            // An absent "model" must leave SetModel uncalled, because SetModel builds a new
            // instance and so drops the parameter values set so far.
            if (auto model = settings.find("model"); model != settings.end()) {
                graphic.SetModel(refs.ReadAsset<CharacterModel>(*model));
            }
            if (auto color = settings.find("color"); color != settings.end()) {
                graphic.SetColor(ReadColor(*color, "color"));
            }
            graphic.SetRaycastTarget(ReadBool(settings, "raycastTarget", graphic.RaycastTarget()));
            if (auto material = settings.find("material"); material != settings.end()) {
                graphic.SetMaterial(refs.ReadAsset<Material>(*material));
            }
            graphic.SetMaskable(ReadBool(settings, "maskable", graphic.Maskable()));
        },
        [](const ModelGraphic& graphic, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["model"] = refs.WriteAsset(graphic.GetModel());
            settings["color"] = ToJson(graphic.GetColor());
            settings["raycastTarget"] = graphic.RaycastTarget();
            settings["material"] = refs.WriteAsset(graphic.GetMaterial());
            settings["maskable"] = graphic.Maskable();
            return settings;
        });
    // The hit test has no settings, so both callbacks are empty and the name alone is registered.
    registry.Register<ModelHitTest>("ModelHitTest", {}, {});
    registry.Register<EyeBlinkController>(
        "EyeBlinkController",
        [](EyeBlinkController& controller, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "EyeBlinkController settings");
            controller.SetEnabled(ReadBool(settings, "enabled", controller.Enabled()));
        },
        [](const EyeBlinkController& controller, SettingsWriter&) {
            Json settings = Json::object();
            settings["enabled"] = controller.Enabled();
            return settings;
        });
    registry.Register<AutoEyeBlinkInput>(
        "AutoEyeBlinkInput",
        [](AutoEyeBlinkInput& input, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "AutoEyeBlinkInput settings");
            // Each setter is wrapped on its own so that the error names the key that was refused.
            // The lambda runs within the call, so capturing by reference is enough.
            Setting("interval",
                    [&] { input.SetInterval(ReadFloat(settings, "interval", input.Interval())); });
            Setting("intervalVariance", [&] {
                input.SetIntervalVariance(
                    ReadFloat(settings, "intervalVariance", input.IntervalVariance()));
            });
            Setting("closingSeconds", [&] {
                input.SetClosingSeconds(
                    ReadFloat(settings, "closingSeconds", input.ClosingSeconds()));
            });
            Setting("shutSeconds", [&] {
                input.SetShutSeconds(ReadFloat(settings, "shutSeconds", input.ShutSeconds()));
            });
            Setting("openingSeconds", [&] {
                input.SetOpeningSeconds(
                    ReadFloat(settings, "openingSeconds", input.OpeningSeconds()));
            });
            // Applied last: a refused timing throws before the enabled state changes, while the
            // timings set before it stay set.
            input.SetEnabled(ReadBool(settings, "enabled", input.Enabled()));
        },
        [](const AutoEyeBlinkInput& input, SettingsWriter&) {
            Json settings = Json::object();
            settings["enabled"] = input.Enabled();
            settings["interval"] = input.Interval();
            settings["intervalVariance"] = input.IntervalVariance();
            settings["closingSeconds"] = input.ClosingSeconds();
            settings["shutSeconds"] = input.ShutSeconds();
            settings["openingSeconds"] = input.OpeningSeconds();
            return settings;
        });
}

}  // namespace engine

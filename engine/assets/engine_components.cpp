#include "engine/assets/engine_components.h"

#include "engine/assets/component_registry.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"

namespace engine {

void RegisterEngineComponents(ComponentRegistry& registry) {
    RegisterCoreComponents(registry);
    RegisterUiComponents(registry);
}

void RegisterCoreComponents(ComponentRegistry& registry) {
    registry.Register<Transform>(
        "Transform",
        [](Transform& transform, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "Transform settings");
            if (auto value = settings.find("localPosition"); value != settings.end()) {
                transform.SetLocalPosition(ReadVector3(*value, "localPosition"));
            }
            if (auto value = settings.find("localRotation"); value != settings.end()) {
                transform.SetLocalRotation(ReadQuaternion(*value, "localRotation"));
            }
            if (auto value = settings.find("localScale"); value != settings.end()) {
                transform.SetLocalScale(ReadVector3(*value, "localScale"));
            }
        },
        [](const Transform& transform, SettingsWriter&) {
            Json settings = Json::object();
            settings["localPosition"] = ToJson(transform.LocalPosition());
            settings["localRotation"] = ToJson(transform.LocalRotation());
            settings["localScale"] = ToJson(transform.LocalScale());
            return settings;
        });

    registry.Register<Renderer>(
        "Renderer",
        [](Renderer& renderer, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "Renderer settings");
            renderer.SetEnabled(ReadBool(settings, "enabled", renderer.Enabled()));
            renderer.SetSortingOrder(ReadInt(settings, "sortingOrder", renderer.SortingOrder()));
        },
        [](const Renderer& renderer, SettingsWriter&) {
            Json settings = Json::object();
            settings["enabled"] = renderer.Enabled();
            settings["sortingOrder"] = renderer.SortingOrder();
            return settings;
        });
}

void RegisterUiComponents(ComponentRegistry& registry) {
    registry.Register<EventSystem>(
        "EventSystem",
        [](EventSystem&, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "EventSystem settings");
        },
        [](const EventSystem&, SettingsWriter&) { return Json::object(); });
    registry.Register<Button>(
        "Button",
        [](Button& button, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "Button settings");
            button.SetInteractable(ReadBool(settings, "interactable", button.Interactable()));
        },
        [](const Button& button, SettingsWriter&) {
            Json settings = Json::object();
            settings["interactable"] = button.Interactable();
            return settings;
        });
    registry.Register<Toggle>(
        "Toggle",
        [](Toggle& toggle, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "Toggle settings");
            toggle.SetInteractable(ReadBool(settings, "interactable", toggle.Interactable()));
            toggle.SetIsOnWithoutNotify(ReadBool(settings, "isOn", toggle.IsOn()));
        },
        [](const Toggle& toggle, SettingsWriter&) {
            Json settings = Json::object();
            settings["interactable"] = toggle.Interactable();
            settings["isOn"] = toggle.IsOn();
            return settings;
        });
}

}  // namespace engine

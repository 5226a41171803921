#include "engine/assets/engine_components.h"

#include <array>
#include <string>
#include <utility>

#include "engine/assets/component_registry.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine {
namespace {

template <class Enum, size_t N>
using EnumNames = std::array<std::pair<Enum, const char*>, N>;

constexpr EnumNames<ImageFillMethod, 4> kFillMethods{{
    {ImageFillMethod::None, "none"},
    {ImageFillMethod::Horizontal, "horizontal"},
    {ImageFillMethod::Vertical, "vertical"},
    {ImageFillMethod::Radial, "radial"},
}};

constexpr EnumNames<TextAlignment, 9> kAlignments{{
    {TextAlignment::TopLeft, "topLeft"},
    {TextAlignment::Top, "top"},
    {TextAlignment::TopRight, "topRight"},
    {TextAlignment::Left, "left"},
    {TextAlignment::Center, "center"},
    {TextAlignment::Right, "right"},
    {TextAlignment::BottomLeft, "bottomLeft"},
    {TextAlignment::Bottom, "bottom"},
    {TextAlignment::BottomRight, "bottomRight"},
}};

template <class Enum, size_t N>
Enum ReadEnum(const Json& settings, std::string_view key, const EnumNames<Enum, N>& names,
              Enum fallback) {
    if (!settings.contains(key)) {
        return fallback;
    }
    std::string text = ReadString(settings, key);
    std::string expected;
    for (const auto& [value, name] : names) {
        if (text == name) {
            return value;
        }
        expected += (expected.empty() ? "" : ", ") + std::string(name);
    }
    throw FormatError("'" + std::string(key) + "' is '" + text + "', expected one of " + expected);
}

template <class Enum, size_t N>
const char* EnumName(Enum value, const EnumNames<Enum, N>& names) {
    for (const auto& [candidate, name] : names) {
        if (candidate == value) {
            return name;
        }
    }
    return names.front().second;
}

Color ReadColorSetting(const Json& settings, std::string_view key, Color fallback) {
    auto value = settings.find(key);
    return value == settings.end() ? fallback : ReadColor(*value, key);
}

}  // namespace

void RegisterEngineComponents(ComponentRegistry& registry) {
    RegisterCoreComponents(registry);
    RegisterUiComponents(registry);
    RegisterGraphicComponents(registry);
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

void RegisterGraphicComponents(ComponentRegistry& registry) {
    registry.Register<Image>(
        "Image",
        [](Image& image, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "Image settings");
            image.SetColor(ReadColorSetting(settings, "color", image.GetColor()));
            if (auto sprite = settings.find("sprite"); sprite != settings.end()) {
                image.SetSprite(refs.ReadAsset<Sprite>(*sprite));
            }
            image.SetFillMethod(ReadEnum(settings, "fillMethod", kFillMethods, image.FillMethod()));
            image.SetFillAmount(ReadFloat(settings, "fillAmount", image.FillAmount()));
            image.SetRaycastTarget(ReadBool(settings, "raycastTarget", image.RaycastTarget()));
        },
        [](const Image& image, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["color"] = ToJson(image.GetColor());
            settings["sprite"] = refs.WriteAsset(image.GetSprite());
            settings["fillMethod"] = EnumName(image.FillMethod(), kFillMethods);
            settings["fillAmount"] = image.FillAmount();
            settings["raycastTarget"] = image.RaycastTarget();
            return settings;
        });
    registry.Register<RawImage>(
        "RawImage",
        [](RawImage& image, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "RawImage settings");
            image.SetColor(ReadColorSetting(settings, "color", image.GetColor()));
            if (auto texture = settings.find("texture"); texture != settings.end()) {
                image.SetTexture(refs.ReadAsset<Texture2D>(*texture));
            }
        },
        [](const RawImage& image, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["color"] = ToJson(image.GetColor());
            settings["texture"] = refs.WriteAsset(image.GetTexture());
            return settings;
        });
    registry.Register<Text>(
        "Text",
        [](Text& text, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "Text settings");
            text.SetText(ReadString(settings, "text", text.GetText()));
            text.SetColor(ReadColorSetting(settings, "color", text.GetColor()));
            int size = ReadInt(settings, "fontSize", text.FontSize());
            if (size < Text::kMinFontSize || size > Text::kMaxFontSize) {
                throw FormatError("'fontSize' " + std::to_string(size) + " is outside " +
                                  std::to_string(Text::kMinFontSize) + ".." +
                                  std::to_string(Text::kMaxFontSize));
            }
            text.SetFontSize(size);
            text.SetAlignment(ReadEnum(settings, "alignment", kAlignments, text.Alignment()));
            text.SetRichText(ReadBool(settings, "richText", text.RichText()));
        },
        [](const Text& text, SettingsWriter&) {
            Json settings = Json::object();
            settings["text"] = text.GetText();
            settings["color"] = ToJson(text.GetColor());
            settings["fontSize"] = text.FontSize();
            settings["alignment"] = EnumName(text.Alignment(), kAlignments);
            settings["richText"] = text.RichText();
            return settings;
        });
}

}  // namespace engine

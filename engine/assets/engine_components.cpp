#include "engine/assets/engine_components.h"

#include <array>
#include <string>
#include <utility>

#include "engine/assets/component_registry.h"
#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_clip.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/stencil_mask.h"
#include "engine/ui/text.h"

namespace engine {
namespace {

template <class Enum, size_t N>
using EnumNames = std::array<std::pair<Enum, const char*>, N>;

constexpr EnumNames<ImageDrawMode, 4> kDrawModes{{
    {ImageDrawMode::Simple, "simple"},
    {ImageDrawMode::Sliced, "sliced"},
    {ImageDrawMode::Tiled, "tiled"},
    {ImageDrawMode::Filled, "filled"},
}};

constexpr EnumNames<ImageFillMethod, 4> kFillMethods{{
    {ImageFillMethod::None, "none"},
    {ImageFillMethod::Horizontal, "horizontal"},
    {ImageFillMethod::Vertical, "vertical"},
    {ImageFillMethod::Radial, "radial"},
}};

constexpr EnumNames<ImageFillOrigin, 5> kFillOrigins{{
    {ImageFillOrigin::Default, "default"},
    {ImageFillOrigin::Left, "left"},
    {ImageFillOrigin::Right, "right"},
    {ImageFillOrigin::Bottom, "bottom"},
    {ImageFillOrigin::Top, "top"},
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

constexpr EnumNames<CanvasRenderMode, 3> kRenderModes{{
    {CanvasRenderMode::ScreenOverlay, "screenOverlay"},
    {CanvasRenderMode::ScreenCamera, "screenCamera"},
    {CanvasRenderMode::World, "world"},
}};

constexpr EnumNames<CanvasScaleMode, 2> kScaleModes{{
    {CanvasScaleMode::ConstantPixelSize, "constantPixelSize"},
    {CanvasScaleMode::ScaleWithScreenSize, "scaleWithScreenSize"},
}};

constexpr EnumNames<ScreenMatchMode, 3> kMatchModes{{
    {ScreenMatchMode::MatchWidthOrHeight, "matchWidthOrHeight"},
    {ScreenMatchMode::Expand, "expand"},
    {ScreenMatchMode::Shrink, "shrink"},
}};

constexpr EnumNames<CameraClearMode, 3> kClearModes{{
    {CameraClearMode::SolidColor, "solidColor"},
    {CameraClearMode::DepthOnly, "depthOnly"},
    {CameraClearMode::Nothing, "nothing"},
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

Vector2 ReadVector2Setting(const Json& settings, std::string_view key, Vector2 fallback) {
    auto value = settings.find(key);
    return value == settings.end() ? fallback : ReadVector2(*value, key);
}

void ReadLocalTransform(Transform& transform, const Json& settings) {
    if (auto value = settings.find("localPosition"); value != settings.end()) {
        transform.SetLocalPosition(ReadVector3(*value, "localPosition"));
    }
    if (auto value = settings.find("localRotation"); value != settings.end()) {
        transform.SetLocalRotation(ReadQuaternion(*value, "localRotation"));
    }
    if (auto value = settings.find("localScale"); value != settings.end()) {
        transform.SetLocalScale(ReadVector3(*value, "localScale"));
    }
}

Json WriteLocalTransform(const Transform& transform) {
    Json settings = Json::object();
    settings["localPosition"] = ToJson(transform.LocalPosition());
    settings["localRotation"] = ToJson(transform.LocalRotation());
    settings["localScale"] = ToJson(transform.LocalScale());
    return settings;
}

}  // namespace

void RegisterEngineComponents(ComponentRegistry& registry) {
    RegisterCoreComponents(registry);
    RegisterUiComponents(registry);
    RegisterGraphicComponents(registry);
    RegisterCanvasComponents(registry);
}

void RegisterCoreComponents(ComponentRegistry& registry) {
    registry.Register<Transform>(
        "Transform",
        [](Transform& transform, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "Transform settings");
            ReadLocalTransform(transform, settings);
        },
        [](const Transform& transform, SettingsWriter&) { return WriteLocalTransform(transform); });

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
    registry.Register<InputRouter>(
        "InputRouter",
        [](InputRouter& router, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "InputRouter settings");
            router.SetDragThreshold(ReadFloat(settings, "dragThreshold", router.DragThreshold()));
        },
        [](const InputRouter& router, SettingsWriter&) {
            Json settings = Json::object();
            settings["dragThreshold"] = router.DragThreshold();
            return settings;
        });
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

namespace {

// What every graphic reads besides its own settings.
void ReadGraphicSettings(Graphic& graphic, const Json& settings, const SettingsReader& refs) {
    if (auto material = settings.find("material"); material != settings.end()) {
        graphic.SetMaterial(refs.ReadAsset<Material>(*material));
    }
    graphic.SetMaskable(ReadBool(settings, "maskable", graphic.Maskable()));
}

void WriteGraphicSettings(const Graphic& graphic, Json& settings, SettingsWriter& refs) {
    settings["material"] = refs.WriteAsset(graphic.GetMaterial());
    settings["maskable"] = graphic.Maskable();
}

}  // namespace

void RegisterGraphicComponents(ComponentRegistry& registry) {
    registry.Register<Image>(
        "Image",
        [](Image& image, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "Image settings");
            image.SetColor(ReadColorSetting(settings, "color", image.GetColor()));
            if (auto sprite = settings.find("sprite"); sprite != settings.end()) {
                image.SetSprite(refs.ReadAsset<Sprite>(*sprite));
            }
            for (const char* moved : {"sliced", "sliceBorder"}) {
                if (settings.contains(moved)) {
                    throw FormatError("'" + std::string(moved) +
                                      "' is no image setting: an image's 'drawMode' says whether "
                                      "it is sliced, its sprite carries the border");
                }
            }
            image.SetFillMethod(ReadEnum(settings, "fillMethod", kFillMethods, image.FillMethod()));
            // Templates written before draw modes fill whenever they name a fill method.
            ImageDrawMode mode = image.FillMethod() != ImageFillMethod::None ? ImageDrawMode::Filled
                                                                             : image.DrawMode();
            image.SetDrawMode(ReadEnum(settings, "drawMode", kDrawModes, mode));
            image.SetPreserveAspect(ReadBool(settings, "preserveAspect", image.PreserveAspect()));
            image.SetFillAmount(ReadFloat(settings, "fillAmount", image.FillAmount()));
            image.SetFillOrigin(ReadEnum(settings, "fillOrigin", kFillOrigins, image.FillOrigin()));
            image.SetFillClockwise(ReadBool(settings, "fillClockwise", image.FillClockwise()));
            image.SetAlphaHitThreshold(
                ReadFloat(settings, "alphaHitThreshold", image.AlphaHitThreshold()));
            image.SetRaycastTarget(ReadBool(settings, "raycastTarget", image.RaycastTarget()));
            ReadGraphicSettings(image, settings, refs);
        },
        [](const Image& image, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["color"] = ToJson(image.GetColor());
            settings["sprite"] = refs.WriteAsset(image.GetSprite());
            settings["drawMode"] = EnumName(image.DrawMode(), kDrawModes);
            settings["preserveAspect"] = image.PreserveAspect();
            settings["fillMethod"] = EnumName(image.FillMethod(), kFillMethods);
            settings["fillAmount"] = image.FillAmount();
            settings["fillOrigin"] = EnumName(image.FillOrigin(), kFillOrigins);
            settings["fillClockwise"] = image.FillClockwise();
            settings["alphaHitThreshold"] = image.AlphaHitThreshold();
            settings["raycastTarget"] = image.RaycastTarget();
            WriteGraphicSettings(image, settings, refs);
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
            if (auto uv = settings.find("uvRect"); uv != settings.end()) {
                image.SetUvRect(ReadRect(*uv, "uvRect"));
            }
            image.SetRaycastTarget(ReadBool(settings, "raycastTarget", image.RaycastTarget()));
            ReadGraphicSettings(image, settings, refs);
        },
        [](const RawImage& image, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["color"] = ToJson(image.GetColor());
            settings["texture"] = refs.WriteAsset(image.GetTexture());
            settings["uvRect"] = ToJson(image.UvRect());
            settings["raycastTarget"] = image.RaycastTarget();
            WriteGraphicSettings(image, settings, refs);
            return settings;
        });
    registry.Register<StencilMask>(
        "StencilMask",
        [](StencilMask& mask, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "StencilMask settings");
            mask.SetShowMaskGraphic(ReadBool(settings, "showMaskGraphic", mask.ShowMaskGraphic()));
        },
        [](const StencilMask& mask, SettingsWriter&) {
            Json settings = Json::object();
            settings["showMaskGraphic"] = mask.ShowMaskGraphic();
            return settings;
        });
    registry.Register<RectClip>(
        "RectClip",
        [](RectClip&, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "RectClip settings");
        },
        [](const RectClip&, SettingsWriter&) { return Json::object(); });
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

void RegisterCanvasComponents(ComponentRegistry& registry) {
    registry.Register<RectTransform>(
        "RectTransform",
        [](RectTransform& rect, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "RectTransform settings");
            ReadLocalTransform(rect, settings);
            // The rectangle first: the anchored position is measured in it.
            rect.SetAnchors(ReadVector2Setting(settings, "anchorMin", rect.AnchorMin()),
                            ReadVector2Setting(settings, "anchorMax", rect.AnchorMax()));
            rect.SetPivot(ReadVector2Setting(settings, "pivot", rect.Pivot()));
            rect.SetSizeDelta(ReadVector2Setting(settings, "sizeDelta", rect.SizeDelta()));
            if (auto value = settings.find("anchoredPosition"); value != settings.end()) {
                rect.SetAnchoredPosition(ReadVector2(*value, "anchoredPosition"));
            }
        },
        [](const RectTransform& rect, SettingsWriter&) {
            Json settings = WriteLocalTransform(rect);
            settings["anchorMin"] = ToJson(rect.AnchorMin());
            settings["anchorMax"] = ToJson(rect.AnchorMax());
            settings["pivot"] = ToJson(rect.Pivot());
            settings["sizeDelta"] = ToJson(rect.SizeDelta());
            settings["anchoredPosition"] = ToJson(rect.AnchoredPosition());
            return settings;
        });

    registry.Register<Canvas>(
        "Canvas",
        [](Canvas& canvas, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "Canvas settings");
            canvas.SetRenderMode(
                ReadEnum(settings, "renderMode", kRenderModes, canvas.RenderMode()));
            if (auto camera = settings.find("worldCamera"); camera != settings.end()) {
                canvas.SetWorldCamera(refs.ReadComponent<Camera>(*camera));
            }
            canvas.SetPlaneDistance(ReadFloat(settings, "planeDistance", canvas.PlaneDistance()));
            canvas.SetSortingOrder(ReadInt(settings, "sortingOrder", canvas.SortingOrder()));
            canvas.SetSortingLayerName(
                ReadString(settings, "sortingLayerName", canvas.SortingLayerName()));
            canvas.SetOverrideSorting(
                ReadBool(settings, "overrideSorting", canvas.OverrideSorting()));
            canvas.SetReferencePixelsPerUnit(
                ReadFloat(settings, "referencePixelsPerUnit", canvas.ReferencePixelsPerUnit()));
            float factor = ReadFloat(settings, "scaleFactor", canvas.ScaleFactor());
            if (!(factor > 0)) {
                throw FormatError("'scaleFactor' must be above 0");
            }
            canvas.SetScaleFactor(factor);
        },
        [](const Canvas& canvas, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["renderMode"] = EnumName(canvas.RenderMode(), kRenderModes);
            settings["worldCamera"] = refs.WriteComponent(canvas.WorldCamera());
            settings["planeDistance"] = canvas.PlaneDistance();
            settings["sortingOrder"] = canvas.SortingOrder();
            settings["sortingLayerName"] = canvas.SortingLayerName();
            settings["overrideSorting"] = canvas.OverrideSorting();
            settings["referencePixelsPerUnit"] = canvas.ReferencePixelsPerUnit();
            settings["scaleFactor"] = canvas.ScaleFactor();
            return settings;
        });

    registry.Register<CanvasScaler>(
        "CanvasScaler",
        [](CanvasScaler& scaler, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "CanvasScaler settings");
            scaler.SetScaleMode(ReadEnum(settings, "scaleMode", kScaleModes, scaler.ScaleMode()));
            scaler.SetConstantScaleFactor(
                ReadFloat(settings, "scaleFactor", scaler.ConstantScaleFactor()));
            scaler.SetReferenceResolution(
                ReadVector2Setting(settings, "referenceResolution", scaler.ReferenceResolution()));
            scaler.SetMatchMode(
                ReadEnum(settings, "screenMatchMode", kMatchModes, scaler.MatchMode()));
            scaler.SetMatchWidthOrHeight(
                ReadFloat(settings, "matchWidthOrHeight", scaler.MatchWidthOrHeight()));
            scaler.SetReferencePixelsPerUnit(
                ReadFloat(settings, "referencePixelsPerUnit", scaler.ReferencePixelsPerUnit()));
        },
        [](const CanvasScaler& scaler, SettingsWriter&) {
            Json settings = Json::object();
            settings["scaleMode"] = EnumName(scaler.ScaleMode(), kScaleModes);
            settings["scaleFactor"] = scaler.ConstantScaleFactor();
            settings["referenceResolution"] = ToJson(scaler.ReferenceResolution());
            settings["screenMatchMode"] = EnumName(scaler.MatchMode(), kMatchModes);
            settings["matchWidthOrHeight"] = scaler.MatchWidthOrHeight();
            settings["referencePixelsPerUnit"] = scaler.ReferencePixelsPerUnit();
            return settings;
        });

    registry.Register<CanvasGroup>(
        "CanvasGroup",
        [](CanvasGroup& group, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "CanvasGroup settings");
            group.SetAlpha(ReadFloat(settings, "alpha", group.Alpha()));
            group.SetInteractable(ReadBool(settings, "interactable", group.Interactable()));
            group.SetBlocksHitTests(ReadBool(settings, "blocksHitTests", group.BlocksHitTests()));
            group.SetIgnoreParentGroups(
                ReadBool(settings, "ignoreParentGroups", group.IgnoreParentGroups()));
        },
        [](const CanvasGroup& group, SettingsWriter&) {
            Json settings = Json::object();
            settings["alpha"] = group.Alpha();
            settings["interactable"] = group.Interactable();
            settings["blocksHitTests"] = group.BlocksHitTests();
            settings["ignoreParentGroups"] = group.IgnoreParentGroups();
            return settings;
        });

    registry.Register<Camera>(
        "Camera",
        [](Camera& camera, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "Camera settings");
            camera.SetOrthographic(ReadBool(settings, "orthographic", camera.Orthographic()));
            camera.SetOrthographicSize(
                ReadFloat(settings, "orthographicSize", camera.OrthographicSize()));
            camera.SetFieldOfView(ReadFloat(settings, "fieldOfView", camera.FieldOfView()));
            camera.SetNearClipPlane(ReadFloat(settings, "nearClipPlane", camera.NearClipPlane()));
            camera.SetFarClipPlane(ReadFloat(settings, "farClipPlane", camera.FarClipPlane()));
            camera.SetDepth(ReadFloat(settings, "depth", camera.Depth()));
            if (auto mask = settings.find("cullingMask"); mask != settings.end()) {
                if (!mask->is_number_integer() || mask->get<long long>() < 0 ||
                    mask->get<long long>() > 0xffffffffLL) {
                    throw FormatError("'cullingMask' must be an integer from 0 to 4294967295");
                }
                camera.SetCullingMask(static_cast<std::uint32_t>(mask->get<long long>()));
            }
            camera.SetClearMode(ReadEnum(settings, "clearMode", kClearModes, camera.ClearMode()));
            camera.SetBackgroundColor(
                ReadColorSetting(settings, "backgroundColor", camera.BackgroundColor()));
        },
        [](const Camera& camera, SettingsWriter&) {
            Json settings = Json::object();
            settings["orthographic"] = camera.Orthographic();
            settings["orthographicSize"] = camera.OrthographicSize();
            settings["fieldOfView"] = camera.FieldOfView();
            settings["nearClipPlane"] = camera.NearClipPlane();
            settings["farClipPlane"] = camera.FarClipPlane();
            settings["depth"] = camera.Depth();
            settings["cullingMask"] = camera.CullingMask();
            settings["clearMode"] = EnumName(camera.ClearMode(), kClearModes);
            settings["backgroundColor"] = ToJson(camera.BackgroundColor());
            return settings;
        });
}

}  // namespace engine

/*
 * Connects the engine's component classes to the JSON settings of object templates. Registrations
 * give the ComponentRegistry a name, a reader that applies settings to a live component and a
 * writer that puts the same keys back. RegisterEngineComponents is the entry point and runs the
 * group functions on one registry. Readers mostly fall back on the component's current value, so
 * an absent key keeps what is there, and they throw FormatError for values they refuse. Enum
 * tables serve both directions, and links to components and assets pass through SettingsReader and
 * SettingsWriter, because JSON holds a reference and not a pointer.
 */
#include "engine/assets/engine_components.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "engine/assets/animator_controller.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/font.h"
#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"
#include "engine/core/transform.h"
#include "engine/model/model_components.h"
#include "engine/recycle/recycle_components.h"
#include "engine/render/animator.h"
#include "engine/render/mesh_drawer.h"
#include "engine/render/renderer.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/children_layout.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/layout_overrides.h"
#include "engine/ui/linear_layout.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_clip.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_bar.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/selectable.h"
#include "engine/ui/size_fitter.h"
#include "engine/ui/slider.h"
#include "engine/ui/stencil_mask.h"
#include "engine/ui/text.h"
#include "engine/ui/text_effects.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle_group.h"

namespace engine {
namespace {

// A table of enum values and their template words, used by ReadEnum to read and by EnumName to
// write, so the two directions cannot drift apart. N has to equal the number of rows: too many
// rows do not compile, but too few leave the last elements with a null name, which ReadEnum's
// comparison cannot handle.
template <class Enum, size_t N>
using EnumNames = std::array<std::pair<Enum, const char*>, N>;

// EnumName falls back on a table's first row for a value that has none, so the order of the rows
// is more than a matter of taste.
constexpr EnumNames<ImageDrawMode, 4> kDrawModes{{
    {ImageDrawMode::Simple, "simple"},
    {ImageDrawMode::Sliced, "sliced"},
    {ImageDrawMode::Tiled, "tiled"},
    {ImageDrawMode::Filled, "filled"},
}};

// Naming a method other than "none" also makes an image filled when its settings leave out
// 'drawMode'; the Image reader works that out.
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

// Shared by Text and the row, column and grid layouts, so a word added here becomes valid for all
// of them.
constexpr EnumNames<ContentAlignment, 9> kAlignments{{
    {ContentAlignment::TopLeft, "topLeft"},
    {ContentAlignment::Top, "top"},
    {ContentAlignment::TopRight, "topRight"},
    {ContentAlignment::Left, "left"},
    {ContentAlignment::Center, "center"},
    {ContentAlignment::Right, "right"},
    {ContentAlignment::BottomLeft, "bottomLeft"},
    {ContentAlignment::Bottom, "bottom"},
    {ContentAlignment::BottomRight, "bottomRight"},
}};

// Bold and italic together have a word of their own, because the setting holds a single word and
// not a list of flags.
constexpr EnumNames<FontStyle, 4> kFontStyles{{
    {FontStyle::Normal, "normal"},
    {FontStyle::Bold, "bold"},
    {FontStyle::Italic, "italic"},
    {FontStyle::BoldItalic, "boldItalic"},
}};

// Kept apart from the vertical table although both contain "overflow": "wrap" is valid only across
// and "truncate" only down, and the separate enums let the compiler catch a table used for the
// wrong axis.
constexpr EnumNames<HorizontalOverflow, 2> kHorizontalOverflows{{
    {HorizontalOverflow::Wrap, "wrap"},
    {HorizontalOverflow::Overflow, "overflow"},
}};

constexpr EnumNames<VerticalOverflow, 2> kVerticalOverflows{{
    {VerticalOverflow::Truncate, "truncate"},
    {VerticalOverflow::Overflow, "overflow"},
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

// Returns the fallback when the key is absent; otherwise the text must equal one of the table's
// words, letter case included. The loop gathers the words it has passed, so when none has matched
// the error can list the whole table: a 'fillAxis' of "diagonal" gives "'fillAxis' is 'diagonal',
// expected one of horizontal, vertical".
template <class Enum, size_t N>
Enum ReadEnum(const Json& settings, std::string_view key, const EnumNames<Enum, N>& names,
              Enum fallback) {
    // Tests for presence, not for a usable value: a key that holds null goes on to ReadString and
    // is not treated as absent.
    if (!settings.contains(key)) {
        return fallback;
    }
    std::string text = ReadString(settings, key);
    std::string expected;
    for (const auto& [value, name] : names) {
        if (text == name) {
            return value;
        }
        // The list is still empty when the first word is added, so no comma goes in front of it.
        expected += (expected.empty() ? "" : ", ") + std::string(name);
    }
    throw FormatError("'" + std::string(key) + "' is '" + text + "', expected one of " + expected);
}

// The way back from ReadEnum. The result points at the table's string literal, which lives as long
// as the program, so callers need not copy it. A value without a row comes out as the first row's
// word instead of an error, so a new enumerator needs its row before it can survive being written
// and read again.
template <class Enum, size_t N>
const char* EnumName(Enum value, const EnumNames<Enum, N>& names) {
    for (const auto& [candidate, name] : names) {
        if (candidate == value) {
            return name;
        }
    }
    return names.front().second;
}

// ReadColor never sees the fallback, so a colour that is present replaces the old one whole and is
// not merged with it channel by channel. The key is passed on as the label of the value.
Color ReadColorSetting(const Json& settings, std::string_view key, Color fallback) {
    auto value = settings.find(key);
    return value == settings.end() ? fallback : ReadColor(*value, key);
}

// Works like ReadColorSetting, for pairs such as sizes and anchors. Callers pass the component's
// current value as the fallback, so setting the result when the key is absent puts the same pair
// back.
Vector2 ReadVector2Setting(const Json& settings, std::string_view key, Vector2 fallback) {
    auto value = settings.find(key);
    return value == settings.end() ? fallback : ReadVector2(*value, key);
}

// Calls a setter only for a part that is named, so a template may give a rotation and leave
// position and scale as they are. Transform and RectTransform both use it; RectTransform goes on
// to its own settings afterwards.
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

// Writes all three parts whatever their values, so a copy does not depend on the defaults of the
// component it is read into. RectTransform's writer adds its own keys to the object returned here.
Json WriteLocalTransform(const Transform& transform) {
    Json settings = Json::object();
    settings["localPosition"] = ToJson(transform.LocalPosition());
    settings["localRotation"] = ToJson(transform.LocalRotation());
    settings["localScale"] = ToJson(transform.LocalScale());
    return settings;
}

}  // namespace

// Layout settings. Sizes and spacings are numbers, padding is [left, right, top, bottom]; a
// value the layout refuses is a FormatError naming its key.
namespace {

constexpr EnumNames<GridCorner, 4> kGridCorners{{
    {GridCorner::TopLeft, "topLeft"},
    {GridCorner::TopRight, "topRight"},
    {GridCorner::BottomLeft, "bottomLeft"},
    {GridCorner::BottomRight, "bottomRight"},
}};

constexpr EnumNames<GridCountRule, 3> kGridCountRules{{
    {GridCountRule::Flexible, "flexible"},
    {GridCountRule::FixedColumns, "fixedColumns"},
    {GridCountRule::FixedRows, "fixedRows"},
}};

// Used for the grid's 'fillAxis'. The row and column layouts and the size fitter spell the axis
// into their keys instead, as in 'expandsChildWidth' and 'verticalFit'.
constexpr EnumNames<RectAxis, 2> kAxes{{
    {RectAxis::Horizontal, "horizontal"},
    {RectAxis::Vertical, "vertical"},
}};

constexpr EnumNames<SizeFit, 3> kSizeFits{{
    {SizeFit::Unconstrained, "unconstrained"},
    {SizeFit::Min, "min"},
    {SizeFit::Preferred, "preferred"},
}};

// Runs a setter, its ArgumentError becoming the FormatError of a bad template value.
template <class Set>
void SetSetting(std::string_view key, Set set) {
    // Only an ArgumentError is translated; other exceptions pass through unchanged. The setter's
    // own message is kept behind the key, so a refused spacing reads "'spacing': " followed by
    // what the setter said.
    try {
        set();
    } catch (const ArgumentError& error) {
        throw FormatError("'" + std::string(key) + "': " + error.what());
    }
}

// Reads the two settings that row, column and grid layouts have in common; each layout's reader
// calls it before its own keys. WriteChildrenLayout is its counterpart and has to keep to the same
// keys.
void ReadChildrenLayout(ChildrenLayout& layout, const Json& settings) {
    if (auto value = settings.find("padding"); value != settings.end()) {
        Vector4 sides = ReadVector4(*value, "padding");
        // The braces fill the padding by position, so [1, 2, 3, 4] means left 1, right 2, top 3,
        // bottom 4. The writer names the fields one by one and must put them into the vector in
        // this same order.
        SetSetting("padding", [&] { layout.SetPadding({sides.x, sides.y, sides.z, sides.w}); });
    }
    layout.SetAlignment(ReadEnum(settings, "alignment", kAlignments, layout.Alignment()));
}

// Adds to an object the caller has made, so the shared keys sit beside the layout's own and not in
// a nested object.
void WriteChildrenLayout(const ChildrenLayout& layout, Json& settings) {
    LayoutPadding padding = layout.Padding();
    settings["padding"] = ToJson(Vector4{padding.left, padding.right, padding.top, padding.bottom});
    settings["alignment"] = EnumName(layout.Alignment(), kAlignments);
}

// Rows and columns have the same settings, so one body registers both and only the type and the
// name differ. The reader keeps `name` as a plain pointer and runs long after this call has
// returned, so callers must pass a string that is never freed, such as the literals used below.
template <class Linear>
void RegisterLinearLayout(ComponentRegistry& registry, const char* name) {
    registry.Register<Linear>(
        name,
        [name](Linear& layout, const Json& settings, const SettingsReader&) {
            // The JSON library's find and contains report a key as absent on a value that is no
            // object. Without this check a list or a string given as settings would load without
            // complaint and leave the defaults in place; the other readers start with the same
            // check for the same reason.
            RequireObject(settings, std::string(name) + " settings");
            ReadChildrenLayout(layout, settings);
            // With the key absent, the layout's own spacing goes back through the setter, which
            // leaves it unchanged.
            float spacing = ReadFloat(settings, "spacing", layout.Spacing());
            SetSetting("spacing", [&] { layout.SetSpacing(spacing); });
            // Handles the two axes in one loop by choosing the key for each: horizontal reads
            // 'controlsChildWidth' and 'expandsChildWidth', vertical the two keys ending in
            // Height. The writer spells the four keys out, so a rename has to be made in both
            // places.
            for (RectAxis axis : {RectAxis::Horizontal, RectAxis::Vertical}) {
                const bool across = axis == RectAxis::Horizontal;
                layout.SetControlsChildSize(
                    axis, ReadBool(settings, across ? "controlsChildWidth" : "controlsChildHeight",
                                   layout.ControlsChildSize(axis)));
                layout.SetExpandsChildren(
                    axis, ReadBool(settings, across ? "expandsChildWidth" : "expandsChildHeight",
                                   layout.ExpandsChildren(axis)));
            }
            layout.SetReverseOrder(ReadBool(settings, "reverseOrder", layout.ReverseOrder()));
        },
        [](const Linear& layout, SettingsWriter&) {
            Json settings = Json::object();
            WriteChildrenLayout(layout, settings);
            // JSON numbers are held as doubles, which represent a float exactly, so the value read
            // back is the same float. In text it may look longer than expected: 0.1 appears as
            // 0.10000000149011612.
            settings["spacing"] = layout.Spacing();
            settings["controlsChildWidth"] = layout.ControlsChildSize(RectAxis::Horizontal);
            settings["controlsChildHeight"] = layout.ControlsChildSize(RectAxis::Vertical);
            settings["expandsChildWidth"] = layout.ExpandsChildren(RectAxis::Horizontal);
            settings["expandsChildHeight"] = layout.ExpandsChildren(RectAxis::Vertical);
            settings["reverseOrder"] = layout.ReverseOrder();
            return settings;
        });
}

// LayoutOverrides sizes are [width, height]; -1 leaves a value unset.
void ReadOverrideSizes(const Json& settings, std::string_view key,
                       const std::function<void(RectAxis, float)>& set) {
    // A key that is present sets both axes. A template that fixes only the width therefore writes
    // [120, -1]: 120 goes to the horizontal axis, and -1 leaves the vertical one unset. An absent
    // key touches neither.
    if (auto value = settings.find(key); value != settings.end()) {
        Vector2 size = ReadVector2(*value, key);
        // Both axes are set inside one SetSetting call, so a refusal on either is reported under
        // the key that holds the pair.
        SetSetting(key, [&] {
            set(RectAxis::Horizontal, size.x);
            set(RectAxis::Vertical, size.y);
        });
    }
}

// Setters that can refuse a number run through SetSetting, so the error names the key. Setters for
// enums and flags are called directly, because the table or the bool has already limited what can
// reach them.
void RegisterLayoutComponents(ComponentRegistry& registry) {
    RegisterLinearLayout<RowLayout>(registry, "RowLayout");
    RegisterLinearLayout<ColumnLayout>(registry, "ColumnLayout");

    registry.Register<GridLayout>(
        "GridLayout",
        [](GridLayout& grid, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "GridLayout settings");
            ReadChildrenLayout(grid, settings);
            // The cell size is read outside SetSetting and only set inside it. A value of the
            // wrong shape is thus reported by ReadVector2 itself, and SetSetting adds the key only
            // to what the grid refuses.
            Vector2 cell = ReadVector2Setting(settings, "cellSize", grid.CellSize());
            SetSetting("cellSize", [&] { grid.SetCellSize(cell); });
            Vector2 spacing = ReadVector2Setting(settings, "spacing", grid.Spacing());
            SetSetting("spacing", [&] { grid.SetSpacing(spacing); });
            grid.SetFirstCorner(
                ReadEnum(settings, "firstCorner", kGridCorners, grid.FirstCorner()));
            grid.SetFillAxis(ReadEnum(settings, "fillAxis", kAxes, grid.FillAxis()));
            grid.SetCountRule(ReadEnum(settings, "countRule", kGridCountRules, grid.CountRule()));
            // Read under every count rule, the flexible one included, so a count that is given
            // must be one the grid accepts even where the rule does not call for it.
            int count = ReadInt(settings, "fixedCount", grid.FixedCount());
            SetSetting("fixedCount", [&] { grid.SetFixedCount(count); });
        },
        [](const GridLayout& grid, SettingsWriter&) {
            Json settings = Json::object();
            WriteChildrenLayout(grid, settings);
            settings["cellSize"] = ToJson(grid.CellSize());
            settings["spacing"] = ToJson(grid.Spacing());
            settings["firstCorner"] = EnumName(grid.FirstCorner(), kGridCorners);
            settings["fillAxis"] = EnumName(grid.FillAxis(), kAxes);
            settings["countRule"] = EnumName(grid.CountRule(), kGridCountRules);
            settings["fixedCount"] = grid.FixedCount();
            return settings;
        });

    registry.Register<LayoutOverrides>(
        "LayoutOverrides",
        [](LayoutOverrides& overrides, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "LayoutOverrides settings");
            // The setters go in as callbacks so that one helper serves the three pairs of sizes.
            // They are called before ReadOverrideSizes returns, which is why they may capture the
            // component by reference.
            ReadOverrideSizes(settings, "minSize",
                              [&](RectAxis axis, float size) { overrides.SetMinSize(axis, size); });
            ReadOverrideSizes(settings, "preferredSize", [&](RectAxis axis, float size) {
                overrides.SetPreferredSize(axis, size);
            });
            ReadOverrideSizes(settings, "flexibleSize", [&](RectAxis axis, float size) {
                overrides.SetFlexibleSize(axis, size);
            });
            overrides.SetIgnoredByLayout(
                ReadBool(settings, "ignoredByLayout", overrides.IgnoredByLayout()));
        },
        [](const LayoutOverrides& overrides, SettingsWriter&) {
            // Calls one of the getters below once for each axis and puts the results in the
            // [width, height] order that ReadOverrideSizes takes apart again.
            auto pair = [&](auto read) {
                return ToJson(Vector2{read(RectAxis::Horizontal), read(RectAxis::Vertical)});
            };
            Json settings = Json::object();
            settings["minSize"] = pair([&](RectAxis a) { return overrides.MinSize(a); });
            settings["preferredSize"] =
                pair([&](RectAxis a) { return overrides.PreferredSize(a); });
            settings["flexibleSize"] = pair([&](RectAxis a) { return overrides.FlexibleSize(a); });
            settings["ignoredByLayout"] = overrides.IgnoredByLayout();
            return settings;
        });

    // Each axis has its own key and its own fallback, so {"verticalFit": "preferred"} changes the
    // vertical rule and sets the horizontal one to what it was.
    registry.Register<SizeFitter>(
        "SizeFitter",
        [](SizeFitter& fitter, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "SizeFitter settings");
            fitter.SetFitAlong(RectAxis::Horizontal,
                               ReadEnum(settings, "horizontalFit", kSizeFits,
                                        fitter.FitAlong(RectAxis::Horizontal)));
            fitter.SetFitAlong(RectAxis::Vertical, ReadEnum(settings, "verticalFit", kSizeFits,
                                                            fitter.FitAlong(RectAxis::Vertical)));
        },
        [](const SizeFitter& fitter, SettingsWriter&) {
            Json settings = Json::object();
            settings["horizontalFit"] = EnumName(fitter.FitAlong(RectAxis::Horizontal), kSizeFits);
            settings["verticalFit"] = EnumName(fitter.FitAlong(RectAxis::Vertical), kSizeFits);
            return settings;
        });
}

constexpr EnumNames<ScrollMovement, 3> kScrollMovements{{
    {ScrollMovement::Unrestricted, "unrestricted"},
    {ScrollMovement::Elastic, "elastic"},
    {ScrollMovement::Clamped, "clamped"},
}};

// Shared by ScrollBar and Slider, so both take the same words for their direction.
constexpr EnumNames<TrackDirection, 4> kTrackDirections{{
    {TrackDirection::LeftToRight, "leftToRight"},
    {TrackDirection::RightToLeft, "rightToLeft"},
    {TrackDirection::BottomToTop, "bottomToTop"},
    {TrackDirection::TopToBottom, "topToBottom"},
}};

// ReadFloat with infinity and NaN refused. JSON has no way to write either, but a number can still
// be too large once it is held as a float: 1e39 is an ordinary double and lies above float's
// largest value, about 3.4e38. The fallback goes through the same check, so the result is finite
// whether or not the key was there.
float ReadFiniteSetting(const Json& settings, std::string_view key, float fallback) {
    float value = ReadFloat(settings, key, fallback);
    if (!std::isfinite(value)) {
        throw FormatError("'" + std::string(key) + "' must be a finite number");
    }
    return value;
}

// ScrollView, ScrollBar, Slider and ToggleGroup; the toggle's "group" is read with Toggle.
void RegisterScrollingComponents(ComponentRegistry& registry) {
    registry.Register<ScrollView>(
        "ScrollView",
        [](ScrollView& view, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "ScrollView settings");
            // Absent and null differ for a reference. An absent key leaves the link alone, while
            // null makes ReadComponent return a null pointer, which is then passed to the setter.
            // A plain fallback could not tell the two apart, so references are looked up with find
            // throughout.
            if (auto content = settings.find("content"); content != settings.end()) {
                view.SetContent(refs.ReadComponent<RectTransform>(*content));
            }
            if (auto viewport = settings.find("viewport"); viewport != settings.end()) {
                view.SetViewport(refs.ReadComponent<RectTransform>(*viewport));
            }
            view.SetHorizontal(ReadBool(settings, "horizontal", view.Horizontal()));
            view.SetVertical(ReadBool(settings, "vertical", view.Vertical()));
            view.SetMovement(ReadEnum(settings, "movementType", kScrollMovements, view.Movement()));
            // For the three numbers of a scroll view this reader asks only that they be finite; a
            // narrower range, if there is one, is the setter's business.
            view.SetElasticity(ReadFiniteSetting(settings, "elasticity", view.Elasticity()));
            view.SetInertia(ReadBool(settings, "inertia", view.Inertia()));
            view.SetDecelerationRate(
                ReadFiniteSetting(settings, "decelerationRate", view.DecelerationRate()));
            view.SetScrollSensitivity(
                ReadFiniteSetting(settings, "scrollSensitivity", view.ScrollSensitivity()));
            // The cast inside ReadComponent checks the type, so an id that names a component other
            // than a ScrollBar ends in a FormatError and never reaches the view.
            if (auto bar = settings.find("horizontalScrollBar"); bar != settings.end()) {
                view.SetHorizontalBar(refs.ReadComponent<ScrollBar>(*bar));
            }
            if (auto bar = settings.find("verticalScrollBar"); bar != settings.end()) {
                view.SetVerticalBar(refs.ReadComponent<ScrollBar>(*bar));
            }
        },
        [](const ScrollView& view, SettingsWriter& refs) {
            Json settings = Json::object();
            // WriteComponent gives back a reference, not settings, so the content's own values are
            // not repeated here. The links are written on every call, which means a copy sets each
            // of them and does not rely on defaults.
            settings["content"] = refs.WriteComponent(view.Content());
            settings["viewport"] = refs.WriteComponent(view.Viewport());
            settings["horizontal"] = view.Horizontal();
            settings["vertical"] = view.Vertical();
            settings["movementType"] = EnumName(view.Movement(), kScrollMovements);
            settings["elasticity"] = view.Elasticity();
            settings["inertia"] = view.Inertia();
            settings["decelerationRate"] = view.DecelerationRate();
            settings["scrollSensitivity"] = view.ScrollSensitivity();
            settings["horizontalScrollBar"] = refs.WriteComponent(view.HorizontalBar());
            settings["verticalScrollBar"] = refs.WriteComponent(view.VerticalBar());
            return settings;
        });
    registry.Register<ScrollBar>(
        "ScrollBar",
        [](ScrollBar& bar, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "ScrollBar settings");
            bar.SetInteractable(ReadBool(settings, "interactable", bar.Interactable()));
            bar.SetDirection(ReadEnum(settings, "direction", kTrackDirections, bar.Direction()));
            if (auto handle = settings.find("handleRect"); handle != settings.end()) {
                bar.SetHandleRect(refs.ReadComponent<RectTransform>(*handle));
            }
            bar.SetSize(ReadFiniteSetting(settings, "size", bar.Size()));
            // The setter that does not notify is used so that loading settings is not reported as
            // a change of the value. It comes after the size and the direction, so the bar is
            // otherwise set up when the value arrives.
            bar.SetValueWithoutNotify(ReadFiniteSetting(settings, "value", bar.Value()));
        },
        [](const ScrollBar& bar, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["interactable"] = bar.Interactable();
            settings["direction"] = EnumName(bar.Direction(), kTrackDirections);
            settings["handleRect"] = refs.WriteComponent(bar.HandleRect());
            settings["size"] = bar.Size();
            settings["value"] = bar.Value();
            return settings;
        });
    registry.Register<Slider>(
        "Slider",
        [](Slider& slider, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "Slider settings");
            slider.SetInteractable(ReadBool(settings, "interactable", slider.Interactable()));
            slider.SetDirection(
                ReadEnum(settings, "direction", kTrackDirections, slider.Direction()));
            if (auto handle = settings.find("handleRect"); handle != settings.end()) {
                slider.SetHandleRect(refs.ReadComponent<RectTransform>(*handle));
            }
            if (auto fill = settings.find("fillRect"); fill != settings.end()) {
                slider.SetFillRect(refs.ReadComponent<RectTransform>(*fill));
            }
            // The range and the whole-number rule come before the value. With 'minValue' 0,
            // 'maxValue' 10 and 'value' 7, the 7 reaches a slider that already spans 0 to 10; set
            // earlier, it would meet the limits the slider had before.
            slider.SetMinValue(ReadFiniteSetting(settings, "minValue", slider.MinValue()));
            slider.SetMaxValue(ReadFiniteSetting(settings, "maxValue", slider.MaxValue()));
            slider.SetWholeNumbers(ReadBool(settings, "wholeNumbers", slider.WholeNumbers()));
            // The fallback is asked for only now, after the range has been set, so an absent
            // 'value' passes on what the slider holds at this point and not what it held at the
            // start.
            slider.SetValueWithoutNotify(ReadFiniteSetting(settings, "value", slider.Value()));
        },
        [](const Slider& slider, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["interactable"] = slider.Interactable();
            settings["direction"] = EnumName(slider.Direction(), kTrackDirections);
            settings["handleRect"] = refs.WriteComponent(slider.HandleRect());
            settings["fillRect"] = refs.WriteComponent(slider.FillRect());
            settings["minValue"] = slider.MinValue();
            settings["maxValue"] = slider.MaxValue();
            settings["wholeNumbers"] = slider.WholeNumbers();
            settings["value"] = slider.Value();
            return settings;
        });
    // The group lists no toggles. Membership is stored the other way round, as the 'group'
    // reference in each Toggle's settings, so neither function here needs the reference reader or
    // writer.
    registry.Register<ToggleGroup>(
        "ToggleGroup",
        [](ToggleGroup& group, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "ToggleGroup settings");
            group.SetAllowSwitchOff(ReadBool(settings, "allowSwitchOff", group.AllowSwitchOff()));
        },
        [](const ToggleGroup& group, SettingsWriter&) {
            Json settings = Json::object();
            settings["allowSwitchOff"] = group.AllowSwitchOff();
            return settings;
        });
}

}  // namespace

// Works on the registry it is given. ComponentRegistry::Global() calls it while its static is
// still being initialised, so code reached from here must use `registry` and not call Global(),
// which would enter the same initialisation again. Running this file's groups twice on one
// registry is harmless to the entries: the same name with the same type replaces the functions in
// place.
void RegisterEngineComponents(ComponentRegistry& registry) {
    RegisterCoreComponents(registry);
    RegisterUiComponents(registry);
    RegisterGraphicComponents(registry);
    RegisterCanvasComponents(registry);
    RegisterLayoutComponents(registry);
    RegisterRecycleComponents(registry);
    RegisterModelComponents(registry);
}

// For Transform, the add function that Register builds returns the object's own transform when
// that is exactly a Transform. The settings then land on the one already there and no second one
// is made.
void RegisterCoreComponents(ComponentRegistry& registry) {
    registry.Register<Transform>(
        "Transform",
        [](Transform& transform, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "Transform settings");
            ReadLocalTransform(transform, settings);
        },
        [](const Transform& transform, SettingsWriter&) { return WriteLocalTransform(transform); });

    // MeshDrawer reads and writes 'enabled' and 'sortingOrder' in functions of its own, under the
    // same keys, so a change to either key has to be made for both types.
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

    // Meshes are made by code, not described: a holder's mesh stays behind when a tree is copied.
    registry.Register<MeshHolder>("MeshHolder", {}, {});
    registry.Register<MeshDrawer>(
        "MeshDrawer",
        [](MeshDrawer& drawer, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "MeshDrawer settings");
            drawer.SetEnabled(ReadBool(settings, "enabled", drawer.Enabled()));
            drawer.SetSortingOrder(ReadInt(settings, "sortingOrder", drawer.SortingOrder()));
            drawer.SetSortingLayerName(
                ReadString(settings, "sortingLayer", drawer.SortingLayerName()));
            // The list replaces the drawer's materials as a whole. An absent key keeps them and an
            // empty list sets none. A null element stays in the list as an empty pointer, so in
            // [null, {...}] the second material keeps its position.
            if (auto list = settings.find("materials"); list != settings.end()) {
                if (!list->is_array()) {
                    throw FormatError("'materials' is not a list");
                }
                // Gathered in full before the setter is called, so a bad reference in the middle
                // of the list throws while the drawer still has its old materials.
                std::vector<std::shared_ptr<Material>> materials;
                for (const Json& material : *list) {
                    materials.push_back(refs.ReadAsset<Material>(material));
                }
                drawer.SetSharedMaterials(std::move(materials));
            }
        },
        [](const MeshDrawer& drawer, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["enabled"] = drawer.Enabled();
            settings["sortingOrder"] = drawer.SortingOrder();
            settings["sortingLayer"] = drawer.SortingLayerName();
            // Made an array explicitly so that a drawer without materials writes []. A default
            // Json would stay null when nothing is pushed, and the reader refuses null because it
            // is not a list.
            Json materials = Json::array();
            for (const auto& material : drawer.SharedMaterials()) {
                materials.push_back(refs.WriteAsset(material));
            }
            settings["materials"] = std::move(materials);
            return settings;
        });

    registry.Register<Animator>(
        "Animator",
        [](Animator& animator, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "Animator settings");
            // Null is a valid controller and gives an empty pointer; an asset that is not an
            // AnimatorController makes ReadAsset throw. The speed is read on its own, so it can be
            // given without a controller.
            if (auto controller = settings.find("controller"); controller != settings.end()) {
                animator.SetController(refs.ReadAsset<AnimatorController>(*controller));
            }
            animator.SetSpeed(ReadFloat(settings, "speed", animator.Speed()));
        },
        [](const Animator& animator, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["controller"] = refs.WriteAsset(animator.Controller());
            settings["speed"] = animator.Speed();
            return settings;
        });
}

// Registers the input router and the controls a user works with, then leaves the scrolling
// controls to RegisterScrollingComponents. No setup happens here beyond storing names and
// functions; the readers run later, when a tree is instantiated.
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
    // The interactable flag is the whole of a button's settings, so whatever else has been
    // attached to a live button does not travel with a copy made through them.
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
    registry.Register<TextEntry>(
        "TextEntry",
        [](TextEntry& entry, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "TextEntry settings");
            entry.SetInteractable(ReadBool(settings, "interactable", entry.Interactable()));
            // The two texts are components in their own right and are only linked here. Their
            // content and style come from their own settings under Text.
            if (auto text = settings.find("textComponent"); text != settings.end()) {
                entry.SetTextComponent(refs.ReadComponent<Text>(*text));
            }
            if (auto placeholder = settings.find("placeholder"); placeholder != settings.end()) {
                entry.SetPlaceholder(refs.ReadComponent<Text>(*placeholder));
            }
            // Read as a signed int so that a negative number can be caught. Cast straight to
            // size_t, -1 would turn into the largest value of that type instead of an error. 0
            // passes the check.
            const int limit =
                ReadInt(settings, "characterLimit", static_cast<int>(entry.CharacterLimit()));
            if (limit < 0) {
                throw FormatError("TextEntry settings: characterLimit cannot be negative");
            }
            entry.SetCharacterLimit(static_cast<size_t>(limit));
            // Set last, when the entry has its text components and its limit. GetText() is
            // evaluated only here, so an absent 'text' sets again what the entry holds after the
            // limit has changed.
            entry.SetText(ReadString(settings, "text", entry.GetText()));
        },
        [](const TextEntry& entry, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["interactable"] = entry.Interactable();
            settings["textComponent"] = refs.WriteComponent(entry.TextComponent());
            settings["placeholder"] = refs.WriteComponent(entry.Placeholder());
            settings["characterLimit"] = static_cast<int>(entry.CharacterLimit());
            settings["text"] = entry.GetText();
            return settings;
        });
    registry.Register<Toggle>(
        "Toggle",
        [](Toggle& toggle, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "Toggle settings");
            toggle.SetInteractable(ReadBool(settings, "interactable", toggle.Interactable()));
            // Set without notifying, as with the values of ScrollBar and Slider, and before the
            // group is joined, so SetGroup meets a toggle that already has the state from the
            // settings.
            toggle.SetIsOnWithoutNotify(ReadBool(settings, "isOn", toggle.IsOn()));
            if (auto group = settings.find("group"); group != settings.end()) {
                toggle.SetGroup(refs.ReadComponent<ToggleGroup>(*group));
            }
        },
        [](const Toggle& toggle, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["interactable"] = toggle.Interactable();
            settings["isOn"] = toggle.IsOn();
            settings["group"] = refs.WriteComponent(toggle.Group());
            return settings;
        });
    // ToggleGroup is registered in here, after the Toggle whose reader refers to it. That order
    // does no harm, because the reference is resolved when settings are read and not when types
    // are registered.
    RegisterScrollingComponents(registry);
}

namespace {

// What every graphic reads besides its own settings.
void ReadGraphicSettings(Graphic& graphic, const Json& settings, const SettingsReader& refs) {
    // As with component links, null is not the same as absent: it hands the graphic an empty
    // material pointer, while an absent key makes no call.
    if (auto material = settings.find("material"); material != settings.end()) {
        graphic.SetMaterial(refs.ReadAsset<Material>(*material));
    }
    graphic.SetMaskable(ReadBool(settings, "maskable", graphic.Maskable()));
}

// Adds the shared keys to the graphic's own object. A graphic must not use 'material' or
// 'maskable' for a setting of its own, since both would write to the same place.
void WriteGraphicSettings(const Graphic& graphic, Json& settings, SettingsWriter& refs) {
    settings["material"] = refs.WriteAsset(graphic.GetMaterial());
    settings["maskable"] = graphic.Maskable();
}

}  // namespace

// Registers what is drawn on a canvas, along with the masks and mesh effects that act on it.
// Image, RawImage, Text and SkeletonFigure take the shared graphic settings through the two
// helpers above; StencilMask, RectClip and the two effects do not.
void RegisterGraphicComponents(ComponentRegistry& registry) {
    registry.Register<Image>(
        "Image",
        [](Image& image, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "Image settings");
            image.SetColor(ReadColorSetting(settings, "color", image.GetColor()));
            if (auto sprite = settings.find("sprite"); sprite != settings.end()) {
                image.SetSprite(refs.ReadAsset<Sprite>(*sprite));
            }
            // Other unknown keys are simply not looked at by this reader. These two are refused by
            // name, because a template that still carried them would otherwise load and lose its
            // slicing without a word.
            for (const char* moved : {"sliced", "sliceBorder"}) {
                if (settings.contains(moved)) {
                    throw FormatError("'" + std::string(moved) +
                                      "' is no image setting: an image's 'drawMode' says whether "
                                      "it is sliced, its sprite carries the border");
                }
            }
            // Has to be set before the draw mode is chosen: the next statement asks the image
            // itself for its fill method, whether that came from the settings or was there before.
            image.SetFillMethod(ReadEnum(settings, "fillMethod", kFillMethods, image.FillMethod()));
            // Templates written before draw modes fill whenever they name a fill method.
            ImageDrawMode mode = image.FillMethod() != ImageFillMethod::None ? ImageDrawMode::Filled
                                                                             : image.DrawMode();
            // A 'drawMode' that is given wins over the derived one. With only "fillMethod":
            // "radial" the fallback is Filled, so the image fills. Adding "drawMode": "simple"
            // makes it Simple, with the radial method still stored. With neither key and a method
            // of None, the image keeps the mode it had.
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
            // Written every time so that a copy never has to derive its mode. An image that is
            // Simple but still has a fill method would otherwise come back as Filled.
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
    // Takes a Texture2D directly where Image takes a Sprite, so it has a 'uvRect' and none of the
    // slicing and fill settings. Colour, raycast target and the shared graphic settings follow the
    // same pattern as Image.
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
    // There is nothing to set, yet the reader still insists on an object, and the writer returns
    // an empty object and not null, so what it writes passes that check.
    registry.Register<RectClip>(
        "RectClip",
        [](RectClip&, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "RectClip settings");
        },
        [](const RectClip&, SettingsWriter&) { return Json::object(); });
    // A shadow is one offset copy of the mesh, an outline four; both in the effect's colour.
    auto readEffect = [](ShadowEffect& effect, const Json& settings) {
        // The label is a general one because ShadowEffect and OutlineEffect both come through this
        // lambda, and it cannot tell which of them it was given by name.
        RequireObject(settings, "text effect settings");
        if (auto color = settings.find("effectColor"); color != settings.end()) {
            effect.SetEffectColor(ReadColor(*color, "effectColor"));
        }
        if (auto distance = settings.find("effectDistance"); distance != settings.end()) {
            effect.SetDistance(ReadVector2(*distance, "effectDistance"));
        }
        effect.SetUseGraphicAlpha(ReadBool(settings, "useGraphicAlpha", effect.UseGraphicAlpha()));
    };
    // Takes a SettingsWriter it has no use for, which gives it the signature of a write function
    // and lets ShadowEffect's registration use it as it stands.
    auto writeEffect = [](const ShadowEffect& effect, SettingsWriter&) {
        Json settings = Json::object();
        settings["effectColor"] = ToJson(effect.EffectColor());
        settings["effectDistance"] = ToJson(effect.Distance());
        settings["useGraphicAlpha"] = effect.UseGraphicAlpha();
        return settings;
    };
    // The lambda captures readEffect by copy. The registry keeps the function after this call has
    // ended, when a reference to the local readEffect would no longer be valid.
    registry.Register<ShadowEffect>(
        "ShadowEffect",
        [readEffect](ShadowEffect& effect, const Json& settings, const SettingsReader&) {
            readEffect(effect, settings);
        },
        writeEffect);
    // An OutlineEffect is a ShadowEffect to the two shared lambdas and has no settings beyond
    // theirs. It still needs a registration of its own, because the registry looks types up by
    // their exact C++ type and would not find an outline under ShadowEffect.
    registry.Register<OutlineEffect>(
        "OutlineEffect",
        [readEffect](OutlineEffect& effect, const Json& settings, const SettingsReader&) {
            readEffect(effect, settings);
        },
        [writeEffect](const OutlineEffect& effect, SettingsWriter& refs) {
            return writeEffect(effect, refs);
        });
    registry.Register<Text>(
        "Text",
        [](Text& text, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "Text settings");
            text.SetText(ReadString(settings, "text", text.GetText()));
            text.SetColor(ReadColorSetting(settings, "color", text.GetColor()));
            if (auto font = settings.find("font"); font != settings.end()) {
                text.SetFont(refs.ReadAsset<Font>(*font));
            }
            int size = ReadInt(settings, "fontSize", text.FontSize());
            // Both limits are themselves allowed. The check stands in front of the setter so the
            // message can give the key, the size and the range, and the text's current size passes
            // through it too when 'fontSize' is absent.
            if (size < Text::kMinFontSize || size > Text::kMaxFontSize) {
                throw FormatError("'fontSize' " + std::to_string(size) + " is outside " +
                                  std::to_string(Text::kMinFontSize) + ".." +
                                  std::to_string(Text::kMaxFontSize));
            }
            text.SetFontSize(size);
            text.SetStyle(ReadEnum(settings, "fontStyle", kFontStyles, text.Style()));
            // Held to the same rule as ReadFiniteSetting, with the same message.
            float spacing = ReadFloat(settings, "lineSpacing", text.LineSpacing());
            if (!std::isfinite(spacing)) {
                throw FormatError("'lineSpacing' must be a finite number");
            }
            text.SetLineSpacing(spacing);
            text.SetAlignment(ReadEnum(settings, "alignment", kAlignments, text.Alignment()));
            text.SetRichText(ReadBool(settings, "richText", text.RichText()));
            text.SetHorizontalOverflow(ReadEnum(settings, "horizontalOverflow",
                                                kHorizontalOverflows,
                                                text.GetHorizontalOverflow()));
            text.SetVerticalOverflow(ReadEnum(settings, "verticalOverflow", kVerticalOverflows,
                                              text.GetVerticalOverflow()));
            text.SetRaycastTarget(ReadBool(settings, "raycastTarget", text.RaycastTarget()));
            ReadGraphicSettings(text, settings, refs);
        },
        [](const Text& text, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["text"] = text.GetText();
            settings["color"] = ToJson(text.GetColor());
            settings["font"] = refs.WriteAsset(text.GetFont());
            settings["fontSize"] = text.FontSize();
            settings["fontStyle"] = EnumName(text.Style(), kFontStyles);
            settings["lineSpacing"] = text.LineSpacing();
            settings["alignment"] = EnumName(text.Alignment(), kAlignments);
            settings["richText"] = text.RichText();
            settings["horizontalOverflow"] =
                EnumName(text.GetHorizontalOverflow(), kHorizontalOverflows);
            settings["verticalOverflow"] = EnumName(text.GetVerticalOverflow(), kVerticalOverflows);
            settings["raycastTarget"] = text.RaycastTarget();
            WriteGraphicSettings(text, settings, refs);
            return settings;
        });
    // The starting settings come first: setting the data makes the skeleton from them. A copy
    // starts from the setup pose again.
    registry.Register<SkeletonFigure>(
        "SkeletonFigure",
        [](SkeletonFigure& graphic, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, "SkeletonFigure settings");
            // The order that matters is the order of these calls, not of the keys in the JSON: a
            // template may name 'skeletonAsset' first and the skin and animation are still set
            // before it.
            graphic.SetColor(ReadColorSetting(settings, "color", graphic.GetColor()));
            graphic.SetInitialSkinName(
                ReadString(settings, "initialSkinName", graphic.InitialSkinName()));
            graphic.SetStartingAnimation(
                ReadString(settings, "startingAnimation", graphic.StartingAnimation()));
            graphic.SetStartingLoop(ReadBool(settings, "startingLoop", graphic.StartingLoop()));
            graphic.SetTimeScale(ReadFiniteSetting(settings, "timeScale", graphic.TimeScale()));
            graphic.SetRaycastTarget(ReadBool(settings, "raycastTarget", graphic.RaycastTarget()));
            ReadGraphicSettings(graphic, settings, refs);
            // Comes after everything else because this call builds the skeleton from the skin and
            // animation set above. An ArgumentError from it is turned into a FormatError, so a bad
            // template shows up as one kind of error. Unlike SetSetting, it passes the message on
            // without the key in front.
            if (auto data = settings.find("skeletonAsset"); data != settings.end()) {
                try {
                    graphic.SetSkeletonAsset(refs.ReadAsset<SkeletonAsset>(*data));
                } catch (const ArgumentError& error) {
                    throw FormatError(error.what());
                }
            }
        },
        [](const SkeletonFigure& graphic, SettingsWriter& refs) {
            Json settings = Json::object();
            settings["color"] = ToJson(graphic.GetColor());
            settings["initialSkinName"] = graphic.InitialSkinName();
            settings["startingAnimation"] = graphic.StartingAnimation();
            settings["startingLoop"] = graphic.StartingLoop();
            settings["timeScale"] = graphic.TimeScale();
            settings["raycastTarget"] = graphic.RaycastTarget();
            WriteGraphicSettings(graphic, settings, refs);
            settings["skeletonAsset"] = refs.WriteAsset(graphic.GetSkeletonAsset());
            return settings;
        });
}

// Registers RectTransform, the canvas components and Camera. RectTransform is the transform kind
// among them: Register's add function hands back the object's transform if that is exactly a
// RectTransform already, and otherwise calls AddComponent for one.
void RegisterCanvasComponents(ComponentRegistry& registry) {
    registry.Register<RectTransform>(
        "RectTransform",
        [](RectTransform& rect, const Json& settings, const SettingsReader&) {
            RequireObject(settings, "RectTransform settings");
            // The local values go in first and the anchored position last, so when a template
            // gives both positions the anchored one is the later to be applied.
            ReadLocalTransform(rect, settings);
            // The rectangle first: the anchored position is measured in it.
            rect.SetAnchors(ReadVector2Setting(settings, "anchorMin", rect.AnchorMin()),
                            ReadVector2Setting(settings, "anchorMax", rect.AnchorMax()));
            rect.SetPivot(ReadVector2Setting(settings, "pivot", rect.Pivot()));
            rect.SetSizeDelta(ReadVector2Setting(settings, "sizeDelta", rect.SizeDelta()));
            // An absent key makes no call at all, whereas the settings above set their current
            // value again. A fallback read here would already be measured in the new anchors,
            // pivot and size.
            if (auto value = settings.find("anchoredPosition"); value != settings.end()) {
                rect.SetAnchoredPosition(ReadVector2(*value, "anchoredPosition"));
            }
        },
        [](const RectTransform& rect, SettingsWriter&) {
            // Begins with the local values and adds to them, so a copy carries the local position
            // as well as the anchored one, and the reader applies them in its own fixed order.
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
            // The camera is named by a "$ref", which reaches only into the tree being
            // instantiated. A camera from elsewhere has to be set by code once the canvas exists.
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
            // Written as a negated comparison so that NaN is refused along with 0 and negative
            // numbers. NaN > 0 is false, so the negation is true and throws; a test for factor <=
            // 0 would be false for NaN and let it through.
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
            // This key sets the scaler's own constant factor. It is a different setting from
            // Canvas's 'scaleFactor', which has the same spelling but belongs to another
            // component's settings.
            scaler.SetConstantScaleFactor(
                ReadFloat(settings, "scaleFactor", scaler.ConstantScaleFactor()));
            scaler.SetReferenceResolution(
                ReadVector2Setting(settings, "referenceResolution", scaler.ReferenceResolution()));
            scaler.SetMatchMode(
                ReadEnum(settings, "screenMatchMode", kMatchModes, scaler.MatchMode()));
            // A number, not to be confused with the word "matchWidthOrHeight", which is one of the
            // values of 'screenMatchMode' just above. It is read under every match mode, so it
            // survives in a copy even when another mode is set.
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

    // One number and three flags, with no references and no tables. A template may give just
    // {"alpha": 0.5}: the flags are then set to the values they already have.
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
            // The mask uses all 32 bits, and its top value 4294967295 does not fit the int that
            // ReadInt's callers work with, so it is checked here as a long long. The type test
            // comes first, so get is called only on an integer; 3.0 counts as a float and is
            // refused. So is -1, though it is a common way to write "every bit".
            // 18446744073709551615 turns into -1 as a long long and fails the same test.
            if (auto mask = settings.find("cullingMask"); mask != settings.end()) {
                if (!mask->is_number_integer() || mask->get<long long>() < 0 ||
                    mask->get<long long>() > 0xffffffffLL) {
                    throw FormatError("'cullingMask' must be an integer from 0 to 4294967295");
                }
                // The range check above makes this cast exact: 0 to 4294967295 is just what 32
                // unsigned bits can hold.
                camera.SetCullingMask(static_cast<std::uint32_t>(mask->get<long long>()));
            }
            camera.SetClearMode(ReadEnum(settings, "clearMode", kClearModes, camera.ClearMode()));
            camera.SetBackgroundColor(
                ReadColorSetting(settings, "backgroundColor", camera.BackgroundColor()));
            // Set last, so the camera has its other settings by the time it is made the main one
            // or stops being it.
            camera.SetMainCamera(ReadBool(settings, "mainCamera", camera.IsMainCamera()));
        },
        [](const Camera& camera, SettingsWriter&) {
            Json settings = Json::object();
            settings["orthographic"] = camera.Orthographic();
            settings["orthographicSize"] = camera.OrthographicSize();
            settings["fieldOfView"] = camera.FieldOfView();
            settings["nearClipPlane"] = camera.NearClipPlane();
            settings["farClipPlane"] = camera.FarClipPlane();
            settings["depth"] = camera.Depth();
            // Kept unsigned, so a full mask is written as 4294967295. As a signed number it would
            // come out as -1, which the reader refuses.
            settings["cullingMask"] = camera.CullingMask();
            settings["clearMode"] = EnumName(camera.ClearMode(), kClearModes);
            settings["backgroundColor"] = ToJson(camera.BackgroundColor());
            settings["mainCamera"] = camera.IsMainCamera();
            return settings;
        });
}

}  // namespace engine

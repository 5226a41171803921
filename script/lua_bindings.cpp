/*
 * Makes engine and shell types available to Lua by declaring enumerations, classes, properties and
 * functions on a lua::State. Two public functions at the end start the work: one runs the engine
 * groups, with base classes registered ahead of the classes derived from them, the other registers
 * the Tessel managers and behaviours. Small wrappers between Lua and the C++ members fill in
 * omitted arguments, turn nil into a null pointer, refuse enumeration numbers out of range and
 * convert Lua functions to std::function. The functions keep no state of their own; what they
 * build lives in the Lua state.
 */
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/animator_controller.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_type.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/font.h"
#include "engine/assets/material.h"
#include "engine/assets/object_template.h"
#include "engine/assets/shader.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/component.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/resources.h"
#include "engine/core/text_asset.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/model/character_model.h"
#include "engine/model/eye_blink.h"
#include "engine/model/model_graphic.h"
#include "engine/model/model_hit_test.h"
#include "engine/recycle/recycling_list.h"
#include "engine/render/animator.h"
#include "engine/render/mesh_drawer.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/children_layout.h"
#include "engine/ui/graphic.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/image.h"
#include "engine/ui/input_event.h"
#include "engine/ui/input_router.h"
#include "engine/ui/layout_overrides.h"
#include "engine/ui/layout_rebuild.h"
#include "engine/ui/linear_layout.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_bar.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/selectable.h"
#include "engine/ui/size_fitter.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/text_effects.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle_group.h"
#include "frame/shell_types.h"
#include "lua/class.h"
#include "lua/error.h"
#include "lua/function.h"
#include "lua/state.h"
#include "lua/value.h"
#include "script/catalogue.h"
#include "script/lua_behaviour.h"
#include "script/lua_manager.h"
#include "script/timer_info.h"
#include "script/timer_manager.h"

namespace Tessel {

namespace {

using engine::Component;
using engine::GameObject;
using engine::Transform;
using engine::Vector3;

// A component of `go` whose class is the shell type named `typeName` (or, failing that, the
// engine component registered under that name), or null.
Component* FindShellComponent(const GameObject& go, std::string_view typeName) {
    // A shell entry counts only if it can add a component; one without addComponent is treated
    // like an unknown name and the engine registry is asked instead. GameObject.AddComponent
    // applies the same test, so both sides resolve a name to the same type.
    const ShellType* type = ShellTypes::Find(typeName);
    if (!type || !type->addComponent) {
        const engine::ComponentType* engineType =
            engine::ComponentRegistry::Global().Find(typeName);
        // Unknown in both registries: the answer is null and not an error, so a script can probe
        // for a component, whereas AddComponent throws for the same name.
        if (!engineType) {
            return nullptr;
        }
        // typeid of the dereferenced pointer gives the object's actual class, and the comparison
        // asks for equality, so a derived class does not match its base: a Button is not found
        // under a name registered for Selectable. Destroyed components that are still listed are
        // passed over, and with duplicates the one with the lowest index is returned.
        for (size_t i = 0; i < go.ComponentCount(); ++i) {
            Component* component = go.ComponentAt(i);
            if (!component->IsDestroyed() &&
                std::type_index(typeid(*component)) == engineType->type) {
                return component;
            }
        }
        return nullptr;
    }
    // The same exact-class search, this time against the type recorded in the shell entry. If
    // nothing matches, the engine registry is not tried as a second chance, because the name has
    // already been settled as a shell type.
    for (size_t i = 0; i < go.ComponentCount(); ++i) {
        Component* component = go.ComponentAt(i);
        if (!component->IsDestroyed() && std::type_index(typeid(*component)) == type->type) {
            return component;
        }
    }
    return nullptr;
}

// Gives the shortest decimal text that reads back as the same float, independent of the locale:
// 0.1f becomes "0.1" and 2.0f becomes "2", without trailing zeros. The __tostring functions of the
// vectors and of Color build their text from it.
std::string FormatFloat(float value) {
    char buffer[32];
    // to_chars writes no terminating zero, so the string is built from the start of the buffer and
    // result.ptr, the position after the last character written. The shortest form of a float fits
    // into 32 bytes, so the call does not run out of room.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Scripts write `a + b`, `v * 2`, `a == b`: the class's arithmetic, registered in its table
// under the metamethod names, is copied into the objects' metatable, where Lua looks for it.
void InstallOperators(lua::State& state, std::string_view className, const auto& sample,
                      std::initializer_list<const char*> names) {
    // Works on the raw stack, counted from `top`: the sample at top + 1, its metatable at top + 2,
    // the class's global table at top + 3. The class must have been registered before, since both
    // the metatable and the table come from that registration.
    lua_State* L = state.Raw();
    const int top = lua_gettop(L);
    // The sample serves merely as a way to reach the metatable of its class; its value is not
    // used.
    state.Push(sample);
    lua_getmetatable(L, -1);
    // lua_getglobal needs a terminated string and a string_view does not promise one, hence the
    // std::string, which lives until the call returns. The whole name is one global key, as in
    // "Vector2"; a dotted name would not be followed into a nested table.
    lua_getglobal(L, std::string(className).c_str());
    for (const char* name : names) {
        // With the class table on top, getfield pushes the function as the new top; the metatable
        // then sits at -3 (function -1, class table -2), where setfield stores the function and
        // pops it. The stack is back to three entries before the next name. A name the class table
        // lacks would be stored as nil, so the list passed in has to match what was registered.
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    // Drops the sample, the metatable and the class table in one go and leaves the caller's stack
    // as it was found.
    lua_settop(L, top);
}

// Enumerations arrive as plain numbers; one that names none of the values is a script error.
template <class E>
E CheckedEnum(E value, E last, std::string_view what) {
    // Accepts the numbers 0 to `last` inclusive, which presumes an enumeration that starts at 0,
    // has no gaps and ends with `last`. A new enumerator placed after the last one therefore also
    // needs the bound changed at the call. Only the number is tested: a value of another
    // enumeration passes when it falls in the range.
    const auto number = static_cast<int>(value);
    if (number < 0 || number > static_cast<int>(last)) {
        // `what` opens the message and should read as a noun phrase; -1 assigned to a canvas's
        // renderMode gives "the render mode -1 is none of its values". The throw happens before
        // the value is returned, so the setter around the check does not run.
        throw lua::Error(std::string(what) + " " + std::to_string(number) +
                         " is none of its values");
    }
    return value;
}

// Registers the small value types that the other groups pass around. Members bound with Field can
// be written by scripts, those bound with a lone getter can just be read. Constants such as
// Vector2.zero are given as lambdas that return a fresh value, so a script that changes what it
// got does not change the constant.
void RegisterGeometryValues(lua::State& state) {
    using engine::Vector2;
    // Values, copied in and out: changing a vector a script got does not move the transform.
    // Equality allows the engine's small tolerance, angles are in degrees.
    lua::Class<Vector2>(state, "Vector2")
        .Constructor<>()
        .Constructor<float, float>()
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Property<&Vector2::Magnitude>("magnitude")
        .Property<&Vector2::SqrMagnitude>("sqrMagnitude")
        .Property<&Vector2::Normalized>("normalized")
        .StaticProperty("zero", [] { return Vector2::Zero(); })
        .StaticProperty("one", [] { return Vector2::One(); })
        .StaticProperty("up", [] { return Vector2::Up(); })
        .StaticProperty("right", [] { return Vector2::Right(); })
        .StaticFunction("Dot", &Vector2::Dot)
        .StaticFunction("Distance", &Vector2::Distance)
        .StaticFunction("Angle", &Vector2::Angle)
        .StaticFunction("SignedAngle", &Vector2::SignedAngle)
        .StaticFunction("Lerp", &Vector2::Lerp)
        .StaticFunction("LerpUnclamped", &Vector2::LerpUnclamped)
        .StaticFunction("MoveTowards", &Vector2::MoveTowards)
        .StaticFunction("Scale", &Vector2::Scale)
        .StaticFunction("Min", &Vector2::Min)
        .StaticFunction("Max", &Vector2::Max)
        .StaticFunction("__add", [](const Vector2& a, const Vector2& b) { return a + b; })
        .StaticFunction("__sub", [](const Vector2& a, const Vector2& b) { return a - b; })
        .StaticFunction("__mul", [](const Vector2& v, float s) { return v * s; })
        .StaticFunction("__mul", [](float s, const Vector2& v) { return v * s; })
        .StaticFunction("__div", [](const Vector2& v, float s) { return v / s; })
        .StaticFunction("__unm", [](const Vector2& v) { return -v; })
        .StaticFunction("__eq", [](const Vector2& a, const Vector2& b) { return a == b; })
        .StaticFunction("__tostring", [](const Vector2& v) {
            // Text for Lua's tostring, for example "(1, 2.5)" for x = 1 and y = 2.5.
            return "(" + FormatFloat(v.x) + ", " + FormatFloat(v.y) + ")";
        });
    // Has to come after the class statement above, because it copies the functions that statement
    // has just registered. __mul is registered in two forms, vector first and number first, since
    // Lua hands the operands over in written order: v * 2 fits the first and 2 * v the second.
    InstallOperators(state, "Vector2", Vector2{},
                     {"__add", "__sub", "__mul", "__div", "__unm", "__eq", "__tostring"});

    // Follows Vector2's pattern with the same seven metamethods, so expressions carry over: with a
    // = (1, 2, 3) and b = (1, 1, 1), a * 2 - b prints as "(1, 3, 5)". Cross exists for this class
    // alone, and the constants are limited to zero and one.
    lua::Class<Vector3>(state, "Vector3")
        .Constructor<>()
        .Constructor<float, float, float>()
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Property<&Vector3::Magnitude>("magnitude")
        .Property<&Vector3::SqrMagnitude>("sqrMagnitude")
        .Property<&Vector3::Normalized>("normalized")
        .StaticProperty("zero", [] { return Vector3::Zero(); })
        .StaticProperty("one", [] { return Vector3::One(); })
        .StaticFunction("Dot", &Vector3::Dot)
        .StaticFunction("Cross", &Vector3::Cross)
        .StaticFunction("Distance", &Vector3::Distance)
        .StaticFunction("Angle", &Vector3::Angle)
        .StaticFunction("Lerp", &Vector3::Lerp)
        .StaticFunction("Scale", &Vector3::Scale)
        .StaticFunction("Min", &Vector3::Min)
        .StaticFunction("Max", &Vector3::Max)
        .StaticFunction("__add", [](const Vector3& a, const Vector3& b) { return a + b; })
        .StaticFunction("__sub", [](const Vector3& a, const Vector3& b) { return a - b; })
        .StaticFunction("__mul", [](const Vector3& v, float s) { return v * s; })
        .StaticFunction("__mul", [](float s, const Vector3& v) { return v * s; })
        .StaticFunction("__div", [](const Vector3& v, float s) { return v / s; })
        .StaticFunction("__unm", [](const Vector3& v) { return -v; })
        .StaticFunction("__eq", [](const Vector3& a, const Vector3& b) { return a == b; })
        .StaticFunction("__tostring", [](const Vector3& v) {
            // Same layout as Vector2's text with the third component added; x = 1, y = 0.5, z = -2
            // gives "(1, 0.5, -2)".
            return "(" + FormatFloat(v.x) + ", " + FormatFloat(v.y) + ", " + FormatFloat(v.z) + ")";
        });
    // The list repeats the names registered above. A metamethod added to the class without being
    // named here stays in the class table, and this step does not bring it to the objects.
    InstallOperators(state, "Vector3", Vector3{},
                     {"__add", "__sub", "__mul", "__div", "__unm", "__eq", "__tostring"});

    using engine::Rect;
    // The four fields can be written, while edges, corners, size and centre have getters alone. A
    // script therefore moves or resizes a rectangle through x, y, width and height, or builds a
    // new one.
    lua::Class<Rect>(state, "Rect")
        .Constructor<float, float, float, float>()
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height)
        .Property<&Rect::XMax>("xMax")
        .Property<&Rect::YMax>("yMax")
        .Property<&Rect::Min>("min")
        .Property<&Rect::Max>("max")
        .Property<&Rect::Size>("size")
        .Property<&Rect::Center>("center")
        .StaticFunction("FromMinMax", &Rect::FromMinMax)
        .Function("Contains", [](const Rect& r, const Vector2& p) { return r.Contains(p); });

    using engine::Bounds;
    // center and extents are writable fields; min, max and size are read through getters. No
    // constructor is declared in this registration, so scripts work with bounds that a C++ call
    // hands them.
    lua::Class<Bounds>(state, "Bounds")
        .Field("center", &Bounds::center)
        .Field("extents", &Bounds::extents)
        .Property<&Bounds::Min>("min")
        .Property<&Bounds::Max>("max")
        .Property<&Bounds::Size>("size");

    using engine::Ray;
    // Built from two Vector3 values, and both fields stay writable afterwards.
    // RectGeometry.ScreenPointToRay gives scripts a ray for a point on the screen.
    lua::Class<Ray>(state, "Ray")
        .Constructor<Vector3, Vector3>()
        .Field("origin", &Ray::origin)
        .Field("direction", &Ray::direction)
        .Function<&Ray::GetPoint>("GetPoint");

    using engine::Color;
    // Components from 0 to 1; equality is exact.
    lua::Class<Color>(state, "Color")
        .Constructor<float, float, float>()
        .Constructor<float, float, float, float>()
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .StaticProperty("white", [] { return Color::White(); })
        .StaticProperty("black", [] { return Color::Black(); })
        .StaticProperty("clear", [] { return Color::Clear(); })
        .StaticFunction("__eq", [](const Color& a, const Color& b) { return a == b; })
        .StaticFunction("__tostring", [](const Color& c) {
            // Writes the components in the order r, g, b, a, so Color(1, 0.5, 0, 1) gives "(1,
            // 0.5, 0, 1)".
            return "(" + FormatFloat(c.r) + ", " + FormatFloat(c.g) + ", " + FormatFloat(c.b) +
                   ", " + FormatFloat(c.a) + ")";
        });
    // Colours get comparison and text but no arithmetic: nothing is installed here for +, - or *,
    // so scripts mix colours component by component.
    InstallOperators(state, "Color", Color{}, {"__eq", "__tostring"});
}

// The free functions of the rectangle transform's header; a nil camera means a canvas drawn over
// the screen, whose world units are pixels.
struct RectGeometry {};

// Covers where things are on the screen: rectangle transforms, conversions between screen and
// world, cameras, canvases and their scalers. Transform and Behaviour, named as bases here, have
// been registered by RegisterEngineObjects by the time this runs. Setters for vectors and
// enumerations are wrapped in lambdas, the first to take the vector by const reference, the second
// to check the number.
void RegisterUiGeometry(lua::State& state) {
    using engine::Camera;
    using engine::Canvas;
    using engine::RectAxis;
    using engine::RectTransform;
    using engine::Vector2;

    // Vertical is also the upper bound given to CheckedEnum where an axis comes from a script: in
    // SetSizeWithCurrentAnchors, in GridLayout.fillAxis and in LayoutRebuild.SizesOf.
    lua::Enum<RectAxis>(state, "RectAxis")
        .Value("Horizontal", RectAxis::Horizontal)
        .Value("Vertical", RectAxis::Vertical);

    // Turns the engine's fixed array into a vector, the form in which the lambdas here return
    // lists to scripts. It is copied into both corner getters, so they do not depend on this local
    // after the function has returned.
    auto corners = [](const std::array<Vector3, 4>& four) {
        return std::vector<Vector3>(four.begin(), four.end());
    };
    // Inherits Transform's members, so a script can use localPosition and anchoredPosition on the
    // same object. Size, local rectangle, parent rectangle and corners have getters alone; a
    // script changes them through sizeDelta, the anchors, the offsets or
    // SetSizeWithCurrentAnchors.
    lua::Class<RectTransform>(state, "RectTransform")
        .Base<Transform>()
        .Property("anchorMin", &RectTransform::AnchorMin,
                  [](RectTransform& self, const Vector2& v) { self.SetAnchorMin(v); })
        .Property("anchorMax", &RectTransform::AnchorMax,
                  [](RectTransform& self, const Vector2& v) { self.SetAnchorMax(v); })
        .Function("SetAnchors", [](RectTransform& self, const Vector2& min,
                                   const Vector2& max) { self.SetAnchors(min, max); })
        .Property("pivot", &RectTransform::Pivot,
                  [](RectTransform& self, const Vector2& v) { self.SetPivot(v); })
        .Property("sizeDelta", &RectTransform::SizeDelta,
                  [](RectTransform& self, const Vector2& v) { self.SetSizeDelta(v); })
        .Property("anchoredPosition", &RectTransform::AnchoredPosition,
                  [](RectTransform& self, const Vector2& v) { self.SetAnchoredPosition(v); })
        .Property("anchoredPosition3D", &RectTransform::AnchoredPosition3D,
                  [](RectTransform& self, const Vector3& v) { self.SetAnchoredPosition3D(v); })
        .Property("offsetMin", &RectTransform::OffsetMin,
                  [](RectTransform& self, const Vector2& v) { self.SetOffsetMin(v); })
        .Property("offsetMax", &RectTransform::OffsetMax,
                  [](RectTransform& self, const Vector2& v) { self.SetOffsetMax(v); })
        .Property<&RectTransform::LocalRect>("localRect")
        .Property<&RectTransform::Size>("size")
        .Function("SetSizeWithCurrentAnchors",
                  [](RectTransform& self, RectAxis axis, float size) {
                      // The axis is checked while the arguments are evaluated, so a bad number
                      // throws before the rectangle is touched.
                      self.SetSizeWithCurrentAnchors(
                          CheckedEnum(axis, RectAxis::Vertical, "the rectangle axis"), size);
                  })
        // Lower-left, upper-left, upper-right, lower-right, as a new array of four.
        .Property("localCorners",
                  [corners](const RectTransform& self) { return corners(self.LocalCorners()); })
        .Property("worldCorners",
                  [corners](const RectTransform& self) { return corners(self.WorldCorners()); })
        .Property<&RectTransform::ParentRect>("parentRect")
        .Property<&RectTransform::AnchorReferencePoint>("anchorReferencePoint");

    // The type has no data and serves to give these free functions a table in Lua. The camera's
    // position differs: it comes first in the two point functions, so nil has to be written out
    // there, as in RectGeometry.ScreenPointToRay(nil, p), while it is the last argument of the
    // three rectangle functions. Either way value_or(nullptr) turns an empty optional into the
    // null camera.
    lua::Class<RectGeometry>(state, "RectGeometry")
        .StaticFunction("WorldToScreenPoint",
                        [](std::optional<Camera*> camera, const Vector3& world) {
                            return engine::WorldToScreenPoint(camera.value_or(nullptr), world);
                        })
        .StaticFunction("ScreenPointToRay",
                        [](std::optional<Camera*> camera, const Vector2& screen) {
                            return engine::ScreenPointToRay(camera.value_or(nullptr), screen);
                        })
        // nil when the line of sight misses the rectangle's plane.
        .StaticFunction(
            "ScreenToWorldPointOnRect",
            [](const RectTransform& rect, const Vector2& screen, std::optional<Camera*> camera) {
                return engine::ScreenToWorldPointOnRect(rect, screen, camera.value_or(nullptr));
            })
        .StaticFunction(
            "ScreenToRectLocalPoint",
            [](const RectTransform& rect, const Vector2& screen, std::optional<Camera*> camera) {
                return engine::ScreenToRectLocalPoint(rect, screen, camera.value_or(nullptr));
            })
        .StaticFunction(
            "RectContainsScreenPoint",
            [](const RectTransform& rect, const Vector2& screen, std::optional<Camera*> camera) {
                return engine::RectContainsScreenPoint(rect, screen, camera.value_or(nullptr));
            })
        .StaticFunction("RelativeRectBounds", &engine::RelativeRectBounds);

    // These conversions are called on a camera object, unlike their namesakes in RectGeometry,
    // which accept nil for the camera. main and allCameras are read on the class and not on an
    // instance; pixel size and aspect have no setter.
    lua::Class<Camera>(state, "Camera")
        .Base<engine::Behaviour>()
        .Property<&Camera::Orthographic, &Camera::SetOrthographic>("orthographic")
        .Property<&Camera::OrthographicSize, &Camera::SetOrthographicSize>("orthographicSize")
        .Property<&Camera::FieldOfView, &Camera::SetFieldOfView>("fieldOfView")
        .Property<&Camera::NearClipPlane, &Camera::SetNearClipPlane>("nearClipPlane")
        .Property<&Camera::FarClipPlane, &Camera::SetFarClipPlane>("farClipPlane")
        .Property<&Camera::Depth, &Camera::SetDepth>("depth")
        .Property<&Camera::CullingMask, &Camera::SetCullingMask>("cullingMask")
        .Property<&Camera::PixelWidth>("pixelWidth")
        .Property<&Camera::PixelHeight>("pixelHeight")
        .Property<&Camera::Aspect>("aspect")
        .Function<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
        .Function<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
        .Function<&Camera::WorldToViewportPoint>("WorldToViewportPoint")
        .Function<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint")
        .Function("ScreenPointToRay",
                  [](const Camera& self, const Vector3& screen) {
                      // The engine call is given a two-dimensional point, while scripts pass a
                      // Vector3. XY() drops the z, so (100, 200, 5) is used as (100, 200).
                      return self.ScreenPointToRay(screen.XY());
                  })
        .Property<&Camera::IsMainCamera, &Camera::SetMainCamera>("mainCamera")
        .StaticProperty("main", &Camera::Main)
        .StaticProperty("allCameras", &Camera::AllCameras);

    using engine::CanvasRenderMode;
    // World has to remain the highest value, since Canvas.renderMode checks against it.
    lua::Enum<CanvasRenderMode>(state, "CanvasRenderMode")
        .Value("ScreenOverlay", CanvasRenderMode::ScreenOverlay)
        .Value("ScreenCamera", CanvasRenderMode::ScreenCamera)
        .Value("World", CanvasRenderMode::World);

    // isRootCanvas and rootCanvas can be read but not assigned. The sorting layer name is taken by
    // value and moved into the setter, which spares another copy of the string.
    lua::Class<Canvas>(state, "Canvas")
        .Base<engine::Behaviour>()
        .Property(
            "renderMode", &Canvas::RenderMode,
            [](Canvas& self, CanvasRenderMode mode) {
                // A number outside the enumeration raises a script error and leaves the canvas in
                // the mode it had.
                self.SetRenderMode(CheckedEnum(mode, CanvasRenderMode::World, "the render mode"));
            })
        .Property<&Canvas::WorldCamera, &Canvas::SetWorldCamera>("worldCamera")
        .Property<&Canvas::PlaneDistance, &Canvas::SetPlaneDistance>("planeDistance")
        .Property("scaleFactor", &Canvas::ScaleFactor,
                  [](Canvas& self, float factor) { self.SetScaleFactor(factor); })
        .Property<&Canvas::ReferencePixelsPerUnit, &Canvas::SetReferencePixelsPerUnit>(
            "referencePixelsPerUnit")
        .Property<&Canvas::SortingOrder, &Canvas::SetSortingOrder>("sortingOrder")
        .Property("sortingLayerName", &Canvas::SortingLayerName,
                  [](Canvas& self, std::string name) { self.SetSortingLayerName(std::move(name)); })
        .Property<&Canvas::OverrideSorting, &Canvas::SetOverrideSorting>("overrideSorting")
        .Property<&Canvas::IsRootCanvas>("isRootCanvas")
        .Property<&Canvas::RootCanvas>("rootCanvas");

    using engine::CanvasScaleMode;
    using engine::CanvasScaler;
    using engine::ScreenMatchMode;
    // ScaleWithScreenSize closes this list and Shrink the next one; they are the bounds in the
    // setters of scaleMode and matchMode.
    lua::Enum<CanvasScaleMode>(state, "CanvasScaleMode")
        .Value("ConstantPixelSize", CanvasScaleMode::ConstantPixelSize)
        .Value("ScaleWithScreenSize", CanvasScaleMode::ScaleWithScreenSize);
    lua::Enum<ScreenMatchMode>(state, "ScreenMatchMode")
        .Value("MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight)
        .Value("Expand", ScreenMatchMode::Expand)
        .Value("Shrink", ScreenMatchMode::Shrink);
    // The settings of both scale modes are open to scripts whichever mode is active. The bindings
    // do not tie constantScaleFactor or referenceResolution to scaleMode, so they can be prepared
    // before the mode is switched.
    lua::Class<CanvasScaler>(state, "CanvasScaler")
        .Base<engine::Behaviour>()
        .Property("scaleMode", &CanvasScaler::ScaleMode,
                  [](CanvasScaler& self, CanvasScaleMode mode) {
                      self.SetScaleMode(CheckedEnum(mode, CanvasScaleMode::ScaleWithScreenSize,
                                                    "the scale mode"));
                  })
        .Property<&CanvasScaler::ConstantScaleFactor, &CanvasScaler::SetConstantScaleFactor>(
            "constantScaleFactor")
        .Property("referenceResolution", &CanvasScaler::ReferenceResolution,
                  [](CanvasScaler& self, const Vector2& v) { self.SetReferenceResolution(v); })
        .Property(
            "matchMode", &CanvasScaler::MatchMode,
            [](CanvasScaler& self, ScreenMatchMode mode) {
                self.SetMatchMode(CheckedEnum(mode, ScreenMatchMode::Shrink, "the match mode"));
            })
        .Property<&CanvasScaler::MatchWidthOrHeight, &CanvasScaler::SetMatchWidthOrHeight>(
            "matchWidthOrHeight")
        .Property<&CanvasScaler::ReferencePixelsPerUnit, &CanvasScaler::SetReferencePixelsPerUnit>(
            "referencePixelsPerUnit");

    using engine::CanvasGroup;
    // Plain getter and setter pairs without a wrapper: an alpha outside 0 to 1 is not refused here
    // but goes on to SetAlpha as it is.
    lua::Class<CanvasGroup>(state, "CanvasGroup")
        .Base<engine::Behaviour>()
        .Property<&CanvasGroup::Alpha, &CanvasGroup::SetAlpha>("alpha")
        .Property<&CanvasGroup::Interactable, &CanvasGroup::SetInteractable>("interactable")
        .Property<&CanvasGroup::BlocksHitTests, &CanvasGroup::SetBlocksHitTests>("blocksHitTests")
        .Property<&CanvasGroup::IgnoreParentGroups, &CanvasGroup::SetIgnoreParentGroups>(
            "ignoreParentGroups");
}

// What the canvas draws. A change of colour, sprite, texture or fill marks the mesh itself; a
// script that changed what the mesh depends on in another way marks it by hand.
void RegisterUiGraphics(lua::State& state) {
    using engine::Camera;
    using engine::Graphic;
    using engine::Vector2;
    // Common base of Image, RawImage, Text and ModelGraphic, and so registered before them. The
    // two dirty flags can be read, but a script raises them by calling the Mark functions; canvas,
    // rectTransform, depth and mainTexture are read-only as well.
    lua::Class<Graphic>(state, "Graphic")
        .Base<engine::Behaviour>()
        .Property<&Graphic::GetColor, &Graphic::SetColor>("color")
        .Property<&Graphic::RaycastTarget, &Graphic::SetRaycastTarget>("raycastTarget")
        .Property<&Graphic::Maskable, &Graphic::SetMaskable>("maskable")
        .Property<&Graphic::MainTexture>("mainTexture")
        .Property<&Graphic::GetCanvas>("canvas")
        .Property<&Graphic::GetRectTransform>("rectTransform")
        .Property<&Graphic::Depth>("depth")
        .Property<&Graphic::VerticesDirty>("verticesDirty")
        .Property<&Graphic::MaterialDirty>("materialDirty")
        .Function<&Graphic::MarkVerticesDirty>("MarkVerticesDirty")
        .Function<&Graphic::MarkMaterialDirty>("MarkMaterialDirty")
        .Function<&Graphic::MarkAllDirty>("MarkAllDirty")
        .Function("ContainsScreenPoint",
                  [](const Graphic& self, const Vector2& screen, std::optional<Camera*> camera) {
                      // As in RectGeometry, an empty camera argument becomes null, which stands
                      // for a canvas drawn over the screen.
                      return self.ContainsScreenPoint(screen, camera.value_or(nullptr));
                  });

    using engine::ImageDrawMode;
    using engine::ImageFillMethod;
    using engine::ImageFillOrigin;
    // The last value of each of the three image enumerations is the bound used in Image's setters:
    // Filled, Radial and Top. Extending a list at its end means changing the matching check as
    // well.
    lua::Enum<ImageDrawMode>(state, "ImageDrawMode")
        .Value("Simple", ImageDrawMode::Simple)
        .Value("Sliced", ImageDrawMode::Sliced)
        .Value("Tiled", ImageDrawMode::Tiled)
        .Value("Filled", ImageDrawMode::Filled);
    lua::Enum<ImageFillMethod>(state, "ImageFillMethod")
        .Value("None", ImageFillMethod::None)
        .Value("Horizontal", ImageFillMethod::Horizontal)
        .Value("Vertical", ImageFillMethod::Vertical)
        .Value("Radial", ImageFillMethod::Radial);
    // One list of origins serves the different fill methods, so a number can be in range and still
    // name a side that has nothing to do with the chosen method; fillOrigin's setter checks the
    // range alone.
    lua::Enum<ImageFillOrigin>(state, "ImageFillOrigin")
        .Value("Default", ImageFillOrigin::Default)
        .Value("Left", ImageFillOrigin::Left)
        .Value("Right", ImageFillOrigin::Right)
        .Value("Bottom", ImageFillOrigin::Bottom)
        .Value("Top", ImageFillOrigin::Top);

    using engine::Image;
    // Fill method, amount, origin and direction are separate properties, and the bindings set no
    // order between them: a script may fill them in before it switches drawMode to Filled.
    lua::Class<Image>(state, "Image")
        .Base<Graphic>()
        .Property<&Image::GetSprite, &Image::SetSprite>("sprite")
        .Property("drawMode", &Image::DrawMode,
                  [](Image& self, ImageDrawMode mode) {
                      self.SetDrawMode(CheckedEnum(mode, ImageDrawMode::Filled, "the draw mode"));
                  })
        .Property<&Image::PreserveAspect, &Image::SetPreserveAspect>("preserveAspect")
        .Property(
            "fillMethod", &Image::FillMethod,
            [](Image& self, ImageFillMethod method) {
                self.SetFillMethod(CheckedEnum(method, ImageFillMethod::Radial, "the fill method"));
            })
        .Property<&Image::FillAmount, &Image::SetFillAmount>("fillAmount")
        .Property(
            "fillOrigin", &Image::FillOrigin,
            [](Image& self, ImageFillOrigin origin) {
                self.SetFillOrigin(CheckedEnum(origin, ImageFillOrigin::Top, "the fill origin"));
            })
        .Property<&Image::FillClockwise, &Image::SetFillClockwise>("fillClockwise")
        .Property<&Image::AlphaHitThreshold, &Image::SetAlphaHitThreshold>("alphaHitThreshold");

    using engine::RawImage;
    // Where Image takes a sprite, this class takes a texture directly, together with a uvRect. The
    // rectangle is a value, so a script assigns a whole Rect to uvRect instead of changing the
    // fields of one it has read.
    lua::Class<RawImage>(state, "RawImage")
        .Base<Graphic>()
        .Property<&RawImage::GetTexture, &RawImage::SetTexture>("texture")
        .Property<&RawImage::UvRect, &RawImage::SetUvRect>("uvRect");

    using engine::ContentAlignment;
    using engine::FontStyle;
    using engine::HorizontalOverflow;
    using engine::Text;
    using engine::VerticalOverflow;
    // BoldItalic is a value of its own and not two flags combined, which fits the plain 0-to-last
    // test in CheckedEnum.
    lua::Enum<FontStyle>(state, "FontStyle")
        .Value("Normal", FontStyle::Normal)
        .Value("Bold", FontStyle::Bold)
        .Value("Italic", FontStyle::Italic)
        .Value("BoldItalic", FontStyle::BoldItalic);
    // Known to scripts as Alignment, not by its C++ name. Text and ChildrenLayout share it, both
    // with BottomRight as the bound.
    lua::Enum<ContentAlignment>(state, "Alignment")
        .Value("TopLeft", ContentAlignment::TopLeft)
        .Value("Top", ContentAlignment::Top)
        .Value("TopRight", ContentAlignment::TopRight)
        .Value("Left", ContentAlignment::Left)
        .Value("Center", ContentAlignment::Center)
        .Value("Right", ContentAlignment::Right)
        .Value("BottomLeft", ContentAlignment::BottomLeft)
        .Value("Bottom", ContentAlignment::Bottom)
        .Value("BottomRight", ContentAlignment::BottomRight);
    // The two overflow enumerations both have a value called Overflow, in separate tables. Numbers
    // carry no type, so a value from the wrong table is accepted if it lies in the range of the
    // property it is assigned to.
    lua::Enum<HorizontalOverflow>(state, "HorizontalOverflow")
        .Value("Wrap", HorizontalOverflow::Wrap)
        .Value("Overflow", HorizontalOverflow::Overflow);
    lua::Enum<VerticalOverflow>(state, "VerticalOverflow")
        .Value("Truncate", VerticalOverflow::Truncate)
        .Value("Overflow", VerticalOverflow::Overflow);
    using engine::ShadowEffect;
    // The C++ accessor Distance appears in Lua as effectDistance, in line with effectColor. This
    // class is registered ahead of OutlineEffect, which extends it.
    lua::Class<ShadowEffect>(state, "ShadowEffect")
        .Base<engine::Behaviour>()
        .Property<&ShadowEffect::EffectColor, &ShadowEffect::SetEffectColor>("effectColor")
        .Property<&ShadowEffect::Distance, &ShadowEffect::SetDistance>("effectDistance")
        .Property<&ShadowEffect::UseGraphicAlpha, &ShadowEffect::SetUseGraphicAlpha>(
            "useGraphicAlpha");
    // Brings no members of its own: colour, distance and the alpha switch come from ShadowEffect,
    // so a script sets up an outline just as it does a shadow.
    lua::Class<engine::OutlineEffect>(state, "OutlineEffect").Base<ShadowEffect>();

    // Adds the string, the font settings and the overflow rules to what Graphic offers. Preferred
    // width, preferred height and pixels per unit have no setters; a script that wants a label to
    // fit reads them and sizes the rectangle, or leaves that to a SizeFitter.
    lua::Class<Text>(state, "Text")
        .Base<Graphic>()
        .Property<&Text::GetText, &Text::SetText>("text")
        .Property<&Text::FontSize, &Text::SetFontSize>("fontSize")
        .Property("fontStyle", &Text::Style,
                  [](Text& self, FontStyle style) {
                      self.SetStyle(CheckedEnum(style, FontStyle::BoldItalic, "the font style"));
                  })
        .Property("alignment", &Text::Alignment,
                  [](Text& self, ContentAlignment alignment) {
                      self.SetAlignment(
                          CheckedEnum(alignment, ContentAlignment::BottomRight, "the alignment"));
                  })
        .Property<&Text::LineSpacing, &Text::SetLineSpacing>("lineSpacing")
        .Property<&Text::RichText, &Text::SetRichText>("richText")
        .Property("horizontalOverflow", &Text::GetHorizontalOverflow,
                  [](Text& self, HorizontalOverflow overflow) {
                      // The bound belongs to the horizontal enumeration. verticalOverflow has its
                      // own check against VerticalOverflow::Overflow, so the two lists can grow
                      // independently.
                      self.SetHorizontalOverflow(CheckedEnum(overflow, HorizontalOverflow::Overflow,
                                                             "the horizontal overflow"));
                  })
        .Property("verticalOverflow", &Text::GetVerticalOverflow,
                  [](Text& self, VerticalOverflow overflow) {
                      self.SetVerticalOverflow(CheckedEnum(overflow, VerticalOverflow::Overflow,
                                                           "the vertical overflow"));
                  })
        .Property<&Text::PixelsPerUnit>("pixelsPerUnit")
        .Property<&Text::PreferredWidth>("preferredWidth")
        .Property<&Text::PreferredHeight>("preferredHeight");
}

// Pointer input as scripts see it: the router that turns it into events, the record its
// listeners receive, and the queue a script may feed to tap and drag (automated play, tutorials
// that demonstrate a gesture).
void RegisterUiInput(lua::State& state) {
    using engine::GameObject;
    using engine::InputRouter;
    using engine::PointerEvent;
    using engine::PointerInput;
    using engine::Vector2;
    // Names for PointerEvent.button. That field is bound directly, so a script compares the number
    // it reads with these values.
    lua::Enum<engine::PointerButton>(state, "PointerButton")
        .Value("Left", engine::PointerButton::Left)
        .Value("Right", engine::PointerButton::Right)
        .Value("Middle", engine::PointerButton::Middle);
    // Made by scripts that hand a pointer to a component's handler themselves.
    lua::Class<PointerEvent>(state, "PointerEvent")
        .Constructor<>()
        .Field("pointerId", &PointerEvent::pointerId)
        .Field("button", &PointerEvent::button)
        .Field("position", &PointerEvent::position)
        .Field("delta", &PointerEvent::delta)
        .Field("pressPosition", &PointerEvent::pressPosition)
        .Field("scrollDelta", &PointerEvent::scrollDelta)
        .Field("clickCount", &PointerEvent::clickCount)
        .Field("dragging", &PointerEvent::dragging)
        .Field("clickable", &PointerEvent::clickable)
        .Field("handled", &PointerEvent::handled)
        .Property("pressCamera", [](const PointerEvent& self) { return self.pressCamera.Get(); })
        .Property("enterCamera", [](const PointerEvent& self) { return self.enterCamera.Get(); })
        .Property("pressedObject",
                  [](const PointerEvent& self) { return self.pressedObject.Get(); })
        .Property("draggedObject",
                  [](const PointerEvent& self) { return self.draggedObject.Get(); })
        .Property("hitObject", [](const PointerEvent& self) { return self.hit.object.Get(); })
        .Property("hitGraphic", [](const PointerEvent& self) { return self.hit.graphic.Get(); })
        .Function<&PointerEvent::MarkHandled>("MarkHandled");

    // current is wrapped in a lambda that asks InputRouter::Current() when it runs. The selected
    // object is read through a property but changed through Select.
    lua::Class<InputRouter>(state, "InputRouter")
        .Base<engine::Behaviour>()
        .StaticProperty("current", [] { return InputRouter::Current(); })
        .Property<&InputRouter::SelectedObject>("selectedObject")
        .Function("Select",
                  [](InputRouter& self, std::optional<GameObject*> object) {
                      // Select(nil) hands the engine a null object, which a plain GameObject
                      // reference could not express.
                      self.Select(object.value_or(nullptr));
                  })
        .Property<&InputRouter::DragThreshold, &InputRouter::SetDragThreshold>("dragThreshold");

    // Functions without a receiver: they fetch PointerInput::Current() at call time. The pointer
    // id falls back to 0, and the calls of one gesture have to use the same id; a drag is
    // Press(a), Move(b), Release(b), while a two-finger gesture gives the second finger an id of
    // its own, such as 1.
    lua::Class<PointerInput>(state, "PointerInput")
        .StaticFunction("Press",
                        [](const Vector2& screen, std::optional<int> pointer) {
                            PointerInput::Current().Press(screen, pointer.value_or(0));
                        })
        .StaticFunction("Move",
                        [](const Vector2& screen, std::optional<int> pointer) {
                            PointerInput::Current().Move(screen, pointer.value_or(0));
                        })
        .StaticFunction("Release",
                        [](const Vector2& screen, std::optional<int> pointer) {
                            PointerInput::Current().Release(screen, pointer.value_or(0));
                        })
        .StaticFunction(
            "Scroll",
            [](const Vector2& screen, const Vector2& delta, std::optional<int> pointer) {
                // The scroll amount takes second place after the position, which moves the
                // optional pointer id to third: Scroll(p, d) addresses pointer 0 and Scroll(p, d,
                // 1) pointer 1.
                PointerInput::Current().Scroll(screen, delta, pointer.value_or(0));
            })
        .StaticFunction("Tap", [](const Vector2& screen, std::optional<int> pointer) {
            PointerInput::Current().Tap(screen, pointer.value_or(0));
        });
}

// Scroll views, scroll bars, sliders and toggles. Value listeners are added with a Lua function
// and give back a number that removes them again.
void RegisterUiScrolling(lua::State& state) {
    using engine::ScrollBar;
    using engine::ScrollMovement;
    using engine::ScrollView;
    using engine::Slider;
    using engine::Toggle;
    using engine::ToggleGroup;
    using engine::TrackDirection;
    using engine::Vector2;

    // Clamped here and TopToBottom in the next list are the bounds for ScrollView.movementType and
    // TrackControl.direction.
    lua::Enum<ScrollMovement>(state, "ScrollMovement")
        .Value("Unrestricted", ScrollMovement::Unrestricted)
        .Value("Elastic", ScrollMovement::Elastic)
        .Value("Clamped", ScrollMovement::Clamped);
    lua::Enum<TrackDirection>(state, "TrackDirection")
        .Value("LeftToRight", TrackDirection::LeftToRight)
        .Value("RightToLeft", TrackDirection::RightToLeft)
        .Value("BottomToTop", TrackDirection::BottomToTop)
        .Value("TopToBottom", TrackDirection::TopToBottom);

    // Base of the recycling lists below. Content, viewport and the two bars may be nil, which
    // reaches the setter as a null pointer. Velocity and normalized position are vectors that a
    // script assigns whole; the position can also be set per axis through the horizontal and
    // vertical properties.
    lua::Class<ScrollView>(state, "ScrollView")
        .Base<engine::Behaviour>()
        .Property("content", &ScrollView::Content,
                  [](ScrollView& self, std::optional<engine::RectTransform*> content) {
                      self.SetContent(content.value_or(nullptr));
                  })
        .Property("viewport", &ScrollView::Viewport,
                  [](ScrollView& self, std::optional<engine::RectTransform*> viewport) {
                      self.SetViewport(viewport.value_or(nullptr));
                  })
        .Property<&ScrollView::Horizontal, &ScrollView::SetHorizontal>("horizontal")
        .Property<&ScrollView::Vertical, &ScrollView::SetVertical>("vertical")
        .Property("movementType", &ScrollView::Movement,
                  [](ScrollView& self, ScrollMovement movement) {
                      // Evaluated before SetMovement is entered, so a wrong number leaves the
                      // movement type as it was.
                      self.SetMovement(
                          CheckedEnum(movement, ScrollMovement::Clamped, "the movement type"));
                  })
        .Property<&ScrollView::Elasticity, &ScrollView::SetElasticity>("elasticity")
        .Property<&ScrollView::Inertia, &ScrollView::SetInertia>("inertia")
        .Property<&ScrollView::DecelerationRate, &ScrollView::SetDecelerationRate>(
            "decelerationRate")
        .Property<&ScrollView::ScrollSensitivity, &ScrollView::SetScrollSensitivity>(
            "scrollSensitivity")
        .Property("velocity", &ScrollView::Velocity,
                  [](ScrollView& self, const Vector2& v) { self.SetVelocity(v); })
        .Property<&ScrollView::Dragging>("dragging")
        .Property("normalizedPosition", &ScrollView::NormalizedPosition,
                  [](ScrollView& self, const Vector2& v) { self.SetNormalizedPosition(v); })
        .Property<&ScrollView::HorizontalNormalizedPosition,
                  &ScrollView::SetHorizontalNormalizedPosition>("horizontalNormalizedPosition")
        .Property<&ScrollView::VerticalNormalizedPosition,
                  &ScrollView::SetVerticalNormalizedPosition>("verticalNormalizedPosition")
        .Property("horizontalScrollBar", &ScrollView::HorizontalBar,
                  [](ScrollView& self, std::optional<ScrollBar*> bar) {
                      self.SetHorizontalBar(bar.value_or(nullptr));
                  })
        .Property("verticalScrollBar", &ScrollView::VerticalBar,
                  [](ScrollView& self, std::optional<ScrollBar*> bar) {
                      self.SetVerticalBar(bar.value_or(nullptr));
                  })
        .Function<&ScrollView::StopMovement>("StopMovement")
        .Function("OutOfBoundsOffset",
                  [](const ScrollView& self, const Vector2& position) {
                      // Takes the position to test as an argument and works on a const view, so a
                      // script can ask about a position without scrolling there.
                      return self.OutOfBoundsOffset(position);
                  })
        .Function(
            "AddValueListener",
            [](ScrollView& self, const lua::Function& callback) {
                // The Lua function is wrapped in a std::function that takes a Vector2 by value.
                // The number that comes back is what RemoveValueListener needs, so a script that
                // means to unsubscribe has to keep it and pass it to the same view.
                return self.onValueChanged.AddListener(callback.ToStdFunction<void(Vector2)>());
            })
        .Function("RemoveValueListener",
                  [](ScrollView& self, int id) { self.onValueChanged.RemoveListener(id); });

    // The recycling lists, as far as scripts reach them (InitOnStart drives them; the nested
    // views name them).
    lua::Class<engine::RecyclingList>(state, "RecyclingList")
        .Base<ScrollView>()
        .Property<&engine::RecyclingList::TotalCount, &engine::RecyclingList::SetTotalCount>(
            "totalCount")
        .Function("RefillCells",
                  [](engine::RecyclingList& self, std::optional<int> offset) {
                      // RefillCells() without an argument means offset 0.
                      self.RefillCells(offset.value_or(0));
                  })
        .Field("addTopRequestLoading", &engine::RecyclingList::addTopRequestLoading)
        .Field("addBottomRequestLoading", &engine::RecyclingList::addBottomRequestLoading)
        .Field("requestUpdateLuaCallback", &engine::RecyclingList::requestUpdateLuaCallback)
        .Field("showTopLoading", &engine::RecyclingList::showTopLoading)
        .Field("showBottomLoading", &engine::RecyclingList::showBottomLoading);
    // Neither direction adds members. Registering them gives their objects a class that inherits
    // RecyclingList and through it ScrollView and Behaviour.
    lua::Class<engine::VerticalRecyclingList>(state, "VerticalRecyclingList")
        .Base<engine::RecyclingList>();
    lua::Class<engine::HorizontalRecyclingList>(state, "HorizontalRecyclingList")
        .Base<engine::RecyclingList>();

    // Base of Button, TextEntry, TrackControl and Toggle, which share the interactable property
    // declared here.
    lua::Class<engine::Selectable>(state, "Selectable")
        .Base<engine::Behaviour>()
        .Property<&engine::Selectable::Interactable, &engine::Selectable::SetInteractable>(
            "interactable");

    // Clicks, and typed text; scripts also reach clicks through LuaBehaviour.AddClick.
    lua::Class<engine::Button>(state, "Button")
        .Base<engine::Selectable>()
        .Function("AddClickListener",
                  [](engine::Button& self, const lua::Function& callback) {
                      // The callback gets no arguments, while LuaBehaviour.AddClick passes the
                      // clicked object. Both end up in the same onClick event, so
                      // LuaBehaviour.RemoveClick, which removes all listeners of a bound button,
                      // also removes those added through this function.
                      return self.onClick.AddListener(callback.ToStdFunction<void()>());
                  })
        .Function("RemoveClickListener",
                  [](engine::Button& self, int id) { self.onClick.RemoveListener(id); });
    // Offers two events, onValueChanged and onEndEdit, with an Add function for each; a listener
    // of either receives one string. The character limit goes through a wrapper because Lua's
    // number arrives as a signed int.
    lua::Class<engine::TextEntry>(state, "TextEntry")
        .Base<engine::Selectable>()
        .Property<&engine::TextEntry::GetText, &engine::TextEntry::SetText>("text")
        .Property("characterLimit", &engine::TextEntry::CharacterLimit,
                  [](engine::TextEntry& self, int limit) {
                      // The engine takes a size_t. Without this test -1 would be converted to the
                      // largest size_t and act as an enormous limit. Zero passes the test and goes
                      // to the setter unchanged.
                      if (limit < 0) {
                          throw engine::ArgumentError("a character limit cannot be negative");
                      }
                      self.SetCharacterLimit(static_cast<size_t>(limit));
                  })
        .Property<&engine::TextEntry::IsEditing>("isEditing")
        .Function<&engine::TextEntry::Type>("Type")
        .Function<&engine::TextEntry::EndEdit>("EndEdit")
        .Function("AddValueListener",
                  [](engine::TextEntry& self, const lua::Function& callback) {
                      return self.onValueChanged.AddListener(
                          callback.ToStdFunction<void(const std::string&)>());
                  })
        .Function("AddEndEditListener",
                  [](engine::TextEntry& self, const lua::Function& callback) {
                      return self.onEndEdit.AddListener(
                          callback.ToStdFunction<void(const std::string&)>());
                  })
        .Function("RemoveListener", [](engine::TextEntry& self, int id) {
            self.onValueChanged.RemoveListener(id);
            self.onEndEdit.RemoveListener(id);
        });

    // Holds what ScrollBar and Slider have in common, the direction of the track and the rectangle
    // of the handle, and is registered ahead of both.
    lua::Class<engine::TrackControl>(state, "TrackControl")
        .Base<engine::Selectable>()
        .Property("direction", &engine::TrackControl::Direction,
                  [](engine::TrackControl& self, TrackDirection direction) {
                      self.SetDirection(
                          CheckedEnum(direction, TrackDirection::TopToBottom, "the direction"));
                  })
        .Property("handleRect", &engine::TrackControl::HandleRect,
                  [](engine::TrackControl& self, std::optional<engine::RectTransform*> handle) {
                      // Assigning nil passes a null rectangle on, so a script can detach the
                      // handle as well as replace it.
                      self.SetHandleRect(handle.value_or(nullptr));
                  });

    // value and the listener functions are bound to ScrollBar's own members and not inherited from
    // TrackControl, which is why Slider declares them again. Listeners receive one float.
    lua::Class<ScrollBar>(state, "ScrollBar")
        .Base<engine::TrackControl>()
        .Property<&ScrollBar::Value, &ScrollBar::SetValue>("value")
        .Property<&ScrollBar::Size, &ScrollBar::SetSize>("size")
        .Function<&ScrollBar::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Function("AddValueListener",
                  [](ScrollBar& self, const lua::Function& callback) {
                      return self.onValueChanged.AddListener(callback.ToStdFunction<void(float)>());
                  })
        .Function("RemoveValueListener",
                  [](ScrollBar& self, int id) { self.onValueChanged.RemoveListener(id); });

    // Listeners receive a float even when wholeNumbers is on, as the callback type is fixed to
    // void(float); a script that needs an integer converts it. fillRect takes nil in the same way
    // as handleRect.
    lua::Class<Slider>(state, "Slider")
        .Base<engine::TrackControl>()
        .Property<&Slider::MinValue, &Slider::SetMinValue>("minValue")
        .Property<&Slider::MaxValue, &Slider::SetMaxValue>("maxValue")
        .Property<&Slider::WholeNumbers, &Slider::SetWholeNumbers>("wholeNumbers")
        .Property<&Slider::Value, &Slider::SetValue>("value")
        .Property<&Slider::NormalizedValue, &Slider::SetNormalizedValue>("normalizedValue")
        .Property("fillRect", &Slider::FillRect,
                  [](Slider& self, std::optional<engine::RectTransform*> fill) {
                      self.SetFillRect(fill.value_or(nullptr));
                  })
        .Function<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Function("AddValueListener",
                  [](Slider& self, const lua::Function& callback) {
                      return self.onValueChanged.AddListener(callback.ToStdFunction<void(float)>());
                  })
        .Function("RemoveValueListener",
                  [](Slider& self, int id) { self.onValueChanged.RemoveListener(id); });

    // No listener functions are bound here. Scripts follow a toggle through
    // LuaBehaviour.AddToggleValueChange, which passes the object and the new state.
    lua::Class<Toggle>(state, "Toggle")
        .Base<engine::Selectable>()
        .Property<&Toggle::IsOn, &Toggle::SetIsOn>("isOn")
        .Property("group", &Toggle::Group,
                  [](Toggle& self, std::optional<ToggleGroup*> group) {
                      // With nil the toggle is given a null group, the way for a script to take it
                      // out of one.
                      self.SetGroup(group.value_or(nullptr));
                  })
        .Function<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify");

    // activeToggle has no setter: a script changes the selection by setting isOn on a toggle of
    // the group or by calling SetAllTogglesOff.
    lua::Class<ToggleGroup>(state, "ToggleGroup")
        .Base<engine::Behaviour>()
        .Property<&ToggleGroup::AllowSwitchOff, &ToggleGroup::SetAllowSwitchOff>("allowSwitchOff")
        .Property<&ToggleGroup::ActiveToggle>("activeToggle")
        .Function<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
        .Function<&ToggleGroup::SetAllTogglesOff>("SetAllTogglesOff");
}

// Layouts: rows, columns and grids that place the children of their object, the overrides a
// child gives them, and the fitter that sizes its own rectangle. Sizes are per axis, as the
// Width and Height pairs of properties; padding is four properties; a changed setting lays out
// in the frame's canvas-rebuild phase.
struct LayoutRebuildFunctions {};

// Registers the layout classes from general to special: ChildrenLayout, LinearLayout with its row
// and column forms, the grid, then the classes that act on a single object. Engine calls with an
// axis argument are split into two properties, and the helpers `padding` and `fit` build matching
// getter and setter pairs so that sides and axes need no hand-written copies.
void RegisterUiLayout(lua::State& state) {
    using engine::ChildrenLayout;
    using engine::ColumnLayout;
    using engine::ContentAlignment;
    using engine::GridCorner;
    using engine::GridCountRule;
    using engine::GridLayout;
    using engine::LayoutOverrides;
    using engine::LayoutPadding;
    using engine::LinearLayout;
    using engine::RowLayout;
    using engine::SizeFit;
    using engine::SizeFitter;
    using engine::Vector2;
    // Static constants can be named inside lambdas without being captured, so the property lambdas
    // below stay captureless and can still pass the axis on. Horizontal stands behind the Width
    // properties and Vertical behind the Height ones.
    static constexpr auto kH = engine::RectAxis::Horizontal;
    static constexpr auto kV = engine::RectAxis::Vertical;

    // BottomRight, and in the next two lists FixedRows and Preferred, are the bounds in the
    // setters of GridLayout and SizeFitter and have to stay the highest values.
    lua::Enum<GridCorner>(state, "GridCorner")
        .Value("TopLeft", GridCorner::TopLeft)
        .Value("TopRight", GridCorner::TopRight)
        .Value("BottomLeft", GridCorner::BottomLeft)
        .Value("BottomRight", GridCorner::BottomRight);
    lua::Enum<GridCountRule>(state, "GridCountRule")
        .Value("Flexible", GridCountRule::Flexible)
        .Value("FixedColumns", GridCountRule::FixedColumns)
        .Value("FixedRows", GridCountRule::FixedRows);
    lua::Enum<SizeFit>(state, "SizeFit")
        .Value("Unconstrained", SizeFit::Unconstrained)
        .Value("Min", SizeFit::Min)
        .Value("Preferred", SizeFit::Preferred);

    // Takes a pointer to one float member of LayoutPadding and gives back a getter and a setter
    // for that side. Both closures hold the member pointer by value, so they remain valid in the
    // registered class after this function has ended.
    auto padding = [](float LayoutPadding::*side) {
        return std::pair{[side](const ChildrenLayout& self) { return self.Padding().*side; },
                         [side](ChildrenLayout& self, float value) {
                             // Changes one side of a copy and then assigns the whole padding,
                             // which keeps the other sides and sends the change through
                             // SetPadding. With left 4, right 4, top 2 and bottom 2, paddingLeft =
                             // 10 calls SetPadding with 10, 4, 2 and 2.
                             LayoutPadding changed = self.Padding();
                             changed.*side = value;
                             self.SetPadding(changed);
                         }};
    };
    // The first element of the pair is the getter and the second the setter, the order in which
    // Property takes them below.
    auto [leftGet, leftSet] = padding(&LayoutPadding::left);
    auto [rightGet, rightSet] = padding(&LayoutPadding::right);
    auto [topGet, topSet] = padding(&LayoutPadding::top);
    auto [bottomGet, bottomSet] = padding(&LayoutPadding::bottom);
    // Base of LinearLayout and GridLayout, which inherit padding and alignment from it. layoutRuns
    // has no setter and is converted to double, a number type that Lua holds directly.
    lua::Class<ChildrenLayout>(state, "ChildrenLayout")
        .Base<engine::Behaviour>()
        .Property("paddingLeft", leftGet, leftSet)
        .Property("paddingRight", rightGet, rightSet)
        .Property("paddingTop", topGet, topSet)
        .Property("paddingBottom", bottomGet, bottomSet)
        .Property("alignment", &ChildrenLayout::Alignment,
                  [](ChildrenLayout& self, ContentAlignment alignment) {
                      self.SetAlignment(
                          CheckedEnum(alignment, ContentAlignment::BottomRight, "the alignment"));
                  })
        .Property("layoutRuns",
                  [](const ChildrenLayout& self) { return static_cast<double>(self.LayoutRuns()); })
        .Function<&ChildrenLayout::MarkLayoutDirty>("MarkLayoutDirty");

    // One engine call with an axis argument becomes two properties: controlsChildWidth = true
    // calls SetControlsChildSize(kH, true), and controlsChildHeight = true calls it with kV. The
    // expandsChild pair works the same way through SetExpandsChildren.
    lua::Class<LinearLayout>(state, "LinearLayout")
        .Base<ChildrenLayout>()
        .Property<&LinearLayout::Spacing, &LinearLayout::SetSpacing>("spacing")
        .Property(
            "controlsChildWidth",
            [](const LinearLayout& self) { return self.ControlsChildSize(kH); },
            [](LinearLayout& self, bool on) { self.SetControlsChildSize(kH, on); })
        .Property(
            "controlsChildHeight",
            [](const LinearLayout& self) { return self.ControlsChildSize(kV); },
            [](LinearLayout& self, bool on) { self.SetControlsChildSize(kV, on); })
        .Property(
            "expandsChildWidth", [](const LinearLayout& self) { return self.ExpandsChildren(kH); },
            [](LinearLayout& self, bool on) { self.SetExpandsChildren(kH, on); })
        .Property(
            "expandsChildHeight", [](const LinearLayout& self) { return self.ExpandsChildren(kV); },
            [](LinearLayout& self, bool on) { self.SetExpandsChildren(kV, on); })
        .Property<&LinearLayout::ReverseOrder, &LinearLayout::SetReverseOrder>("reverseOrder");
    // Row and column take over LinearLayout's properties in full; what sets them apart lies in the
    // engine classes and not in the bindings.
    lua::Class<RowLayout>(state, "RowLayout").Base<LinearLayout>();
    lua::Class<ColumnLayout>(state, "ColumnLayout").Base<LinearLayout>();

    // cellSize and spacing are vectors, assigned whole. countRule and fixedCount are set
    // separately, so a script that wants four columns assigns both: countRule =
    // GridCountRule.FixedColumns and fixedCount = 4.
    lua::Class<GridLayout>(state, "GridLayout")
        .Base<ChildrenLayout>()
        .Property("cellSize", &GridLayout::CellSize,
                  [](GridLayout& self, const Vector2& size) { self.SetCellSize(size); })
        .Property("spacing", &GridLayout::Spacing,
                  [](GridLayout& self, const Vector2& spacing) { self.SetSpacing(spacing); })
        .Property("firstCorner", &GridLayout::FirstCorner,
                  [](GridLayout& self, GridCorner corner) {
                      self.SetFirstCorner(
                          CheckedEnum(corner, GridCorner::BottomRight, "the first corner"));
                  })
        .Property(
            "fillAxis", &GridLayout::FillAxis,
            [](GridLayout& self, engine::RectAxis axis) {
                // An axis again, so the bound is the same as in SetSizeWithCurrentAnchors; a
                // number from GridCorner or GridCountRule above it is refused.
                self.SetFillAxis(CheckedEnum(axis, engine::RectAxis::Vertical, "the fill axis"));
            })
        .Property(
            "countRule", &GridLayout::CountRule,
            [](GridLayout& self, GridCountRule rule) {
                self.SetCountRule(CheckedEnum(rule, GridCountRule::FixedRows, "the count rule"));
            })
        .Property<&GridLayout::FixedCount, &GridLayout::SetFixedCount>("fixedCount");

    // -1 leaves a value to the other sources.
    lua::Class<LayoutOverrides>(state, "LayoutOverrides")
        .Base<engine::Behaviour>()
        .Property(
            "minWidth", [](const LayoutOverrides& self) { return self.MinSize(kH); },
            [](LayoutOverrides& self, float size) { self.SetMinSize(kH, size); })
        .Property(
            "minHeight", [](const LayoutOverrides& self) { return self.MinSize(kV); },
            [](LayoutOverrides& self, float size) { self.SetMinSize(kV, size); })
        .Property(
            "preferredWidth", [](const LayoutOverrides& self) { return self.PreferredSize(kH); },
            [](LayoutOverrides& self, float size) { self.SetPreferredSize(kH, size); })
        .Property(
            "preferredHeight", [](const LayoutOverrides& self) { return self.PreferredSize(kV); },
            [](LayoutOverrides& self, float size) { self.SetPreferredSize(kV, size); })
        .Property(
            "flexibleWidth", [](const LayoutOverrides& self) { return self.FlexibleSize(kH); },
            [](LayoutOverrides& self, float size) { self.SetFlexibleSize(kH, size); })
        .Property(
            "flexibleHeight", [](const LayoutOverrides& self) { return self.FlexibleSize(kV); },
            [](LayoutOverrides& self, float size) { self.SetFlexibleSize(kV, size); })
        .Property<&LayoutOverrides::IgnoredByLayout, &LayoutOverrides::SetIgnoredByLayout>(
            "ignoredByLayout");

    // Same idea as `padding`, with the axis captured by value in place of a member pointer. The
    // setter checks the number before it calls SetFitAlong, so a bad value leaves the earlier fit
    // in place.
    auto fit = [](engine::RectAxis axis) {
        return std::pair{[axis](const SizeFitter& self) { return self.FitAlong(axis); },
                         [axis](SizeFitter& self, SizeFit value) {
                             self.SetFitAlong(axis,
                                              CheckedEnum(value, SizeFit::Preferred, "the fit"));
                         }};
    };
    // One pair per axis: kH becomes horizontalFit and kV becomes verticalFit.
    auto [horizontalGet, horizontalSet] = fit(kH);
    auto [verticalGet, verticalSet] = fit(kV);
    // The axes are independent, so a label can keep its width and take its preferred height:
    // horizontalFit = SizeFit.Unconstrained and verticalFit = SizeFit.Preferred.
    lua::Class<SizeFitter>(state, "SizeFitter")
        .Base<engine::Behaviour>()
        .Property("horizontalFit", horizontalGet, horizontalSet)
        .Property("verticalFit", verticalGet, verticalSet);

    // The sizes the sources of an object give along an axis: min, preferred, flexible.
    lua::Class<LayoutRebuildFunctions>(state, "LayoutRebuild")
        .StaticFunction("MarkForRebuild",
                        [](const GameObject& object) { engine::MarkLayoutForRebuild(object); })
        .StaticFunction("SizesOf", [](const GameObject& object, engine::RectAxis axis) {
            // The axis is checked before the sizes are asked for.
            engine::LayoutSizes sizes = engine::LayoutSizesOf(
                object, CheckedEnum(axis, engine::RectAxis::Vertical, "the axis"));
            // Packs the three numbers in a fixed order, since the struct itself has no
            // registration here. For min 10, preferred 80 and flexible 1 the script gets {10, 80,
            // 1} and, counting from 1, finds the preferred size at [2].
            return std::vector<float>{sizes.min, sizes.preferred, sizes.flexible};
        });
}

// The base layer: Object, GameObject, Component and Behaviour, which many later classes name as
// their base, plus renderers, transforms and text assets. Some lambdas return types that are
// declared further down, such as GameObject.transform; that works because they run when a script
// calls them, after registration has finished.
void RegisterEngineObjects(lua::State& state) {
    // The new name is taken by value and moved into the setter. Instantiate is registered twice,
    // and the type of the first argument tells the two apart: a scene GameObject or an
    // ObjectTemplate from a bundle.
    lua::Class<engine::Object>(state, "Object")
        .Property("name", &engine::Object::Name,
                  [](engine::Object& self, std::string name) { self.SetName(std::move(name)); })
        .StaticFunction("Destroy",
                        [](engine::Object* object, std::optional<float> delay) {
                            // Destroy(object) passes a delay of 0, Destroy(object, 2) passes 2.
                            engine::Object::Destroy(object, delay.value_or(0.0f));
                        })
        // A copy of a scene object, or an instance of a template loaded from a bundle: a new
        // root, or a child of `parent` when one is given.
        .StaticFunction("Instantiate",
                        [](const GameObject& original, std::optional<Transform*> parent) {
                            return engine::Instantiate(original, parent.value_or(nullptr));
                        })
        .StaticFunction("Instantiate", [](const engine::ObjectTemplate& original,
                                          std::optional<Transform*> parent) {
            return engine::Instantiate(original, parent.value_or(nullptr));
        });

    // transform returns the address of the object's own Transform, so a script works on the real
    // one and not on a copy, unlike the vectors it then reads from it. The active state is read
    // with two properties and changed through SetActive.
    lua::Class<GameObject>(state, "GameObject")
        .Base<engine::Object>()
        .StaticFunction("New",
                        [](std::optional<std::string> name) {
                            // New() names the object "GameObject"; New("Panel") uses the given
                            // name.
                            return GameObject::Create(name.value_or("GameObject"));
                        })
        .StaticFunction("Find", &GameObject::Find)
        .Property<&GameObject::ActiveSelf>("activeSelf")
        .Property<&GameObject::ActiveInHierarchy>("activeInHierarchy")
        .Function<&GameObject::SetActive>("SetActive")
        .Property<&GameObject::Layer, &GameObject::SetLayer>("layer")
        .Property("transform", [](const GameObject& self) { return &self.GetTransform(); })
        // Components are named by the full name of a shell component class.
        .Function("GetComponent",
                  [](const GameObject& self, std::string_view typeName) {
                      return FindShellComponent(self, typeName);
                  })
        .Function("AddComponent", [](GameObject& self, std::string_view typeName) -> Component* {
            // Resolves the name in the order FindShellComponent uses: a shell entry that can add
            // components first, then the engine registry. The return type is written out so that
            // both branches give a Component*.
            const ShellType* type = ShellTypes::Find(typeName);
            if (!type || !type->addComponent) {
                if (const engine::ComponentType* engineType =
                        engine::ComponentRegistry::Global().Find(typeName)) {
                    return engineType->add(self);
                }
                // Here an unknown name is an error and not null, since a script that asks for a
                // new component goes on to use the result. The name is put into the message, which
                // makes a misspelling easy to spot.
                throw lua::Error("no shell component class named '" + std::string(typeName) + "'");
            }
            return type->addComponent(self);
        });

    // Both properties give pointers to existing objects, so a script can go from a component to
    // its object and from there to the object's other components by name.
    lua::Class<Component>(state, "Component")
        .Base<engine::Object>()
        .Property("gameObject", [](const Component& self) { return &self.GetGameObject(); })
        .Property("transform", [](const Component& self) { return &self.GetTransform(); });

    // A plain Component such as Transform has no enabled property; the switch starts with this
    // class. Renderer derives from Component directly and therefore brings its own.
    lua::Class<engine::Behaviour>(state, "Behaviour")
        .Base<Component>()
        .Property<&engine::Behaviour::Enabled, &engine::Behaviour::SetEnabled>("enabled");

    // What draws meshes: its materials, shared or its own copies made on first use, and where
    // it sorts against canvases.
    using engine::Renderer;
    // sharedMaterial can be assigned, material can be read alone. A script that just wants to look
    // at the material should take sharedMaterial, because reading material already calls
    // OwnMaterials, which makes the renderer's own copies.
    lua::Class<Renderer>(state, "Renderer")
        .Base<Component>()
        .Property<&Renderer::Enabled, &Renderer::SetEnabled>("enabled")
        .Property<&Renderer::SortingOrder, &Renderer::SetSortingOrder>("sortingOrder")
        .Property<&Renderer::SortingLayerName, &Renderer::SetSortingLayerName>("sortingLayerName")
        .Property<&Renderer::SharedMaterial, &Renderer::SetSharedMaterial>("sharedMaterial")
        .Property("material",
                  [](Renderer& self) -> std::shared_ptr<engine::Material> {
                      // A renderer without materials gives an empty pointer instead of calling
                      // front() on an empty list, which would be undefined behaviour. With several
                      // materials the script gets the first one.
                      return self.OwnMaterials().empty() ? nullptr : self.OwnMaterials().front();
                  })
        .Property<&Renderer::LightmapIndex, &Renderer::SetLightmapIndex>("lightmapIndex");
    // Adds nothing to Renderer; the registration gives mesh drawers a class of their own in
    // scripts.
    lua::Class<engine::MeshDrawer>(state, "MeshDrawer").Base<Renderer>();

    // Since vectors are copied out, a script moves an object by reading localPosition, changing
    // the vector and assigning it back. eulerAngles has no setter, so rotation is set through
    // localEulerAngles. Parenting is possible by assigning parent or by SetParent, which takes one
    // more argument.
    lua::Class<Transform>(state, "Transform")
        .Base<Component>()
        .Property("localPosition", &Transform::LocalPosition,
                  [](Transform& self, const Vector3& v) { self.SetLocalPosition(v); })
        .Property("localEulerAngles", &Transform::LocalEulerAngles,
                  [](Transform& self, const Vector3& v) { self.SetLocalEulerAngles(v); })
        .Property("localScale", &Transform::LocalScale,
                  [](Transform& self, const Vector3& v) { self.SetLocalScale(v); })
        .Property("position", &Transform::Position,
                  [](Transform& self, const Vector3& v) { self.SetPosition(v); })
        .Property<&Transform::EulerAngles>("eulerAngles")
        .Property("parent", &Transform::Parent,
                  [](Transform& self, Transform* parent) { self.SetParent(parent); })
        .Function("SetParent",
                  [](Transform& self, Transform* parent, std::optional<bool> worldPositionStays) {
                      // worldPositionStays falls back to true, so SetParent(p) equals SetParent(p,
                      // true) and a script has to pass false explicitly to get the other
                      // behaviour.
                      self.SetParent(parent, worldPositionStays.value_or(true));
                  })
        .Property<&Transform::ChildCount>("childCount")
        .Function<&Transform::GetChild>("GetChild")
        .Function<&Transform::Find>("Find");

    // The same asset can be read as text or as bytes; neither has a setter.
    lua::Class<engine::TextAsset>(state, "TextAsset")
        .Base<engine::Object>()
        .Property<&engine::TextAsset::Text>("text")
        .Property<&engine::TextAsset::Bytes>("bytes");

    // Load is tied to LoadText, so a script gets text resources by this way; the other asset
    // classes reach it through the bundles registered in RegisterEngineAssets.
    lua::Class<engine::Resources>(state, "Resources")
        .StaticFunction("Load",
                        [](std::string_view name) { return engine::Resources::LoadText(name); });
}

// An asset type named by its class ("TextAsset", "Texture2D", "Sprite", "ObjectTemplate"), or
// every type when no name is given.
std::optional<engine::AssetType> AssetTypeNamed(std::optional<std::string_view> typeName) {
    if (!typeName) {
        return std::nullopt;
    }
    std::optional<engine::AssetType> type = engine::AssetTypeFromName(*typeName);
    // An unknown name must not fall through, because an empty optional would read as "no type
    // given" and widen the request to all types. A misspelt "Sprit" therefore raises an error
    // instead of loading whatever asset has the requested name.
    if (!type) {
        throw lua::Error("no asset type named '" + std::string(*typeName) + "'");
    }
    return type;
}

// The assets scripts get out of bundles, and the bundles themselves. Asset classes without a
// registration here (shaders, materials, animator controllers, ...) reach scripts as Object.
void RegisterEngineAssets(lua::State& state) {
    // Scripts see the dimensions and cannot change them; the pixels are not exposed.
    lua::Class<engine::Texture2D>(state, "Texture2D")
        .Base<engine::Object>()
        .Property<&engine::Texture2D::Width>("width")
        .Property<&engine::Texture2D::Height>("height");

    // A sprite leads on to its texture, so sprite.texture.width works in a script.
    lua::Class<engine::Sprite>(state, "Sprite")
        .Base<engine::Object>()
        .Property<&engine::Sprite::Texture>("texture")
        .Property<&engine::Sprite::PackingTag>("packingTag");

    // Shader and Font are handles for scripts: beyond the Object members nothing is bound. A
    // shader can still be assigned to Material.shader.
    lua::Class<engine::Shader>(state, "Shader").Base<engine::Object>();
    lua::Class<engine::Font>(state, "Font").Base<engine::Object>();

    // Named parameters of a material; a renderer's own copy (Renderer.material) changes only
    // what that renderer draws.
    using engine::Material;
    // HasProperty lets a script ask about a parameter before it reads or sets it. The C++ getters
    // TextureOffset and TextureScale appear in Lua with a Get prefix, so that they pair with their
    // setters.
    lua::Class<Material>(state, "Material")
        .Base<engine::Object>()
        .Property<&Material::GetShader, &Material::SetShader>("shader")
        .Function<&Material::HasProperty>("HasProperty")
        .Function<&Material::SetFloat>("SetFloat")
        .Function<&Material::GetFloat>("GetFloat")
        .Function<&Material::SetColor>("SetColor")
        .Function<&Material::GetColor>("GetColor")
        .Function<&Material::SetTexture>("SetTexture")
        .Function<&Material::GetTexture>("GetTexture")
        .Function<&Material::SetTextureOffset>("SetTextureOffset")
        .Function<&Material::TextureOffset>("GetTextureOffset")
        .Function<&Material::SetTextureScale>("SetTextureScale")
        .Function<&Material::TextureScale>("GetTextureScale");

    // A loaded prefab: scripts hand it on (ObjectPoolManager.CreatePool) rather than read it.
    lua::Class<engine::ObjectTemplate>(state, "ObjectTemplate").Base<engine::Object>();

    using engine::AssetBundle;
    // Requests are plain shared objects that scripts poll or wait on (coroutine.www).
    lua::Class<engine::AssetBundleCreateRequest>(state, "AssetBundleCreateRequest")
        .Property<&engine::AssetBundleCreateRequest::IsDone>("isDone")
        .Property<&engine::AssetBundleCreateRequest::Progress>("progress")
        .Property<&engine::AssetBundleCreateRequest::Bundle>("assetBundle")
        .Property<&engine::AssetBundleCreateRequest::Error>("error");
    // Polled like the create request: a script waits for isDone, then looks at error and takes the
    // result. asset suits a request for one asset, allAssets one made by LoadAllAssetsAsync.
    lua::Class<engine::AssetBundleRequest>(state, "AssetBundleRequest")
        .Property<&engine::AssetBundleRequest::IsDone>("isDone")
        .Property<&engine::AssetBundleRequest::Progress>("progress")
        .Property<&engine::AssetBundleRequest::Asset>("asset")
        .Property<&engine::AssetBundleRequest::AllAssets>("allAssets")
        .Property<&engine::AssetBundleRequest::Error>("error");

    // The load functions differ in two ways: one asset or the whole bundle, and a direct result or
    // a request to wait on. Their optional type name goes through AssetTypeNamed in all four.
    lua::Class<AssetBundle>(state, "AssetBundle")
        .Base<engine::Object>()
        // Read-only: the name is the bundle's key among the loaded ones.
        .Property<&AssetBundle::Name>("name")
        .Property<&AssetBundle::Dependencies>("dependencies")
        .StaticFunction("LoadFromFile", &AssetBundle::LoadFromFile)
        .StaticFunction("LoadFromFileAsync", &AssetBundle::LoadFromFileAsync)
        .Function<&AssetBundle::Contains>("Contains")
        .Function<&AssetBundle::GetAllAssetNames>("GetAllAssetNames")
        .Function<&AssetBundle::GetAllSceneNames>("GetAllSceneNames")
        .Function(
            "LoadAsset",
            [](AssetBundle& self, std::string_view name, std::optional<std::string_view> typeName) {
                // AssetTypeNamed runs while the arguments are evaluated, so an unknown type name
                // throws before loading starts. LoadAsset("icon") passes no type,
                // LoadAsset("icon", "Sprite") asks for a sprite.
                return self.LoadAsset(name, AssetTypeNamed(typeName));
            })
        .Function(
            "LoadAssetAsync",
            [](AssetBundle& self, std::string_view name, std::optional<std::string_view> typeName) {
                // In the asynchronous form, too, a bad type name is an immediate error in the
                // calling script and not one reported later through the request's error property.
                return self.LoadAssetAsync(name, AssetTypeNamed(typeName));
            })
        .Function("LoadAllAssets",
                  [](AssetBundle& self, std::optional<std::string_view> typeName) {
                      // The type name is the first argument here, as there is no asset name:
                      // LoadAllAssets("Sprite") narrows the result to sprites and LoadAllAssets()
                      // leaves it open.
                      return self.LoadAllAssets(AssetTypeNamed(typeName));
                  })
        .Function("LoadAllAssetsAsync",
                  [](AssetBundle& self, std::optional<std::string_view> typeName) {
                      return self.LoadAllAssetsAsync(AssetTypeNamed(typeName));
                  })
        .Function<&AssetBundle::Unload>("Unload");
}

// Registers services that have no instances; what is bound here is read or called on the class
// table itself. A static property with one function is read-only, one with two also takes
// assignments: timeScale, fixedDeltaTime, targetFrameRate and sleepTimeout.
void RegisterEngineServices(lua::State& state) {
    // The accessors are bound as functions, not as numbers taken at registration, so a script
    // reads the engine's current value.
    lua::Class<engine::Time>(state, "Time")
        .StaticProperty("time", &engine::Time::Now)
        .StaticProperty("deltaTime", &engine::Time::DeltaTime)
        .StaticProperty("frameCount", &engine::Time::FrameCount)
        .StaticProperty("timeScale", &engine::Time::TimeScale, &engine::Time::SetTimeScale)
        .StaticProperty("unscaledTime", &engine::Time::UnscaledTime)
        .StaticProperty("unscaledDeltaTime", &engine::Time::UnscaledDeltaTime)
        .StaticProperty("realtimeSinceStartup", &engine::Time::RealtimeSinceStartup)
        .StaticProperty("fixedTime", &engine::Time::FixedTime)
        .StaticProperty("fixedDeltaTime", &engine::Time::FixedDeltaTime,
                        &engine::Time::SetFixedDeltaTime);

    // The lambdas fix the signature to one string, so a script joins or formats its values before
    // the call, for instance with string.format.
    lua::Class<engine::Debug>(state, "Debug")
        .StaticFunction("Log", [](std::string_view m) { engine::Debug::Log(m); })
        .StaticFunction("LogWarning", [](std::string_view m) { engine::Debug::LogWarning(m); })
        .StaticFunction("LogError", [](std::string_view m) { engine::Debug::LogError(m); });

    // Quit() uses exit code 0. The platform is converted to its name and copied into a
    // std::string, so scripts compare text and need no enumeration for it.
    lua::Class<engine::Application>(state, "Application")
        .StaticFunction(
            "Quit",
            [](std::optional<int> exitCode) { engine::Application::Quit(exitCode.value_or(0)); })
        .StaticProperty(
            "platform",
            [] { return std::string(engine::PlatformName(engine::Application::Platform())); })
        .StaticProperty("persistentDataPath", &engine::Application::PersistentDataPath)
        .StaticProperty("dataPath", &engine::Application::DataPath)
        .StaticProperty("streamingAssetsPath", &engine::Application::StreamingAssetsPath)
        .StaticProperty("internetReachability", &engine::Application::InternetReachability)
        .StaticProperty("targetFrameRate", &engine::Application::TargetFrameRate,
                        &engine::Application::SetTargetFrameRate)
        .StaticProperty("isMobilePlatform", &engine::Application::IsMobilePlatform)
        .StaticFunction("OpenURL", &engine::Application::OpenURL);

    // Facts about the device, none of which has a setter.
    lua::Class<engine::SystemInfo>(state, "SystemInfo")
        .StaticProperty("deviceUniqueIdentifier", &engine::SystemInfo::DeviceUniqueIdentifier)
        .StaticProperty("deviceModel", &engine::SystemInfo::DeviceModel)
        .StaticProperty("systemMemorySize", &engine::SystemInfo::SystemMemorySize);

    // width and height cannot be assigned; a script changes them together through SetResolution.
    // That function is bound without a wrapper, so no defaults are filled in for its arguments.
    lua::Class<engine::Screen>(state, "Screen")
        .StaticProperty("width", &engine::Screen::Width)
        .StaticProperty("height", &engine::Screen::Height)
        .StaticProperty("sleepTimeout", &engine::Screen::SleepTimeout,
                        &engine::Screen::SetSleepTimeout)
        .StaticFunction("SetResolution", &engine::Screen::SetResolution);
}

// Tweens and animators. A tween handle travels as a shared value: every copy (the settings return
// one, so they chain) refers to the same tween. Callbacks stay referenced until the tween ends.
void RegisterTweens(lua::State& state) {
    using engine::Easing;
    using engine::RepeatMode;
    using engine::Tween;
    using engine::Tweens;
    // BackInOut has to stay last, as Tween.WithEasing takes it for the upper bound. An easing
    // inserted elsewhere in the list needs no change to that check, although it shifts the numbers
    // of those after it.
    lua::Enum<Easing>(state, "Easing")
        .Value("Linear", Easing::Linear)
        .Value("QuadIn", Easing::QuadIn)
        .Value("QuadOut", Easing::QuadOut)
        .Value("QuadInOut", Easing::QuadInOut)
        .Value("CubicIn", Easing::CubicIn)
        .Value("CubicOut", Easing::CubicOut)
        .Value("CubicInOut", Easing::CubicInOut)
        .Value("SineIn", Easing::SineIn)
        .Value("SineOut", Easing::SineOut)
        .Value("SineInOut", Easing::SineInOut)
        .Value("BackIn", Easing::BackIn)
        .Value("BackOut", Easing::BackOut)
        .Value("BackInOut", Easing::BackInOut);
    // FromStart doubles as the default that Tween.Repeat uses when a script names no mode.
    lua::Enum<RepeatMode>(state, "RepeatMode")
        .Value("FromStart", RepeatMode::FromStart)
        .Value("BackAndForth", RepeatMode::BackAndForth);

    // The lambdas state Tween as their return type, so a chained setting hands Lua a handle by
    // value and not a reference to the one it was called on. A script can write Tweens.LocalY(t,
    // 100, 0.5):WithEasing(Easing.QuadOut):AfterDelay(0.2).
    lua::Class<Tween>(state, "Tween")
        .Property<&Tween::IsRunning>("isRunning")
        .Function<&Tween::Stop>("Stop")
        .Function<&Tween::Finish>("Finish")
        .Function("WithEasing",
                  [](Tween& self, Easing easing) -> Tween {
                      // A wrong number throws out of the chain at this point. The tween itself was
                      // created by the earlier call and keeps the easing it had.
                      return self.WithEasing(CheckedEnum(easing, Easing::BackInOut, "the easing"));
                  })
        .Function("AfterDelay",
                  [](Tween& self, float seconds) -> Tween { return self.AfterDelay(seconds); })
        .Function("Repeat",
                  [](Tween& self, int passes, std::optional<RepeatMode> mode) -> Tween {
                      // The default mode is filled in before the check, so an omitted argument and
                      // a given one take the same path: Repeat(3) is Repeat(3,
                      // RepeatMode.FromStart).
                      return self.Repeat(passes,
                                         CheckedEnum(mode.value_or(RepeatMode::FromStart),
                                                     RepeatMode::BackAndForth, "the repeat mode"));
                  })
        .Function("WhenUpdated",
                  [](Tween& self, const lua::Function& callback) -> Tween {
                      // The callback gets no arguments; a script that needs the current value
                      // reads it from the object being animated.
                      return self.WhenUpdated(callback.ToStdFunction<void()>());
                  })
        .Function("WhenFinished", [](Tween& self, const lua::Function& callback) -> Tween {
            return self.WhenFinished(callback.ToStdFunction<void()>());
        });

    using engine::Color;
    // Starting points for tweens. Alpha has two forms, told apart by the arguments: a Graphic with
    // end and duration, or a getter and a setter that work on a Color. Float and the second Alpha
    // accept an object as an optional last argument; without it the target is null.
    lua::Class<Tweens>(state, "Tweens")
        .StaticFunction("Float",
                        [](const lua::Function& get, std::function<void(float)> set, float end,
                           float duration, std::optional<engine::Object*> target) {
                            // The getter is converted to a function that returns a float, while
                            // the setter already arrives as a std::function and is moved on. To
                            // animate a number in a table, a script passes function() return t.v
                            // end and function(x) t.v = x end, followed by the end value and the
                            // duration.
                            return Tweens::Float(get.ToStdFunction<float()>(), std::move(set), end,
                                                 duration, target.value_or(nullptr));
                        })
        .StaticFunction("LocalY",
                        [](Transform& transform, float end, float duration) {
                            return Tweens::LocalY(transform, end, duration);
                        })
        .StaticFunction("Alpha",
                        [](engine::Graphic& graphic, float end, float duration) {
                            return Tweens::Alpha(graphic, end, duration);
                        })
        .StaticFunction("Alpha",
                        [](const lua::Function& get, std::function<void(Color)> set, float end,
                           float duration, std::optional<engine::Object*> target) {
                            // Getter and setter deal in whole colours although the end value is a
                            // single float, so the script's setter has to store the full Color it
                            // is given.
                            return Tweens::Alpha(get.ToStdFunction<Color()>(), std::move(set), end,
                                                 duration, target.value_or(nullptr));
                        })
        .StaticProperty("runningCount", &Tweens::RunningCount);

    // The controller is an asset without a class of its own here: it travels as Object.
    using engine::Animator;
    // The controller travels as a shared pointer to Object in both directions, and the setter
    // finds out the actual type. State name and times can be read but not assigned; a script
    // changes the state through Play.
    lua::Class<Animator>(state, "Animator")
        .Base<engine::Behaviour>()
        .Property(
            "controller",
            [](const Animator& self) -> std::shared_ptr<engine::Object> {
                return self.Controller();
            },
            [](Animator& self, const std::shared_ptr<engine::Object>& controller) {
                // A dynamic cast of an empty pointer is empty as well, so the test below looks at
                // both pointers: nil leaves `typed` empty and is accepted, while some other asset,
                // such as a texture, is refused.
                auto typed = std::dynamic_pointer_cast<engine::AnimatorController>(controller);
                if (controller && !typed) {
                    throw lua::Error("Animator.controller takes an animator controller, not '" +
                                     controller->Name() + "'");
                }
                // Reached with an animator controller or with an empty pointer, so assigning nil
                // takes the controller away. The move hands over this function's share of the
                // ownership.
                self.SetController(std::move(typed));
            })
        .Property<&Animator::Speed, &Animator::SetSpeed>("speed")
        .Property<&Animator::StateName>("stateName")
        .Property<&Animator::StateTime>("stateTime")
        .Property<&Animator::NormalizedTime>("normalizedTime")
        .Function<&Animator::Play>("Play");
}

// The character-model runtime as the model components' fields show it to scripts.
void RegisterCharacterModels(lua::State& state) {
    using engine::CharacterModel;
    using engine::Vector2;
    // Read-only facts about a model. A script gets the model from ModelGraphic.model and can
    // assign it to that property of another graphic.
    lua::Class<CharacterModel>(state, "CharacterModel")
        .Base<engine::Object>()
        .Property<&CharacterModel::Size>("size")
        .Property<&CharacterModel::PageCount>("pageCount");

    using engine::ModelGraphic;
    // The lambdas below work on the graphic's ModelInstance, not on the shared model. Instance()
    // can be null, so each of the three tests it before use, with different results: reading the
    // names gives an empty list, the parameter functions throw.
    lua::Class<ModelGraphic>(state, "ModelGraphic")
        .Base<engine::Graphic>()
        .Property<&ModelGraphic::GetModel, &ModelGraphic::SetModel>("model")
        // Drawables in drawing order, the front-most last.
        .Property("drawableNames",
                  [](const ModelGraphic& self) {
                      // Without an instance the list stays empty, so a script can loop over it
                      // without a test for nil.
                      std::vector<std::string> names;
                      if (const engine::ModelInstance* instance = self.Instance()) {
                          // DrawingOrder() gives drawable indices, which DrawableName turns into
                          // names one by one. For the order 2, 0, 1 the script gets the names of
                          // drawables 2, 0 and 1.
                          for (int drawable : instance->DrawingOrder()) {
                              names.push_back(instance->DrawableName(drawable));
                          }
                      }
                      return names;
                  })
        .Function("GetParameterValue",
                  [](const ModelGraphic& self, std::string_view id) {
                      // A number has to be returned, and 0 could be mistaken for a real parameter
                      // value, so a graphic without an instance raises an error that carries the
                      // object's name.
                      if (!self.Instance()) {
                          throw lua::Error("ModelGraphic '" + self.Name() + "' has no model");
                      }
                      return self.Instance()->ParameterValue(id);
                  })
        .Function("SetParameterValue", [](ModelGraphic& self, std::string_view id, float value) {
            // Fails in the same way as reading, so a script learns that its value had nowhere to
            // go.
            if (!self.Instance()) {
                throw lua::Error("ModelGraphic '" + self.Name() + "' has no model");
            }
            self.Instance()->SetParameterValue(id, value);
        });

    using engine::ModelHitTest;
    // Names of the drawables under a screen point, front-most first.
    lua::Class<ModelHitTest>(state, "ModelHitTest")
        .Base<engine::Behaviour>()
        .Property<&ModelHitTest::Graphic>("graphic")
        .Function("RaycastScreenPoint", [](const ModelHitTest& self, const Vector2& screen,
                                           std::optional<engine::Camera*> camera) {
            // The screen point is turned into a ray, with an empty camera again standing for none,
            // and the hits are reduced to drawable names in the order RaycastAll gives them. No
            // hit yields an empty list. Note the direction: here the first name is the front-most,
            // while in drawableNames it is the last.
            std::vector<std::string> names;
            for (const engine::ModelHit& hit :
                 self.RaycastAll(engine::ScreenPointToRay(camera.value_or(nullptr), screen))) {
                names.push_back(hit.drawableName);
            }
            return names;
        });

    using engine::EyeBlinkController;
    // Scripts can set the openness here, whereas the automatic input below lets them read its own
    // value and adjust the timing.
    lua::Class<EyeBlinkController>(state, "EyeBlinkController")
        .Base<engine::Behaviour>()
        .Property<&EyeBlinkController::Openness, &EyeBlinkController::SetOpenness>("openness");

    using engine::AutoEyeBlinkInput;
    // The timing is split into separate properties for the interval, its variance and the closing,
    // shut and opening phases, so a script can slow down one phase and keep the others. The names
    // ending in Seconds state the unit.
    lua::Class<AutoEyeBlinkInput>(state, "AutoEyeBlinkInput")
        .Base<engine::Behaviour>()
        .Property<&AutoEyeBlinkInput::Openness>("openness")
        .Property<&AutoEyeBlinkInput::Interval, &AutoEyeBlinkInput::SetInterval>("interval")
        .Property<&AutoEyeBlinkInput::IntervalVariance, &AutoEyeBlinkInput::SetIntervalVariance>(
            "intervalVariance")
        .Property<&AutoEyeBlinkInput::ClosingSeconds, &AutoEyeBlinkInput::SetClosingSeconds>(
            "closingSeconds")
        .Property<&AutoEyeBlinkInput::ShutSeconds, &AutoEyeBlinkInput::SetShutSeconds>(
            "shutSeconds")
        .Property<&AutoEyeBlinkInput::OpeningSeconds, &AutoEyeBlinkInput::SetOpeningSeconds>(
            "openingSeconds");
}

// Registers the shell's own classes, which scripts use to load files, bind controls and run
// timers. Their Lua names carry the prefix Tessel, which keeps them apart from the engine classes
// with plain names.
void RegisterScriptClasses(lua::State& state) {
    // The two call functions take their address through a static_cast to a full signature, which
    // picks the version with a name and a vector of values; an overloaded member name alone would
    // be ambiguous. CallFunctionReturn gives back an optional list, so having no result list
    // differs from having an empty one.
    lua::Class<LuaManager>(state, "Tessel.LuaManager")
        .Base<Manager>()
        .Function<&LuaManager::InitStart>("InitStart")
        .Function<&LuaManager::DoFile>("DoFile")
        .Function(
            "CallFunctionReturn",
            static_cast<std::optional<std::vector<lua::Value>> (LuaManager::*)(
                std::string_view, const std::vector<lua::Value>&)>(&LuaManager::CallFunctionReturn))
        .Function(
            "CallFunction",
            static_cast<void (LuaManager::*)(std::string_view, const std::vector<lua::Value>&)>(
                &LuaManager::CallFunction))
        .Function<&LuaManager::LuaGC>("LuaGC")
        .Function<&LuaManager::Close>("Close");

    // The members are bound without wrappers, so null arguments are dealt with in LuaBehaviour
    // itself. OnClick and OnClickEvent are left out, while TimerUpdate is bound, so a script can
    // trigger the timer call by hand. The ArgumentError for a second toggle binding is thrown
    // inside a call that comes from Lua.
    lua::Class<LuaBehaviour>(state, "Tessel.LuaBehaviour")
        .Base<View>()
        .Function<&LuaBehaviour::AddAsset>("AddAsset")
        .Function<&LuaBehaviour::TimerUpdate>("TimerUpdate")
        .Function<&LuaBehaviour::AddClick>("AddClick")
        .Function<&LuaBehaviour::RemoveClick>("RemoveClick")
        .Function<&LuaBehaviour::AddToggleValueChange>("AddToggleValueChange")
        .Function<&LuaBehaviour::RemoveToggleValueChange>("RemoveToggleValueChange")
        .Function<&LuaBehaviour::AddPointDown>("AddPointDown")
        .Function<&LuaBehaviour::RemovePointDown>("RemovePointDown")
        .Function<&LuaBehaviour::AddPointUp>("AddPointUp")
        .Function<&LuaBehaviour::RemovePointUp>("RemovePointUp")
        .Function<&LuaBehaviour::ClearClick>("ClearClick")
        .Function<&LuaBehaviour::ClearToggleEvent>("ClearToggleEvent");

    // Starting and stopping the timer as a whole is separate from adding, removing, stopping and
    // resuming single events. The property Interval is written with a capital letter, unlike the
    // lower-case properties of the engine classes.
    lua::Class<TimerManager>(state, "Tessel.TimerManager")
        .Base<Manager>()
        .Function<&TimerManager::StartTimer>("StartTimer")
        .Function<&TimerManager::StopTimer>("StopTimer")
        .Function<&TimerManager::AddTimerEvent>("AddTimerEvent")
        .Function<&TimerManager::RemoveTimerEvent>("RemoveTimerEvent")
        .Function<&TimerManager::StopTimerEvent>("StopTimerEvent")
        .Function<&TimerManager::ResumeTimerEvent>("ResumeTimerEvent")
        .Property<&TimerManager::Interval, &TimerManager::SetInterval>("Interval");

    // Plain data with writable fields, made from a string and an engine object. The C++ member
    // isDelete is called delete in Lua; the word is a keyword in C++ but not there, so info.delete
    // = true is valid in a script.
    lua::Class<TimerInfo>(state, "Tessel.TimerInfo")
        .Constructor<std::string, engine::Object*>()
        .Field("tick", &TimerInfo::tick)
        .Field("stop", &TimerInfo::stop)
        .Field("delete", &TimerInfo::isDelete)
        .Field("target", &TimerInfo::target)
        .Field("className", &TimerInfo::className);
}

}  // namespace

// Runs the engine groups on the given state. Order matters where one group builds on another: the
// objects come before the groups that name Behaviour, Component or Transform as a base, and the UI
// graphics before the character models, whose ModelGraphic extends Graphic. A new group belongs
// after the ones that hold its bases.
void RegisterEngineBindings(lua::State& state) {
    RegisterEngineObjects(state);
    RegisterGeometryValues(state);
    RegisterUiGeometry(state);
    RegisterUiGraphics(state);
    RegisterUiInput(state);
    RegisterUiScrolling(state);
    RegisterUiLayout(state);
    RegisterEngineAssets(state);
    RegisterEngineServices(state);
    RegisterTweens(state);
    RegisterCharacterModels(state);
}

// Entry point for RegisterScriptClasses, which sits in the unnamed namespace and cannot be called
// from other files. It is separate from the engine bindings, so a caller has to run both functions
// to give scripts the full set.
void RegisterScriptBindings(lua::State& state) {
    RegisterScriptClasses(state);
}

}  // namespace Tessel

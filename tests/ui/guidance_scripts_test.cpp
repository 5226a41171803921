/*
 * Checks the guidance components through three routes: direct calls for a rectangle's world
 * corners, a JSON layout that carries their settings, and a Lua script that uses their members.
 * The layout test builds one tree from JSON and a second by copying the first, then runs the same
 * checks on both. The script test creates named objects in C++; the Lua text finds them by those
 * names and does its own checking. Components are registered before a layout or script names them.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/object_template.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "resources/shell_components.h"
#include "script/catalogue.h"
#include "tests/ui/guidance_fixture.h"
#include "ui/circle_guidance_controller.h"
#include "ui/get_world_corners_util.h"
#include "ui/guidance_event_penetrate.h"
#include "ui/guide_highlight_mask.h"
#include "ui/out_mask_test.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector3;

using GuidanceScripts = tessel_test::GuidanceTest;

TEST_F(GuidanceScripts, CornersComeLowerLeftFirstClockwiseInWorldSpace) {
    RectTransform& target = MakeRect(*m_canvasRect, "Target", {-60, 80}, {200, 100});
    // Unequal scales show that each axis uses its own factor: 200 x 0.5 is 100 wide and 100 x 2 is
    // 200 high.
    target.SetLocalScale({0.5f, 2, 1});
    const auto corners = Tessel::GetWorldCornersUtil::GetCorners(&target.GetGameObject());
    // The centre is at (140, 280) on screen; half-size 50 x 100 once scaled.
    const Vector3 expected[] = {{90, 180, 0}, {90, 380, 0}, {190, 380, 0}, {190, 180, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(corners[i].ApproximatelyEquals(expected[i])) << "corner " << i;
    }
    // No object and an object without a rectangle transform raise the same error type.
    EXPECT_THROW(Tessel::GetWorldCornersUtil::GetCorners(nullptr), engine::ArgumentError);
    EXPECT_THROW(Tessel::GetWorldCornersUtil::GetCorners(GameObject::Create("Plain")),
                 engine::ArgumentError);
}

// The ids stand further down than the components that refer to them, so a reference cannot be
// resolved at the point where it is read. The id arrow names a component, arrowObject a whole game
// object. The mask's center and size differ from the defaults of (0, 0) and (100, 100), so a
// setting that was not applied shows.
constexpr const char* kLayout = R"({"root": {"name": "Guide", "components": [
    {"type": "RectTransform"},
    {"type": "GuideHighlightMask", "settings": {"color": [0, 0, 0, 0.5], "raycastTarget": false,
     "arrow": {"$ref": "arrow"}, "center": [1, 2], "size": [30, 40]}},
    {"type": "OutMaskTest", "settings": {"color": [1, 0, 0, 1], "maskable": false}}],
  "children": [
    {"name": "Arrow", "components": [{"type": "RectTransform", "id": "arrow"}]},
    {"name": "Cover", "components": [
      {"type": "RectTransform"},
      {"type": "CircleGuidanceController", "settings": {"Target": {"$ref": "arrowObject"}}},
      {"type": "GuidanceEventPenetrate", "settings": {"_targetGo": {"$ref": "arrowObject"}}}],
     "children": [{"name": "Pointer", "id": "arrowObject"}]}]}})";

TEST_F(GuidanceScripts, LayoutsCarryTheComponentsWithTheirSettings) {
    // The layout gives component types as strings, so they are registered before it is read and
    // built.
    Tessel::RegisterShellComponents();
    auto layout = engine::ObjectTemplate::FromJson("guide", kLayout);
    GameObject* original = engine::Instantiate(*layout);
    ASSERT_NE(original, nullptr);
    // A copy of the live tree keeps the settings, its references pointing inside the copy.
    GameObject* copy = engine::Instantiate(*original);
    // Arrow and Pointer are looked up under the root at hand, so a copy whose references still
    // pointed into the original tree would fail here.
    for (GameObject* root : {original, copy}) {
        auto* mask = root->GetComponent<Tessel::GuideHighlightMask>();
        auto* out = root->GetComponent<Tessel::OutMaskTest>();
        GameObject& cover = root->GetTransform().Find("Cover")->GetGameObject();
        GameObject& pointer = cover.GetTransform().Find("Pointer")->GetGameObject();
        auto* controller = cover.GetComponent<Tessel::CircleGuidanceController>();
        auto* penetrate = cover.GetComponent<Tessel::GuidanceEventPenetrate>();
        // Stops the test before the lines below use a component that was not found.
        ASSERT_TRUE(mask && out && controller && penetrate);
        EXPECT_EQ(mask->GetColor(), (engine::Color{0, 0, 0, 0.5f}));
        EXPECT_FALSE(mask->RaycastTarget());
        EXPECT_EQ(mask->arrow.Get(), root->GetTransform().Find("Arrow"));
        EXPECT_EQ(mask->center, engine::Vector2(1, 2));
        EXPECT_EQ(mask->size, engine::Vector2(30, 40));
        EXPECT_EQ(out->GetColor(), (engine::Color{1, 0, 0, 1}));
        EXPECT_FALSE(out->Maskable());
        EXPECT_EQ(controller->Target.Get(), &pointer);
        EXPECT_EQ(penetrate->_targetGo.Get(), &pointer);
    }
}

// The script side: every registered member of the four classes, from Lua.
constexpr const char* kScript = R"(
local function check(value, what)
    if not value then error("check failed: " .. what, 2) end
end
local function near(a, b) return math.abs(a - b) < 1e-3 end

-- GuideHighlightMask over the canvas, an arrow 80 x 60 at (100, 50) from its centre.
local mask = GameObject.Find("Mask"):GetComponent("GuideHighlightMask")
local arrow = GameObject.Find("Arrow")
check(mask ~= nil, "the mask found by its name")
check(mask.arrow == nil and mask.center == Vector2(0, 0) and mask.size == Vector2(100, 100),
      "defaults")
local hits, moves = 0, 0
mask:RegisterCallFunc(function() hits = hits + 1 end)
mask:MoveCallFunc(function() moves = moves + 1 end)
check(mask:IsRaycastLocationValid(Vector2(300, 250)), "no arrow: blocked")
mask:SetArrow(arrow)
check(mask.arrow == arrow.transform, "arrow set")
mask:DoUpdate()
check(moves == 1, "move function called")
check(mask.center == Vector2(100, 50) and mask.size == Vector2(80, 60), "follows the arrow")
check(mask:IsRaycastLocationValid(Vector2(300, 250), nil) == false and hits == 1, "through")
check(mask:IsRaycastLocationValid(Vector2(10, 10)) == true and hits == 1, "blocked")
mask.center = Vector2(-5, 6)
mask.size = Vector2(7, 8)
check(mask.center == Vector2(-5, 6) and mask.size == Vector2(7, 8), "fields written")
mask.arrow = nil
check(mask.arrow == nil, "arrow cleared")

-- CircleGuidanceController and its pass-through partner.
local cover = GameObject.Find("Cover")
local controller = cover:GetComponent("CircleGuidanceController")
local penetrate = cover:GetComponent("GuidanceEventPenetrate")
local target = GameObject.Find("Target")
local radius = controller:SetTarget(target)
check(near(radius, math.sqrt(200 * 200 + 100 * 100) / 3), "radius " .. radius)
check(controller.Target == target and penetrate._targetGo == target, "targets set")
check(GameObject.Find("Button").transform.sizeDelta == Vector2(300, 200), "button sized")
local ok, message = pcall(function() controller:SetTarget(nil) end)
check(not ok and tostring(message):find("rectangle transform"), "error: " .. tostring(message))
controller.Target = nil
check(controller.Target == nil, "Target written")

check(not penetrate:IsRaycastLocationValid(Vector2(140, 280)), "over the target: through")
check(penetrate:IsRaycastLocationValid(Vector2(300, 100), nil), "elsewhere: blocked")
penetrate:SetTargetObject(nil)
check(penetrate._targetGo == nil and penetrate:IsRaycastLocationValid(Vector2(140, 280)),
      "no target: blocked")
penetrate._targetGo = target
check(not penetrate:IsRaycastLocationValid(Vector2(140, 280)), "_targetGo written")

-- GetWorldCornersUtil: a new array of four each call.
local corners = GetWorldCornersUtil.GetCorners(target)
check(corners.Length == 4, "four corners")
check(corners[0] == Vector3(40, 230, 0) and corners[1] == Vector3(40, 330, 0) and
      corners[2] == Vector3(240, 330, 0) and corners[3] == Vector3(240, 230, 0), "corner order")
corners[0] = Vector3(0, 0, 0)
check(GetWorldCornersUtil.GetCorners(target)[0] == Vector3(40, 230, 0), "a new array")
check(GetWorldCornersUtil() ~= nil and GetWorldCornersUtil.New() ~= nil, "constructor")
ok, message = pcall(GetWorldCornersUtil.GetCorners, nil)
check(not ok and tostring(message):find("no object"), "error: " .. tostring(message))

check(OutMaskTest == nil, "OutMaskTest stays out of reach")
return "ok"
)";

TEST_F(GuidanceScripts, ScriptsReachTheRegisteredMembers) {
    Tessel::RegisterShellComponents();
    // The fixture's Lua state starts with the standard library and a call counter; this adds the
    // classes the script uses, such as GameObject and Vector2.
    Tessel::RegisterCatalogue(m_lua);
    // Lands on screen at x 260 to 340 and y 220 to 280, so the script's point (300, 250) is inside
    // it and (10, 10) is outside.
    MakeRect(*m_canvasRect, "Arrow", {100, 50}, {80, 60});
    MakeCover(*m_canvasRect, "Mask").GetGameObject().AddComponent<Tessel::GuideHighlightMask>();
    RectTransform& guide = MakeCover(*m_canvasRect, "Guide");
    GameObject& cover = MakeCover(guide, "Cover").GetGameObject();
    // Starts at 10 x 10 so that the resize shows: SetTarget is expected to make it 300 x 200 for
    // the 200 x 100 target.
    MakeRect(guide, "Button", {0, 0}, {10, 10});
    // On screen it spans x 40 to 240 and y 230 to 330, the corners the script expects. Its
    // diagonal is about 223.6, and SetTarget returns a third of that, about 74.5, as the radius.
    MakeRect(*m_canvasRect, "Target", {-60, 80}, {200, 100});
    cover.AddComponent<engine::Image>()->SetMaterial(std::make_shared<engine::Material>(
        "hole", std::make_shared<engine::Shader>("UI/CircleHole")));
    cover.AddComponent<Tessel::GuidanceEventPenetrate>();
    cover.AddComponent<Tessel::CircleGuidanceController>();

    // A failed check raises a Lua error, so the script returns ok only after its last check has
    // passed. The checks share their objects and depend on their order: the pass-through checks,
    // for one, rely on the target that SetTarget stored earlier.
    const auto results = m_lua.Run(kScript, "guidance");
    // front() needs a value to read, so the count is asserted first.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().As<std::string>(), "ok");
}

}  // namespace

/*
 * Creates an object from a JSON layout and checks that each named component arrives with its
 * settings, first on that object and then on a copy of it. A second test goes the other way and
 * adds the same five components by name through the shell type table. References between objects
 * are compared by address, so a merely similar object does not pass.
 */
#include "ui/ui_components.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/component_registry.h"
#include "engine/assets/object_template.h"
#include "engine/core/game_object.h"
#include "frame/shell_types.h"
#include "tests/support/engine_fixture.h"
#include "ui/adaptation_utli.h"
#include "ui/max_ratio_ui_canvas.h"
#include "ui/set_child_scale.h"
#include "ui/ui_adaptive_fill.h"
#include "ui/ui_ratio_scale.h"

namespace {

using engine::GameObject;

using UiComponents = tessel_test::EngineTest;

// Leaves out adaptY and adaptWidthToHeight so that the test can see them keep their default of
// true. The "$ref" is matched with the child's id "fx", not with its name "Effect".
constexpr const char* kLayout = R"({"root": {"name": "Battle", "components": [
    {"type": "RectTransform"},
    {"type": "UIRatioScale", "settings": {"adaptX": false, "adaptHeightToWidth": false}},
    {"type": "SetChildScale"},
    {"type": "UIAdaptiveFill"},
    {"type": "MaxAspectUICanvas"},
    {"type": "AdaptationUtli", "settings": {"isFightUI": true, "adaptEffObject": {"$ref": "fx"}}}],
  "children": [{"name": "Effect", "id": "fx"}]}})";

TEST_F(UiComponents, LayoutsCarryTheComponentsWithTheirSettings) {
    Tessel::RegisterUiComponents();
    Tessel::RegisterUiComponents();  // again is harmless
    auto layout = engine::ObjectTemplate::FromJson("layout", kLayout);
    GameObject* root = engine::Instantiate(*layout);
    ASSERT_NE(root, nullptr);
    auto* ratio = root->GetComponent<Tessel::UIRatioScale>();
    auto* panel = root->GetComponent<Tessel::AdaptationUtli>();
    ASSERT_TRUE(ratio && panel);
    EXPECT_FALSE(ratio->adaptX);
    EXPECT_TRUE(ratio->adaptY);
    EXPECT_TRUE(ratio->adaptWidthToHeight);
    EXPECT_FALSE(ratio->adaptHeightToWidth);
    EXPECT_NE(root->GetComponent<Tessel::SetChildScale>(), nullptr);
    EXPECT_NE(root->GetComponent<Tessel::UIAdaptiveFill>(), nullptr);
    EXPECT_NE(root->GetComponent<Tessel::MaxAspectUICanvas>(), nullptr);
    EXPECT_TRUE(panel->isFightUI);
    EXPECT_EQ(panel->adaptEffObject.Get(), &root->GetTransform().Find("Effect")->GetGameObject());

    // A copy of the live tree keeps the settings and the reference inside the copy.
    GameObject* copy = engine::Instantiate(*root);
    auto* copiedRatio = copy->GetComponent<Tessel::UIRatioScale>();
    auto* copiedPanel = copy->GetComponent<Tessel::AdaptationUtli>();
    ASSERT_TRUE(copiedRatio && copiedPanel);
    EXPECT_FALSE(copiedRatio->adaptX);
    EXPECT_FALSE(copiedRatio->adaptHeightToWidth);
    EXPECT_TRUE(copiedPanel->isFightUI);
    // The first tree is still alive with an "Effect" of its own, so a reference copied as a plain
    // pointer would fail here.
    EXPECT_EQ(copiedPanel->adaptEffObject.Get(),
              &copy->GetTransform().Find("Effect")->GetGameObject());
}

TEST_F(UiComponents, ScriptsCanNameThem) {
    for (const char* name : {"UIAdaptiveFill", "UIRatioScale", "SetChildScale", "AdaptationUtli",
                             "MaxAspectUICanvas"}) {
        const Tessel::ShellType* type = Tessel::ShellTypes::Find(name);
        ASSERT_NE(type, nullptr) << name;
        // An ASSERT leaves the test at once, so an empty function is reported with its name and
        // not called.
        ASSERT_TRUE(type->addComponent) << name;
        GameObject* object = GameObject::Create(name);
        engine::Component* added = type->addComponent(*object);
        ASSERT_NE(added, nullptr) << name;
        // Dereferencing inside typeid gives the type of the object actually created, not
        // engine::Component, so a name wired to the wrong component is caught.
        EXPECT_EQ(std::type_index(typeid(*added)), type->type) << name;
    }
}

}  // namespace

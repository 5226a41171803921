/*
 * Checks that the UI controls can be built from JSON layouts: settings must reach their fields,
 * survive a copy of the built object, and be rejected with a telling message when malformed.
 * RegisterUiComponents runs first in each test, because layouts refer to components by type name.
 * The text is parsed into a template and then instantiated with an inactive root, so the settings
 * are seen before a control acts on them.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/object_template.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "tests/support/engine_fixture.h"
#include "ui/btn2_statu_component.h"
#include "ui/irregular_button.h"
#include "ui/scroll_page_one.h"
#include "ui/scroll_rect_scroll.h"
#include "ui/tab_component.h"
#include "ui/ui_button_action.h"
#include "ui/ui_components.h"

namespace {

using engine::GameObject;

using ControlTemplates = tessel_test::EngineTest;

// Inactive, so that nothing wakes: the settings alone are looked at.
constexpr const char* kLayout = R"({"root": {"name": "Panel", "active": false, "components": [
    {"type": "RectTransform"},
    {"type": "ScrollPageOne", "settings": {"Dir": "Vertical", "MoveToCenterSpeed": 4}},
    {"type": "ScrollRectScroll", "settings": {"interval": 0.2}},
    {"type": "TabComponent", "settings": {"SelectName": "on", "NormalName": "off",
                                          "IsInitWhenAwake": false}},
    {"type": "Btn2StatuComponent", "settings": {"SelectName": "a", "NormalName": "b",
                                                "IsInitWhenAwake": false, "isSelect": true}},
    {"type": "UIButtonAction"},
    {"type": "IrregularButton", "settings": {"m_EventAlphaThreshold": 0.5}}]}})";

TEST_F(ControlTemplates, LayoutsCarryTheControlsWithTheirSettings) {
    Tessel::RegisterUiComponents();
    auto layout = engine::ObjectTemplate::FromJson("panel", kLayout);
    GameObject* original = engine::Instantiate(*layout);
    ASSERT_NE(original, nullptr);
    // The copy is made from the live object and not from the layout, so it shows that the fields
    // themselves are carried over.
    GameObject* copy = engine::Instantiate(*original);
    for (GameObject* root : {original, copy}) {
        auto* pager = root->GetComponent<Tessel::ScrollPageOne>();
        auto* reveal = root->GetComponent<Tessel::ScrollRectScroll>();
        auto* tabs = root->GetComponent<Tessel::TabComponent>();
        auto* toggle = root->GetComponent<Tessel::Btn2StatuComponent>();
        auto* irregular = root->GetComponent<Tessel::IrregularButton>();
        ASSERT_TRUE(pager && reveal && tabs && toggle && irregular);
        // It has no settings in the layout, so its presence is all there is to check.
        EXPECT_NE(root->GetComponent<Tessel::UIButtonAction>(), nullptr);
        EXPECT_EQ(pager->Dir, Tessel::ScrollDir::Vertical);
        EXPECT_EQ(pager->MoveToCenterSpeed, 4);
        // 0.2 has no exact float value, hence the tolerant comparison; 4 and 0.5 are exact.
        EXPECT_FLOAT_EQ(reveal->interval, 0.2f);
        EXPECT_EQ(tabs->SelectName, "on");
        EXPECT_EQ(tabs->NormalName, "off");
        EXPECT_FALSE(tabs->IsInitWhenAwake);
        EXPECT_EQ(toggle->SelectName, "a");
        EXPECT_EQ(toggle->NormalName, "b");
        EXPECT_FALSE(toggle->IsInitWhenAwake);
        EXPECT_TRUE(toggle->isSelect);
        EXPECT_EQ(irregular->m_EventAlphaThreshold, 0.5f);
    }
}

TEST_F(ControlTemplates, BadSettingsNameTheKey) {
    Tessel::RegisterUiComponents();
    struct Case {
        std::string component;
        std::string message;
    };
    // Values are not converted: a 1 is no boolean and a 3 is no string. The short messages only
    // require the key to be named; in the last case the settings as a whole are wrong, so the
    // component is named instead.
    for (const Case& c : {
             Case{R"({"type": "ScrollPageOne", "settings": {"Dir": "Diagonal"}})",
                  "'Dir' is 'Diagonal', expected one of Horizontal, Vertical"},
             Case{R"({"type": "ScrollPageOne", "settings": {"Dir": 1}})", "Dir"},
             Case{R"({"type": "ScrollRectScroll", "settings": {"interval": "fast"}})", "interval"},
             Case{R"({"type": "TabComponent", "settings": {"SelectName": 3}})", "SelectName"},
             Case{R"({"type": "Btn2StatuComponent", "settings": {"isSelect": 1}})", "isSelect"},
             Case{R"({"type": "IrregularButton", "settings": []})",
                  "settings of IrregularButton must be an object"},
         }) {
        const std::string text =
            R"({"root": {"name": "Bad", "active": false, "components": [)" + c.component + "]}}";
        try {
            auto layout = engine::ObjectTemplate::FromJson("bad", text);
            // Both stages are inside the try, so the error may come from parsing or from building
            // the object.
            engine::Instantiate(*layout);
            ADD_FAILURE() << c.component << " was accepted";
        } catch (const engine::FormatError& error) {
            // Matched as a part of the text, so the message may say more around it; an exception
            // of an unrelated type escapes and fails the test.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.component << ": " << error.what();
        }
    }
}

}  // namespace

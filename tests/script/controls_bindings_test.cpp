// Buttons, typed text, renderers with their materials and the text effects as scripts reach
// them. The checks are Lua; C++ plays the player (a click, typing) where scripts cannot.
#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh_drawer.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text_effects.h"
#include "engine/ui/text_entry.h"
#include "tests/script/lua_checks_fixture.h"

namespace {

class ControlsBindings : public tessel_test::LuaChecksTest {
  protected:
    ControlsBindings() : LuaChecksTest("controls") {}
};

TEST_F(ControlsBindings, AScriptHearsClicksAndTypedText) {
    // Whatever later chunks need is left global; button is local and is therefore fetched again
    // through buttonObject. The id returned by AddClickListener must be kept, as it is the only
    // thing passed to remove the listener.
    Lua(R"lua(
        buttonObject = GameObject.New("Buy")
        local button = buttonObject:AddComponent("Button")
        clicks = 0
        clickId = button:AddClickListener(function() clicks = clicks + 1 end)

        entryObject = GameObject.New("Name")
        entry = entryObject:AddComponent("TextEntry")
        entry.characterLimit = 5
        typed, ended = {}, nil
        entry:AddValueListener(function(text) typed[#typed + 1] = text end)
        entry:AddEndEditListener(function(text) ended = text end)
        check(errorOf(function() entry.characterLimit = -1 end):find("negative"), "a bad limit")
    )lua");
    auto* button = engine::GameObject::Find("Buy")->GetComponent<engine::Button>();
    button->onClick.Invoke();
    button->onClick.Invoke();
    auto* entry = engine::GameObject::Find("Name")->GetComponent<engine::TextEntry>();
    // Editing is begun before any typing, as a player would do by selecting the field.
    entry->BeginEdit();
    entry->Type("Hero");
    // With "Hero" in place and a limit of 5, only the i still fits. The n and e are dropped, and
    // the line break ends editing instead of being added to the text.
    entry->Type("ine\n");
    Lua(R"lua(
        check(clicks == 2, "two clicks, heard " .. clicks)
        buttonObject:GetComponent("Button"):RemoveClickListener(clickId)
        check(entry.text == "Heroi", "the limit keeps five characters: " .. entry.text)
        check(typed[1] == "Hero" and typed[#typed] == "Heroi", "each change heard")
        check(ended == "Heroi" and not entry.isEditing, "the line break ended editing")
    )lua");
    // A third click after the removal; the count must stay at 2.
    button->onClick.Invoke();
    Lua(R"lua( check(clicks == 2, "no click heard once the listener is removed") )lua");
}

TEST_F(ControlsBindings, ARendererGivesScriptsItsOwnMaterialAndEffectsTheirSettings) {
    // The material is kept in a C++ variable so that its value can be checked again after the
    // script has changed its own copy.
    auto shared = std::make_shared<engine::Material>(
        "shared", std::make_shared<engine::Shader>("UI/Default"));
    shared->SetFloat("_Power", 2);
    engine::GameObject* drawn = engine::GameObject::Create("Drawn");
    drawn->AddComponent<engine::MeshDrawer>()->SetSharedMaterial(shared);
    // Reading material gives the drawer a copy of its own, while sharedMaterial leads to the
    // original. The second read must return the same copy, or the script's changes would be lost.
    // useGraphicAlpha is never set here, so the check relies on its being on by default.
    Lua(R"lua(
        local drawer = GameObject.Find("Drawn"):GetComponent("MeshDrawer")
        check(drawer.sharedMaterial:GetFloat("_Power") == 2, "the shared material")
        local own = drawer.material
        own:SetFloat("_Power", 0.5)
        own:SetTextureOffset("_MainTex", Vector2(0.25, 0))
        check(own:GetTextureOffset("_MainTex") == Vector2(0.25, 0), "the offset reads back")
        check(drawer.material == own, "the own copy is made once")
        drawer.sortingLayerName = "Front"
        drawer.sortingOrder = 41

        local label = GameObject.New("Label")
        label:AddComponent("RectTransform")
        label:AddComponent("Text")
        local outline = label:AddComponent("OutlineEffect")
        outline.effectDistance = Vector2(2, -2)
        outline.effectColor = Color(0, 0, 0, 0.5)
        check(outline.effectDistance == Vector2(2, -2) and outline.useGraphicAlpha, "the outline")
    )lua");
    auto* drawer = drawn->GetComponent<engine::MeshDrawer>();
    // The script's 0.5 went to the own copy, so the shared material must still hold 2.
    EXPECT_EQ(shared->GetFloat("_Power"), 2);
    EXPECT_EQ(drawer->OwnMaterial(0).GetFloat("_Power"), 0.5f);
    EXPECT_EQ(drawer->SortingLayerName(), "Front");
    EXPECT_EQ(drawer->SortingOrder(), 41);
    auto* outline = engine::GameObject::Find("Label")->GetComponent<engine::OutlineEffect>();
    // The pointer is dereferenced next, so a missing outline has to stop the test.
    ASSERT_NE(outline, nullptr);
    EXPECT_FLOAT_EQ(outline->EffectColor().a, 0.5f);
}

}  // namespace

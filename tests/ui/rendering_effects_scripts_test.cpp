/*
 * Checks that Lua scripts can find three effect components by name, read their defaults, write
 * their fields and call their methods. The C++ side creates the objects, one script works on them,
 * and C++ then reads the fields back, so a value must cross the binding in both directions.
 * Registering the shell components in the fixture has to come before the script runs, since
 * GetComponent looks the names up there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/shader.h"
#include "engine/core/game_object.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "resources/shell_components.h"
#include "tests/script/lua_checks_fixture.h"
#include "ui/change_material_texture.h"
#include "ui/eff_layer.h"
#include "ui/rapid_blur_effect_utlis.h"

namespace {

class EffectScripts : public tessel_test::LuaChecksTest {
  protected:
    // Scripts name the components through the component registry.
    EffectScripts() : LuaChecksTest("effects") { Tessel::RegisterShellComponents(); }
};

TEST_F(EffectScripts, ScriptsReachTheBlurTheEffectLayerAndTheTextureSwap) {
    auto* camera = engine::GameObject::Create("camera")->AddComponent<engine::Camera>();
    auto* blur = camera->GetGameObject().AddComponent<Tessel::RapidBlurEffectUtlis>();
    auto shader = std::make_shared<engine::Shader>("Effects/SeparableBlur");
    // Written straight to the field, so the script's first read tests the binding alone and not
    // SetShader.
    blur->CurShader = shader;
    engine::GameObject* effect = engine::GameObject::Create("effect");
    effect->AddComponent<Tessel::EffLayer>();
    effect->AddComponent<Tessel::ChangeMaterialTexture>();
    engine::GameObject::Create("panel")->AddComponent<engine::Canvas>();
    // The shader is cleared with nil and set again from the script's own reference, which must
    // keep it usable in between. A GameObject passed as a shader is refused with an error that
    // names SetShader. SetAlive and PlayDead run with nothing else set up, while the two texture
    // methods are only checked to be there, not called.
    Lua(R"lua(
        local blur = GameObject.Find("camera"):GetComponent("RapidBlurEffectUtlis")
        check(blur.DownSampleNum == 2 and blur.BlurIterations == 2, "defaults")
        check(near(blur.BlurSpreadSize, 2), "spread")
        blur.DownSampleNum = 3
        blur.BlurSpreadSize = 1.5
        blur.BlurIterations = 4
        local shader = blur.CurShader
        check(shader.name == "Effects/SeparableBlur", "the shader reads back")
        blur:SetShader(nil)
        check(blur.CurShader == nil, "cleared")
        blur:SetShader(shader)
        local refused = errorOf(function() blur:SetShader(GameObject.Find("panel")) end)
        check(refused:find("SetShader") ~= nil, refused)

        local layer = GameObject.Find("effect"):GetComponent("EffLayer")
        check(layer.layer == 41 and layer.canvasObj == nil, "layer defaults")
        layer.layer = 12
        layer.canvasObj = GameObject.Find("panel")

        local change = GameObject.Find("effect"):GetComponent("ChangeMaterialTexture")
        change:SetAlive()
        change:PlayDead()
        check(type(change.ChangeTexture) == "function", "ChangeTexture")
        check(type(change.LoadAssetCallbck) == "function", "LoadAssetCallbck")
    )lua");
    EXPECT_EQ(blur->DownSampleNum, 3);
    EXPECT_FLOAT_EQ(blur->BlurSpreadSize, 1.5f);
    EXPECT_EQ(blur->BlurIterations, 4);
    // Compares the pointers: after the trip through Lua it is the same shader object, not a copy,
    // and the refused call has not replaced it.
    EXPECT_EQ(blur->CurShader, shader);
    auto* layer = effect->GetComponent<Tessel::EffLayer>();
    EXPECT_EQ(layer->layer, 12);
    EXPECT_EQ(layer->canvasObj.Get(), engine::GameObject::Find("panel"));
}

}  // namespace

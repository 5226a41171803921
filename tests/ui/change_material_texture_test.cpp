/*
 * Loads a texture from a bundle written on the spot and checks that it ends up on the target's own
 * material, then drives the dead-or-alive look through the material's _Power value. The fixture
 * registers a resource manager with the facade, and the component loads through it. Loading may
 * take several frames, so the tests wait for the property to appear before reading it. _Power is 2
 * when alive and 0 when dead; PlayDead lowers it over a second and SetAlive puts it back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh_drawer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "tests/resources/resource_test_support.h"
#include "ui/change_material_texture.h"

namespace {

using engine::GameObject;
using engine::Material;
using Tessel::ChangeMaterialTexture;

// A resource manager registered as "ResourceManager", its manifest listing one bundle with the
// texture "Art/Skins/Ghost".
class MaterialTexture : public tessel_test::ResourceTest {
  protected:
    MaterialTexture() {
        Tessel::AppFacade::Instance().AddManager(Tessel::ManagerName::Resource, m_manager);
        engine::AssetBundleWriter skins("art_skins.assetpack");
        engine::Texture2D ghost("ghost", 2, 2);
        ghost.SetPixel(0, 0, {1, 2, 3, 255});
        skins.AddTexture("ghost", ghost).AddText("notes", "not a texture");
        // The bundle and the manifest listing it must be in place before the manager is
        // initialised.
        Write(skins, "art_skins.assetpack");
        WriteManifest({{"art_skins.assetpack", {}}});
        EXPECT_TRUE(Initialize());
    }
    // The facade was given the fixture's manager, so it is reset here, before the base class and
    // its members are destroyed.
    ~MaterialTexture() override { Tessel::AppFacade::Reset(); }

    // Runs frames until the component's texture property is set.
    bool WaitForTexture(const Material& material, const std::string& name) {
        // HasTexture is also true for a property set to null, so this tells that the load has
        // ended, not that it found a texture.
        return StepUntil([&] { return material.HasTexture(name); });
    }
};

TEST_F(MaterialTexture, ATextureLoadedThroughTheResourceManagerLandsOnTheRendererCopy) {
    GameObject* object = GameObject::Create("monster");
    auto* drawer = object->AddComponent<engine::MeshDrawer>();
    auto shared =
        std::make_shared<Material>("skin", std::make_shared<engine::Shader>("UI/Default"));
    drawer->SetSharedMaterial(shared);
    auto* change = object->AddComponent<ChangeMaterialTexture>();
    change->ChangeTexture("Art/Skins/Ghost", "_DetailTex", false);
    ASSERT_TRUE(WaitForTexture(drawer->OwnMaterial(0), "_DetailTex"));
    auto texture = drawer->OwnMaterial(0).GetTexture("_DetailTex");
    EXPECT_EQ(texture->Name(), "ghost");
    EXPECT_EQ(texture->GetPixel(0, 0), (engine::Color32{1, 2, 3, 255}));
    EXPECT_FALSE(shared->HasTexture("_DetailTex")) << "the shared material is left alone";
    EXPECT_EQ(change->textureName, "_DetailTex");

    // Something other than a texture clears the property.
    change->LoadAssetCallbck(std::make_shared<engine::Shader>("not a texture"));
    EXPECT_TRUE(drawer->OwnMaterial(0).HasTexture("_DetailTex"));
    EXPECT_EQ(drawer->OwnMaterial(0).GetTexture("_DetailTex"), nullptr);

    // No target: an error, nothing loaded.
    auto* bare = GameObject::Create("bare")->AddComponent<ChangeMaterialTexture>();
    // With neither a renderer nor an image there is nothing to write to, and the call itself
    // throws instead of failing after a load.
    EXPECT_THROW(bare->ChangeTexture("Art/Skins/Ghost", "_MainTex", true),
                 engine::MissingReferenceError);
}

TEST_F(MaterialTexture, OnAnImageTheTextureAndTheDeadOrAliveLookGoToItsOwnMaterial) {
    GameObject* object = GameObject::Create("portrait");
    object->AddComponent<engine::Canvas>();
    auto* image = object->AddComponent<engine::Image>();
    auto* change = object->AddComponent<ChangeMaterialTexture>();
    change->ChangeTexture("Art/Skins/Ghost", "_MaskTex", true);
    ASSERT_NE(image->GetMaterial(), nullptr) << "an image without a material gets its own";
    Material& material = *image->GetMaterial();
    ASSERT_TRUE(WaitForTexture(material, "_MaskTex"));
    EXPECT_EQ(material.GetShader()->Name(), "UI/DeadAlive");
    EXPECT_FLOAT_EQ(material.GetFloat("_Power"), 2) << "loading ends alive";

    // Dying: 2 down to 0 over one second of frames.
    change->PlayDead();
    Step(0.25);
    float last = material.GetFloat("_Power");
    // With the step above this makes 1.5 seconds, past the end of the tween, so the value may
    // repeat and is only required not to rise.
    for (int i = 0; i < 5; ++i) {
        Step(0.25);
        float now = material.GetFloat("_Power");
        EXPECT_LE(now, last);
        last = now;
    }
    EXPECT_FLOAT_EQ(last, 0);

    // Revived half-way through another death: the tween no longer writes.
    change->PlayDead();
    Step(0.25);
    Step(0.25);
    EXPECT_LT(material.GetFloat("_Power"), 2);
    EXPECT_GT(material.GetFloat("_Power"), 0);
    change->SetAlive();
    // Another 1.5 seconds would let a tween still running pull the value back to 0.
    for (int i = 0; i < 6; ++i) {
        Step(0.25);
    }
    EXPECT_FLOAT_EQ(material.GetFloat("_Power"), 2);

    // Without an image nothing changes and nothing fails.
    auto* plain = GameObject::Create("plain")->AddComponent<ChangeMaterialTexture>();
    plain->PlayDead();
    plain->SetAlive();
    Step();
    EXPECT_EQ(plain->EffectMaterial(), nullptr);
}

}  // namespace

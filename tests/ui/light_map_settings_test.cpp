/*
 * Checks how baked lighting is saved into components and assets and brought back. The light maps
 * and their mode are global state in BakedLighting, which the tests set, overwrite and read again.
 * The components save on an explicit call and load when they are created on an active object, so
 * copying a saved object is enough to restore it. The last test writes a light map asset into an
 * in-memory bundle and reads it back with its textures found by name.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/object_template.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/render/baked_lighting.h"
#include "engine/render/mesh_drawer.h"
#include "tests/support/engine_fixture.h"
#include "ui/group_lightmap_data.h"
#include "ui/light_map_asset.h"
#include "ui/renderer_light_map_setting.h"
#include "ui/scene_light_map_setting.h"
#include "ui/ui_components.h"

namespace {

using engine::BakedLighting;
using engine::GameObject;
using engine::LightMapMode;
using engine::Texture2D;
using engine::Vector4;
using Tessel::GroupLightmapData;
using Tessel::RendererLightMapSetting;
using Tessel::SceneLightMapSetting;

// Each call makes a new texture, so the tests can tell maps apart by pointer; the pixels do not
// matter.
std::shared_ptr<Texture2D> Map(const std::string& name) {
    return std::make_shared<Texture2D>(name, 2, 2);
}

class LightMaps : public tessel_test::EngineTest {
  protected:
    LightMaps() { Tessel::RegisterUiComponents(); }
};

TEST_F(LightMaps, ASceneAndItsRenderersAreSavedAndRestoredThroughACopy) {
    // Made first: their creation loads what they hold (nothing yet).
    GameObject* scene = GameObject::Create("scene");
    auto* setting = scene->AddComponent<SceneLightMapSetting>();
    GameObject* rock = GameObject::Create("rock", scene->GetTransform());
    auto* drawer = rock->AddComponent<engine::MeshDrawer>();
    auto* rockSetting = rock->AddComponent<RendererLightMapSetting>();
    auto far0 = Map("far0"), far1 = Map("far1"), near0 = Map("near0");
    // The entries hold colour, direction and shadow mask in that order; the setting keeps the
    // colour maps in lightmapFar and the direction maps in lightmapNear.
    BakedLighting::SetLightMaps({{far0, near0, nullptr}, {far1, nullptr, Map("mask")}});
    BakedLighting::SetMode(LightMapMode::ColorOnly);
    drawer->SetLightmapIndex(1);
    drawer->SetLightmapScaleOffset({0.5f, 0.5f, 0.25f, 0});
    // Saving the scene's setting also saves the renderer setting below it: nothing here calls
    // rockSetting itself, yet it holds index 1 afterwards.
    setting->SaveSettings();
    EXPECT_EQ(setting->mode, LightMapMode::ColorOnly);
    ASSERT_EQ(setting->lightmapFar.size(), 2u);
    EXPECT_EQ(setting->lightmapFar[1], far1);
    EXPECT_EQ(setting->lightmapNear[0], near0);
    // A missing direction map keeps its slot as null, so the position in both lists stays the
    // light map's index.
    EXPECT_EQ(setting->lightmapNear[1], nullptr);
    EXPECT_TRUE(setting->shadowMask.empty()) << "shadow masks are not saved";
    EXPECT_EQ(rockSetting->lightmapIndex, 1);

    // Lighting lost; the copy's creation brings it back, the renderer's binding too.
    BakedLighting::SetLightMaps({});
    BakedLighting::SetMode(LightMapMode::ColorAndDirection);
    GameObject* copy = engine::Instantiate(*scene);
    ASSERT_EQ(BakedLighting::LightMaps().size(), 2u);
    EXPECT_EQ(BakedLighting::LightMaps()[0].color, far0);
    EXPECT_EQ(BakedLighting::LightMaps()[0].direction, near0);
    EXPECT_EQ(BakedLighting::LightMaps()[1].shadowMask, nullptr);
    EXPECT_EQ(BakedLighting::Mode(), LightMapMode::ColorOnly);
    auto* copied =
        copy->GetTransform().Find("rock")->GetGameObject().GetComponent<engine::MeshDrawer>();
    EXPECT_EQ(copied->LightmapIndex(), 1);
    EXPECT_EQ(copied->LightmapScaleOffset(), (Vector4{0.5f, 0.5f, 0.25f, 0}));

    // Without a renderer both operations leave the setting alone.
    auto* loose = GameObject::Create("loose")->AddComponent<RendererLightMapSetting>();
    loose->SaveSettings();
    EXPECT_EQ(loose->lightmapIndex, -1);
    EXPECT_FALSE(RendererLightMapSetting::IsLightMapGo(nullptr));
    EXPECT_TRUE(RendererLightMapSetting::IsLightMapGo(rock));
}

TEST_F(LightMaps, LoadingWithOnlyShadowMasksMakesThatManyEmptyEntries) {
    BakedLighting::SetLightMaps({{Map("old"), nullptr, nullptr}});
    GameObject* object = GameObject::Create("scene");
    // Inactive before the component is added, so creation does not load and the explicit call
    // below is the one under test.
    object->SetActive(false);
    auto* setting = object->AddComponent<SceneLightMapSetting>();
    setting->shadowMask = {Map("a"), Map("b"), Map("c")};
    setting->LoadSettings();
    // The three masks set the number of entries, but their textures are not put in, and the single
    // old map is replaced.
    ASSERT_EQ(BakedLighting::LightMaps().size(), 3u);
    for (const engine::BakedLightMap& entry : BakedLighting::LightMaps()) {
        EXPECT_EQ(entry.color, nullptr);
        EXPECT_EQ(entry.direction, nullptr);
        EXPECT_EQ(entry.shadowMask, nullptr);
    }
    // All lists empty: the mode is set, the light maps stay.
    setting->shadowMask.clear();
    setting->mode = LightMapMode::ColorOnly;
    setting->LoadSettings();
    EXPECT_EQ(BakedLighting::LightMaps().size(), 3u);
    EXPECT_EQ(BakedLighting::Mode(), LightMapMode::ColorOnly);
}

TEST_F(LightMaps, AGroupRestoresItsRenderersAndLogsTheirIndices) {
    GameObject* group = GameObject::Create("house");
    auto* wall =
        GameObject::Create("wall", group->GetTransform())->AddComponent<engine::MeshDrawer>();
    auto* roof =
        GameObject::Create("roof", group->GetTransform())->AddComponent<engine::MeshDrawer>();
    GameObject* hidden = GameObject::Create("hidden", group->GetTransform());
    auto* hiddenDrawer = hidden->AddComponent<engine::MeshDrawer>();
    hidden->SetActive(false);
    wall->SetLightmapIndex(2);
    wall->SetLightmapScaleOffset({1, 1, 0.5f, 0});
    hiddenDrawer->SetLightmapIndex(4);
    auto* data = group->AddComponent<GroupLightmapData>();
    data->SaveLightmap();
    // The wall is active with index 2; the roof still has the default -1, and the hidden part has
    // index 4 but is inactive, so one record remains.
    ASSERT_EQ(data->m_RendererInfo.size(), 1u)
        << "the unlit roof and the inactive part are left out";
    EXPECT_EQ(data->m_RendererInfo[0].renderer.Get(), wall);
    (void)roof;

    // The copy logs while it is created, so the capture has to be open first. The roof is logged
    // too, though it has no record.
    engine::LogCapture log;
    GameObject* copy = engine::Instantiate(*group);
    auto* copiedWall =
        copy->GetTransform().Find("wall")->GetGameObject().GetComponent<engine::MeshDrawer>();
    EXPECT_EQ(copiedWall->LightmapIndex(), 2);
    EXPECT_EQ(copiedWall->LightmapScaleOffset(), (Vector4{1, 1, 0.5f, 0}));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, std::string(44, '-')));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "wall lightmapIndex 2"));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "roof lightmapIndex -1"));

    // A record whose renderer is gone is skipped.
    engine::Object::DestroyImmediate(wall);
    data->LoadLightmap();
}

TEST_F(LightMaps, ALightMapAssetTravelsInABundleWithItsTextures) {
    Tessel::LightMapAsset asset;
    auto far = Map("far"), near = Map("near");
    asset.lightmapFar = {far, nullptr};
    asset.lightmapNear = {near};
    engine::AssetBundleWriter writer("lighting");
    // The textures go in under their own names, because the data refers to them by name and the
    // reader below looks them up in the bundle that way.
    writer.AddTexture("far", *far).AddTexture("near", *near).AddData(asset.ToDataAsset("Lights"));
    auto bundle = engine::AssetBundle::LoadFromMemory(writer.ToBytes());
    auto data = bundle->LoadAsset<engine::DataAsset>("Lights");
    ASSERT_NE(data, nullptr);
    auto read = Tessel::LightMapAsset::FromDataAsset(
        *data, [&](std::string_view name, engine::AssetType type) {
            return bundle->LoadAsset(name, type);
        });
    ASSERT_EQ(read.lightmapFar.size(), 2u);
    EXPECT_EQ(read.lightmapFar[0]->Name(), "far");
    EXPECT_EQ(read.lightmapFar[0]->Width(), 2);
    EXPECT_EQ(read.lightmapFar[1], nullptr);
    ASSERT_EQ(read.lightmapNear.size(), 1u);
    EXPECT_TRUE(read.lightmap.empty());
    bundle->Unload(true);

    // Two kinds of data are refused: a type name other than LightMapAsset, and a list field that
    // holds the number 3. Neither has a texture to find, so an empty resolver is enough.
    engine::DataAsset other("x", "AlphaAtlasManager", engine::Json::object());
    EXPECT_THROW(Tessel::LightMapAsset::FromDataAsset(other, {}), engine::FormatError);
    engine::DataAsset bad("y", "LightMapAsset", engine::Json{{"lightmap", 3}});
    EXPECT_THROW(Tessel::LightMapAsset::FromDataAsset(bad, {}), engine::FormatError);
}

}  // namespace

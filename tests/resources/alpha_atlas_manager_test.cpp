/*
 * Checks how a manager reads a list of atlas names from a configuration bundle and then finds,
 * loads and caches the alpha texture that belongs to a listed atlas. Each test writes its files
 * first and asks for the instance afterwards, because the configuration is read when the instance
 * is created. Damaged or unsuitable configurations must leave the list empty, so that even an
 * atlas whose texture exists is not found. The last test skips the bundle and converts the manager
 * to a data asset and back.
 */
#include "resources/alpha_atlas_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Json;
using engine::LogType;
using engine::Texture2D;
using Tessel::AlphaAtlasManager;

constexpr const char* kConfigFile = "Resources/TextureAlphaAtlas/AlphaAtlasConfig.bytes";

// The bundle name given here is the one that the test later looks up among the loaded bundles to
// see that the manager closed it.
std::string ConfigBundle(const engine::DataAsset& data) {
    engine::AssetBundleWriter writer("texturealphaatlas_config");
    writer.AddData(data);
    return writer.ToBytes();
}

// Only the pixel at (1, 0) gets the colour, and the tests read that same pixel back. The name "x"
// does not matter, since the loaded texture is named after its file.
std::string Png(engine::Color32 color) {
    Texture2D texture("x", 2, 1);
    texture.SetPixel(1, 0, color);
    return texture.EncodeToPng();
}

class AlphaAtlasTest : public tessel_test::EngineTest {
  protected:
    // The instance outlives a single test, so it is dropped before and after each one; otherwise a
    // test would see the names of the one before. The destructor body runs before the base
    // fixture's destructor.
    AlphaAtlasTest() { AlphaAtlasManager::ResetInstance(); }
    ~AlphaAtlasTest() override { AlphaAtlasManager::ResetInstance(); }

    void WriteConfig(const std::vector<std::string>& names) {
        m_package.Write(kConfigFile,
                        ConfigBundle(engine::DataAsset("AlphaAtlasConfig", "AlphaAtlasManager",
                                                       Json{{"names", names}})));
    }
    void WriteAlpha(const std::string& atlas, engine::Color32 color) {
        // For "atlas" this writes Resources/TextureAlphaAtlas/atlas_alpha.png, and the texture
        // loaded from it is named "atlas_alpha".
        m_package.Write("Resources/TextureAlphaAtlas/" + atlas + "_alpha.png", Png(color));
    }
};

TEST_F(AlphaAtlasTest, ListedAtlasesFindTheirAlphaTexture) {
    WriteConfig({"atlas", "icons"});
    WriteAlpha("atlas", {0, 0, 0, 200});
    WriteAlpha("other", {0, 0, 0, 100});  // present, but not listed

    auto& manager = AlphaAtlasManager::GetInstance();
    EXPECT_EQ(&AlphaAtlasManager::GetInstance(), &manager);
    EXPECT_EQ(manager.names, (std::vector<std::string>{"atlas", "icons"}));
    // The configuration's bundle is closed once read.
    EXPECT_EQ(engine::AssetBundle::FindLoaded("texturealphaatlas_config"), nullptr);

    auto alpha = manager.GetAlphaTexture("atlas");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->Name(), "atlas_alpha");
    EXPECT_EQ(alpha->GetPixel(1, 0).a, 200);
    EXPECT_EQ(manager.GetAlphaTexture("atlas"), alpha);

    // The sprite is called "star" but its texture "atlas", so the match below shows that the
    // lookup goes by the texture's name.
    auto atlas = std::make_shared<Texture2D>("atlas", 4, 4);
    engine::Sprite sprite("star", atlas, engine::Rect{0, 0, 2, 2});
    EXPECT_EQ(manager.GetAlphaTexture(sprite), alpha);

    EXPECT_EQ(manager.GetAlphaTexture("other"), nullptr);
    EXPECT_EQ(manager.GetAlphaTexture("icons"), nullptr);  // listed, but no texture
    EXPECT_FALSE(manager.nameDict->contains("other"));     // nothing was loaded or cached
}

TEST_F(AlphaAtlasTest, TheCacheHoldsTexturesWeaklyAndUnloadDestroysThem) {
    WriteConfig({"atlas"});
    WriteAlpha("atlas", {0, 0, 0, 200});
    auto& manager = AlphaAtlasManager::GetInstance();

    // The temporary pointer dies at the end of this statement and takes the texture with it,
    // because the cache does not own it. The next call therefore has to load again and gets
    // another instance id.
    int first = manager.GetAlphaTexture("atlas")->InstanceId();  // dropped at once
    auto held = manager.GetAlphaTexture("atlas");
    ASSERT_TRUE(held);
    EXPECT_NE(held->InstanceId(), first);

    // `held` keeps the destroyed object in memory, so its state can still be read and the texture
    // loaded afterwards cannot land on the same address.
    manager.UnLoadAllTexture();
    EXPECT_TRUE(held->IsDestroyed());
    EXPECT_TRUE(held->Pixels().empty());
    auto again = manager.GetAlphaTexture("atlas");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->IsDestroyed());
    EXPECT_NE(again, held);
}

// One unusable configuration. The "No Find!" line is expected in every case; `logsError` says
// whether an error line must come with it, which is so for each case but the missing file.
struct BadConfig {
    std::string label;
    std::string bytes;  // empty: no file
    bool logsError;
};

class BadConfigs : public AlphaAtlasTest, public ::testing::WithParamInterface<BadConfig> {};

TEST_P(BadConfigs, GiveAnEmptyConfiguration) {
    const auto& c = GetParam();
    if (!c.bytes.empty()) {
        m_package.Write(kConfigFile, c.bytes);
    }
    // The texture does exist, so the null at the end can only come from the empty list of names.
    WriteAlpha("atlas", {0, 0, 0, 200});
    // The capture has to be in place before GetInstance, which does the reading and the logging.
    engine::LogCapture log;
    auto& manager = AlphaAtlasManager::GetInstance();
    EXPECT_TRUE(log.Contains(LogType::Log, "AlphaAtlasConfig.asset No Find!"));
    EXPECT_EQ(log.Count(LogType::Error) > 0, c.logsError);
    EXPECT_TRUE(manager.names.empty());
    EXPECT_EQ(manager.GetAlphaTexture("atlas"), nullptr);
}

// A well-formed bundle holding an asset of the expected name, but as text and not as a data asset.
std::string WithoutData() {
    engine::AssetBundleWriter writer("texturealphaatlas_config");
    writer.AddText("AlphaAtlasConfig", "names=atlas");
    return writer.ToBytes();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigs,
    ::testing::Values(
        BadConfig{"Missing", "", false},
        BadConfig{"Truncated",
                  ConfigBundle(engine::DataAsset("AlphaAtlasConfig", "AlphaAtlasManager",
                                                 Json{{"names", {"atlas"}}}))
                      .substr(0, 50),
                  true},
        BadConfig{"NoDataAsset", WithoutData(), true},
        BadConfig{"OtherClass",
                  ConfigBundle(engine::DataAsset("AlphaAtlasConfig", "SomethingElse",
                                                 Json{{"names", {"atlas"}}})),
                  true},
        BadConfig{"NamesNotAList",
                  ConfigBundle(engine::DataAsset("AlphaAtlasConfig", "AlphaAtlasManager",
                                                 Json{{"names", "atlas"}})),
                  true}),
    [](const auto& info) { return info.param.label; });

TEST_F(AlphaAtlasTest, TheDataAssetFormRoundTripsAndTheCacheIsBuiltOnce) {
    WriteAlpha("atlas", {0, 0, 0, 200});
    AlphaAtlasManager original;
    original.names = {"atlas", "icons"};
    // FromDataAsset also builds the cache dictionary, with one entry per name, hence the size of 2
    // for "atlas" and "icons".
    auto copy = AlphaAtlasManager::FromDataAsset(original.ToDataAsset());
    EXPECT_EQ(copy->names, original.names);
    ASSERT_TRUE(copy->nameDict);
    EXPECT_EQ(copy->nameDict->size(), 2u);

    auto alpha = copy->GetAlphaTexture("atlas");
    ASSERT_TRUE(alpha);
    // Had the second OnAfterDeserialize rebuilt the cache from the emptied list, "atlas" would be
    // unknown and the lookup below would give null.
    copy->names.clear();
    copy->OnAfterDeserialize();  // the cache exists: nothing changes
    EXPECT_EQ(copy->GetAlphaTexture("atlas"), alpha);

    // The list holds the number 3 beside a name; one entry of the wrong type rejects the whole
    // asset.
    EXPECT_THROW(AlphaAtlasManager::FromDataAsset(engine::DataAsset(
                     "AlphaAtlasConfig", "AlphaAtlasManager", Json{{"names", {"atlas", 3}}})),
                 engine::FormatError);
}

}  // namespace

/*
 * Tests the path of a skeleton from loose source files, through packing into a bundle, to loading
 * it back as an asset. One sample of skeleton JSON, atlas JSON and page PNG feeds the tests, which
 * either leave it whole or damage one part. The first two run the packer over temporary folders,
 * while the last builds its bundle in memory with the writer, so a bad skeleton reaches the loader
 * without passing through the packer.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_asset.h"
#include "tests/engine/skeleton/skeleton_samples.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/packer.h"

namespace {

using engine::AssetType;
using tessel_test::TempDir;
using namespace Tessel;

class SkeletonPackTest : public tessel_test::EngineTest {
  protected:
    // The three files share the folder and the stem "hero", which ties skeleton, atlas and page
    // together. Tests that need a broken source call this first and then overwrite or remove
    // files.
    void WriteSample(const TempDir& source) {
        source.Write("Art/Hero/hero.skel.json", skeleton_test::kSkeletonJson);
        source.Write("Art/Hero/hero.atlas.json", skeleton_test::kAtlasJson);
        source.Write("Art/Hero/hero.png", skeleton_test::MakePage()->EncodeToPng());
    }

    TempDir m_source;
    TempDir m_out;
};

TEST_F(SkeletonPackTest, ASkeletonAndItsAtlasBecomeOneAssetBesideItsPages) {
    WriteSample(m_source);
    pack::BundlesReport report = pack::PackBundles(m_source.Path(), m_out.Path());
    EXPECT_EQ(report.assetCount, 2u);  // the skeleton and its page

    // The bundle takes its name from the source folder: Art/Hero becomes art_hero.
    auto bundle = engine::AssetBundle::LoadFromFile(m_out.File("art_hero.assetpack"));
    // The skeleton and its page are both called "hero", so the requested type decides which one a
    // load returns.
    auto data = bundle->LoadAsset<engine::SkeletonAsset>("hero");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Bones().size(), 4u);
    ASSERT_EQ(data->Atlas().Pages().size(), 1u);
    // The page is the bundle's texture, shared with whoever else loads it.
    EXPECT_EQ(data->Atlas().Pages()[0].texture, bundle->LoadAsset<engine::Texture2D>("hero"));
    EXPECT_EQ(data->Atlas().Pages()[0].texture->GetPixel(20, 4), skeleton_test::kGreen);
    engine::Skeleton skeleton(data);
    EXPECT_NEAR(skeleton.FindBone("arm")->WorldY(), 0.5f, 1e-6);
}

TEST_F(SkeletonPackTest, BrokenSkeletonsAreRefusedNamingTheFile) {
    struct Case {
        const char* what;
        // Keys are paths relative to the source folder.
        std::map<std::string, std::string> files;  // over the sample; an empty text removes
        std::string error;
    };
    std::string badRegion(skeleton_test::kAtlasJson);
    // The count 11 is the length of the text searched for, so only the number changes and the JSON
    // still parses. If the sample loses that text, find gives npos and replace throws
    // std::out_of_range.
    badRegion.replace(badRegion.find("\"width\": 24"), 11, "\"width\": 60");
    // Each error is a fragment of the expected message. In the other-folder case a hero.png does
    // exist, but under Art/Other, so it cannot satisfy the skeleton in Art/Hero.
    const Case cases[] = {
        {"no atlas",
         {{"Art/Hero/hero.atlas.json", ""}},
         "hero.skel.json: a skeleton needs its atlas"},
        {"an atlas alone",
         {{"Art/Hero/hero.skel.json", ""}},
         "hero.atlas.json: a skeleton atlas needs its skeleton hero.skel.json"},
        {"a region off its page",
         {{"Art/Hero/hero.atlas.json", badRegion}},
         "hero.skel.json: skeleton 'hero': atlas: regions[1] 'arm': leaves its page"},
        {"a page of another folder",
         {{"Art/Hero/hero.png", ""},
          {"Art/Other/hero.png", skeleton_test::MakePage()->EncodeToPng()}},
         "the Texture2D 'hero' it refers to is not in the bundle"},
        {"not JSON", {{"Art/Hero/hero.skel.json", "{"}}, "hero.skel.json"},
    };
    for (const Case& c : cases) {
        // Fresh folders for each case keep one case's edits and output from affecting the next.
        TempDir source;
        TempDir out;
        WriteSample(source);
        for (const auto& [file, text] : c.files) {
            if (text.empty()) {
                std::filesystem::remove(source.File(file));
            } else {
                source.Write(file, text);
            }
        }
        try {
            pack::PackBundles(source.Path(), out.Path());
            // This failure is not fatal, so the remaining cases still run. An exception of a type
            // other than PackError would leave the loop and end the test.
            ADD_FAILURE() << c.what << ": packed";
        } catch (const pack::PackError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
}

TEST_F(SkeletonPackTest, ABadSkeletonInABundleFailsItsLoadAndLeavesTheRestUsable) {
    std::string broken(skeleton_test::kSkeletonJson);
    // The slot now names a bone the skeleton lacks, but the text stays valid JSON, so the parsing
    // below succeeds and the fault surfaces only at LoadAsset.
    broken.replace(broken.find("\"bone\": \"arm\""), 13, "\"bone\": \"leg\"");
    engine::Json json = engine::Json::object();
    json["skeleton"] = engine::ParseJson(broken, "skeleton");
    json["atlas"] = engine::ParseJson(skeleton_test::kAtlasJson, "atlas");
    engine::AssetBundleWriter writer("art_hero.assetpack");
    writer.AddPng("hero", skeleton_test::MakePage()->EncodeToPng());
    writer.AddJson("hero", AssetType::SkeletonAsset, json);
    // Outside the try block on purpose: opening the bundle has to succeed even with a bad skeleton
    // inside.
    auto bundle = engine::AssetBundle::LoadFromMemory(writer.ToBytes());
    try {
        bundle->LoadAsset<engine::SkeletonAsset>("hero");
        ADD_FAILURE() << "loaded";
    } catch (const engine::FormatError& error) {
        // The whole message is compared, including the bundle name, which comes from the writer
        // because no file is involved.
        EXPECT_STREQ(error.what(),
                     "asset bundle 'art_hero.assetpack': SkeletonAsset 'hero': skeleton 'hero': "
                     "slots[1] 'arm': the bone 'leg' is not a bone of the skeleton");
    }
    // Uses the same bundle object after the failed load, to show that its texture can still be
    // loaded.
    EXPECT_TRUE(bundle->LoadAsset<engine::Texture2D>("hero"));
}

}  // namespace

/*
 * Packs assets of many types with a bundle writer, opens the bytes again from a file or from
 * memory, and checks what comes out or how the open or load is refused. Small builders make the
 * bundles and one fixture opens them, both at once and asynchronously. Bundles register under
 * their name while open, so a test that reopens a name must first unload or drop the earlier
 * bundle. Asynchronous requests finish as the test steps frames. The corruption tests patch bytes
 * at fixed offsets, so they depend on the exact layout of one small bundle.
 */
#include "engine/assets/asset_bundle.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/assets/animator_controller.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/bundle_format.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/material.h"
#include "engine/assets/object_template.h"
#include "engine/assets/scene_asset.h"
#include "engine/assets/shader.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/text_asset.h"
#include "tests/engine/assets/asset_test_support.h"

namespace {

using engine::AssetBundle;
using engine::AssetBundleWriter;
using engine::AssetType;
using engine::Json;
using engine::Texture2D;

// Each pixel carries its own position, so a flipped or shifted image compares unequal. Red follows
// the parity of x + y, green is x * 10 and blue is y: pixel (3, 1) is {0, 30, 1, 255}. Green wraps
// from x = 26 on, so wide textures would repeat values.
std::shared_ptr<Texture2D> Checkerboard(int width, int height) {
    auto texture = std::make_shared<Texture2D>("pixels", width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t v = (x + y) % 2 ? 255 : 0;
            texture->SetPixel(x, y,
                              {v, static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y), 255});
        }
    }
    return texture;
}

// One asset of every type, with references between them.
AssetBundleWriter FullBundle() {
    // The order of the calls below is the order of the index, which the name list and the untyped
    // lookup in ExpectFullBundle rely on.
    AssetBundleWriter writer("art_ui_full.assetpack");
    writer.AddDependency("shared.assetpack");
    // The explicit length of 11 keeps the zero byte in the middle; built from the bare literal,
    // the string would stop after "hello".
    writer.AddText("Config", std::string("hello\0world", 11));
    writer.AddTexture("atlas", *Checkerboard(4, 2));
    // The rectangle spans x 1..2 and y 0..1, inside the 4 by 2 atlas. Values that differ from one
    // another reveal swapped fields.
    writer.AddJson("star", AssetType::Sprite,
                   Json{{"texture", "atlas"},
                        {"rect", {1, 0, 2, 2}},
                        {"pivot", {0, 1}},
                        {"packingTag", "artpui"},
                        {"border", {1, 0, 0, 1}},
                        {"pixelsPerUnit", 50}});
    // Shares its name with the sprite above, which is allowed because the types differ. It must
    // stay after the sprite, since a lookup by Object takes the first match.
    writer.AddTexture("star", *Checkerboard(1, 1));
    // The asset name "gray" and the shader's own name "UI/Gray" differ on purpose: materials refer
    // to the first, and the loaded shader reports the second.
    writer.AddJson("gray", AssetType::Shader, Json{{"name", "UI/Gray"}});
    writer.AddJson("grayMat", AssetType::Material,
                   Json{{"shader", "gray"},
                        {"floats", {{"_Amount", 0.25}}},
                        {"vectors", {{"_Offset", {1, 2, 3, 4}}}},
                        {"colors", {{"_Tint", {1, 0, 0, 0.5}}}},
                        {"textures", {{"_MainTex", "atlas"}}}});
    writer.AddJson("hero", AssetType::AnimatorController,
                   Json{{"states", {"Idle", "Run"}}, {"defaultState", "Run"}});
    writer.AddJson("panel", AssetType::ObjectTemplate,
                   Json::parse(R"({"root": {"name": "Panel", "components": [
                       {"type": "Renderer", "settings": {"sortingOrder": 4}}]}})"));
    writer.AddJson("Battle", AssetType::Scene, Json::parse(R"({"roots": [{"name": "Arena"}]})"));
    // The graph has d needing a, a needing b and c, and b needing c. So c can be reached by two
    // paths, and a full walk from d has to list it once.
    writer.AddManifest(engine::AssetBundleManifest(
        "AssetBundleManifest", {{"a", {"b", "c"}}, {"b", {"c"}}, {"c", {}}, {"d", {"a"}}}));
    writer.AddData(
        engine::DataAsset("AlphaAtlasConfig", "AlphaAtlasManager", Json{{"names", {"atlas"}}}));
    return writer;
}

enum class Source { File, Memory };

// Fixture that hides where the bytes come from, so a test can be written once for both sources. It
// opens bundles and leaves unloading to the test or to the last owner's release.
class BundleTest : public tessel_test::AssetTest {
  protected:
    // Throws what the loader throws. File bundles go to one fixed path, so a second call in the
    // same test overwrites the file of the first.
    std::shared_ptr<AssetBundle> Open(const AssetBundleWriter& writer, Source source) {
        if (source == Source::Memory) {
            return AssetBundle::LoadFromMemory(writer.ToBytes());
        }
        std::string path = m_data.File("bundle.assetpack");
        writer.WriteFile(path);
        return AssetBundle::LoadFromFile(path);
    }

    // Mirrors Open, but failures arrive in the request's Error instead of as exceptions. The file
    // is still written before the request starts, so only the reading is asynchronous.
    std::shared_ptr<engine::AssetBundleCreateRequest> OpenAsync(const AssetBundleWriter& writer,
                                                                Source source) {
        if (source == Source::Memory) {
            return AssetBundle::LoadFromMemoryAsync(writer.ToBytes());
        }
        std::string path = m_data.File("bundle.assetpack");
        writer.WriteFile(path);
        return AssetBundle::LoadFromFileAsync(path);
    }
};

// Runs each TEST_P below once per Source value.
class BundleRoundTrip : public BundleTest, public ::testing::WithParamInterface<Source> {};

// Expects a freshly opened FullBundle. An ASSERT in here returns from this helper only, so the
// calling test carries on with its next statement.
void ExpectFullBundle(AssetBundle& bundle) {
    EXPECT_EQ(bundle.Name(), "art_ui_full.assetpack");
    EXPECT_EQ(bundle.Dependencies(), std::vector<std::string>{"shared.assetpack"});
    EXPECT_EQ(
        bundle.GetAllAssetNames(),
        (std::vector<std::string>{"Config", "atlas", "star", "gray", "grayMat", "hero", "panel",
                                  "Battle", "AssetBundleManifest", "AlphaAtlasConfig"}));
    EXPECT_EQ(bundle.GetAllSceneNames(), std::vector<std::string>{"Battle"});
    // Lookup ignores case but needs the whole name: "CONFIG" finds "Config", while an added
    // extension finds nothing.
    EXPECT_TRUE(bundle.Contains("CONFIG"));
    EXPECT_FALSE(bundle.Contains("config.txt"));

    auto text = bundle.LoadAsset<engine::TextAsset>("config");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Name(), "Config");
    // Compares all 11 bytes through a sized view, so text cut at the zero byte would fail here.
    EXPECT_EQ(text->Text(), std::string_view("hello\0world", 11));

    auto atlas = bundle.LoadAsset<Texture2D>("atlas");
    ASSERT_TRUE(atlas);
    auto expected = Checkerboard(4, 2);
    EXPECT_TRUE(std::equal(atlas->Pixels().begin(), atlas->Pixels().end(),
                           expected->Pixels().begin(), expected->Pixels().end()));

    auto sprite = bundle.LoadAsset<engine::Sprite>("Star");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->Texture(), atlas);  // one object per asset
    EXPECT_EQ(sprite->GetRect(), (engine::Rect{1, 0, 2, 2}));
    EXPECT_EQ(sprite->Pivot(), (engine::Vector2{0, 1}));
    EXPECT_EQ(sprite->PackingTag(), "artpui");
    EXPECT_EQ(sprite->Border(), (engine::Vector4{1, 0, 0, 1}));
    EXPECT_EQ(sprite->PixelsPerUnit(), 50);
    // Same name, other type: a type asks for one, Object for the first in the index.
    EXPECT_EQ(bundle.LoadAsset<Texture2D>("star")->Width(), 1);
    EXPECT_EQ(bundle.LoadAsset<engine::Object>("star"), sprite);

    auto material = bundle.LoadAsset<engine::Material>("graymat");
    ASSERT_TRUE(material);
    // Compares pointers: the material must hold the same shader object that a direct load returns,
    // not a second copy.
    EXPECT_EQ(material->GetShader(), bundle.LoadAsset<engine::Shader>("gray"));
    EXPECT_EQ(material->GetShader()->Name(), "UI/Gray");
    EXPECT_FLOAT_EQ(material->GetFloat("_Amount"), 0.25f);
    EXPECT_EQ(material->GetVector("_Offset"), (engine::Vector4{1, 2, 3, 4}));
    EXPECT_EQ(material->GetColor("_Tint"), (engine::Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(material->GetTexture("_MainTex"), atlas);
    EXPECT_FALSE(material->HasProperty("_Missing"));

    auto hero = bundle.LoadAsset<engine::AnimatorController>("hero");
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->States(), (std::vector<std::string>{"Idle", "Run"}));
    EXPECT_EQ(hero->DefaultState(), "Run");

    auto panel = bundle.LoadAsset<engine::ObjectTemplate>("panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->RootName(), "Panel");
    auto battle = bundle.LoadAsset<engine::SceneAsset>("battle");
    ASSERT_TRUE(battle);
    EXPECT_EQ(battle->Name(), "Battle");
    EXPECT_EQ(battle->RootCount(), 1u);

    auto manifest = bundle.LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(manifest->GetDirectDependencies("d"), std::vector<std::string>{"a"});
    // The direct list of d is just a; b and c come from following a, and c appears once although
    // both a and b name it.
    EXPECT_EQ(manifest->GetAllDependencies("d"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(manifest->GetAllDependencies("nope").empty());

    auto data = bundle.LoadAsset<engine::DataAsset>("alphaatlasconfig");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->ClassName(), "AlphaAtlasManager");
    EXPECT_EQ(data->Data()["names"][0], "atlas");

    // Absent names and types are null, not errors.
    EXPECT_EQ(bundle.LoadAsset<Texture2D>("config"), nullptr);
    EXPECT_EQ(bundle.LoadAsset<engine::Object>("nothing"), nullptr);
    // The textures are "atlas" and "star"; the sprite called "star" is left out by its type.
    EXPECT_EQ(bundle.LoadAllAssets<Texture2D>().size(), 2u);
    // One more than the ten distinct names, because "star" stands for both a sprite and a texture.
    EXPECT_EQ(bundle.LoadAllAssets().size(), 11u);
}

TEST_P(BundleRoundTrip, EveryAssetTypeComesBackAsWritten) {
    auto bundle = Open(FullBundle(), GetParam());
    ExpectFullBundle(*bundle);
    EXPECT_EQ(AssetBundle::FindLoaded("art_ui_full.assetpack"), bundle);
    EXPECT_EQ(AssetBundle::FindLoaded("ART_UI_FULL.assetpack"),
              nullptr);  // bundle names as written
}

TEST_P(BundleRoundTrip, OpensAsynchronouslyWithRisingProgress) {
    auto request = OpenAsync(FullBundle(), GetParam());
    // Holds even if the reading is quick, as long as a request is marked done by a frame step and
    // not by the worker itself.
    EXPECT_FALSE(request->IsDone());
    EXPECT_LT(request->Progress(), 1.0f);
    float last = 0;
    // Bounds the wait, so a request that never finishes fails the assertion after the loop instead
    // of hanging the run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
        // Progress may stand still between frames but must not fall, and it stays below 1 until
        // the request is done. Callers can therefore treat 1 as finished.
        EXPECT_GE(request->Progress(), last);
        last = request->Progress();
        EXPECT_LT(last, 1.0f);
        Step();
    }
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->Progress(), 1.0f);
    EXPECT_EQ(request->Error(), "");
    ASSERT_TRUE(request->Bundle());
    ExpectFullBundle(*request->Bundle());
}

// The lambda names the instances File and Memory; without it they would be numbered 0 and 1 in the
// test output.
INSTANTIATE_TEST_SUITE_P(Sources, BundleRoundTrip, ::testing::Values(Source::File, Source::Memory),
                         [](const auto& info) {
                             return info.param == Source::File ? "File" : "Memory";
                         });

// A loader that waits for its request in a routine, as the shell's loaders do.
class Loader : public engine::Behaviour {
  public:
    // Kept as a member so the test can watch the request while the routine is suspended on it.
    std::shared_ptr<engine::AssetBundleRequest> request;
    std::shared_ptr<engine::Sprite> loaded;
    long framesWaited = 0;

    // Takes the bundle by value: the coroutine frame then owns a reference that lasts across the
    // wait, whatever the caller does with its own pointer.
    engine::Routine Load(std::shared_ptr<AssetBundle> bundle) {
        request = bundle->LoadAssetAsync<engine::Sprite>("star");
        co_await request;
        loaded = request->AssetAs<engine::Sprite>();
    }
};

TEST_F(BundleTest, LoadsAssetsAsynchronouslyOffTheMainThread) {
    auto bundle = Open(FullBundle(), Source::Memory);
    auto* loader = engine::GameObject::Create("loader")->AddComponent<Loader>();
    loader->StartCoroutine(loader->Load(bundle));
    // Already set here because starting the routine runs it up to its first co_await, with no
    // frame step in between.
    ASSERT_TRUE(loader->request);
    EXPECT_FALSE(loader->request->IsDone());
    ASSERT_TRUE(StepUntilDone(*loader->request));
    Step();  // the routine resumes in the frame after the request is done
    ASSERT_TRUE(loader->loaded);
    // The asynchronous load and the direct one share the bundle's objects, so both give the same
    // pointer.
    EXPECT_EQ(loader->loaded, bundle->LoadAsset<engine::Sprite>("star"));
    EXPECT_EQ(loader->loaded->Texture(), bundle->LoadAsset<Texture2D>("atlas"));

    auto all = bundle->LoadAllAssetsAsync(AssetType::Texture2D);
    float last = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!all->IsDone() && std::chrono::steady_clock::now() < deadline) {
        EXPECT_GE(all->Progress(), last);
        last = all->Progress();
        Step();
    }
    ASSERT_TRUE(all->IsDone());
    EXPECT_EQ(all->Progress(), 1.0f);
    ASSERT_EQ(all->AllAssets().size(), 2u);
    // Results follow the index, where the atlas was written before the "star" texture.
    EXPECT_EQ(all->AllAssets()[0], bundle->LoadAsset<Texture2D>("atlas"));

    // A missing name is a normal result here as well: the request finishes with a null asset and
    // an empty error.
    auto missing = bundle->LoadAssetAsync<Texture2D>("nothing");
    ASSERT_TRUE(StepUntilDone(*missing));
    EXPECT_EQ(missing->Asset(), nullptr);
    EXPECT_EQ(missing->Error(), "");
}

TEST_F(BundleTest, UnloadWithObjectsDestroysWhatWasLoaded) {
    auto bundle = Open(FullBundle(), Source::File);
    auto atlas = bundle->LoadAsset<Texture2D>("atlas");
    auto sprite = bundle->LoadAsset<engine::Sprite>("star");
    // A Ref tests false once its object is destroyed, whereas the shared pointers above stay
    // non-null. The test needs both to tell destroyed from freed.
    engine::Ref<Texture2D> handle(atlas.get());

    // Destroys the loaded objects even though the test still owns pointers to them. The memory
    // remains readable, but the pixels are gone and IsDestroyed reports true.
    bundle->Unload(true);
    EXPECT_TRUE(bundle->IsUnloaded());
    EXPECT_FALSE(handle);
    EXPECT_TRUE(atlas->IsDestroyed());
    EXPECT_TRUE(atlas->Pixels().empty());
    EXPECT_TRUE(sprite->IsDestroyed());
    // After an unload, loads throw at the call, and the asynchronous form does so too instead of
    // returning a failed request. Contains merely answers false.
    EXPECT_THROW(bundle->LoadAsset<Texture2D>("atlas"), engine::MissingReferenceError);
    EXPECT_THROW(bundle->LoadAssetAsync<Texture2D>("atlas"), engine::MissingReferenceError);
    EXPECT_FALSE(bundle->Contains("atlas"));
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    bundle->Unload(true);  // a second unload changes nothing
}

TEST_F(BundleTest, UnloadKeepingObjectsLeavesThemUsable) {
    auto bundle = Open(FullBundle(), Source::File);
    auto atlas = bundle->LoadAsset<Texture2D>("atlas");
    engine::Ref<Texture2D> handle(atlas.get());
    bundle->Unload(false);
    EXPECT_TRUE(handle);
    // 4 by 2 pixels at 4 bytes each makes 32 bytes, so the pixel data outlives the bundle.
    EXPECT_EQ(atlas->Pixels().size(), 4u * 2u * 4u);

    // The name is free again; the new bundle makes new objects.
    auto again = Open(FullBundle(), Source::File);
    auto second = again->LoadAsset<Texture2D>("atlas");
    // The old atlas is no longer known to any bundle, so loading the same name yields a separate
    // object and the two live side by side.
    EXPECT_NE(second, atlas);
    EXPECT_FALSE(atlas->IsDestroyed());
}

TEST_F(BundleTest, UnloadWithObjectsWhileALoadRunsFailsThatLoad) {
    engine::LogCapture log;
    auto bundle = Open(FullBundle(), Source::Memory);
    auto request = bundle->LoadAssetAsync<engine::Material>("grayMat");
    // No frame has been stepped since the request began, so it cannot have been completed yet. The
    // unload has to turn it into a failure, not hand out an object of a dead bundle.
    bundle->Unload(true);
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(request->Asset(), nullptr);
    EXPECT_NE(request->Error().find("has been unloaded"), std::string::npos) << request->Error();
    // The failure is also logged with the bundle's name, for callers that do not look at the
    // request's error.
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "art_ui_full.assetpack"));
}

TEST_F(BundleTest, ABundleNameIsLoadedOnceAtATime) {
    std::string bytes = FullBundle().ToBytes();
    auto first = AssetBundle::LoadFromMemory(bytes);
    try {
        // The direct open throws for a name in use; the asynchronous open further down reports the
        // same refusal through its request.
        AssetBundle::LoadFromMemory(bytes);
        ADD_FAILURE() << "opened twice";
    } catch (const engine::ArgumentError& error) {
        EXPECT_NE(std::string(error.what()).find("already loaded"), std::string::npos);
    }
    engine::LogCapture log;
    auto second = AssetBundle::LoadFromMemoryAsync(bytes);
    ASSERT_TRUE(StepUntilDone(*second));
    EXPECT_EQ(second->Bundle(), nullptr);
    EXPECT_NE(second->Error().find("already loaded"), std::string::npos);
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
    EXPECT_NE(first->LoadAsset<Texture2D>("atlas"), nullptr);  // the first is untouched

    // A bundle that is dropped without Unload frees its name too.
    first.reset();
    auto third = AssetBundle::LoadFromMemory(bytes);
    EXPECT_TRUE(third->Contains("atlas"));
}

TEST_F(BundleTest, OpenErrorsNameTheFile) {
    std::string missing = m_data.File("missing.assetpack");
    EXPECT_THROW(AssetBundle::LoadFromFile(missing), engine::IoError);
    EXPECT_THROW(AssetBundle::LoadFromFile(m_data.Path()), engine::IoError);  // a folder

    engine::LogCapture log;
    auto request = AssetBundle::LoadFromFileAsync(missing);
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(request->Bundle(), nullptr);
    // The path has to be in the message, since the request is all that the caller of an
    // asynchronous open gets back.
    EXPECT_NE(request->Error().find(missing), std::string::npos) << request->Error();
    EXPECT_TRUE(log.Contains(engine::LogType::Error, missing));
}

// Layout of the small bundle below (docs/asset-bundle-format.md): header 0..39; index 40..106
// (name 40..48, dependency count 49, asset count 53, entry "a" 57..81, entry "b" 82..106);
// blobs "alpha" 107..111 and "beta" 112..115.
constexpr size_t kIndexStart = 40;
// One past the index: 40 for the header, 9 for the name with its 4-byte length, 4 for each of the
// two counts and 25 per entry give 40 + 9 + 8 + 50 = 107. An entry is a 4-byte name length, 1
// letter, 2 bytes of type, 2 reserved, 8 of offset and 8 of length.
constexpr size_t kIndexEnd = 107;
// The index end plus the 5 bytes of "alpha" and the 4 of "beta".
constexpr size_t kFileSize = 116;

// Changing any name or text here moves the offsets used by the truncation and corruption tests.
std::string SmallBundle() {
    AssetBundleWriter writer("small");
    writer.AddText("a", "alpha").AddText("b", "beta");
    return writer.ToBytes();
}

// Writes the low `size` bytes of the value, lowest first: 99 with size 2 becomes 0x63, 0x00. There
// is no bounds check, so offset + size must lie within the string.
void PutLittleEndian(std::string& bytes, size_t offset, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Keeps the index checksum right, so the checks behind it are reached.
void FixChecksum(std::string& bytes) {
    // Reads the index length from header bytes 24..31, which is 67 for the small bundle. The cast
    // through unsigned char stops bytes of 0x80 and above from being sign-extended into the higher
    // bits.
    uint64_t length = 0;
    for (int i = 0; i < 8; ++i) {
        length |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[24 + i])) << (8 * i);
    }
    // The checksum covers the index alone and sits in the header at 32. This assumes that the
    // index starts at 40, so call it after edits to the index, not after moving it.
    PutLittleEndian(bytes, 32, engine::detail::Crc32(std::string_view(bytes).substr(40, length)),
                    4);
}

TEST(BundleChecksum, IsTheCrc32OfZlib) {
    // The well-known check value of CRC-32, which pins the polynomial, the bit order and the final
    // inversion together.
    EXPECT_EQ(engine::detail::Crc32("123456789"), 0xCBF43926u);
}

TEST_F(BundleTest, TruncatedBundlesAreFormatErrorsAndRegisterNothing) {
    std::string valid = SmallBundle();
    // Stops at once if the layout has changed, because the cut points below would then mean
    // something else.
    ASSERT_EQ(valid.size(), kFileSize);
    struct Cut {
        size_t size;
        const char* problem;
    };
    // The cuts sit on both sides of each boundary: 39 lacks one header byte, 40 has the header but
    // no index, 106 lacks one index byte, and 107 has the whole index but no blobs. At 115 only
    // the last byte of "beta" is gone.
    const Cut cuts[] = {
        {0, "ends inside its header"},
        {7, "ends inside its header"},
        {39, "ends inside its header"},
        {kIndexStart, "outside the file"},
        {60, "outside the file"},
        {kIndexEnd - 1, "outside the file"},
        {kIndexEnd, "outside the data area"},
        {110, "outside the data area"},
        {kFileSize - 1, "outside the data area"},
    };
    for (const Cut& cut : cuts) {
        for (Source source : {Source::Memory, Source::File}) {
            std::string bytes = valid.substr(0, cut.size);
            // The message must say where the bytes came from: this phrase for memory, the path for
            // a file.
            std::string label = "in memory";
            try {
                if (source == Source::Memory) {
                    AssetBundle::LoadFromMemory(bytes);
                } else {
                    label = m_data.Write("cut.assetpack", bytes);
                    AssetBundle::LoadFromFile(label);
                }
                ADD_FAILURE() << "a bundle cut at " << cut.size << " opened";
            } catch (const engine::FormatError& error) {
                std::string message = error.what();
                EXPECT_NE(message.find("asset bundle"), std::string::npos) << message;
                EXPECT_NE(message.find(label), std::string::npos) << message;
                EXPECT_NE(message.find(cut.problem), std::string::npos)
                    << "cut at " << cut.size << ": " << message;
            }
            // From 107 bytes on the index is complete and the bundle name readable, yet the name
            // must not stay registered. A leftover would also make the next open fail with a
            // different error.
            EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
        }
    }
    auto intact = AssetBundle::LoadFromMemory(valid);
    EXPECT_EQ(intact->LoadAsset<engine::TextAsset>("b")->Text(), "beta");
}

TEST_F(BundleTest, CorruptBundlesAreFormatErrorsAndRegisterNothing) {
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
        const char* problem;
    };
    // Edits to the header need no FixChecksum, since the checksum does not cover it. Edits to the
    // index do, or each would end as a checksum mismatch. The offsets near the 64-bit limit wrap
    // when added: index offset 40 plus length 2^64 - 9 gives 31, which a check on the plain sum
    // would accept.
    const Damage damages[] = {
        {"magic", [](std::string& b) { b[0] = 'X'; }, "wrong magic number"},
        {"version", [](std::string& b) { PutLittleEndian(b, 8, 2, 4); }, "format version 2"},
        {"flags", [](std::string& b) { PutLittleEndian(b, 12, 1, 4); }, "unknown header flags"},
        {"index inside header", [](std::string& b) { PutLittleEndian(b, 16, 39, 8); },
         "outside the file"},
        {"index offset overflow", [](std::string& b) { PutLittleEndian(b, 16, ~0ull, 8); },
         "outside the file"},
        {"index length overflow", [](std::string& b) { PutLittleEndian(b, 24, ~0ull - 8, 8); },
         "outside the file"},
        {"index byte", [](std::string& b) { b[45] ^= 0x20; }, "checksum mismatch"},
        {"reserved header field", [](std::string& b) { PutLittleEndian(b, 36, 1, 4); },
         "reserved header field"},
        {"asset count",
         [](std::string& b) {
             // The count has to be checked against the bytes that are there before anything is
             // sized by it; the index holds two entries.
             PutLittleEndian(b, 53, 0xFFFFFFFFu, 4);
             FixChecksum(b);
         },
         "claims 4294967295 assets"},
        {"name length",
         [](std::string& b) {
             PutLittleEndian(b, 57, 0x7FFFFFFFu, 4);
             FixChecksum(b);
         },
         "ends inside an asset name"},
        {"blob offset into the header",
         [](std::string& b) {
             // Offset 10 is inside the file but before the blobs, so a check against the file size
             // alone would let an asset expose header bytes.
             PutLittleEndian(b, 66, 10, 8);
             FixChecksum(b);
         },
         "outside the data area"},
        {"blob beyond the end",
         [](std::string& b) {
             // Offset 2^64 - 3 plus the length 4 of "beta" wraps to 1, so the sum looks small
             // although the blob is far outside.
             PutLittleEndian(b, 91, ~0ull - 2, 8);
             FixChecksum(b);
         },
         "outside the data area"},
        {"blob length overflow",
         [](std::string& b) {
             // The same wrap through the length: 112 plus 2^64 - 1 gives 111.
             PutLittleEndian(b, 99, ~0ull, 8);
             FixChecksum(b);
         },
         "outside the data area"},
        {"type",
         [](std::string& b) {
             PutLittleEndian(b, 62, 99, 2);
             FixChecksum(b);
         },
         "unknown type 99"},
        {"entry reserved",
         [](std::string& b) {
             PutLittleEndian(b, 64, 1, 2);
             FixChecksum(b);
         },
         "reserved field of asset 'a'"},
        {"duplicate name",
         [](std::string& b) {
             // Byte 86 is the name of the second entry. 'A' clashes with 'a' because names are
             // compared without regard to case, and the message quotes the later one.
             b[86] = 'A';
             FixChecksum(b);
         },
         "two TextAsset assets named 'A'"},
        {"empty bundle name",
         [](std::string& b) {
             // With length 0 the letters of "small" would be read as the dependency count, so the
             // empty name must be reported before reading goes on.
             PutLittleEndian(b, 40, 0, 4);
             FixChecksum(b);
         },
         "the bundle name is empty"},
    };
    std::string valid = SmallBundle();
    for (const Damage& damage : damages) {
        // Works on a fresh copy, so that damages do not add up.
        std::string bytes = valid;
        damage.apply(bytes);
        try {
            AssetBundle::LoadFromMemory(bytes);
            ADD_FAILURE() << damage.what << ": opened";
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(damage.problem), std::string::npos)
                << damage.what << ": " << error.what();
        }
        EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty()) << damage.what;
    }

    // The asynchronous open reports the same, and registers nothing either.
    std::string bytes = valid;
    bytes[45] ^= 0x20;
    engine::LogCapture log;
    auto request = AssetBundle::LoadFromMemoryAsync(bytes);
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(request->Bundle(), nullptr);
    EXPECT_NE(request->Error().find("checksum mismatch"), std::string::npos);
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(BundleTest, DamagedAssetsAreFormatErrorsThatSpareTheRest) {
    AssetBundleWriter writer("damaged");
    writer.AddText("good", "fine");
    writer.AddPng("notpng", "xx");
    writer.AddJson("atlas", AssetType::Texture2D, Json::object());  // JSON where a PNG belongs
    // Add stores the bytes as given, which is how malformed JSON gets into the bundle.
    writer.Add("broken", AssetType::Sprite, "{\"texture\": ");
    writer.AddJson("orphan", AssetType::Sprite, Json{{"texture", "nothing"}});
    // Refers to a texture that is added two calls later: references go by name, not by position.
    // The rectangle is 5 wide and the texture 2.
    writer.AddJson("outside", AssetType::Sprite,
                   Json{{"texture", "small"}, {"rect", {0, 0, 5, 1}}});
    writer.AddTexture("small", Texture2D("small", 2, 2));
    // No single side is larger than the texture; the first and third values together, 2 + 1 = 3,
    // exceed its width of 2.
    writer.AddJson("wideborder", AssetType::Sprite,
                   Json{{"texture", "small"}, {"border", {2, 0, 1, 0}}});
    writer.AddJson("badkey", AssetType::Sprite, Json{{"texture", "small"}, {"colour", 1}});
    writer.AddJson("dangling", AssetType::Material, Json{{"textures", {{"_MainTex", "nothing"}}}});
    writer.AddJson("chained", AssetType::Material, Json{{"textures", {{"_MainTex", "notpng"}}}});
    writer.AddJson("nostates", AssetType::AnimatorController, Json{{"states", {"A", "A"}}});
    writer.Add("nodata", AssetType::Data, "[1, 2]");
    writer.AddJson("badmanifest", AssetType::Manifest,
                   Json::parse(R"({"bundles": [{"name": "a", "dependencies": ["zz"]}]})"));
    // The nesting limit must stop this before the stack does, as 5000 open brackets would
    // otherwise mean as many nested calls in a recursive parser.
    writer.Add("deep", AssetType::Scene, std::string(5000, '[') + std::string(5000, ']'));
    // Opening succeeds because it checks the index and blob ranges; the contents are decoded when
    // an asset is loaded.
    auto bundle = AssetBundle::LoadFromMemory(writer.ToBytes());

    struct Case {
        const char* name;
        AssetType type;
        const char* problem;
    };
    const Case cases[] = {
        {"notpng", AssetType::Texture2D, "not a readable PNG"},
        {"atlas", AssetType::Texture2D, "not a readable PNG"},
        {"broken", AssetType::Sprite, "not valid JSON"},
        {"orphan", AssetType::Sprite, "Texture2D 'nothing' it refers to is not in the bundle"},
        {"outside", AssetType::Sprite, "rectangle leaves texture 'small'"},
        {"wideborder", AssetType::Sprite, "its border must be at least 0 on every side and fit"},
        {"badkey", AssetType::Sprite, "unknown key 'colour'"},
        {"dangling", AssetType::Material, "'nothing' it refers to is not in the bundle"},
        {"chained", AssetType::Material, "Texture2D 'notpng': texture 'notpng' is not a readable"},
        {"nostates", AssetType::AnimatorController, "state 'A' is listed twice"},
        {"nodata", AssetType::Data, "must be a JSON object"},
        {"badmanifest", AssetType::Manifest, "'zz', which is not listed"},
        {"deep", AssetType::Scene, "nests deeper than"},
    };
    for (const Case& bad : cases) {
        try {
            bundle->LoadAsset(bad.name, bad.type);
            ADD_FAILURE() << bad.name << " loaded";
        } catch (const engine::FormatError& error) {
            std::string message = error.what();
            // rfind with position 0 finds the text only at the very start, so the message must
            // begin with the bundle's name.
            EXPECT_EQ(message.rfind("asset bundle 'damaged': ", 0), 0u) << message;
            EXPECT_NE(message.find(bad.name), std::string::npos) << message;
            EXPECT_NE(message.find(bad.problem), std::string::npos) << bad.name << ": " << message;
        }
    }
    EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("good")->Text(), "fine");
    // Loading everything fails as a whole on a bad asset; it does not skip it and return a shorter
    // list.
    EXPECT_THROW(bundle->LoadAllAssets(), engine::FormatError);

    engine::LogCapture log;
    auto request = bundle->LoadAssetAsync<Texture2D>("notpng");
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(request->Asset(), nullptr);
    EXPECT_NE(request->Error().find("not a readable PNG"), std::string::npos);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "notpng"));
    EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("good")->Text(), "fine");
}

// Runs `work` on a thread with a small stack, as phones give their threads: what a load does
// must not take stack in proportion to what the bundle holds.
void OnSmallStack(std::function<void()> work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB for 3000 links leaves about 87 bytes for each, too little for a call per link.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto run = [](void* job) -> void* {
        (*static_cast<std::function<void()>*>(job))();
        // The job must not throw: nothing on this thread catches exceptions, so one would end the
        // process.
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    // The thread works on the address of this function's parameter, so the join has to come before
    // the return.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Templates t0 .. t<count - 1>, each one's settings naming the next; `last` is the last one's.
std::string TemplateChain(int count, const Json& last = nullptr) {
    AssetBundleWriter writer("chain.assetpack");
    for (int i = 0; i < count; ++i) {
        // With a count of 3, t0 names t1, t1 names t2, and t2 gets `last`. The default is a JSON
        // null, which ends the chain without a reference.
        Json next = i + 1 < count
                        ? Json{{"$asset", "t" + std::to_string(i + 1)}, {"type", "ObjectTemplate"}}
                        : last;
        Json probe = {{"type", "Probe"}, {"settings", {{"label", "link"}, {"next", next}}}};
        writer.AddJson("t" + std::to_string(i), AssetType::ObjectTemplate,
                       Json{{"root", {{"name", "Link"}, {"components", Json::array({probe})}}}});
    }
    return writer.ToBytes();
}

// How many templates follow one another from `first`, each the only asset of the one before.
int ChainLength(std::shared_ptr<engine::ObjectTemplate> first) {
    int length = 0;
    for (auto link = std::move(first); link; ++length) {
        const auto& assets = link->Assets();
        // The pointer to the next link is made before the old one is released, so assets[0] is
        // still valid when read. An asset that is not a template casts to null and ends the walk.
        link =
            assets.empty() ? nullptr : std::dynamic_pointer_cast<engine::ObjectTemplate>(assets[0]);
    }
    return length;
}

TEST_F(BundleTest, ALongChainOfTemplatesLoadsAndGoesOnASmallStack) {
    constexpr int kLinks = 3000;
    auto bundle = AssetBundle::LoadFromMemory(TemplateChain(kLinks));
    std::shared_ptr<engine::ObjectTemplate> first;
    // The helper returns nothing, so the result comes out through the captured variable and is
    // checked afterwards on the test's own thread.
    OnSmallStack([&] { first = bundle->LoadAsset<engine::ObjectTemplate>("t0"); });
    ASSERT_TRUE(first);
    EXPECT_EQ(ChainLength(first), kLinks);
    auto* clone = engine::Instantiate(*first);
    EXPECT_EQ(clone->GetComponent<tessel_test::Probe>()->label, "link");

    // The first template alone keeps the chain alive; letting it go releases every link.
    std::weak_ptr<engine::ObjectTemplate> end = bundle->LoadAsset<engine::ObjectTemplate>("t2999");
    bundle->Unload(false);
    ASSERT_FALSE(end.expired());
    // Plain nested destructors would go 3000 levels deep here, so the release has to be done
    // without recursion too.
    OnSmallStack([&] { first.reset(); });
    EXPECT_TRUE(end.expired());

    // On an asset worker too, and again from the start of a fresh bundle.
    auto again = AssetBundle::LoadFromMemory(TemplateChain(kLinks));
    auto request = again->LoadAssetAsync<engine::ObjectTemplate>("t0");
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(ChainLength(request->AssetAs<engine::ObjectTemplate>()), kLinks);
}

TEST_F(BundleTest, ErrorsDeepInAChainNameTheTemplateAskedForAndTheOneAtFault) {
    // The last of 50 links is at fault: its reference dangles, or loops back into the chain.
    auto errorOfChainEndingIn = [](const Json& last) -> std::string {
        // The bundle is local to the call, so its name is free again when the second chain is
        // opened.
        auto bundle = AssetBundle::LoadFromMemory(TemplateChain(50, last));
        try {
            bundle->LoadAsset<engine::ObjectTemplate>("t0");
        } catch (const engine::FormatError& error) {
            return error.what();
        }
        return "loaded";
    };
    // The message names the template asked for and the one at fault and leaves out the 48 in
    // between, so its length does not grow with the chain.
    std::string where =
        "asset bundle 'chain.assetpack': ObjectTemplate 't0': ObjectTemplate "
        "'t49': object 'Link': settings of Probe: ";
    EXPECT_EQ(errorOfChainEndingIn(Json{{"$asset", "nothing"}, {"type", "Sprite"}}),
              where + "the Sprite 'nothing' it refers to does not exist");
    // t49 points back to t20, which is still being loaded at that point. The error names t20,
    // where the loop closes, and not t0, which lies outside the loop.
    EXPECT_EQ(errorOfChainEndingIn(Json{{"$asset", "t20"}, {"type", "ObjectTemplate"}}),
              where + "ObjectTemplate 't20' refers to itself through its references");
}

TEST(AssetBundleWriter, RefusesNamesItCannotTellApart) {
    AssetBundleWriter writer("names");
    writer.AddText("Icon", "a");
    writer.AddPng("icon", Texture2D("i", 1, 1).EncodeToPng());  // another type: fine
    EXPECT_THROW(writer.AddText("ICON", "b"), engine::ArgumentError);
    EXPECT_THROW(writer.AddText("", "b"), engine::ArgumentError);
    EXPECT_THROW(AssetBundleWriter(""), engine::ArgumentError);
    // "Icon" and "icon" count; the refused calls have left no entry behind.
    EXPECT_EQ(writer.AssetCount(), 2u);
}

TEST(AssetBundleManifest, RefusesListsThatCannotBeFollowed) {
    using Manifest = engine::AssetBundleManifest;
    // Refused in turn: a bundle that depends on itself, a bundle listed twice, and a dependency
    // that is not listed.
    EXPECT_THROW(Manifest("m", {{"a", {"a"}}}), engine::ArgumentError);
    EXPECT_THROW(Manifest("m", {{"a", {}}, {"a", {}}}), engine::ArgumentError);
    EXPECT_THROW(Manifest("m", {{"a", {"b"}}}), engine::ArgumentError);
    // A cycle is followed once round, without the bundle itself.
    Manifest cycle("m", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}});
    // The walk goes from a to b to c and back to a, where it stops because a is the starting
    // point.
    EXPECT_EQ(cycle.GetAllDependencies("a"), (std::vector<std::string>{"b", "c"}));
}

}  // namespace

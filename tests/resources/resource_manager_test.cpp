/*
 * Drives an asset loader with real bundle files: how paths become bundle and asset names, how
 * requests queue, how dependencies are counted and what happens when a file is bad. A test usually
 * writes bundles and a manifest, calls Initialize, issues loads whose callbacks report into a
 * Deliveries record, and steps frames until the answers are in. The manifest must be on disk
 * before Initialize, and its own bundle stays open afterwards, so "all closed" means that one
 * bundle remains. Many tests run in an asynchronous and a synchronous form with the same expected
 * result.
 */
#include "resources/resource_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/animator_controller.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/object_template.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/text_asset.h"
#include "tests/resources/resource_test_support.h"
#include "util/log_tools.h"

namespace {

using engine::AssetBundleWriter;
using engine::AssetType;
using engine::Json;
using engine::LogType;
using ObjectPtr = std::shared_ptr<engine::Object>;
using Tessel::AssetCallback;

// Async loads are answered while frames are stepped. Sync loads are answered inside the call,
// unless their bundle or one of its dependencies is already being opened.
enum class Form { Async, Sync };

std::string FormName(Form form) {
    return form == Form::Async ? "Async" : "Sync";
}

// art_ui_icons.assetpack: one asset of each type the typed loaders ask for.
AssetBundleWriter IconBundle() {
    AssetBundleWriter writer("art_ui_icons.assetpack");
    // "star" is stored twice, as a texture and as a sprite that refers to the texture by name. The
    // type that a loader asks for decides which of the two it gets.
    writer.AddTexture("star", engine::Texture2D("star", 2, 2));
    writer.AddJson("star", AssetType::Sprite, Json{{"texture", "star"}});
    writer.AddJson("panel", AssetType::ObjectTemplate,
                   Json::parse(R"({"root": {"name": "Panel"}})"));
    writer.AddJson("hero", AssetType::AnimatorController, Json{{"states", {"Idle", "Run"}}});
    writer.AddText("notes", "hello");
    return writer;
}

// A bundle of text assets named after the bundle's file name without the extension.
AssetBundleWriter TextBundle(const std::string& name) {
    AssetBundleWriter writer(name);
    // "x.assetpack" gets the asset "x". LoadText derives the asset name by the same cut at the
    // first ".", so the two must be changed together.
    writer.AddText(name.substr(0, name.find('.')), "text of " + name);
    return writer;
}

// Gives the delivered object's type as a string, so that a table can hold the expected type. A
// delivered null becomes "null", which is a different outcome from a callback that never ran.
std::string ClassOf(const ObjectPtr& object) {
    if (!object) {
        return "null";
    }
    if (std::dynamic_pointer_cast<engine::Sprite>(object)) {
        return "Sprite";
    }
    if (std::dynamic_pointer_cast<engine::Texture2D>(object)) {
        return "Texture2D";
    }
    if (std::dynamic_pointer_cast<engine::ObjectTemplate>(object)) {
        return "ObjectTemplate";
    }
    if (std::dynamic_pointer_cast<engine::AnimatorController>(object)) {
        return "AnimatorController";
    }
    if (std::dynamic_pointer_cast<engine::TextAsset>(object)) {
        return "TextAsset";
    }
    return "other";
}

// What the callbacks of loads saw, in call order.
struct Deliveries {
    std::vector<std::string> calls;
    std::vector<ObjectPtr> objects;

    // The returned callback keeps a pointer to this record, so the record must outlive the load.
    // The label is copied into the callback, and the stored pointers keep the objects in memory
    // even after the engine has destroyed them.
    AssetCallback Record(std::string label) {
        return [this, label](const ObjectPtr& object) {
            calls.push_back(label);
            objects.push_back(object);
        };
    }
};

class ResourceManagerTest : public tessel_test::ResourceTest {
  protected:
    // The usual layout: icons and a text bundle depending on a shared one.
    void WriteIconsAndManifest(std::vector<engine::AssetBundleManifest::Bundle> extra = {}) {
        Write(IconBundle(), "art_ui_icons.assetpack");
        std::vector<engine::AssetBundleManifest::Bundle> bundles{{"art_ui_icons.assetpack", {}}};
        // The icons always come first in the manifest, followed by the extra entries in the order
        // given.
        bundles.insert(bundles.end(), extra.begin(), extra.end());
        WriteManifest(bundles);
    }

    // A text bundle for each bundle of the manifest, and the manifest.
    void WriteTextBundles(const std::vector<engine::AssetBundleManifest::Bundle>& bundles) {
        for (const auto& bundle : bundles) {
            Write(TextBundle(bundle.name), bundle.name);
        }
        WriteManifest(bundles);
    }

    // Loads a text asset named after the bundle, in the given form.
    void LoadText(Form form, const std::string& bundle, AssetCallback action,
                  Tessel::ProgressCallback progress = {}) {
        std::string asset = bundle.substr(0, bundle.find('.'));
        // Only the asynchronous loader takes a progress callback; in the sync form `progress` is
        // dropped without notice.
        if (form == Form::Async) {
            m_manager->LoadBundleAndAsset(bundle, asset, AssetType::Text, std::move(action), {},
                                          std::move(progress));
        } else {
            m_manager->LoadBundleAndAssetSync(bundle, asset, AssetType::Text, std::move(action),
                                              {});
        }
    }
    // Waits for at least `calls` answers. A surplus answer does not fail here, so tests that must
    // rule it out step some more frames and compare the whole list.
    bool WaitFor(const Deliveries& seen, size_t calls) {
        return StepUntil([&] { return seen.calls.size() >= calls; });
    }
};

TEST_F(ResourceManagerTest, InitializeLoadsTheManifestFromTheLocalPath) {
    WriteManifest({{"art_ui_icons.assetpack", {}}, {"art/art_ui.assetpack", {}}});
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(m_manager->BaseLocalLoadingURL(), Tessel::Util::GetLocalPath());
    EXPECT_EQ(m_manager->AllManifest(),
              (std::vector<std::string>{"art_ui_icons.assetpack", "art/art_ui.assetpack"}));
    ASSERT_TRUE(m_manager->AssetBundleManifest());
    // The manifest's own bundle is registered like the others, with one reference, and stays open.
    // Later tests therefore expect one loaded bundle after they have unloaded their own.
    EXPECT_EQ(Count("StreamingAssets"), 1);
    EXPECT_TRUE(m_manager->LoadRequests().empty());
}

TEST_F(ResourceManagerTest, GetRealAssetPathNormalisesAndFindsFolders) {
    WriteManifest(
        {{"art/art_ui.assetpack", {}}, {"x/art_ui.assetpack", {}}, {"plain.assetpack", {}}});
    ASSERT_TRUE(Initialize());
    struct Case {
        std::string name;
        std::string expected;
        bool logsError;
    };
    // "Art_UI" is lower-cased and given the suffix, then compared with the file names in the
    // manifest: both art/ and x/ hold "art_ui.assetpack", and the earlier entry wins.
    // "StreamingAssets" passes unchanged only in this exact spelling. A name that is not found is
    // still returned in its normalised form, along with an error.
    const Case cases[] = {
        {"Art_UI", "art/art_ui.assetpack", false},  // first match of the file name
        {"ART_UI.assetpack", "art/art_ui.assetpack", false},
        {"a/b", "a/b.assetpack", false},  // a folder: the manifest is not consulted
        {"Plain", "plain.assetpack", false},
        {"StreamingAssets", "StreamingAssets", false},
        {"streamingassets", "streamingassets.assetpack", true},
        {"unknown", "unknown.assetpack", true},
    };
    for (const auto& c : cases) {
        engine::LogCapture log;
        EXPECT_EQ(m_manager->GetRealAssetPath(c.name), c.expected) << c.name;
        EXPECT_EQ(log.Contains(LogType::Error, "GetRealAssetPath Error:>>" + c.expected),
                  c.logsError)
            << c.name;
    }
}

enum class Loader { Object, Sprite, Texture, SceneObject, AnimatorCtrl };

// `path` is what the caller passes: its folders give the bundle and its last part the asset.
// `bundle` is the one whose reference count is checked afterwards.
struct TypedCase {
    std::string label;
    Loader loader;
    std::string path;
    std::string bundle;
    std::string expected;  // ClassOf the delivered object
};

// GoogleTest finds this function by argument-dependent lookup and prints the label in place of the
// raw bytes of the struct.
void PrintTo(const TypedCase& c, std::ostream* out) {
    *out << c.label;
}

class TypedLoaders : public ResourceManagerTest,
                     public ::testing::WithParamInterface<std::tuple<TypedCase, Form>> {
  protected:
    // Maps the two test parameters to one of the ten loader methods. The callbacks are passed on
    // as copies, and the order of `action` before `func` is what the test below checks.
    void Call(Loader loader, Form form, const std::string& path, AssetCallback action,
              AssetCallback func) {
        auto& m = *m_manager;
        bool sync = form == Form::Sync;
        switch (loader) {
            case Loader::Object:
                sync ? m.LoadObjectAssetSync(path, action, func)
                     : m.LoadObjectAsset(path, action, func);
                break;
            case Loader::Sprite:
                sync ? m.LoadSpriteAssetSync(path, action, func)
                     : m.LoadSpriteAsset(path, action, func);
                break;
            case Loader::Texture:
                sync ? m.LoadTextureAssetSync(path, action, func)
                     : m.LoadTextureAsset(path, action, func);
                break;
            case Loader::SceneObject:
                sync ? m.LoadSceneObjectAssetSync(path, action, func)
                     : m.LoadSceneObjectAsset(path, action, func);
                break;
            case Loader::AnimatorCtrl:
                sync ? m.LoadAnimatorCtrlAssetSync(path, action, func)
                     : m.LoadAnimatorCtrlAsset(path, action, func);
                break;
        }
    }
};

TEST_P(TypedLoaders, DeliverTheAssetToBothCallbacks) {
    const auto& [c, form] = GetParam();
    Write(IconBundle(), "art_ui_icons.assetpack");
    // The folder "Art/Config/Tables" leads to this bundle. The matching case asks for a sprite and
    // yet expects the text asset, so the result here does not follow the type requested.
    AssetBundleWriter config("art_config_tables.assetpack");
    config.AddText("items", "id,name");
    Write(config, "art_config_tables.assetpack");
    AssetBundleWriter scenes("art_scenes_battle.assetpack");
    scenes.AddJson("battle", AssetType::Scene, Json::parse(R"({"roots": [{"name": "Arena"}]})"));
    Write(scenes, "art_scenes_battle.assetpack");
    WriteManifest({{"art_ui_icons.assetpack", {}},
                   {"art_config_tables.assetpack", {}},
                   {"art_scenes_battle.assetpack", {}}});
    ASSERT_TRUE(Initialize());

    Deliveries seen;
    Call(c.loader, form, c.path, seen.Record("action"), seen.Record("func"));
    ASSERT_TRUE(WaitFor(seen, 2));
    // The extra frames give a repeated callback time to show up before the list is compared.
    StepFrames(3);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"action", "func"}));
    EXPECT_EQ(ClassOf(seen.objects[0]), c.expected);
    EXPECT_EQ(seen.objects[0], seen.objects[1]);
    // The two callbacks belong to one load, so the bundle gains one reference and not two. This
    // also holds where the asset is missing or null is delivered.
    EXPECT_EQ(Count(c.bundle), 1);
    EXPECT_TRUE(m_manager->LoadRequests().empty());
}

// Nine cases in two forms make 18 tests. "Art/UI/Icons/Star.png" leads to asset "star" in
// art_ui_icons.assetpack; "Art/UI/Icons/" has an empty asset name, so the bundle is opened and
// null is delivered.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedLoaders,
    ::testing::Combine(
        ::testing::Values(TypedCase{"Sprite", Loader::Sprite, "Art/UI/Icons/Star",
                                    "art_ui_icons.assetpack", "Sprite"},
                          TypedCase{"Texture", Loader::Texture, "Art/UI/Icons/Star.png",
                                    "art_ui_icons.assetpack", "Texture2D"},
                          TypedCase{"SceneObject", Loader::SceneObject, "Art/UI/Icons/Panel",
                                    "art_ui_icons.assetpack", "ObjectTemplate"},
                          TypedCase{"Animator", Loader::AnimatorCtrl, "Art/UI/Icons/Hero",
                                    "art_ui_icons.assetpack", "AnimatorController"},
                          TypedCase{"AnyObject", Loader::Object, "Art/UI/Icons/Notes",
                                    "art_ui_icons.assetpack", "TextAsset"},
                          TypedCase{"MissingAsset", Loader::Sprite, "Art/UI/Icons/Moon",
                                    "art_ui_icons.assetpack", "null"},
                          TypedCase{"ConfigAsText", Loader::Sprite, "Art/Config/Tables/Items",
                                    "art_config_tables.assetpack", "TextAsset"},
                          TypedCase{"SceneBundleOnlyOpens", Loader::Object,
                                    "Art/Scenes/Battle/Battle", "art_scenes_battle.assetpack",
                                    "null"},
                          TypedCase{"EmptyNameOnlyOpens", Loader::Texture, "Art/UI/Icons/",
                                    "art_ui_icons.assetpack", "null"}),
        ::testing::Values(Form::Async, Form::Sync)),
    [](const auto& info) {
        // Joins the label and the form, as in "SpriteAsync". GoogleTest requires these names to be
        // unique and made of letters, digits and underscores.
        return std::get<0>(info.param).label + FormName(std::get<1>(info.param));
    });

TEST_F(ResourceManagerTest, LoadsOfOneBundleInOneFrameOpenItOnceAndAnswerInOrder) {
    WriteIconsAndManifest();
    ASSERT_TRUE(Initialize());
    engine::LogCapture log;
    Deliveries seen;
    m_manager->LoadSpriteAsset("Art/UI/Icons/Star", seen.Record("star"));
    // Another spelling of the same bundle joins the same queue.
    m_manager->LoadBundleAndAsset("ART_UI_ICONS", "hero", AssetType::AnimatorController,
                                  seen.Record("hero"), {}, {});
    // A synchronous load of a bundle in flight is served by that load, later.
    m_manager->LoadTextureAssetSync("Art/UI/Icons/Star", seen.Record("texture"));
    EXPECT_TRUE(seen.calls.empty());
    // The requests are filed under the normalised name, which is why the spelling "ART_UI_ICONS"
    // ends up in the same queue of three.
    EXPECT_EQ(m_manager->LoadRequests().at("art_ui_icons.assetpack").size(), 3u);

    ASSERT_TRUE(WaitFor(seen, 3));
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"star", "hero", "texture"}));
    EXPECT_EQ(ClassOf(seen.objects[1]), "AnimatorController");
    EXPECT_EQ(ClassOf(seen.objects[2]), "Texture2D");
    // Three requests answered by a single open add one reference together, whereas a load of a
    // bundle that is already open adds its own.
    EXPECT_EQ(Count("art_ui_icons.assetpack"), 1);
    EXPECT_TRUE(m_manager->LoadRequests().empty());
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

class FormTest : public ResourceManagerTest, public ::testing::WithParamInterface<Form> {};

INSTANTIATE_TEST_SUITE_P(Forms, FormTest, ::testing::Values(Form::Async, Form::Sync),
                         [](const auto& info) { return FormName(info.param); });

// x depends on b, which depends on c: x's full list is [b, c].
TEST_P(FormTest, AChainCountsEachPathAndTheFirstUnloadLowersTheDependencies) {
    for (const char* name : {"x.assetpack", "b.assetpack", "c.assetpack"}) {
        Write(TextBundle(name), name);
    }
    WriteManifest(
        {{"x.assetpack", {"b.assetpack"}}, {"b.assetpack", {"c.assetpack"}}, {"c.assetpack", {}}});
    ASSERT_TRUE(Initialize());

    Deliveries seen;
    LoadText(GetParam(), "x.assetpack", seen.Record("first"));
    ASSERT_TRUE(WaitFor(seen, 1));
    EXPECT_EQ(ClassOf(seen.objects[0]), "TextAsset");
    EXPECT_EQ(m_manager->Dependencies().at("x.assetpack"),
              (std::vector<std::string>{"b.assetpack", "c.assetpack"}));
    // c is linked twice: below b and directly below x.
    EXPECT_EQ(Count("x.assetpack"), 1);
    EXPECT_EQ(Count("b.assetpack"), 1);
    EXPECT_EQ(Count("c.assetpack"), 2);

    // A load of the open bundle adds one along every path: x, b, c below b, c below x.
    LoadText(GetParam(), "x.assetpack", seen.Record("second"));
    ASSERT_TRUE(WaitFor(seen, 2));
    EXPECT_EQ(Count("x.assetpack"), 2);
    EXPECT_EQ(Count("b.assetpack"), 2);
    EXPECT_EQ(Count("c.assetpack"), 4);

    // One unload takes back what one load added: x goes from 2 to 1, b from 2 to 1, and c, which
    // is reached along two paths, from 4 to 2.
    m_manager->UnloadAssetBundle("x.assetpack", false);
    EXPECT_EQ(Count("x.assetpack"), 1);
    EXPECT_EQ(Count("b.assetpack"), 1);
    EXPECT_EQ(Count("c.assetpack"), 2);
    // The dependency record goes with the first unload even though x itself is still open with one
    // reference.
    EXPECT_FALSE(m_manager->Dependencies().contains("x.assetpack"));

    // The record is gone: later unloads lower the bundle alone.
    m_manager->UnloadAssetBundle("x.assetpack", false);
    EXPECT_FALSE(IsOpen("x.assetpack"));
    EXPECT_EQ(Count("b.assetpack"), 1);
    EXPECT_EQ(Count("c.assetpack"), 2);
}

TEST_P(FormTest, ASharedDependencyStaysWhileAnotherBundleNeedsIt) {
    // The folder "Art/Shared" turns into this bundle's name, so a typed loader can fetch "skin"
    // from it directly and take a reference that belongs to no dependant.
    AssetBundleWriter shared("art_shared.assetpack");
    shared.AddTexture("skin", engine::Texture2D("skin", 1, 1));
    Write(shared, "art_shared.assetpack");
    Write(TextBundle("a.assetpack"), "a.assetpack");
    Write(TextBundle("b.assetpack"), "b.assetpack");
    WriteManifest({{"art_shared.assetpack", {}},
                   {"a.assetpack", {"art_shared.assetpack"}},
                   {"b.assetpack", {"art_shared.assetpack"}}});
    ASSERT_TRUE(Initialize());

    // Issued in one frame: b finds the shared bundle being opened for a and waits for it.
    Deliveries seen;
    LoadText(GetParam(), "a.assetpack", seen.Record("a"));
    LoadText(GetParam(), "b.assetpack", seen.Record("b"));
    ASSERT_TRUE(WaitFor(seen, 2));
    // One reference for a's need and one for b's.
    EXPECT_EQ(Count("art_shared.assetpack"), 2);
    std::shared_ptr<engine::Texture2D> skin;
    m_manager->LoadTextureAssetSync("Art/Shared/Skin", [&](const ObjectPtr& object) {
        skin = std::dynamic_pointer_cast<engine::Texture2D>(object);
    });
    ASSERT_TRUE(skin);
    // The texture load raised the count from 2 to 3 and this brings it back to 2. The name is
    // given without its suffix and is normalised first.
    m_manager->UnloadAssetBundle("art_shared", false);  // the load just made
    EXPECT_EQ(Count("art_shared.assetpack"), 2);

    // Closing a takes the shared bundle from 2 to 1. It stays open for b, so even a thorough
    // unload must not destroy `skin` yet.
    m_manager->UnloadAssetBundle("a.assetpack", true);
    EXPECT_FALSE(IsOpen("a.assetpack"));
    EXPECT_EQ(Count("art_shared.assetpack"), 1);
    EXPECT_FALSE(skin->IsDestroyed());
    ASSERT_TRUE(m_manager->GetLoadedAssetBundle("b.assetpack", false));

    // The shared count falls from 1 to 0. The thorough flag given for b reaches the dependency
    // that closes with it, and so `skin` is destroyed although its own bundle was not named.
    m_manager->UnloadAssetBundle("b.assetpack", true);
    EXPECT_FALSE(IsOpen("art_shared.assetpack"));
    EXPECT_TRUE(skin->IsDestroyed());
    EXPECT_TRUE(m_manager->LoadedAssetBundles().size() == 1);  // the manifest bundle
}

TEST_P(FormTest, ALoadOfABundleBeingOpenedAsADependencyIsServed) {
    Write(TextBundle("x.assetpack"), "x.assetpack");
    Write(TextBundle("s.assetpack"), "s.assetpack");
    WriteManifest({{"x.assetpack", {"s.assetpack"}}, {"s.assetpack", {}}});
    ASSERT_TRUE(Initialize());

    Deliveries seen;
    // The dependency is filed in the request table during this call, before a frame has passed.
    // That entry is what lets a load of s join the open in progress.
    LoadText(Form::Async, "x.assetpack", seen.Record("x"));
    // s is in flight as x's dependency now: the load joins it.
    EXPECT_TRUE(m_manager->LoadRequests().contains("s.assetpack"));
    LoadText(GetParam(), "s.assetpack", seen.Record("s"));
    ASSERT_TRUE(WaitFor(seen, 2));
    EXPECT_EQ(ClassOf(seen.objects[0]), "TextAsset");
    EXPECT_EQ(ClassOf(seen.objects[1]), "TextAsset");
    EXPECT_TRUE(m_manager->LoadRequests().empty());
    // One reference for x's link, one for the load of s.
    EXPECT_EQ(Count("s.assetpack"), 2);
    // This takes s from 2 to 1; the unload of x then removes the last reference through its
    // dependency link and closes s as well.
    m_manager->UnloadAssetBundle("s.assetpack", false);
    m_manager->UnloadAssetBundle("x.assetpack", false);
    EXPECT_FALSE(IsOpen("s.assetpack"));
    EXPECT_FALSE(IsOpen("x.assetpack"));
}

TEST_P(FormTest, ABundleWhoseDependencyWasClosedReopensOnlyTheDependency) {
    Write(TextBundle("x.assetpack"), "x.assetpack");
    Write(TextBundle("d.assetpack"), "d.assetpack");
    WriteManifest({{"x.assetpack", {"d.assetpack"}}, {"d.assetpack", {}}});
    ASSERT_TRUE(Initialize());
    Deliveries seen;
    LoadText(GetParam(), "x.assetpack", seen.Record("first"));
    ASSERT_TRUE(WaitFor(seen, 1));
    // The bundle object is kept so that the last checks can tell that x was not opened a second
    // time: the same pointer must come back.
    auto bundle = m_manager->GetLoadedAssetBundle("x.assetpack", true)->m_AssetBundle;
    // The single reference to d came from x's load, so unloading d by name closes it while x stays
    // open.
    m_manager->UnloadAssetBundle("d.assetpack", false);
    ASSERT_FALSE(IsOpen("d.assetpack"));
    // With false as the second argument the lookup requires the dependencies to be open too, so x
    // counts as not loaded while d is closed.
    EXPECT_EQ(m_manager->GetLoadedAssetBundle("x.assetpack", false), nullptr);

    engine::LogCapture log;
    LoadText(GetParam(), "x.assetpack", seen.Record("again"));
    ASSERT_TRUE(WaitFor(seen, 2));
    EXPECT_EQ(ClassOf(seen.objects[1]), "TextAsset");
    EXPECT_TRUE(IsOpen("d.assetpack"));
    EXPECT_EQ(m_manager->GetLoadedAssetBundle("x.assetpack", false)->m_AssetBundle, bundle);
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

// x depends on a and b, which depend on each other.
TEST_P(FormTest, ACycleInTheManifestStillLoads) {
    for (const char* name : {"x.assetpack", "a.assetpack", "b.assetpack"}) {
        Write(TextBundle(name), name);
    }
    // The manifest leads from x to a, from a to b and from b back to a. Following the dependencies
    // without noting what was visited would not end.
    WriteManifest({{"x.assetpack", {"a.assetpack"}},
                   {"a.assetpack", {"b.assetpack"}},
                   {"b.assetpack", {"a.assetpack"}}});
    ASSERT_TRUE(Initialize());
    Deliveries seen;
    LoadText(GetParam(), "x.assetpack", seen.Record("x"));
    // This load is asynchronous in both forms. It starts while x is still being opened in the
    // async form and after x was delivered in the sync form.
    LoadText(Form::Async, "b.assetpack", seen.Record("b"));
    ASSERT_TRUE(WaitFor(seen, 2));
    EXPECT_EQ(ClassOf(seen.objects[0]), "TextAsset");
    EXPECT_EQ(ClassOf(seen.objects[1]), "TextAsset");
    EXPECT_TRUE(IsOpen("a.assetpack"));
    EXPECT_TRUE(m_manager->LoadRequests().empty());
    // Both loads are taken back here. The counts of a and b must reach zero in spite of their
    // links to each other, or more than the manifest bundle would stay open.
    m_manager->UnloadAssetBundle("b.assetpack", false);
    m_manager->UnloadAssetBundle("x.assetpack", false);
    EXPECT_EQ(m_manager->LoadedAssetBundles().size(), 1u);  // the manifest bundle
}

// a needs c and b, b needs a. Loads of a and b begun in one frame each wait for the other's
// bundle; neither may wait for ever, whatever form the second load takes.
TEST_P(FormTest, BundlesThatNeedEachOtherLoadedInOneFrameBothComplete) {
    WriteTextBundles({{"a.assetpack", {"c.assetpack", "b.assetpack"}},
                      {"b.assetpack", {"a.assetpack"}},
                      {"c.assetpack", {}}});
    ASSERT_TRUE(Initialize());
    engine::LogCapture log;
    Deliveries seen;
    LoadText(Form::Async, "a.assetpack", seen.Record("a"));
    LoadText(GetParam(), "b.assetpack", seen.Record("b"));
    ASSERT_TRUE(WaitFor(seen, 2));
    StepFrames(3);
    auto calls = seen.calls;
    // The test does not fix which of the two loads finishes first, so the labels are sorted before
    // the comparison.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ClassOf(seen.objects[0]), "TextAsset");
    EXPECT_EQ(ClassOf(seen.objects[1]), "TextAsset");
    EXPECT_TRUE(m_manager->LoadRequests().empty());
    EXPECT_EQ(log.Count(LogType::Error), 0u);

    // Each load's references come down again with its unload.
    m_manager->UnloadAssetBundle("a.assetpack", false);
    // Only a's load has been taken back; b is still held by the load made for it.
    EXPECT_TRUE(IsOpen("b.assetpack"));
    m_manager->UnloadAssetBundle("b.assetpack", false);
    EXPECT_EQ(m_manager->LoadedAssetBundles().size(), 1u);  // the manifest bundle
}

// A synchronous load cannot wait for a dependency that an asynchronous load is opening: it is
// served once that open has ended, like a load that joins one in flight.
TEST_F(ResourceManagerTest, ASynchronousLoadWhoseDependencyIsBeingOpenedIsServedAfterIt) {
    WriteTextBundles(
        {{"x.assetpack", {"s.assetpack"}}, {"y.assetpack", {"s.assetpack"}}, {"s.assetpack", {}}});
    ASSERT_TRUE(Initialize());
    engine::LogCapture log;
    Deliveries seen;
    LoadText(Form::Async, "x.assetpack", seen.Record("x"));
    // Makes sure that s is in flight at this point; otherwise the synchronous load below would not
    // meet the situation under test.
    ASSERT_TRUE(m_manager->LoadRequests().contains("s.assetpack"));
    LoadText(Form::Sync, "y.assetpack", seen.Record("y"));
    // The synchronous call has returned without an answer, so a caller cannot rely on its callback
    // having run by then.
    EXPECT_TRUE(seen.calls.empty());
    ASSERT_TRUE(WaitFor(seen, 2));
    EXPECT_EQ(ClassOf(seen.objects[0]), "TextAsset");
    EXPECT_EQ(ClassOf(seen.objects[1]), "TextAsset");
    EXPECT_EQ(log.Count(LogType::Error), 0u);
    EXPECT_EQ(Count("s.assetpack"), 2);  // x's link and y's reference
    m_manager->UnloadAssetBundle("x.assetpack", false);
    m_manager->UnloadAssetBundle("y.assetpack", false);
    EXPECT_EQ(m_manager->LoadedAssetBundles().size(), 1u);
}

TEST_F(ResourceManagerTest, AFileCutShortAfterItOpenedDeliversNullAndTheOtherLoadsGoOn) {
    WriteIconsAndManifest();
    ASSERT_TRUE(Initialize());
    Deliveries seen;
    // This load opens the bundle and reads the texture while the file is still whole. The sprite
    // and the notes are first asked for after the cut.
    m_manager->LoadTextureAssetSync("Art/UI/Icons/Star", seen.Record("texture"));
    ASSERT_EQ(ClassOf(seen.objects.at(0)), "Texture2D");
    // The bundle stays open on the file, which loses every asset's bytes: only header and index
    // are left.
    std::string bytes = IconBundle().ToBytes();
    // Reads the index length as eight little-endian bytes at offset 24 of the header. Bytes 2C 01
    // followed by zeros would give 0x2C + 0x01 * 256 = 300, and the file would be cut to 40 + 300
    // = 340 bytes. The cast to unsigned char matters, because a negative char would be
    // sign-extended and set the upper bits.
    uint64_t indexLength = 0;
    for (int i = 0; i < 8; ++i) {
        indexLength |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[24 + i])) << (8 * i);
    }
    std::filesystem::resize_file(BundleFile("art_ui_icons.assetpack"), 40 + indexLength);

    engine::LogCapture log;
    // A failed read must not escape as an exception from a synchronous load: it is logged, and
    // both callbacks still run, with null.
    EXPECT_NO_THROW(m_manager->LoadSpriteAssetSync("Art/UI/Icons/Star", seen.Record("sprite"),
                                                   seen.Record("sprite func")));
    ASSERT_EQ(seen.calls, (std::vector<std::string>{"texture", "sprite", "sprite func"}));
    EXPECT_EQ(seen.objects[1], nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "became shorter after it was opened"));

    // What was loaded before is still served, and so are asynchronous loads.
    m_manager->LoadTextureAssetSync("Art/UI/Icons/Star", seen.Record("texture again"));
    m_manager->LoadObjectAsset("Art/UI/Icons/Notes", seen.Record("notes"));
    ASSERT_TRUE(WaitFor(seen, 5));
    EXPECT_EQ(seen.calls[3], "texture again");
    // The texture is already in memory, so the same object is delivered without a read from the
    // shortened file.
    EXPECT_EQ(seen.objects[3], seen.objects[0]);
    EXPECT_EQ(seen.calls[4], "notes");
    EXPECT_EQ(seen.objects[4], nullptr);
    EXPECT_TRUE(m_manager->LoadRequests().empty());
    // Four loads found the bundle open or opened it: texture, sprite, texture again and notes.
    // Each keeps its reference even where the asset itself came out as null.
    EXPECT_EQ(Count("art_ui_icons.assetpack"), 4);
}

TEST_F(ResourceManagerTest, ACallbackThatThrowsOrUnloadsLeavesTheOtherRequestsAnswered) {
    WriteIconsAndManifest();
    ASSERT_TRUE(Initialize());
    engine::LogCapture log;
    Deliveries seen;
    // The three requests wait in one queue for the same bundle. The one that throws comes first,
    // so the later answers show that the exception was caught per callback.
    m_manager->LoadSpriteAsset("Art/UI/Icons/Star", [](const ObjectPtr&) {
        throw std::runtime_error("script error in the callback");
    });
    m_manager->LoadSpriteAsset("Art/UI/Icons/Star", [&](const ObjectPtr& object) {
        // Records the object before the unload below, which is thorough and destroys the sprite
        // just delivered. The recorded pointer keeps the object in memory, so IsDestroyed can be
        // asked later.
        seen.Record("unloads")(object);
        m_manager->UnloadAssetBundle("art_ui_icons.assetpack", true);
    });
    m_manager->LoadTextureAsset("Art/UI/Icons/Star", seen.Record("last"));
    // Two answers are awaited for three requests, because the callback that throws records
    // nothing.
    ASSERT_TRUE(WaitFor(seen, 2));
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"unloads", "last"}));
    EXPECT_EQ(ClassOf(seen.objects[0]), "Sprite");
    EXPECT_TRUE(seen.objects[0]->IsDestroyed());
    EXPECT_EQ(seen.objects[1], nullptr);  // the bundle was closed before its turn
    EXPECT_TRUE(log.Contains(LogType::Exception, "script error in the callback"));
    EXPECT_FALSE(IsOpen("art_ui_icons.assetpack"));
}

// The parameter is the flag passed to UnloadAssetBundle: with true the loaded objects are
// destroyed along with the bundle, with false they live on.
class Unloading : public ResourceManagerTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Thoroughly, Unloading, ::testing::Bool());

TEST_P(Unloading, ClosesTheBundleAndDestroysItsObjectsOnlyWhenThorough) {
    bool thorough = GetParam();
    WriteIconsAndManifest();
    ASSERT_TRUE(Initialize());
    engine::LogCapture log;
    std::shared_ptr<engine::Texture2D> star;
    m_manager->LoadTextureAssetSync("Art/UI/Icons/Star", [&](const ObjectPtr& object) {
        star = std::dynamic_pointer_cast<engine::Texture2D>(object);
    });
    ASSERT_TRUE(star);
    // Holding the engine's bundle object makes it possible to ask for its state after the manager
    // has let go of it.
    auto bundle = m_manager->GetLoadedAssetBundle("art_ui_icons.assetpack", true)->m_AssetBundle;

    m_manager->UnloadAssetBundle("Art_UI_Icons", thorough);
    EXPECT_FALSE(IsOpen("art_ui_icons.assetpack"));
    EXPECT_TRUE(bundle->IsUnloaded());
    // The engine's own list has to forget the bundle as well, not just the manager's table.
    EXPECT_EQ(engine::AssetBundle::FindLoaded("art_ui_icons.assetpack"), nullptr);
    // After an unload that is not thorough the texture remains usable with its pixels, although
    // its bundle is closed.
    EXPECT_EQ(star->IsDestroyed(), thorough);
    EXPECT_EQ(star->Pixels().empty(), thorough);
    // Flushing comes before the check, so that a message still pending in LogTools has been
    // written out.
    Tessel::LogTools::Flush();
    EXPECT_TRUE(
        log.Contains(LogType::Log, "art_ui_icons.assetpack has been unloaded successfully"));

    // Unloading what is not open changes nothing; the bundle opens again on demand.
    m_manager->UnloadAssetBundle("art_ui_icons.assetpack", thorough);
    Deliveries seen;
    m_manager->LoadTextureAsset("Art/UI/Icons/Star", seen.Record("again"));
    ASSERT_TRUE(WaitFor(seen, 1));
    EXPECT_EQ(ClassOf(seen.objects[0]), "Texture2D");
    // The count starts at 1 again, so the unload of a closed bundle left no negative count or
    // stale entry behind.
    EXPECT_EQ(Count("art_ui_icons.assetpack"), 1);
}

// The state of the dependencies when the progress-reporting load begins: none listed, two still
// closed, or two already opened by earlier loads of either form.
enum class DependencySetup { None, Fresh, OpenedAsync, OpenedSync };

class ProgressReport : public ResourceManagerTest,
                       public ::testing::WithParamInterface<DependencySetup> {};

std::string SetupName(const ::testing::TestParamInfo<DependencySetup>& info) {
    switch (info.param) {
        case DependencySetup::None:
            return "NoDependency";
        case DependencySetup::Fresh:
            return "FreshDependencies";
        case DependencySetup::OpenedAsync:
            return "DependenciesOpenedAsync";
        case DependencySetup::OpenedSync:
            return "DependenciesOpenedSync";
    }
    // Reached for a value that matches no enumerator, since the switch has no default; without it
    // the function could end without returning a string.
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Setups, ProgressReport,
                         ::testing::Values(DependencySetup::None, DependencySetup::Fresh,
                                           DependencySetup::OpenedAsync,
                                           DependencySetup::OpenedSync),
                         SetupName);

TEST_P(ProgressReport, EndsWithOneAndStops) {
    DependencySetup setup = GetParam();
    for (const char* name : {"top.assetpack", "d1.assetpack", "d2.assetpack"}) {
        Write(TextBundle(name), name);
    }
    std::vector<std::string> dependencies;
    if (setup != DependencySetup::None) {
        dependencies = {"d1.assetpack", "d2.assetpack"};
    }
    WriteManifest({{"top.assetpack", dependencies}, {"d1.assetpack", {}}, {"d2.assetpack", {}}});
    ASSERT_TRUE(Initialize());
    Deliveries seen;
    // Opens d1 and d2 through loads of their own, so that top finds its dependencies ready and has
    // no progress of theirs to wait for.
    if (setup == DependencySetup::OpenedAsync || setup == DependencySetup::OpenedSync) {
        Form form = setup == DependencySetup::OpenedAsync ? Form::Async : Form::Sync;
        LoadText(form, "d1.assetpack", seen.Record("d1"));
        LoadText(form, "d2.assetpack", seen.Record("d2"));
        ASSERT_TRUE(WaitFor(seen, 2));
    }

    std::vector<float> values;
    // This is 0 or 2 depending on the setup. Adding one makes the wait below look for top's own
    // answer and not for the earlier ones.
    size_t before = seen.calls.size();
    LoadText(Form::Async, "top.assetpack", seen.Record("top"),
             [&values](float value) { values.push_back(value); });
    // Waits for the report of completion itself, since the asset's callback is counted separately
    // and the test does not assume which of the two comes first.
    ASSERT_TRUE(StepUntil([&] { return !values.empty() && values.back() >= 1.0f; }));
    ASSERT_TRUE(WaitFor(seen, before + 1));
    // Five more frames would bring out a report repeated after completion; the count of exactly
    // one 1.0 below depends on this.
    StepFrames(5);
    // At least two reports are required, so there must be one below 1.0 before the final value,
    // even without dependencies.
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values.back(), 1.0f);
    EXPECT_EQ(std::count(values.begin(), values.end(), 1.0f), 1);
    for (float value : values) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
    EXPECT_FALSE(m_manager->GetLoadedAssetBundle("top.assetpack", true)->IsLoading);
}

enum class Damage { Missing, Truncated, BadChecksum, NotABundle };

struct FailureCase {
    std::string label;
    Damage damage;
    // This is matched against the captured error lines in addition to the loader's own
    // "OnLoadAsset" line, which names the bundle and is the same for each kind of damage.
    std::string expectedError;  // part of the engine's error line
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

class BadBundles : public ResourceManagerTest,
                   public ::testing::WithParamInterface<std::tuple<FailureCase, Form>> {};

TEST_P(BadBundles, GiveAClearErrorAndRegisterNothing) {
    const auto& [c, form] = GetParam();
    // The bundle is listed in the manifest, so its name resolves and the errors expected below
    // stem from the file alone.
    WriteManifest({{"art_ui_icons.assetpack", {}}});
    ASSERT_TRUE(Initialize());
    std::string good = IconBundle().ToBytes();
    std::string bytes;
    switch (c.damage) {
        case Damage::Missing:
            break;
        case Damage::Truncated:
            // Sixty bytes keep the 40-byte header and cut the file off behind it, so the header
            // promises more than the file holds.
            bytes = good.substr(0, 60);
            break;
        case Damage::BadChecksum:
            bytes = good;
            // The index starts at byte 40, so byte 44 lies behind an intact header. The XOR flips
            // one bit and is sure to change the byte, which leaves the length as it was and makes
            // the checksum fail.
            bytes[44] ^= 0x20;  // inside the index
            break;
        case Damage::NotABundle:
            bytes = "just some text, long enough to hold a header of forty bytes";
            break;
    }
    if (c.damage != Damage::Missing) {
        // For Missing nothing is written, so the file does not exist at all, which is a different
        // case from an empty file.
        WriteBytes("art_ui_icons.assetpack", bytes);
    }

    engine::LogCapture log;
    Deliveries seen;
    // The caller's spelling differs from the normalised name: the failure must still drop the
    // request filed for it.
    if (form == Form::Async) {
        m_manager->LoadBundleAndAsset("Art_UI_Icons", "star", AssetType::Sprite,
                                      seen.Record("star"), {}, {});
        // A bundle that does not open runs no callback, so there is no answer to wait for and the
        // error line marks the end of the load.
        ASSERT_TRUE(StepUntil(
            [&] { return log.Contains(LogType::Error, "OnLoadAsset--->>>art_ui_icons"); }));
    } else {
        m_manager->LoadBundleAndAssetSync("Art_UI_Icons", "star", AssetType::Sprite,
                                          seen.Record("star"), {});
    }
    StepFrames(3);
    EXPECT_TRUE(log.Contains(LogType::Error, "OnLoadAsset--->>>art_ui_icons.assetpack"));
    EXPECT_TRUE(log.Contains(LogType::Error, c.expectedError)) << c.expectedError;
    // This differs from an asset missing in a good bundle, where the callbacks run with null. Here
    // they are not called, and a caller learns of the failure from the log alone.
    EXPECT_TRUE(seen.calls.empty());
    EXPECT_FALSE(IsOpen("art_ui_icons.assetpack"));
    EXPECT_TRUE(m_manager->LoadRequests().empty());
    EXPECT_EQ(engine::AssetBundle::FindLoaded("art_ui_icons.assetpack"), nullptr);

    // Nothing is left over: once the file is good, the same load works.
    Write(IconBundle(), "art_ui_icons.assetpack");
    m_manager->LoadSpriteAsset("Art/UI/Icons/Star", seen.Record("again"));
    ASSERT_TRUE(WaitFor(seen, 1));
    EXPECT_EQ(ClassOf(seen.objects[0]), "Sprite");
    EXPECT_EQ(Count("art_ui_icons.assetpack"), 1);
}

// Four kinds of damage in two forms make eight tests. The quoted fragments leave out the path that
// follows in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBundles,
    ::testing::Combine(
        ::testing::Values(FailureCase{"Missing", Damage::Missing, "cannot open asset bundle '"},
                          FailureCase{"Truncated", Damage::Truncated, "asset bundle '"},
                          FailureCase{"BadChecksum", Damage::BadChecksum, "checksum mismatch"},
                          FailureCase{"NotABundle", Damage::NotABundle, "asset bundle '"}),
        ::testing::Values(Form::Async, Form::Sync)),
    [](const auto& info) {
        return std::get<0>(info.param).label + FormName(std::get<1>(info.param));
    });

TEST_F(ResourceManagerTest, AManifestBundleThatDoesNotOpenNeverReportsReady) {
    engine::LogCapture log;
    bool ready = false;
    // No manifest bundle has been written, so the open fails and `ready` must keep its value. A
    // caller that waits for this callback gets no sign of the failure other than the error line.
    m_manager->Initialize("StreamingAssets", [&ready] { ready = true; });
    ASSERT_TRUE(StepUntil(
        [&] { return log.Contains(LogType::Error, "OnLoadAsset--->>>StreamingAssets"); }));
    // The error has been logged already; these frames leave room for a callback that would come
    // late.
    StepFrames(5);
    EXPECT_FALSE(ready);
    EXPECT_TRUE(m_manager->LoadedAssetBundles().empty());
    EXPECT_TRUE(m_manager->LoadRequests().empty());
    EXPECT_FALSE(m_manager->AssetBundleManifest());
}

}  // namespace

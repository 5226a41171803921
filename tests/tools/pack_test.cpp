#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/animator_controller.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/font.h"
#include "engine/assets/material.h"
#include "engine/assets/object_template.h"
#include "engine/assets/scene_asset.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"
#include "engine/core/text_asset.h"
#include "frame/default_i18n_config.h"
#include "script/base_scripts.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/cli.h"
#include "tools/pack/packer.h"
#include "util/archive_check.h"
#include "util/encrypt_utils.h"
#include "util/game_utils.h"
#include "util/patch_zip.h"
#include "util/util.h"
#include "util/zip_utils.h"

namespace {

namespace fs = std::filesystem;
using engine::AssetType;
using namespace Tessel;
using tessel_test::TempDir;

constexpr const char* kKey = "k3Y!t9Qz";
constexpr const char* kPassword = "Zq7-archive-password-31-chars!!";

std::string Png(int width, int height, engine::Color32 color) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) {
        rgba.insert(rgba.end(), {color.r, color.g, color.b, color.a});
    }
    return engine::Texture2D::EncodePng(width, height, rgba);
}

// Every file below `root`, hidden ones included, with its content: what "nothing was written"
// is checked against.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!fs::exists(root, error)) {
        return files;
    }
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(item.path(), root).generic_string();
        files[relative] = item.is_regular_file() ? Util::GetFileText(item.path().string()) : "/";
    }
    return files;
}

std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& [path, content] : Snapshot(root)) {
        if (content != "/") {
            files.push_back(path);
        }
    }
    return files;
}

// The message of the PackError that `action` throws, or a failure.
std::string PackErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const pack::PackError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no PackError";
    return {};
}

std::string Decipher(const std::string& bytes, const std::string& key) {
    auto plain = EncryptUtils::DESDecrypt(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, key, key);
    return {plain.begin(), plain.end()};
}

// A private key of `type` ("ED25519", or "EC" for a key of the wrong kind) written as PEM, as
// `openssl genpkey` writes it.
std::string WriteKey(const TempDir& dir, const std::string& name, const char* type) {
    EVP_PKEY* key = std::string(type) == "EC" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                                              : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return dir.Write(name, pem);
}

// The base64 of the raw public key, taken here independently of the tool.
std::string RawPublicKeyBase64(const std::string& pemFile) {
    std::string pem = Util::GetFileText(pemFile);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &size);
    EVP_PKEY_free(key);
    unsigned char text[64] = {};
    int length = EVP_EncodeBlock(text, raw, static_cast<int>(size));
    return std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length));
}

// The key material between the PEM armour lines: what must never be printed.
std::string PemBody(const std::string& pemFile) {
    std::string pem = Util::GetFileText(pemFile);
    size_t start = pem.find('\n') + 1;
    return pem.substr(start, pem.find("\n-----END") - start);
}

// How the script host turns a script name into an asset name of the script bundle.
std::string ScriptAsset(std::string name) {
    size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash != 0) {
        name = name.substr(slash + 1);
    }
    if (!name.ends_with(".lua")) {
        name += ".lua";
    }
    return name + ".bytes";
}

TEST(PackAssetKindTest, SuffixesPickTheAssetKind) {
    const std::pair<const char*, std::optional<AssetType>> cases[] = {
        {"Star.png", AssetType::Texture2D},
        {"STAR.PNG", AssetType::Texture2D},
        {"Items.json", AssetType::Text},
        {"table.csv", AssetType::Text},
        {"blob.bytes", AssetType::Text},
        {"Star.sprite.json", AssetType::Sprite},
        {"Gray.mat.json", AssetType::Material},
        {"Panel.prefab.json", AssetType::ObjectTemplate},
        {"Main.scene.json", AssetType::Scene},
        {"Hero.controller.json", AssetType::AnimatorController},
        {"Atlas.data.json", AssetType::Data},
        {"Title.ttf", AssetType::Font},
        {"Title.OTF", AssetType::Font},
        {"Hero.model.json", AssetType::CharacterModel},
        {"Panel.old.json", AssetType::Text},  // only the known compound suffixes count
        {"sprite.json", AssetType::Text},
        {"voice.wav", std::nullopt},
        {"README", std::nullopt},
        {"png", std::nullopt},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(pack::AssetKindOf(name), kind) << name;
    }
}

class PackBundlesTest : public tessel_test::EngineTest {
  protected:
    std::shared_ptr<engine::AssetBundle> Open(const std::string& bundle) {
        return engine::AssetBundle::LoadFromFile(m_out.File(bundle));
    }

    TempDir m_source;
    TempDir m_out;
};

TEST_F(PackBundlesTest, BundlesHoldEveryAssetWhereTheManagerLooksForIt) {
    std::string star = Png(2, 3, {255, 0, 0, 255});
    m_source.Write("Art/UI/Icons/Star.png", star);
    m_source.Write("Art/UI/Icons/Star.sprite.json", R"({"texture": "Star", "pivot": [0, 1]})");
    m_source.Write("Art/UI/Icons/Gray.mat.json",
                   R"({"floats": {"_Amount": 0.25}, "textures": {"_MainTex": "star"}})");
    m_source.Write("Art/UI/Panel.prefab.json", R"({"root": {"name": "Panel"}})");
    m_source.Write("Art/UI/Readme.txt", "plain text");
    m_source.Write("Art/UI/.DS_Store", "editor litter");
    m_source.Write("Art/Common/Hero.controller.json", R"({"states": ["Idle", "Run"]})");
    m_source.Write("Art/Common/Atlas.data.json",
                   R"({"class": "AlphaAtlasManager", "data": {"names": ["a"]}})");
    m_source.Write("Art/Common/Blob.bytes", std::string("\0\1\2\xff", 4));
    m_source.Write("Art/Scenes/Main/Main.scene.json",
                   R"({"roots": [{"name": "A"}, {"name": "B"}]})");
    // Everything of a configuration bundle is loaded as text, so it is stored as text.
    m_source.Write("Art/Config/Tables/Items.json", R"({"sword": 3})");
    m_source.Write("Art/Config/Tables/Icon.png", star);
    std::string description =
        m_source.Write("bundles.json", R"({"art_ui_icons.assetpack": ["art_ui.assetpack"],
                            "art_ui.assetpack": ["art_common.assetpack"]})");

    pack::BundlesReport report = pack::PackBundles(m_source.Path(), m_out.Path(), description);

    std::vector<std::string> expected{
        "StreamingAssets",           "art_common.assetpack", "art_config_tables.assetpack",
        "art_scenes_main.assetpack", "art_ui.assetpack",     "art_ui_icons.assetpack"};
    EXPECT_EQ(FilesBelow(m_out.Path()), expected);
    EXPECT_EQ(report.bundles.size(), 5u);
    EXPECT_EQ(report.assetCount, 11u);

    std::map<std::string, std::shared_ptr<engine::AssetBundle>> opened;
    auto bundle = [&](const std::string& name) -> engine::AssetBundle& {
        auto& open = opened[name];
        if (!open) {
            open = Open(name);
        }
        return *open;
    };
    // Asset paths as callers give them, through the shell's own name helpers.
    auto load = [&](const std::string& assetPath, AssetType type) {
        return bundle(GameUtils::GetAbName(assetPath))
            .LoadAsset(GameUtils::GetFileName(assetPath), type);
    };
    auto texture = std::dynamic_pointer_cast<engine::Texture2D>(
        load("Art/UI/Icons/Star", AssetType::Texture2D));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 2);
    EXPECT_EQ(texture->GetPixel(1, 2), (engine::Color32{255, 0, 0, 255}));
    auto sprite =
        std::dynamic_pointer_cast<engine::Sprite>(load("Art/UI/Icons/Star", AssetType::Sprite));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->Texture(), texture);
    EXPECT_EQ(sprite->Pivot().y, 1.0f);
    auto material =
        std::dynamic_pointer_cast<engine::Material>(load("Art/UI/Icons/Gray", AssetType::Material));
    ASSERT_TRUE(material);
    EXPECT_EQ(material->GetFloat("_Amount"), 0.25f);
    EXPECT_EQ(material->GetTexture("_MainTex"), texture);
    auto panel = std::dynamic_pointer_cast<engine::ObjectTemplate>(
        load("Art/UI/Panel", AssetType::ObjectTemplate));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->RootName(), "Panel");
    auto readme =
        std::dynamic_pointer_cast<engine::TextAsset>(load("Art/UI/Readme", AssetType::Text));
    ASSERT_TRUE(readme);
    EXPECT_EQ(readme->Text(), "plain text");
    EXPECT_EQ(bundle("art_ui.assetpack").GetAllAssetNames(),
              (std::vector<std::string>{"panel", "readme"}));
    auto hero = std::dynamic_pointer_cast<engine::AnimatorController>(
        load("Art/Common/Hero", AssetType::AnimatorController));
    ASSERT_TRUE(hero);
    EXPECT_TRUE(hero->HasState("Run"));
    auto atlas =
        std::dynamic_pointer_cast<engine::DataAsset>(load("Art/Common/Atlas", AssetType::Data));
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->ClassName(), "AlphaAtlasManager");
    auto blob =
        std::dynamic_pointer_cast<engine::TextAsset>(load("Art/Common/Blob", AssetType::Text));
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->Text(), std::string_view("\0\1\2\xff", 4));
    auto scene = std::dynamic_pointer_cast<engine::SceneAsset>(
        load("Art/Scenes/Main/Main", AssetType::Scene));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->RootCount(), 2u);
    auto icon = std::dynamic_pointer_cast<engine::TextAsset>(
        load("Art/Config/Tables/Icon", AssetType::Text));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Text(), star);

    EXPECT_EQ(bundle("art_ui_icons.assetpack").Dependencies(),
              std::vector<std::string>{"art_ui.assetpack"});
    auto manifest =
        bundle("StreamingAssets").LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (std::vector<std::string>{expected.begin() + 1, expected.end()}));
    EXPECT_EQ(manifest->GetAllDependencies("art_ui_icons.assetpack"),
              (std::vector<std::string>{"art_ui.assetpack", "art_common.assetpack"}));
    EXPECT_TRUE(manifest->GetAllDependencies("art_scenes_main.assetpack").empty());
}

TEST_F(PackBundlesTest, FontFilesBecomeFontAssetsThatDrawTheirGlyphs) {
    std::filesystem::create_directories(m_source.File("Art/Fonts"));
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               m_source.File("Art/Fonts/Title.ttf"));
    pack::PackBundles(m_source.Path(), m_out.Path());
    auto font = std::dynamic_pointer_cast<engine::Font>(
        Open("art_fonts.assetpack")->LoadAsset("title", AssetType::Font));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->FamilyName(), "DejaVu Sans");
    EXPECT_GT(font->RenderGlyph(U'A', 24, engine::FontStyle::Normal).width, 0);
}

TEST_F(PackBundlesTest, BadSourcesAreRefusedAndTheOutputStaysAsItWas) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // beside Art/UI/A.txt and Art/Common/B.txt
        std::string description;                   // bundles.json, none when empty
        const char* error;
    };
    const Case cases[] = {
        {"unknown kind", {{"Art/UI/notes.md", "x"}}, "", "Art/UI/notes.md: unknown asset kind"},
        {"file at the top", {{"Top.txt", "x"}}, "", "/Top.txt: files must lie in a folder below"},
        {"description not JSON", {}, "{\"art_ui.assetpack\": [", "is not valid JSON"},
        {"description not an object", {}, "[]", "must be a JSON object mapping bundle names"},
        {"list of numbers", {}, R"({"art_ui.assetpack": [1]})", "must be a list of bundle names"},
        {"unknown dependency",
         {},
         R"({"art_ui.assetpack": ["art_gone.assetpack"]})",
         "'art_ui.assetpack' depends on 'art_gone.assetpack', which is not a bundle"},
        {"unknown bundle", {}, R"({"art_gone.assetpack": []})", "'art_gone.assetpack' is not a"},
        {"self", {}, R"({"art_ui.assetpack": ["art_ui.assetpack"]})", "depends on itself"},
        {"cycle",
         {},
         R"({"art_ui.assetpack": ["art_common.assetpack"],
             "art_common.assetpack": ["art_ui.assetpack"]})",
         "cycle: art_common.assetpack -> art_ui.assetpack -> art_common.assetpack"},
        {"two folders, one bundle",
         {{"Art/UI/X/C.txt", "x"}, {"Art/UI_X/D.txt", "x"}},
         "",
         "/Art/UI_X both make the bundle art_ui_x.assetpack"},
        {"one asset twice",
         {{"Art/UI/a.json", "{}"}},
         "",
         "/Art/UI/a.json are both the TextAsset 'a' of art_ui.assetpack"},
        {"damaged PNG", {{"Art/UI/Star.png", "not a png"}}, "", "Art/UI/Star.png: not a readable"},
        {"damaged font",
         {{"Art/UI/Title.ttf", "not a font"}},
         "",
         "Art/UI/Title.ttf: not a readable font"},
        {"sprite without its texture",
         {{"Art/UI/Star.sprite.json", R"({"texture": "star"})"}, {"Art/Common/Star.png", ""}},
         "",
         "Art/UI/Star.sprite.json: the Texture2D 'star' it refers to is not in its folder"},
        {"template not JSON", {{"Art/UI/P.prefab.json", "{oops"}}, "", "Art/UI/P.prefab.json"},
        {"scene without roots", {{"Art/UI/S.scene.json", "{}"}}, "", "a scene needs 'roots'"},
        {"folder ending in a dot", {{"Art/v1./UI/C.txt", "x"}}, "", "may not end with '.'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir source;
        TempDir out;
        source.Write("Art/UI/A.txt", "a");
        source.Write("Art/Common/B.txt", "b");
        for (const auto& [path, content] : c.files) {
            source.Write(path, path.ends_with(".png") && content.empty() ? Png(1, 1, {}) : content);
        }
        std::string description =
            c.description.empty() ? "" : source.Write("bundles.json", c.description);
        out.Write("art_ui.assetpack", "the earlier build");
        auto before = Snapshot(out.Path());
        std::string error =
            PackErrorOf([&] { pack::PackBundles(source.Path(), out.Path(), description); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(Snapshot(out.Path()), before);
    }

    TempDir out;
    EXPECT_NE(PackErrorOf([&] {
                  pack::PackBundles(m_source.File("none"), out.Path());
              }).find("the asset folder " + m_source.File("none") + " does not exist"),
              std::string::npos);
    m_source.Write("Art/UI/A.txt", "a");
    fs::create_symlink(m_source.File("Art/UI/A.txt"), m_source.File("Art/UI/Link.txt"));
    EXPECT_NE(PackErrorOf([&] {
                  pack::PackBundles(m_source.Path(), out.Path());
              }).find("Link.txt is a symbolic link"),
              std::string::npos);
    EXPECT_NE(PackErrorOf([&] {
                  pack::PackBundles(m_source.Path(), m_source.File("Art/out"));
              }).find("must not lie inside the asset folder"),
              std::string::npos);
    EXPECT_TRUE(Snapshot(out.Path()).empty());
    EXPECT_FALSE(m_source.Exists("Art/out"));
}

class PackScriptsTest : public tessel_test::EngineTest {
  protected:
    TempDir m_work;
};

TEST_F(PackScriptsTest, TheBundleDeciphersToEveryScriptUnderTheLoadersName) {
    std::map<std::string, std::string> scripts{
        {"Lua/Main.lua", "function Main() end\n"},
        {"Lua/Logic/Game.lua", "Game = {}\n"},
        {"Lua/Logic/Network.lua", "Network = {}\n"},
        {"Lua/Manager/PlatformManager.lua", "PlatformManager = {}\n"},
        {"Base/binding.lua", "return 1\n"},
    };
    for (const auto& [path, text] : scripts) {
        m_work.Write(path, text);
    }
    std::string key = m_work.Write("econfig.txt", kKey);

    pack::ScriptsReport report = pack::PackScripts({m_work.File("Lua"), m_work.File("Base")}, key,
                                                   m_work.File("out/lua/lua.assetpack"));

    std::string sealed = m_work.Read("out/lua/lua.assetpack");
    EXPECT_EQ(report.bytes, sealed.size());
    EXPECT_THROW(engine::AssetBundle::LoadFromMemory(sealed), engine::FormatError);
    auto bundle = engine::AssetBundle::LoadFromMemory(Decipher(sealed, kKey));
    // The script host's own scripts come along in every bundle.
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"Game.lua.bytes", "Main.lua.bytes", "Network.lua.bytes",
                                        "PlatformManager.lua.bytes", "binding.lua.bytes",
                                        "tessel_coroutine.lua.bytes", "tessel_event.lua.bytes"}));
    for (const Tessel::BaseScript& base : Tessel::BaseScripts()) {
        auto text = bundle->LoadAsset<engine::TextAsset>(std::string(base.name) + ".lua.bytes");
        ASSERT_TRUE(text) << base.name;
        EXPECT_EQ(text->Text(), base.text);
    }
    // The names the shell and the scripts use for them.
    const std::pair<const char*, const char*> lookups[] = {
        {"Main.lua", "Lua/Main.lua"},
        {"Logic/Game", "Lua/Logic/Game.lua"},
        {"Game", "Lua/Logic/Game.lua"},
        {"Logic/Network", "Lua/Logic/Network.lua"},
        {"Manager/PlatformManager", "Lua/Manager/PlatformManager.lua"},
        {"binding", "Base/binding.lua"},
    };
    for (const auto& [name, source] : lookups) {
        auto text = bundle->LoadAsset<engine::TextAsset>(ScriptAsset(name));
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(text->Text(), scripts.at(source)) << name;
    }
}

TEST_F(PackScriptsTest, BadScriptsOrKeysAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::string key;
        const char* error;
    };
    const Case cases[] = {
        {"key with a line break",
         {{"Main.lua", ""}},
         std::string(kKey) + "\n",
         "the key text must be exactly 8 bytes, not 9"},
        {"short key", {{"Main.lua", ""}}, "abc", "exactly 8 bytes, not 3"},
        {"shared base name",
         {{"Logic/Game.lua", ""}, {"UI/game.lua", ""}},
         kKey,
         "share the base name 'game.lua'"},
        {"not a script",
         {{"Main.lua", ""}, {"notes.txt", ""}},
         kKey,
         "notes.txt: not a Lua script"},
        {"syntax error",
         {{"Logic/Bad.lua", "local x = 1\nif x then\n"}},
         kKey,
         "Logic/Bad.lua:3: 'end' expected"},
        {"no scripts", {{".hidden.lua", ""}}, kKey, "no Lua scripts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        work.Write("Lua/.keep", "");
        for (const auto& [path, text] : c.files) {
            work.Write("Lua/" + path, text);
        }
        std::string key = work.Write("econfig.txt", c.key);
        std::string error = PackErrorOf(
            [&] { pack::PackScripts({work.File("Lua")}, key, work.File("out/lua.assetpack")); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.find(kKey), std::string::npos) << "the key text was shown";
        EXPECT_FALSE(work.Exists("out"));
    }
    std::string key = m_work.Write("econfig.txt", kKey);
    EXPECT_NE(PackErrorOf([&] {
                  pack::PackScripts({m_work.File("Lua")}, key, m_work.File("lua.assetpack"));
              }).find("the script folder " + m_work.File("Lua") + " does not exist"),
              std::string::npos);
}

TEST(PackFileListTest, ListsEveryFileWithItsMd5InPathOrder) {
    TempDir dir;
    dir.Write("b.assetpack", "bundle b");
    dir.Write("a.assetpack", "bundle a");
    dir.Write("lua/lua.assetpack", "scripts");
    dir.Write("lua/files.txt", "only the top list is left out");
    dir.Write("files.txt", "stale|00000000000000000000000000000000\n");
    dir.Write(".hidden", "x");

    pack::FileListReport report = pack::WriteFileList(dir.Path());

    std::string expected;
    for (const char* path : {"a.assetpack", "b.assetpack", "lua/files.txt", "lua/lua.assetpack"}) {
        expected += std::string(path) + "|" + Util::md5file(dir.File(path)) + "\n";
    }
    EXPECT_EQ(dir.Read("files.txt"), expected);
    EXPECT_EQ(report.files, 4u);
    pack::WriteFileList(dir.Path());
    EXPECT_EQ(dir.Read("files.txt"), expected);

    EXPECT_NE(PackErrorOf([&] { pack::WriteFileList(dir.File("gone")); }).find("does not exist"),
              std::string::npos);
    dir.Write("bad|name.txt", "x");
    EXPECT_NE(PackErrorOf([&] { pack::WriteFileList(dir.Path()); }).find("bad|name.txt: a name"),
              std::string::npos);
    EXPECT_EQ(dir.Read("files.txt"), expected);
}

// PatchZip takes the archive password from the packaged settings, as the client does.
class PackUpdateTest : public tessel_test::EngineTest {
  protected:
    PackUpdateTest() {
        m_settings = m_package.Write("Resources/settings.txt",
                                     std::string("archive_password=") + kPassword + "\n");
        m_work.Write("old/same.assetpack", "unchanged");
        m_work.Write("old/art_ui.assetpack", "ui v1");
        m_work.Write("old/dropped.assetpack", "gone in the new build");
        m_work.Write("new/same.assetpack", "unchanged");
        m_work.Write("new/art_ui.assetpack", "ui v2");
        m_work.Write("new/lua/lua.assetpack", "new scripts");
        pack::WriteFileList(m_work.File("old"));
        pack::WriteFileList(m_work.File("new"));
    }

    pack::UpdateOptions Options(std::string old) {
        return {std::move(old), m_work.File("new"),
                m_settings,     "http://cdn.test/res/",
                "13",           m_work.File("dist/res_13.zip")};
    }

    std::string m_settings;
    TempDir m_work;
};

TEST_F(PackUpdateTest, TheArchiveHoldsExactlyWhatChangedAndTheEntryDescribesIt) {
    for (bool throughList : {false, true}) {
        SCOPED_TRACE(throughList ? "old build as its files.txt" : "old build as a folder");
        pack::UpdateReport report = pack::PackUpdate(
            Options(throughList ? m_work.File("old/files.txt") : m_work.File("old")));

        EXPECT_EQ(report.added, std::vector<std::string>{"lua/lua.assetpack"});
        EXPECT_EQ(report.changed, (std::vector<std::string>{"art_ui.assetpack", "files.txt"}));
        EXPECT_EQ(report.removed, 1u);
        std::string archive = m_work.File("dist/res_13.zip");
        uint64_t size = fs::file_size(archive);
        EXPECT_EQ(report.size, size);

        auto entry = engine::Json::parse(m_work.Read("dist/res_13.zip.json"));
        EXPECT_EQ(entry, (engine::Json{{"size", std::to_string(size)},
                                       {"url", "http://cdn.test/res/res_13.zip"},
                                       {"ver", "13"},
                                       {"sha256", ArchiveCheck::Sha256Hex(archive)}}));
        EXPECT_EQ(report.sha256, entry["sha256"]);
        EXPECT_TRUE(report.signature.empty());

        TempDir unpacked;
        {
            engine::LogCapture quiet;
            EXPECT_FALSE(ZipUtils::UnzipFile(archive, unpacked.Path())) << "not enciphered";
        }
        TempDir data;
        PatchZip::decompress(archive, data.Path());
        EXPECT_EQ(FilesBelow(data.Path()),
                  (std::vector<std::string>{"art_ui.assetpack", "files.txt", "lua/lua.assetpack"}));
        EXPECT_EQ(data.Read("art_ui.assetpack"), "ui v2");
        EXPECT_EQ(data.Read("files.txt"), m_work.Read("new/files.txt"));
        EXPECT_EQ(data.Read("lua/lua.assetpack"), "new scripts");
    }
    // A full URL is taken as it is.
    auto options = Options(m_work.File("old"));
    options.url = "http://cdn.test/res/any-name.zip";
    EXPECT_EQ(pack::PackUpdate(options).url, options.url);
}

TEST_F(PackUpdateTest, ASignedEntryCarriesASignatureThatTheClientsCheckAccepts) {
    std::string key = WriteKey(m_work, "keys/update.pem", "ED25519");
    auto options = Options(m_work.File("old"));
    options.signKeyFile = key;
    pack::UpdateReport report = pack::PackUpdate(options);

    std::string archive = m_work.File("dist/res_13.zip");
    auto entry = engine::Json::parse(m_work.Read("dist/res_13.zip.json"));
    ASSERT_TRUE(entry.contains("sig"));
    EXPECT_EQ(entry["sig"], report.signature);
    EXPECT_EQ(entry["sha256"], ArchiveCheck::Sha256Hex(archive));
    std::string publicKey = pack::SigningPublicKey(key);
    EXPECT_EQ(publicKey, RawPublicKeyBase64(key));
    EXPECT_TRUE(ArchiveCheck::VerifySignature(publicKey, report.signature, archive));

    // The signature covers the archive's bytes: another build's archive does not pass with it.
    m_work.Write("new/art_ui.assetpack", "ui v3");
    pack::WriteFileList(m_work.File("new"));
    options.out = m_work.File("dist/res_14.zip");
    options.version = "14";
    pack::UpdateReport next = pack::PackUpdate(options);
    EXPECT_FALSE(ArchiveCheck::VerifySignature(publicKey, report.signature, next.archive));
    EXPECT_TRUE(ArchiveCheck::VerifySignature(publicKey, next.signature, next.archive));
    EXPECT_FALSE(
        ArchiveCheck::VerifySignature(RawPublicKeyBase64(WriteKey(m_work, "other.pem", "ED25519")),
                                      next.signature, next.archive));
}

TEST_F(PackUpdateTest, BadInputsAreRefusedAndNoArchiveIsWritten) {
    std::string ecKey = WriteKey(m_work, "ec.pem", "EC");
    std::string notPem = m_work.Write("not.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n");
    std::string noPassword = m_work.Write("nopassword.txt", "web_config_host=config.test\n");
    std::string badList = m_work.Write("bad-files.txt", "art_ui.assetpack|123\n");
    struct Case {
        const char* what;
        std::function<void(pack::UpdateOptions&)> change;
        std::string error;
    };
    const Case cases[] = {
        {"no password", [&](auto& o) { o.settingsFile = noPassword; }, "'archive_password'"},
        {"no settings", [&](auto& o) { o.settingsFile = m_work.File("none.txt"); },
         "cannot read the settings file"},
        {"nothing changed", [&](auto& o) { o.oldBuild = m_work.File("new"); },
         "nothing changed between"},
        {"version not a number", [](auto& o) { o.version = "1.3"; },
         "the version '1.3' is not a resource version"},
        {"old list malformed", [&](auto& o) { o.oldBuild = badList; },
         "bad-files.txt line 1: not of the form path|md5"},
        {"old build missing", [&](auto& o) { o.oldBuild = m_work.File("older"); },
         "the old build " + m_work.File("older") + " does not exist"},
        {"archive inside the build", [&](auto& o) { o.out = m_work.File("new/res.zip"); },
         "must not lie inside a build"},
        {"url with blanks", [](auto& o) { o.url = "http://cdn.test/a b.zip"; }, "holds blanks"},
        {"signing key missing", [&](auto& o) { o.signKeyFile = m_work.File("none.pem"); },
         "none.pem"},
        {"signing key not PEM", [&](auto& o) { o.signKeyFile = notPem; },
         "not.pem: not a PEM private key"},
        {"signing key not Ed25519", [&](auto& o) { o.signKeyFile = ecKey; },
         "ec.pem: the private key is not an Ed25519 key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pack::UpdateOptions options = Options(m_work.File("old"));
        c.change(options);
        std::string error = PackErrorOf([&] { pack::PackUpdate(options); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.find(kPassword), std::string::npos) << "the password was shown";
        EXPECT_EQ(error.find(PemBody(ecKey).substr(0, 20)), std::string::npos) << "a key was shown";
        EXPECT_FALSE(m_work.Exists("dist"));
        EXPECT_FALSE(m_work.Exists("new/res.zip"));
    }

    // A list that no longer matches its folder would reach the phones with the archive.
    m_work.Write("new/art_ui.assetpack", "ui v3");
    EXPECT_NE(PackErrorOf([&] {
                  pack::PackUpdate(Options(m_work.File("old")));
              }).find("files.txt does not match the files beside it"),
              std::string::npos);
    EXPECT_FALSE(m_work.Exists("dist"));
}

TEST(PackTextsTest, TheTableHoldsEveryTextUnderItsId) {
    TempDir dir;
    std::string json = dir.Write("texts.json", R"({"16": "下载中 {0}", "1": "Checking", "0": "",
                                                   "2147483647": "last"})");
    pack::TextsReport report = pack::PackTexts(json, dir.File("out/languageDefault.bytes"));
    EXPECT_EQ(report.texts, 4u);
    std::string bytes = dir.Read("out/languageDefault.bytes");
    EXPECT_EQ(report.bytes, bytes.size());
    auto table = DefaultI18nConfig::DecodeTable(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_EQ(table, (std::map<int, std::string>{
                         {0, ""}, {1, "Checking"}, {16, "下载中 {0}"}, {2147483647, "last"}}));
}

TEST(PackTextsTest, BadTextsAreRefusedAndTheTableStaysAsItWas) {
    TempDir dir;
    std::string table = dir.Write("languageDefault.bytes", "the table of the last build");
    struct Case {
        const char* json;
        std::string error;
    };
    const Case cases[] = {
        {R"({"1": "a",)", "not JSON"},
        {R"(["a", "b"])", "must hold one JSON object"},
        {R"({"x": "a"})", "'x' is not a text id"},
        {R"({"01": "a"})", "'01' is not a text id"},
        {R"({"-1": "a"})", "'-1' is not a text id"},
        {R"({"1.5": "a"})", "'1.5' is not a text id"},
        {R"({"2147483648": "a"})", "'2147483648' is not a text id"},
        {R"({"": "a"})", "'' is not a text id"},
        {R"({"1": 7})", "the text 1 is not a string"},
        {R"({"1": ["a"]})", "the text 1 is not a string"},
        {R"({"3": "a", "1": "b", "3": "c"})", "the text id 3 is given twice"},
        {"{\"1\": \"\xff\"}", "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string json = dir.Write("texts.json", c.json);
        std::string error = PackErrorOf([&] { pack::PackTexts(json, table); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(dir.Read("languageDefault.bytes"), "the table of the last build");
    }
    EXPECT_NE(PackErrorOf([&] { pack::PackTexts(dir.File("none.json"), table); }).find("none.json"),
              std::string::npos);
    EXPECT_EQ(FilesBelow(dir.Path()),
              (std::vector<std::string>{"languageDefault.bytes", "texts.json"}));
}

// A game's source tree as docs/packaging.md lays it out.
void WriteGame(const TempDir& game) {
    game.Write("Resources/settings.txt", std::string("archive_password=") + kPassword + "\n");
    game.Write("Resources/config.txt",
               "CHANNEL_ID=1001\r\nAPK_VERSION=1.0.0\r\nRES_VERSION=12\r\n");
    game.Write("Resources/econfig.txt", kKey);
    game.Write("Resources/Default/Config/languageDefault.bytes", std::string("\0\1", 2));
    game.Write("Assets/Art/UI/Star.png", Png(1, 1, {0, 0, 255, 255}));
    game.Write("Assets/Art/Common/Strings.json", R"({"hello": "world"})");
    game.Write("bundles.json", R"({"art_ui.assetpack": ["art_common.assetpack"]})");
    game.Write("Lua/Main.lua", "function Main() end\n");
    game.Write("Lua/Logic/Game.lua", "Game = {}\n");
}

class PackAllTest : public tessel_test::EngineTest {
  protected:
    TempDir m_game;
};

TEST_F(PackAllTest, ThePackageIsWhatTheShellReads) {
    WriteGame(m_game);
    m_package.Write("StreamingAssets/stale.assetpack", "from an earlier build");

    pack::AllReport report = pack::PackAll(m_game.Path(), m_package.Path());

    EXPECT_EQ(
        FilesBelow(m_package.Path()),
        (std::vector<std::string>{
            "Resources/Default/Config/languageDefault.bytes", "Resources/Fonts/DejaVuSans.ttf",
            "Resources/Fonts/DroidSansFallbackFull.ttf", "Resources/config.txt",
            "Resources/econfig.txt", "Resources/settings.txt", "StreamingAssets/StreamingAssets",
            "StreamingAssets/art_common.assetpack", "StreamingAssets/art_ui.assetpack",
            "StreamingAssets/files.txt", "StreamingAssets/lua/lua.assetpack"}));
    EXPECT_EQ(report.resources, 4u);
    EXPECT_EQ(report.fonts, 2u);
    EXPECT_EQ(report.listed, 4u);
    EXPECT_EQ(report.scripts.assets.size(), 2u + Tessel::BaseScripts().size());

    // The shell's own readers of the package: resources, settings, script key, file list.
    auto key = engine::Resources::LoadText("econfig");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Text(), kKey);
    EXPECT_EQ(PatchZip::GetZipPassword(), kPassword);
    std::string streaming = m_package.File("StreamingAssets");
    std::string list;
    for (const char* path :
         {"StreamingAssets", "art_common.assetpack", "art_ui.assetpack", "lua/lua.assetpack"}) {
        list += std::string(path) + "|" + Util::md5file(streaming + "/" + path) + "\n";
    }
    EXPECT_EQ(m_package.Read("StreamingAssets/files.txt"), list);
    auto scripts = engine::AssetBundle::LoadFromMemory(
        Decipher(m_package.Read("StreamingAssets/lua/lua.assetpack"), std::string(key->Text())));
    EXPECT_TRUE(scripts->Contains("Game.lua.bytes"));
    auto manifest = engine::AssetBundle::LoadFromFile(streaming + "/StreamingAssets")
                        ->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetDirectDependencies("art_ui.assetpack"),
              std::vector<std::string>{"art_common.assetpack"});

    // The next build, as an update against this one: both given as package folders.
    TempDir next;
    m_game.Write("Lua/Logic/Game.lua", "Game = {version = 2}\n");
    pack::PackAll(m_game.Path(), next.Path());
    pack::UpdateReport update =
        pack::PackUpdate({m_package.Path(), next.Path(), m_game.File("Resources/settings.txt"),
                          "http://cdn.test/", "13", next.File("res_13.zip")});
    EXPECT_TRUE(update.added.empty());
    EXPECT_EQ(update.changed, (std::vector<std::string>{"lua/lua.assetpack", "files.txt"}));
}

TEST_F(PackAllTest, ABadSourceTreeIsRefusedAndThePackageStaysAsItWas) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> spoil;
        const char* error;
    };
    const Case cases[] = {
        {"config with bare line feeds",
         [](const TempDir& g) {
             g.Write("Resources/config.txt", "CHANNEL_ID=1\nAPK_VERSION=1\nRES_VERSION=12\n");
         },
         "APK_VERSION is missing (the client reads lines ending in CR LF)"},
        {"version not a number",
         [](const TempDir& g) {
             g.Write("Resources/config.txt", "CHANNEL_ID=1\r\nAPK_VERSION=1\r\nRES_VERSION=x\r\n");
         },
         "RES_VERSION 'x' is not a decimal number"},
        {"no key text", [](const TempDir& g) { fs::remove(g.File("Resources/econfig.txt")); },
         "has no resource 'econfig'"},
        {"malformed settings",
         [](const TempDir& g) { g.Write("Resources/settings.txt", "no equals sign\n"); },
         "settings line 1 is not of the form key=value"},
        {"no scripts", [](const TempDir& g) { fs::remove_all(g.File("Lua")); },
         "the script folder"},
        {"bad dependency",
         [](const TempDir& g) { g.Write("bundles.json", R"({"art_ui.assetpack": ["x"]})"); },
         "depends on 'x', which is not a bundle"},
        {"bad asset", [](const TempDir& g) { g.Write("Assets/Art/UI/Voice.wav", "x"); },
         "unknown asset kind"},
        {"bad script", [](const TempDir& g) { g.Write("Lua/Broken.lua", "x ="); }, "Broken.lua:1:"},
    };
    TempDir package;
    package.Write("StreamingAssets/files.txt", "the earlier build\n");
    package.Write("Resources/settings.txt", "earlier=1\n");
    auto before = Snapshot(package.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        WriteGame(game);
        c.spoil(game);
        std::string error = PackErrorOf([&] { pack::PackAll(game.Path(), package.Path()); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(Snapshot(package.Path()), before);
    }
    WriteGame(m_game);
    EXPECT_NE(PackErrorOf([&] {
                  pack::PackAll(m_game.Path(), m_game.File("Resources/.."));
              }).find("lie in one another"),
              std::string::npos);
    EXPECT_EQ(m_game.Read("Resources/econfig.txt"), kKey);
}

TEST(PackCommandLineTest, UsageErrorsAndRefusalsAreOneLineWithTheirStatus) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{}, 2, "tessel-pack: a command is missing"},
        {{"pack"}, 2, "tessel-pack: unknown command 'pack'"},
        {{"bundles", "--source", dir.Path()}, 2, "tessel-pack bundles: --out is required"},
        {{"bundles", "--source", "a", "--source", "b", "--out", "c"},
         2,
         "tessel-pack bundles: --source is given twice"},
        {{"filelist", "--all", dir.Path()}, 2, "tessel-pack filelist: unknown option '--all'"},
        {{"filelist"}, 2, "tessel-pack filelist: a folder is missing"},
        {{"scripts", "--key"}, 2, "tessel-pack scripts: --key needs a value"},
        {{"texts", "--out", dir.File("t.bytes")}, 2, "tessel-pack texts: the JSON file is missing"},
        {{"public-key"}, 2, "tessel-pack public-key: --sign-key is required"},
        {{"public-key", "--sign-key", dir.File("none.pem")}, 1, "tessel-pack public-key: "},
        {{"filelist", dir.File("gone")},
         1,
         "tessel-pack filelist: the folder " + dir.File("gone") + " does not exist"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(pack::RunCommandLine(c.args, out, err), c.status) << c.error;
        EXPECT_EQ(err.str().find(c.error), 0u) << err.str();
        EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << err.str();
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(PackExecutableTest, HelpAndABuildOfASmallTree) {
    auto help = tessel_test::RunProcess({TESSEL_PACK_PATH, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command :
         {"bundles", "scripts", "filelist", "update", "public-key", "texts", "all"}) {
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
        auto usage = tessel_test::RunProcess({TESSEL_PACK_PATH, command, "--help"});
        EXPECT_EQ(usage.exitCode, 0);
        EXPECT_EQ(usage.out.find(std::string("usage: tessel-pack ") + command), 0u) << usage.out;
    }

    TempDir game;
    WriteGame(game);
    TempDir package;
    auto built = tessel_test::RunProcess(
        {TESSEL_PACK_PATH, "all", "--source", game.Path(), "--out", package.Path()});
    EXPECT_EQ(built.exitCode, 0) << built.err;
    EXPECT_NE(built.out.find("2 bundles with 2 assets"), std::string::npos) << built.out;
    EXPECT_NE(built.out.find("files.txt lists 4 files"), std::string::npos) << built.out;
    EXPECT_TRUE(package.Exists("StreamingAssets/lua/lua.assetpack"));
    EXPECT_EQ(built.out.find(kKey), std::string::npos);

    std::string key = WriteKey(game, "update.pem", "ED25519");
    auto publicKey = tessel_test::RunProcess({TESSEL_PACK_PATH, "public-key", "--sign-key", key});
    EXPECT_EQ(publicKey.exitCode, 0) << publicKey.err;
    EXPECT_EQ(publicKey.out, RawPublicKeyBase64(key) + "\n");

    std::string texts = game.Write("texts.json", R"({"7": "Update failed"})");
    auto table = tessel_test::RunProcess(
        {TESSEL_PACK_PATH, "texts", "--out", package.File("texts.bytes"), texts});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("1 text,"), std::string::npos) << table.out;
    std::string written = package.Read("texts.bytes");
    EXPECT_EQ(DefaultI18nConfig::DecodeTable(
                  {reinterpret_cast<const uint8_t*>(written.data()), written.size()}),
              (std::map<int, std::string>{{7, "Update failed"}}));

    auto refused = tessel_test::RunProcess(
        {TESSEL_PACK_PATH, "bundles", "--source", game.File("Nothing"), "--out", package.Path()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "tessel-pack bundles: the asset folder " + game.File("Nothing") +
                               " does not exist\n");
}

}  // namespace

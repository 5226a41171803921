// The localizer against a real script host, and the font preloader against a real bundle.
#include "ui/text_extend.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/asset_type.h"
#include "engine/assets/font.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "lua/state.h"
#include "script/lua_manager.h"
#include "tests/resources/resource_test_support.h"
#include "tests/support/engine_fixture.h"
#include "ui/string_get_width.h"
#include "util/game_utils.h"

namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogType;
using engine::Text;
using Tessel::AppFacade;
using Tessel::ManagerName;
using Tessel::TextExtend;

class Localizer : public tessel_test::EngineTest {
  protected:
    Localizer() {
        AppFacade::Reset();
        GameObject::Create("GameManager");
        AppFacade::Instance().AddManager<Tessel::LuaManager>(ManagerName::Lua);
        host = AppFacade::Instance().GetManager<Tessel::LuaManager>(ManagerName::Lua);
        host->GetState()->Run(R"lua(
            asked = {}
            local strings = { title = "Welcome", count = 42, half = 0.5, yes = true,
                              blank = "", shape = {} }
            Game = { GetStringsValeByKey = function(key)
                asked[#asked + 1] = key
                if key == "many" then return "first", "second" end
                if key == "fails" then error("the table is not loaded") end
                return strings[key]
            end }
        )lua",
                              "strings.lua");
    }
    ~Localizer() override { AppFacade::Reset(); }

    // A text showing "old" with a localizer for `key`, after its first frame.
    Text* Localized(const std::string& key, bool withText = true) {
        GameObject* object = GameObject::Create("Label");
        Text* text = withText ? object->AddComponent<Text>() : nullptr;
        if (text) {
            text->SetText("old");
        }
        object->AddComponent<TextExtend>()->LocalStringKey = key;
        Step();
        return text;
    }
    int Asked() { return host->GetState()->Run("return #asked", "t").front().As<int>(); }

    Tessel::LuaManager* host = nullptr;
};

TEST_F(Localizer, TheFirstResultForTheKeyBecomesTheText) {
    const std::pair<const char*, const char*> cases[] = {
        {"title", "Welcome"},
        {"count", "42"},
        {"half", "0.5"},
        {"yes", "true"},
        {"many", "first"},
        // Nothing to show: the text stays as it was.
        {"missing", "old"},
        {"blank", "old"},
        {"shape", "old"},
    };
    for (const auto& [key, shown] : cases) {
        EXPECT_EQ(Localized(key)->GetText(), shown) << key;
    }
    EXPECT_EQ(host->GetState()->Run("return asked[1] .. asked[5]", "t").front().As<std::string>(),
              "titlemany");

    // An empty key asks nothing; the text waits for its first start, not every frame.
    const int asked = Asked();
    Text* text = Localized("");
    EXPECT_EQ(text->GetText(), "old");
    Step();
    Step();
    EXPECT_EQ(Asked(), asked);
}

TEST_F(Localizer, TroublesAreLoggedAndLeaveTheTextAlone) {
    LogCapture log;
    EXPECT_EQ(Localized("shape")->GetText(), "old");
    EXPECT_TRUE(log.Contains(LogType::Warning, "is no text"));

    Localized("title", false);
    EXPECT_TRUE(log.Contains(LogType::Warning, "textExtend not found text component at Label"));

    // A script error ends the start; the engine logs it and goes on.
    EXPECT_EQ(Localized("fails")->GetText(), "old");
    EXPECT_TRUE(log.Contains(LogType::Exception, "the table is not loaded"));

    // Without the function or without a script host nothing happens.
    host->GetState()->Run("Game = {}", "t");
    EXPECT_EQ(Localized("title")->GetText(), "old");
    AppFacade::Instance().RemoveManager(ManagerName::Lua);
    Step();
    EXPECT_EQ(Localized("title")->GetText(), "old");
}

// The preloader opens the font's bundle through the ResourceManager and keeps it.
class FontPreload : public tessel_test::ResourceTest {
  protected:
    FontPreload() { AppFacade::Reset(); }
    ~FontPreload() override { AppFacade::Reset(); }
};

TEST_F(FontPreload, TheCjkFontBundleIsOpenedSynchronouslyWhenItStarts) {
    const std::string bundle = Tessel::GameUtils::GetAbName(Tessel::StringGetWidth::kFontPath);
    EXPECT_EQ(bundle, "art_ui_atlas_font.assetpack");
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    engine::AssetBundleWriter writer(bundle);
    writer.Add("NotoSansCJKTC", engine::AssetType::Font, bytes.str());
    Write(writer, bundle);
    WriteManifest({{bundle, {}}});
    ASSERT_TRUE(Initialize());

    // Without a ResourceManager registered it only says so.
    {
        LogCapture log;
        GameObject::Create("Early")->AddComponent<Tessel::StringGetWidth>();
        Step();
        EXPECT_TRUE(log.Contains(LogType::Warning, "no ResourceManager"));
        EXPECT_FALSE(IsOpen(bundle));
    }

    AppFacade::Instance().AddManager(ManagerName::Resource, m_manager);
    GameObject::Create("Preload")->AddComponent<Tessel::StringGetWidth>();
    EXPECT_FALSE(IsOpen(bundle));
    Step();  // starts, and loads within the frame
    EXPECT_TRUE(IsOpen(bundle));
    EXPECT_EQ(Count(bundle), 1);
    auto info = m_manager->GetLoadedAssetBundle(bundle, true);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->m_AssetBundle->LoadAsset<engine::Font>("notosanscjktc"));
    StepFrames(3);
    EXPECT_EQ(Count(bundle), 1);  // nothing more happens per frame
}

}  // namespace

/*
 * Pins down how asset paths are turned into bundle names, asset names and packing tags, with a
 * table of paths and expected results for each function. The fixture starts the engine on a
 * package folder with capitals in its name, since one case passes an absolute path below the data
 * path. A failing row prints its path.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/application.h"
#include "tests/support/engine_fixture.h"
#include "util/game_utils.h"

namespace {

using Tessel::GameUtils;

// The package folder has capitals, so the data path is matched without regard to case.
class AssetNames : public tessel_test::EngineTest {
  protected:
    // Passing false holds back the engine's start, so that the package path can be set before
    // StartEngine reads the options.
    AssetNames() : EngineTest(false) {
        m_options.application.packagePath = m_package.Path() + "/MyGame";
        StartEngine();
    }
    // An absolute path below the engine's data path.
    static std::string UnderDataPath(const std::string& relative) {
        return engine::Application::DataPath() + "/" + relative;
    }
};

TEST_F(AssetNames, GetAbNameTakesTheFolder) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // The last segment is dropped, the rest is lower-cased and joined with "_":
    // "Art/UI/Icons/Star" gives "art_ui_icons" plus the suffix. A path without a folder leaves the
    // suffix alone.
    const Case cases[] = {
        {"Art/UI/Icons/Star", "art_ui_icons.assetpack"},
        {"Art/UI/Icons/Star.png", "art_ui_icons.assetpack"},
        {"Art\\UI\\Star", "art_ui.assetpack"},
        {"Art/UI\\Star", "art_ui.assetpack"},
        {"Art/UI/", "art_ui.assetpack"},
        {"Star", ".assetpack"},
        {UnderDataPath("Art/UI/Star"), "art_ui.assetpack"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameUtils::GetAbName(c.path), c.expected) << c.path;
    }
}

TEST_F(AssetNames, GetFileNameTakesTheBaseName) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"Icon.png", "icon.png"},  // no "/": only lower-cased
        {"UI/Icon.png", "icon"},
        {"Art/UI/Icons/Star", "star"},
        {"Art/UI/hero.anim.json", "hero"},  // cut at the first "."
        {"Art/UI/", ""},
        {"Art\\UI\\Star.png", "art\\ui\\star.png"},  // only "/" separates here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameUtils::GetFileName(c.path), c.expected) << c.path;
    }
}

TEST_F(AssetNames, GetImagePackingTagJoinsTheFoldersAfterTheFirst) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // "Assets/Art/UI/Icons/x.png" loses "Assets/" and the file name, and "p" joins the rest:
    // "art", "ui", "icons" become "artpuipicons". Backslashes separate folders too, but do not end
    // the part that is dropped.
    const Case cases[] = {
        {"Assets/Art/UI/x.png", "artpui"},
        {"Assets/Art/UI/Icons/x.png", "artpuipicons"},
        {"Assets/x.png", ""},
        {"Assets\\Art\\UI\\x.png", "assetspartpui"},  // no "/": nothing is dropped
        {"Assets/Art\\UI\\x.png", "artpui"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameUtils::GetImagePackingTag(c.path), c.expected) << c.path;
    }
}

}  // namespace

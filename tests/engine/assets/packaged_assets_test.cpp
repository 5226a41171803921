/*
 * Checks loading textures and templates by path from the Resources folder of a package, and the
 * cache behind it. Each test writes its files into the fixture's package and then loads them by
 * name without the extension. Repeated loads must return the same object until nothing but the
 * cache holds it and unused assets are unloaded. Failures give null and a logged error instead of
 * an exception, and leave nothing in the cache.
 */
#include "engine/assets/packaged_assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::PackagedAssets;

class PackagedAssetsTest : public tessel_test::EngineTest {
  protected:
    // The cache is static and outlives a test. By now the test's local pointers are gone, so
    // entries that only the cache still holds are dropped before the next test.
    ~PackagedAssetsTest() override { PackagedAssets::UnloadUnusedAssets(); }

    // Writes an opaque white picture whose first pixel alone has the given red. Width and height
    // must be at least 1, or there is no first byte to set; 6 by 3 makes 72 bytes.
    void WritePicture(const std::string& name, int width, int height, uint8_t red) {
        std::vector<uint8_t> rgba(static_cast<size_t>(width * height * 4), 255);
        rgba[0] = red;
        m_package.Write("Resources/" + name + ".png",
                        engine::Texture2D::EncodePng(width, height, rgba));
    }
};

TEST_F(PackagedAssetsTest, TexturesAreFoundByNameAndCached) {
    WritePicture("res_cn/loading_des5", 6, 3, 40);
    auto texture = PackagedAssets::LoadTexture("res_cn/loading_des5");
    ASSERT_NE(texture, nullptr);
    // The texture is named after the last part of the path, while loading needs the whole path.
    EXPECT_EQ(texture->Name(), "loading_des5");
    EXPECT_EQ(texture->Width(), 6);
    EXPECT_EQ(texture->Height(), 3);
    EXPECT_EQ(texture->GetPixel(0, 0).r, 40);
    EXPECT_EQ(PackagedAssets::LoadTexture("res_cn/loading_des5"), texture);

    // Held elsewhere it stays; once only the cache holds it, it goes and is read afresh.
    EXPECT_EQ(PackagedAssets::UnloadUnusedAssets(), 0u);
    texture.reset();
    EXPECT_EQ(PackagedAssets::UnloadUnusedAssets(), 1u);
    // The new picture under the old name has another size, so a width of 2 proves the file was
    // read again; a stale entry would still say 6.
    WritePicture("res_cn/loading_des5", 2, 2, 90);
    auto reread = PackagedAssets::LoadTexture("res_cn/loading_des5");
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->Width(), 2);
}

TEST_F(PackagedAssetsTest, MissingOrBrokenFilesGiveNullAndAnError) {
    // Begins with the PNG signature but has no valid chunks after it, so the file is found and the
    // failure comes from decoding.
    m_package.Write("Resources/broken.png", "\x89PNG\r\n\x1a\n not really");
    m_package.Write("Resources/UI/Broken.prefab.json", R"({"root": {"name": "X", "colour": 1}})");
    m_package.Write("Resources/UI/Truncated.prefab.json", R"({"root": {"name": )");
    m_package.Write("Resources/UI/Unknown.prefab.json",
                    R"({"root": {"components": [{"type": "Sparkle", "settings": {}}]}})");
    m_package.Write("Resources/UI/Dangling.prefab.json",
                    R"({"root": {"components": [{"type": "RawImage", "settings":
                        {"texture": {"$asset": "res_cn/none", "type": "Texture2D"}}}]}})");
    // The file exists and "../Resources/outside" leads back to it, so the expected message must
    // come from checking the path, not from a missing file.
    m_package.Write("Resources/outside.png", "");  // climbing out of Resources/ is refused
    struct Case {
        std::string name;
        bool texture;
        std::string logged;
    };
    for (const Case& c :
         {Case{"res_cn/loading_des99", true, "no packaged texture"},
          Case{"broken", true, "texture 'broken' is not loaded"},
          Case{"../Resources/outside", true, "not a path inside Resources/"},
          Case{"/etc/passwd", true, "not a path inside Resources/"},
          Case{"", true, "not a path inside Resources/"},
          Case{"UI/Missing", false, "no packaged template"},
          Case{"UI/Broken", false, "unknown key 'colour'"},
          Case{"UI/Truncated", false, "template 'UI/Truncated' is not loaded"},
          Case{"UI/Unknown", false, "Sparkle"}, Case{"UI/Dangling", false, "res_cn/none"}}) {
        // Made anew for each case, so that each is judged by its own messages.
        engine::LogCapture log;
        if (c.texture) {
            EXPECT_EQ(PackagedAssets::LoadTexture(c.name), nullptr) << c.name;
        } else {
            // An unknown component and a missing texture must already fail the load, before
            // anything is instantiated.
            EXPECT_EQ(PackagedAssets::LoadTemplate(c.name), nullptr) << c.name;
        }
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.logged)) << c.name;
    }
    // A failed load is not remembered: once the file is right, it loads.
    WritePicture("broken", 1, 1, 0);
    EXPECT_NE(PackagedAssets::LoadTexture("broken"), nullptr);
}

// One picture is requested both as a Texture2D and as a Sprite.
TEST_F(PackagedAssetsTest, TemplateAssetsResolveToPackagedTextures) {
    WritePicture("res_cn/a", 4, 2, 10);
    m_package.Write("Resources/UI/Panel.prefab.json", R"({"root": {"name": "Panel", "children": [
        {"name": "Picture", "components": [{"type": "RawImage", "settings":
            {"texture": {"$asset": "res_cn/a", "type": "Texture2D"}}}]},
        {"name": "Bar", "components": [{"type": "Image", "settings":
            {"sprite": {"$asset": "res_cn/a", "type": "Sprite"}}}]}]}})");
    auto panelTemplate = PackagedAssets::LoadTemplate("UI/Panel");
    ASSERT_NE(panelTemplate, nullptr);
    EXPECT_EQ(PackagedAssets::LoadTemplate("UI/Panel"), panelTemplate);
    auto texture = PackagedAssets::LoadTexture("res_cn/a");

    auto* parent = engine::GameObject::Create("GameManager");
    engine::GameObject* panel = engine::Instantiate(*panelTemplate, &parent->GetTransform());
    auto* picture = panel->GetTransform().Find("Picture")->GetComponent<engine::RawImage>();
    EXPECT_EQ(picture->GetTexture(), texture);
    auto* bar = panel->GetTransform().Find("Bar")->GetComponent<engine::Image>();
    ASSERT_NE(bar->GetSprite(), nullptr);
    // The sprite wraps the cached texture instead of a second one, and its rect spans the full 4
    // by 2 picture.
    EXPECT_EQ(bar->GetSprite()->Texture(), texture);
    EXPECT_EQ(bar->GetSprite()->GetRect(), (engine::Rect{0, 0, 4, 2}));

    // The template keeps its textures alive: dropping ours leaves it in the cache.
    texture.reset();
    // Nothing is unused yet: the test holds the template, and the template holds the texture.
    EXPECT_EQ(PackagedAssets::UnloadUnusedAssets(), 0u);
    panelTemplate.reset();
    EXPECT_EQ(PackagedAssets::UnloadUnusedAssets(),
              1u);  // the template; the clone holds the texture
}

}  // namespace

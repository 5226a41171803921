/*
 * Tests how sprites reach an inline image and how the frame animation on it runs. The ImageLoads
 * tests write real bundles, let a text widget or a direct call request sprites by path, and step
 * the engine until the asynchronous answers arrive. They cover switching one image between
 * animated emotions and a single sprite, and answers that come too late. The FrameAnimation tests
 * skip loading: they put three sprites straight into the list and advance a manual clock, so every
 * frame change can be worked out from the step lengths.
 */
#include "ui/ui_image_anima.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "tests/resources/resource_test_support.h"
#include "tests/ui/link_text_fixture.h"
#include "ui/link_image_text.h"

namespace {

using engine::AssetType;
using engine::Image;
using engine::Json;
using Tessel::LinkImageText;
using Tessel::UIImageAnima;

// Writes an empty frame as "null", so lists with gaps can be compared as text without touching a
// null sprite.
std::vector<std::string> Names(const std::vector<std::shared_ptr<engine::Sprite>>& sprites) {
    std::vector<std::string> names;
    for (const auto& sprite : sprites) {
        names.push_back(sprite ? sprite->Name() : "null");
    }
    return names;
}

// Bundles of emotion icons and of one icon, served by a registered resource manager.
class ImageLoads : public tessel_test::ResourceTest {
  protected:
    ImageLoads() {
        // Reset here before the manager is added, and again in the destructor, so that no test
        // finds the manager registered by another.
        Tessel::AppFacade::Reset();
        Tessel::AppFacade::Instance().AddManager(Tessel::ManagerName::Resource, m_manager);
        engine::AssetBundleWriter emotions("art_ui_atlas_emotion.assetpack");
        for (const char* name : {"smile", "wink"}) {
            emotions.AddTexture(name, engine::Texture2D(name, 2, 2));
            emotions.AddJson(name, AssetType::Sprite, Json{{"texture", name}});
        }
        // Not a sprite: its frame stays empty.
        emotions.AddText("note", "text");
        Write(emotions, "art_ui_atlas_emotion.assetpack");
        engine::AssetBundleWriter icons("art_ui_icons.assetpack");
        // Requests use the asset path and the bundle a flattened one: "Art/UI/Icons/Star" is
        // served by the sprite "star" in art_ui_icons.assetpack. Renaming either side breaks the
        // lookup.
        icons.AddTexture("star", engine::Texture2D("star", 2, 2));
        icons.AddJson("star", AssetType::Sprite, Json{{"texture", "star"}});
        Write(icons, "art_ui_icons.assetpack");
        WriteManifest({{"art_ui_atlas_emotion.assetpack", {}}, {"art_ui_icons.assetpack", {}}});
        // The bundles and the manifest have to be on disk by now, since initialization comes
        // before any request for them.
        EXPECT_TRUE(Initialize());
        engine::Screen::SetResolution(400, 300);
        m_canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }
    ~ImageLoads() override { Tessel::AppFacade::Reset(); }

    std::shared_ptr<engine::Font> m_font = engine::Font::OpenFile(tessel_test::kDejaVuSans);
    engine::Canvas* m_canvas = nullptr;
};

TEST_F(ImageLoads, AnEmotionAnimatesTwoFramesAndAPathIsOneSpriteWithTheAnimationOff) {
    LinkImageText* widget =
        tessel_test::MakeLinkWidget(*m_canvas, m_font, "<quad name=smile size=24 width=1 />");
    ASSERT_EQ(widget->PooledImages().size(), 1u);
    // This pointer is used through both later SetText calls, so the test also requires the pool to
    // reuse the same image.
    Image* image = widget->PooledImages()[0];
    auto* anima = image->GetGameObject().GetComponent<UIImageAnima>();
    ASSERT_NE(anima, nullptr);
    EXPECT_TRUE(anima->Enabled());
    ASSERT_TRUE(StepUntil([&] { return anima->m_spriteList.size() == 2; }));
    EXPECT_EQ(Names(anima->m_spriteList), (std::vector<std::string>{"smile", "smile"}));
    // A filled list does not yet mean a visible sprite: the animation shows its first frame only
    // after an interval has passed, hence the second wait.
    ASSERT_TRUE(StepUntil([&] { return image->GetSprite() != nullptr; }));
    EXPECT_EQ(image->GetSprite()->Name(), "smile");

    // A full asset path: one sprite, no animation.
    widget->SetText("<quad name=Art/UI/Icons/Star size=24 width=1 />");
    EXPECT_FALSE(anima->Enabled());
    // The sprite is read without a null check, so the old "smile" must stay on the image until the
    // star replaces it. The wait above made sure there is one.
    ASSERT_TRUE(StepUntil([&] { return image->GetSprite()->Name() == "star"; }));
    // Gives an animation that was still running the chance to put "smile" back over the star.
    StepFrames(10);
    EXPECT_EQ(image->GetSprite()->Name(), "star");
    EXPECT_EQ(image->GetGameObject().GetComponents<UIImageAnima>().size(), 1u);

    // Back to an emotion: the same animation, on again.
    widget->SetText("<quad name=wink size=24 width=1 />");
    EXPECT_TRUE(anima->Enabled());
    ASSERT_TRUE(StepUntil([&] { return image->GetSprite()->Name() == "wink"; }));
}

TEST_F(ImageLoads, OnlyTheLatestListFillsAndNonSpritesLeaveEmptyFrames) {
    engine::GameObject* object = engine::GameObject::Create("Icon", m_canvas->GetTransform());
    object->AddComponent<engine::RectTransform>();
    object->AddComponent<Image>();
    auto* anima = object->AddComponent<UIImageAnima>();
    anima->InitSpriteList("Art/UI/Atlas/emotion/", {"smile", "smile"});
    anima->InitSpriteList("Art/UI/Atlas/emotion/", {"wink", "note", "missing"});
    // Both requests were made before any step, so the first is overtaken while pending. Three
    // entries can only be the second list, as the first asked for two.
    ASSERT_TRUE(StepUntil([&] { return anima->m_spriteList.size() == 3; }));
    // Further frames let a late answer to the first list arrive; it must not add to or replace the
    // entries. "note" exists but is text and "missing" does not exist, and both keep their place
    // as null, so the frame positions still match the request.
    StepFrames(5);
    EXPECT_EQ(Names(anima->m_spriteList), (std::vector<std::string>{"wink", "null", "null"}));
}

TEST_F(ImageLoads, APathLoadThatCompletesAfterTheImageMovedOnIsDropped) {
    LinkImageText* widget = tessel_test::MakeLinkWidget(
        *m_canvas, m_font, "<quad name=Art/UI/Icons/Star size=24 width=1 />");
    Image* image = widget->PooledImages().at(0);
    // Before the star arrives, the image is asked for an emotion.
    widget->SetText("<quad name=wink size=24 width=1 />");
    // Loads of one bundle are answered in order: once this one is, the widget's was.
    bool answered = false;
    m_manager->LoadSpriteAsset("Art/UI/Icons/Star",
                               [&](const std::shared_ptr<engine::Object>&) { answered = true; });
    ASSERT_TRUE(StepUntil([&] { return answered; }));
    // The emotion comes from another bundle, so it may or may not have arrived by now. Both states
    // are fine; only "star" would mean that the outdated answer was applied.
    EXPECT_TRUE(!image->GetSprite() || image->GetSprite()->Name() == "wink");
    ASSERT_TRUE(StepUntil([&] { return image->GetSprite() != nullptr; }));
    EXPECT_EQ(image->GetSprite()->Name(), "wink");
}

// An image with three frames of its own, on the manual clock.
class FrameAnimation : public tessel_test::EngineTest {
  protected:
    FrameAnimation() {
        engine::GameObject* object = engine::GameObject::Create("Icon");
        object->AddComponent<engine::RectTransform>();
        image = object->AddComponent<Image>();
        anima = object->AddComponent<UIImageAnima>();
        auto texture = std::make_shared<engine::Texture2D>("frames", 3, 1);
        for (int i = 0; i < 3; ++i) {
            // Each sprite is one pixel of the 3 x 1 texture, "f0" to "f2" from left to right, so
            // its name tells which frame is shown.
            anima->m_spriteList.push_back(std::make_shared<engine::Sprite>(
                "f" + std::to_string(i), texture, engine::Rect{float(i), 0, 1, 1}));
        }
    }
    std::string Shown() const { return image->GetSprite() ? image->GetSprite()->Name() : "none"; }
    // The frame shown after each step of `dt` seconds.
    std::vector<std::string> Run(int steps, double dt) {
        std::vector<std::string> shown;
        for (int i = 0; i < steps; ++i) {
            Step(dt);
            shown.push_back(Shown());
        }
        return shown;
    }

    Image* image = nullptr;
    UIImageAnima* anima = nullptr;
};

TEST_F(FrameAnimation, FramesChangeOncePerIntervalAtMostOncePerFrameAndLoop) {
    // Time gathered over the six steps of 0.13 s: 0.13 shows nothing yet; 0.26 shows f0 and leaves
    // 0.06; 0.19 is too little; 0.32 shows f1 and leaves 0.12; 0.25 shows f2 and leaves 0.05; 0.18
    // is too little again.
    engine::LogCapture log;
    // 5 a second: a frame change once more than 0.2 s has gathered.
    EXPECT_EQ(Run(6, 0.13), (std::vector<std::string>{"none", "f0", "f0", "f1", "f2", "f2"}));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "play Anim is  idex -- > 0"));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "play Anim is  idex -- > 2"));
    // Past the last frame it starts over. A long frame changes once and carries the rest over,
    // so a short one after it changes again.
    EXPECT_EQ(Run(1, 0.3), std::vector<std::string>{"f0"});
    // The long step brought 0.18 to 0.48 s, and one change left 0.28. Adding 0.01 is still over
    // 0.2, so f1 comes at once and leaves 0.09; the next 0.01 is not enough.
    EXPECT_EQ(Run(2, 0.01), (std::vector<std::string>{"f1", "f1"}));
    EXPECT_TRUE(anima->m_play);
}

TEST_F(FrameAnimation, WithoutLoopingTheLastFrameStays) {
    anima->m_loop = false;
    anima->m_fps = 10;
    // At 10 a second the interval is 0.1 s, so each 0.11 s step is enough for one change. The
    // third step reaches f2, and the other five must neither wrap round to f0 nor clear the image.
    EXPECT_EQ(Run(8, 0.11),
              (std::vector<std::string>{"f0", "f1", "f2", "f2", "f2", "f2", "f2", "f2"}));
    EXPECT_FALSE(anima->m_play);
}

TEST_F(FrameAnimation, NoFramesNoRateNothingShown) {
    anima->m_fps = 0;
    EXPECT_EQ(Run(3, 0.5), (std::vector<std::string>{"none", "none", "none"}));
    anima->m_fps = -3;
    EXPECT_EQ(Run(1, 0.5), std::vector<std::string>{"none"});
    anima->m_fps = 5;
    // With the rate valid again, a step of 0.5 s is well over the 0.2 s interval, so a change does
    // fall due and has to cope with the empty list.
    anima->m_spriteList.clear();
    EXPECT_EQ(Run(2, 0.5), (std::vector<std::string>{"none", "none"}));
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "tests/engine/skeleton/skeleton_samples.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Color32;
using engine::SkeletonFigure;
using skeleton_test::kBlue;
using skeleton_test::kGreen;
using skeleton_test::kRed;
using skeleton_test::kYellow;

constexpr Color32 kBlack{0, 0, 0, 255};

class SkeletonFigureTest : public tessel_test::EngineTest {
  protected:
    SkeletonFigureTest() {
        engine::Screen::SetResolution(200, 100);
        m_canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }

    // The skeleton's origin at canvas pixel (100, 5).
    SkeletonFigure* MakeGraphic() {
        auto* rect = tessel_test::PlaceRect(m_canvas->GetTransform(), "hero", {100, 5, 1, 1});
        auto* graphic = rect->GetGameObject().AddComponent<SkeletonFigure>();
        graphic->SetSkeletonAsset(skeleton_test::LoadSample());
        return graphic;
    }

    const engine::Texture2D& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }

    engine::Canvas* m_canvas = nullptr;
};

TEST_F(SkeletonFigureTest, APosedSkeletonIsDrawnThroughTheCanvas) {
    SkeletonFigure* graphic = MakeGraphic();
    ASSERT_TRUE(graphic->IsValid());
    ASSERT_EQ(graphic->Materials().size(), 1u);
    EXPECT_EQ(graphic->Materials()[0]->GetTexture("_MainTex"), graphic->MainTexture());
    graphic->GetAnimationState()->SetAnimation(0, "wave", false);
    graphic->UpdatePose(0.5f);  // the arm up by 45 degrees, turning about (110, 55)
    Step(0);
    // The arm's far edge centre lies 24 pixels along 45 degrees: about (127, 72).
    ui_test::ExpectPicture(Frame(), m_data.Path(), "skeleton_posed",
                           {{100, 40, kRed},    // body
                            {91, 26, kRed},     // its lower-left corner
                            {88, 40, kBlack},   // left of it
                            {100, 85, kBlue},   // head
                            {100, 70, kBlack},  // between body and head
                            {118, 64, kGreen},  // along the raised arm
                            {125, 70, kGreen},  // near its end
                            {130, 55, kBlack},  // where the arm lay before
                            {140, 80, kBlack}});

    // Mirrored on x, the arm points left; the body and head stay where they were.
    graphic->GetSkeleton()->SetFlipX(true);
    graphic->UpdatePose(0);
    Step(0);
    ui_test::ExpectPicture(
        Frame(), m_data.Path(), "skeleton_flipped",
        {{100, 40, kRed}, {82, 64, kGreen}, {75, 70, kGreen}, {118, 64, kBlack}, {100, 85, kBlue}});
}

TEST_F(SkeletonFigureTest, TheGraphicAdvancesOnScaledFrameTimeAndSkinsAndOverridesShow) {
    SkeletonFigure* graphic = MakeGraphic();
    graphic->GetAnimationState()->SetAnimation(0, "walk", true);
    auto body = graphic->GetSkeleton()->FindBone("body");
    const std::vector<std::pair<double, float>> steps{{0.25, 2.5f}, {0.25, 5},    {0.25, 7.5f},
                                                      {0.25, 10},   {0.25, 7.5f}, {0.25, 5}};
    for (const auto& [seconds, x] : steps) {
        Step(seconds);
        EXPECT_NEAR(body->WorldX() * 100, x, 1e-3);
    }
    // Half the time scale, half the motion; its own scale halves it again.
    engine::Time::SetTimeScale(0.5f);
    graphic->SetTimeScale(0.5f);
    Step(0.25);
    EXPECT_NEAR(body->WorldX() * 100, 5 - 0.625f, 1e-3);
    engine::Time::SetTimeScale(1);
    graphic->SetTimeScale(1);
    // At 1.5 s of "walk" the head slot shows "hand": yellow at twice its region's size.
    Step(0.25 - 0.0625);
    EXPECT_NEAR(body->WorldX() * 100, 2.5f, 1e-3);
    Step(0);
    EXPECT_EQ(Frame().GetPixel(102, 85), kYellow);

    // An override texture is drawn with the attachments' uvs: a page whose pixels are all white.
    auto white = std::make_shared<engine::Texture2D>("white", 64, 64);
    skeleton_test::FillRect(*white, 0, 0, 64, 64, {255, 255, 255, 255});
    graphic->SetOverrideTexture(white);
    Step(0);
    EXPECT_EQ(Frame().GetPixel(100, 40), (Color32{255, 255, 255, 255}));
    graphic->SetOverrideTexture(nullptr);
    graphic->SetColor({1, 0, 0, 1});
    graphic->GetAnimationState()->ClearTracks();
    graphic->GetSkeleton()->SetToSetupPose();
    graphic->UpdatePose(0);
    Step(0);
    // The colour tints every attachment: blue times red is black.
    EXPECT_EQ(Frame().GetPixel(100, 40), kRed);
    EXPECT_EQ(Frame().GetPixel(100, 85), kBlack);
}

TEST_F(SkeletonFigureTest, BadStartingSettingsLeaveAGraphicWithoutASkeleton) {
    auto* rect = tessel_test::PlaceRect(m_canvas->GetTransform(), "hero", {100, 5, 1, 1});
    auto* graphic = rect->GetGameObject().AddComponent<SkeletonFigure>();
    EXPECT_FALSE(graphic->IsValid());
    Step();  // nothing to pose or draw, no failure
    graphic->SetStartingAnimation("dance");
    EXPECT_THROW(graphic->SetSkeletonAsset(skeleton_test::LoadSample()), engine::ArgumentError);
    EXPECT_FALSE(graphic->IsValid());
    graphic->SetStartingAnimation("wave");
    graphic->SetInitialSkinName("alt");
    graphic->Initialize(true);
    ASSERT_TRUE(graphic->IsValid());
    EXPECT_EQ(graphic->GetSkeleton()->Slots()[2].attachment->Picture().name, "hand");
    EXPECT_EQ(graphic->GetAnimationState()->GetCurrent(0)->animation->Name(), "wave");
}

}  // namespace

namespace {

TEST_F(SkeletonFigureTest, TemplatesMakeSkeletonFiguresAndRefuseUnknownAnimations) {
    auto data = skeleton_test::LoadSample();
    auto resolve = [&](std::string_view name,
                       engine::AssetType type) -> std::shared_ptr<engine::Object> {
        return type == engine::AssetType::SkeletonAsset && name == "hero" ? data : nullptr;
    };
    auto layout = [](const std::string& animation) {
        return R"({"root": {"name": "hero", "components": [{"type": "RectTransform"},
                   {"type": "SkeletonFigure", "settings": {
                       "skeletonAsset": {"$asset": "hero", "type": "SkeletonAsset"},
                       "initialSkinName": "alt", "startingAnimation": ")" +
               animation + R"(", "startingLoop": false, "timeScale": 2}}]}})";
    };
    auto made =
        engine::Instantiate(*engine::ObjectTemplate::FromJson("hero", layout("wave"), resolve));
    auto* graphic = made->GetComponent<SkeletonFigure>();
    ASSERT_TRUE(graphic && graphic->IsValid());
    EXPECT_EQ(graphic->GetSkeletonAsset(), data);
    EXPECT_EQ(graphic->TimeScale(), 2);
    EXPECT_FALSE(graphic->GetAnimationState()->GetCurrent(0)->loop);
    EXPECT_EQ(graphic->GetSkeleton()->Slots()[2].attachment->Picture().name, "hand");
    // A copy of the live object keeps the settings.
    auto* copy = engine::Instantiate(*made)->GetComponent<SkeletonFigure>();
    ASSERT_TRUE(copy->IsValid());
    EXPECT_EQ(copy->StartingAnimation(), "wave");

    try {
        engine::Instantiate(*engine::ObjectTemplate::FromJson("hero", layout("dance"), resolve));
        ADD_FAILURE() << "instantiated";
    } catch (const engine::FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("has no animation 'dance'"), std::string::npos)
            << error.what();
    }
}

}  // namespace

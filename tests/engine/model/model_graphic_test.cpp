#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/model/model_graphic.h"
#include "engine/model/model_hit_test.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/canvas_hit_test.h"
#include "engine/ui/rect_transform.h"
#include "tests/engine/model/model_fixture.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::ModelGraphic;
using engine::ModelHit;
using engine::ModelHitTest;
using engine::Vector2;
using namespace model_test;
using Names = std::vector<std::string>;

constexpr Color32 kBackground{128, 128, 128, 255};
// The model's box lies at (20, 20) on the screen, one model unit a pixel.
constexpr float kLeft = 20;
constexpr float kBottom = 20;

class ModelDrawing : public tessel_test::EngineTest {
  protected:
    ModelDrawing() {
        engine::Screen::SetResolution(240, 240);
        engine::CanvasDrawing::Current().SetClearColor(
            {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1});
        m_canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        engine::RectTransform* rect =
            tessel_test::PlaceRect(m_canvas->GetTransform(), "Hero", {kLeft, kBottom, 200, 200});
        m_graphic = rect->GetGameObject().AddComponent<ModelGraphic>();
        m_graphic->SetModel(m_packed.Model());
        m_hits = rect->GetGameObject().AddComponent<ModelHitTest>();
    }

    const engine::RenderTexture& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }

    // A probe at a point of the model.
    static ui_test::Probe At(float x, float y, Color32 colour) {
        return {static_cast<int>(kLeft + x), static_cast<int>(kBottom + y), colour};
    }

    Names HitsAt(Vector2 model, const engine::Camera* camera = nullptr, size_t room = 4) {
        std::vector<ModelHit> results(room);
        int count =
            m_hits->RaycastScreenPoint({kLeft + model.x, kBottom + model.y}, camera, results);
        Names names;
        for (int i = 0; i < count; ++i) {
            names.push_back(results[static_cast<size_t>(i)].drawableName);
        }
        return names;
    }

    PackedModel m_packed;
    engine::Canvas* m_canvas = nullptr;
    ModelGraphic* m_graphic = nullptr;
    ModelHitTest* m_hits = nullptr;
};

TEST_F(ModelDrawing, DrawablesAreDrawnInDrawOrderAndFollowTheEyeParameter) {
    Step();
    // Open eyes: white over the face, the closed-eye lines hidden below them.
    ui_test::ExpectPicture(
        Frame(), m_data.Path(), "model_eyes_open",
        {At(30, 10, kBodyBlue), At(100, 170, kFaceSkin), At(60, 150, kFaceSkin),
         At(82, 140, kEyeWhite), At(117, 146, kEyeWhite), At(100, 100, kMouthRed),
         At(170, 170, kBackground), At(10, 100, kBackground), At(100, 190, kBackground)});

    m_graphic->Instance()->SetParameterValue("eye_open", 0);
    Step();
    // Shut: each eye a thin line, the dark lid showing around it, the face above.
    ui_test::ExpectPicture(Frame(), m_data.Path(), "model_eyes_shut",
                           {At(82, 146, kFaceSkin), At(82, 138, kLidDark), At(117, 142, kLidDark),
                            At(82, 132, kFaceSkin), At(100, 100, kMouthRed)});

    // The graphic's colour tints every drawable; its alpha fades them with their opacity.
    m_graphic->SetColor({1, 1, 1, 0.5f});
    Step();
    // Half of each layer over what is below it: the mouth over the face over the body.
    auto over = [](Color32 top, Color32 below) {
        auto mix = [](int a, int b) { return static_cast<std::uint8_t>((a + b + 1) / 2); };
        return Color32{mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 255};
    };
    const Color32 body = over(kBodyBlue, kBackground);
    ui_test::ExpectProbes(Frame(),
                          {At(30, 10, body), At(100, 100, over(kMouthRed, over(kFaceSkin, body)))},
                          "half transparent");
}

TEST_F(ModelDrawing, HitTestsReportTheDrawablesAtAPointFrontMostFirst) {
    Step();
    struct Case {
        Vector2 point;  // model units
        Names hits;
    };
    const Case open[] = {
        {{30, 10}, {"body"}},
        {{60, 150}, {"face", "body"}},
        {{100, 170}, {"face"}},
        {{82, 140}, {"eye_l", "face", "body"}},
        {{100, 100}, {"mouth", "face", "body"}},
        {{85, 95}, {"mouth", "face", "body"}},  // a corner counts
        {{10, 100}, {}},
        {{170, 170}, {}},
    };
    for (const Case& c : open) {
        EXPECT_EQ(HitsAt(c.point), c.hits) << c.point.x << "," << c.point.y;
    }
    // A drawable at opacity 0 is not hit; once the eyes shut the lids are and the eyes no
    // longer cover where they were.
    m_graphic->Instance()->SetParameterValue("eye_open", 0);
    EXPECT_EQ(HitsAt({82, 140}), (Names{"eye_l", "lid_l", "face", "body"}));
    EXPECT_EQ(HitsAt({82, 146}), (Names{"face", "body"}));
    // Room for two keeps the two in front.
    EXPECT_EQ(HitsAt({82, 140}, nullptr, 2), (Names{"eye_l", "lid_l"}));

    // The canvas hit test asks the model too: pointers pass where no drawable lies.
    auto topmost = engine::TopmostCanvasHit({kLeft + 100, kBottom + 100});
    ASSERT_TRUE(topmost);
    EXPECT_EQ(topmost->graphic, m_graphic);
    EXPECT_FALSE(engine::TopmostCanvasHit({kLeft + 10, kBottom + 100}));

    m_graphic->SetEnabled(false);
    EXPECT_EQ(HitsAt({100, 100}), Names{});
}

TEST_F(ModelDrawing, RaysFromACameraHitWhatItShowsWithoutADistanceLimit) {
    auto* camera = GameObject::Create("Camera")->AddComponent<engine::Camera>();
    camera->SetFarClipPlane(10);
    m_canvas->SetRenderMode(engine::CanvasRenderMode::ScreenCamera);
    m_canvas->SetWorldCamera(camera);
    // Far beyond the camera's far plane: hit tests have no limit of their own.
    m_canvas->SetPlaneDistance(5000);
    Step();
    EXPECT_EQ(HitsAt({100, 100}, camera), (Names{"mouth", "face", "body"}));
    EXPECT_EQ(HitsAt({60, 150}, camera), (Names{"face", "body"}));
    EXPECT_EQ(HitsAt({10, 100}, camera), Names{});

    // A ray away from the model hits nothing behind its origin; one along the plane neither.
    engine::Ray back = camera->ScreenPointToRay({kLeft + 100, kBottom + 100});
    EXPECT_EQ(m_hits->RaycastAll(back).size(), 3u);
    back.direction = back.direction * -1;
    EXPECT_TRUE(m_hits->RaycastAll(back).empty());
    EXPECT_TRUE(m_hits->RaycastAll(engine::Ray({0, 0, 5000}, {1, 0, 0})).empty());
    std::vector<ModelHit> hits = m_hits->RaycastAll(camera->ScreenPointToRay({120, 120}));
    ASSERT_FALSE(hits.empty());
    EXPECT_NEAR(hits[0].distance, 5000, 5);
}

}  // namespace

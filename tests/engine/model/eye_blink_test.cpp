#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/model/eye_blink.h"
#include "engine/model/model_graphic.h"
#include "engine/model/model_hit_test.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/rect_transform.h"
#include "tests/engine/model/model_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::AutoEyeBlinkInput;
using engine::EyeBlinkController;
using engine::GameObject;
using engine::ModelGraphic;
using namespace model_test;

// Frames of 1/32 s and blink parts in 32nds, so that phase ends fall exactly on frames.
constexpr double kFrame = 1.0 / 32;

class EyeBlinks : public tessel_test::EngineTest {
  protected:
    EyeBlinks() {
        // Blinks are read from the model; nothing here looks at pixels.
        engine::CanvasDrawing::Current().SetDrawsFrames(false);
        auto* canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        engine::RectTransform* rect =
            tessel_test::PlaceRect(canvas->GetTransform(), "Hero", {0, 0, 200, 200});
        GameObject& hero = rect->GetGameObject();
        m_graphic = hero.AddComponent<ModelGraphic>();
        m_graphic->SetModel(m_packed.Model());
        m_input = hero.AddComponent<AutoEyeBlinkInput>();
        m_input->SetInterval(1);
        m_input->SetClosingSeconds(4 * kFrame);
        m_input->SetShutSeconds(2 * kFrame);
        m_input->SetOpeningSeconds(6 * kFrame);
        m_controller = hero.AddComponent<EyeBlinkController>();
    }

    float Eye() const { return m_graphic->Instance()->ParameterValue("eye_open"); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            Step(kFrame);
        }
    }

    PackedModel m_packed;
    ModelGraphic* m_graphic = nullptr;
    AutoEyeBlinkInput* m_input = nullptr;
    EyeBlinkController* m_controller = nullptr;
};

TEST_F(EyeBlinks, TheInputBlinksOnScaledTimeAndTheControllerMovesTheEyes) {
    struct Moment {
        int frame;  // frames since the start
        float openness;
    };
    // Open for 32 frames, closing over 4, shut for 2, opening over 6, open for 32 again.
    const Moment moments[] = {
        {1, 1},     {31, 1}, {32, 1}, {34, 0.5f}, {36, 0},    {38, 0},
        {41, 0.5f}, {44, 1}, {75, 1}, {76, 1},    {78, 0.5f}, {80, 0},
    };
    int done = 0;
    for (const Moment& m : moments) {
        Frames(m.frame - done);
        done = m.frame;
        EXPECT_FLOAT_EQ(m_input->Openness(), m.openness) << "frame " << m.frame;
        EXPECT_FLOAT_EQ(Eye(), m.openness) << "frame " << m.frame;
    }

    // Paused time holds the blink where it is; a long frame runs through the parts it spans.
    engine::Time::SetTimeScale(0);
    Frames(20);
    EXPECT_FLOAT_EQ(Eye(), 0);
    engine::Time::SetTimeScale(1);
    Step(1.0 / 3);  // the engine's longest frame: the rest of shut and opening, into the wait
    EXPECT_EQ(m_input->CurrentPhase(), AutoEyeBlinkInput::Phase::Open);
    EXPECT_FLOAT_EQ(Eye(), 1);
}

TEST_F(EyeBlinks, EnabledFlagsDecideWhoMovesTheEyes) {
    Frames(34);
    ASSERT_FLOAT_EQ(Eye(), 0.5f);
    // A disabled input holds the eyes open: the controller applies that.
    m_input->SetEnabled(false);
    Frames(1);
    EXPECT_FLOAT_EQ(Eye(), 1);
    Frames(40);
    EXPECT_FLOAT_EQ(Eye(), 1);
    // Enabled again, it waits a whole interval before the next blink.
    m_input->SetEnabled(true);
    Frames(32);
    EXPECT_FLOAT_EQ(Eye(), 1);
    Frames(2);
    EXPECT_FLOAT_EQ(Eye(), 0.5f);

    // A disabled controller leaves the eyes to whoever else sets them, the blink going on.
    m_controller->SetEnabled(false);
    m_graphic->Instance()->SetParameterValue("eye_open", 0.3f);
    Frames(40);
    EXPECT_FLOAT_EQ(Eye(), 0.3f);
    EXPECT_FLOAT_EQ(m_input->Openness(), 1);

    // Without an input, the controller applies the openness it is given.
    m_controller->SetEnabled(true);
    engine::Object::DestroyImmediate(m_input);
    m_controller->SetOpenness(0.25f);
    Frames(1);
    EXPECT_FLOAT_EQ(Eye(), 0.25f);
    m_controller->SetOpenness(3);
    Frames(1);
    EXPECT_FLOAT_EQ(Eye(), 1);
}

TEST_F(EyeBlinks, WaitsVaryByTheVarianceAndBadTimesAreRefused) {
    m_input->SetIntervalVariance(0.5f);
    // The frames at which blinks begin, over a long run.
    std::vector<int> starts;
    auto phase = m_input->CurrentPhase();
    for (int frame = 1; frame <= 32 * 40; ++frame) {
        Step(kFrame);
        auto now = m_input->CurrentPhase();
        if (now == AutoEyeBlinkInput::Phase::Closing && phase == AutoEyeBlinkInput::Phase::Open) {
            starts.push_back(frame);
        }
        phase = now;
    }
    ASSERT_GE(starts.size(), 10u);
    std::set<int> waits;
    for (size_t i = 1; i < starts.size(); ++i) {
        // A blink takes 12 frames; the wait after it is 0.5 to 1.5 intervals.
        int wait = starts[i] - starts[i - 1] - 12;
        EXPECT_GE(wait, 16 - 1);
        EXPECT_LE(wait, 48 + 1);
        waits.insert(wait);
    }
    EXPECT_GT(waits.size(), 3u);

    EXPECT_THROW(m_input->SetInterval(-1), engine::ArgumentError);
    EXPECT_THROW(m_input->SetClosingSeconds(std::numeric_limits<float>::infinity()),
                 engine::ArgumentError);
    EXPECT_THROW(m_input->SetIntervalVariance(2), engine::ArgumentError);
    EXPECT_THROW(m_controller->SetOpenness(std::numeric_limits<float>::quiet_NaN()),
                 engine::ArgumentError);
    EXPECT_EQ(m_input->Interval(), 1.0f);
}

}  // namespace

namespace {

using ModelTemplates = tessel_test::EngineTest;

constexpr const char* kHeroLayout = R"({"root": {"name": "Hero", "components": [
    {"type": "RectTransform"},
    {"type": "ModelGraphic", "settings": {"model": {"$asset": "hero", "type": "CharacterModel"},
                                          "color": [1, 1, 1, 0.5], "raycastTarget": false}},
    {"type": "ModelHitTest"},
    {"type": "AutoEyeBlinkInput", "settings": {"interval": 2.5, "intervalVariance": 0.25,
                                               "shutSeconds": 0.2, "enabled": false}},
    {"type": "EyeBlinkController", "settings": {"enabled": false}}]}})";

TEST_F(ModelTemplates, LayoutsInBundlesCarryTheModelComponentsWithTheirSettings) {
    PackedModel packed(HeroDescription(), {{"hero.prefab.json", kHeroLayout}});
    auto layout = packed.Bundle()->LoadAsset<engine::ObjectTemplate>("hero");
    ASSERT_TRUE(layout);
    GameObject* original = engine::Instantiate(*layout);
    ASSERT_NE(original, nullptr);
    GameObject* copy = engine::Instantiate(*original);
    for (GameObject* hero : {original, copy}) {
        auto* graphic = hero->GetComponent<ModelGraphic>();
        auto* input = hero->GetComponent<AutoEyeBlinkInput>();
        auto* controller = hero->GetComponent<EyeBlinkController>();
        ASSERT_TRUE(graphic && input && controller && hero->GetComponent<engine::ModelHitTest>());
        EXPECT_EQ(graphic->GetModel(), packed.Model());
        EXPECT_EQ(graphic->GetColor(), (engine::Color{1, 1, 1, 0.5f}));
        EXPECT_FALSE(graphic->RaycastTarget());
        EXPECT_EQ(input->Interval(), 2.5f);
        EXPECT_EQ(input->IntervalVariance(), 0.25f);
        EXPECT_EQ(input->ShutSeconds(), 0.2f);
        EXPECT_EQ(input->ClosingSeconds(), AutoEyeBlinkInput::kDefaultClosing);
        EXPECT_FALSE(input->Enabled());
        EXPECT_FALSE(controller->Enabled());
    }

    auto bad = engine::ObjectTemplate::FromJson("bad", R"({"root": {"name": "Hero", "components": [
            {"type": "AutoEyeBlinkInput", "settings": {"interval": -1}}]}})");
    try {
        engine::Instantiate(*bad);
        ADD_FAILURE() << "no error";
    } catch (const engine::FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("'interval': the blink interval must be"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace

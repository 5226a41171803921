#include "ui/ui_ratio_scale.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/game_manager.h"
#include "frame/manager_name.h"
#include "tests/ui/adaptation_fixture.h"

namespace {

using engine::RectTransform;
using Tessel::UIRatioScale;

struct Flags {
    bool adaptX, adaptY, widthToHeight, heightToWidth;
};

std::string Name(const Flags& f) {
    return std::string(f.adaptX ? "X" : "-") + (f.adaptY ? "Y" : "-") +
           (f.widthToHeight ? "W" : "-") + (f.heightToWidth ? "H" : "-");
}

class RatioScale : public tessel_test::AdaptationTest {
  protected:
    // Canvas / Panel / Group / Scaled: the canvas is three levels above the scaled object.
    UIRatioScale& Lay(int width, int height, bool constantPixels = false) {
        RectTransform& canvas = MakeCanvas(width, height);
        if (constantPixels) {
            m_scaler->SetScaleMode(engine::CanvasScaleMode::ConstantPixelSize);
        }
        RectTransform& group = MakeRect("Group", MakeRect("Panel", canvas));
        m_scaled = &MakeRect("Scaled", group);
        return *m_scaled->GetGameObject().AddComponent<UIRatioScale>();
    }
    static void Set(UIRatioScale& ratio, const Flags& f) {
        ratio.adaptX = f.adaptX;
        ratio.adaptY = f.adaptY;
        ratio.adaptWidthToHeight = f.widthToHeight;
        ratio.adaptHeightToWidth = f.heightToWidth;
    }

    RectTransform* m_scaled = nullptr;
};

TEST_F(RatioScale, FlagsDefaultToTrue) {
    UIRatioScale& ratio = Lay(1080, 1920);
    EXPECT_TRUE(ratio.adaptX && ratio.adaptY && ratio.adaptWidthToHeight &&
                ratio.adaptHeightToWidth);
}

TEST_F(RatioScale, AReferenceShapedCanvasFillsWithOneWhateverTheFlags) {
    UIRatioScale& ratio = Lay(1080, 1920);
    for (int bits = 0; bits < 16; ++bits) {
        Flags f{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
        Set(ratio, f);
        EXPECT_EQ(ratio.GetFillScale(), 1.0f) << Name(f);
    }
    // Smaller on both sides is no enlargement either.
    engine::Object::DestroyImmediate(&m_scaled->Root().GetGameObject());
    UIRatioScale& small = Lay(900, 1600, true);
    EXPECT_EQ(small.GetFillScale(), 1.0f);
}

struct FillCase {
    int width;
    int height;
    bool constantPixels;
    Flags flags;
    float expected;
};

TEST_F(RatioScale, FillScaleByCanvasShapeAndFlags) {
    const float wide = 1200.0f / 1080;   // sx of 1200 x 1920; sy 1
    const float tall = 2340.0f / 1920;   // sy of 1080 x 2340; sx 1
    const float both = 1440.0f / 1080;   // 1440 x 2400: sx 1.333, sy 1.25
    const float narrow = 900.0f / 1080;  // 900 x 2340: sx 0.833, sy tall
    const FillCase cases[] = {
        {1200, 1920, false, {true, true, true, true}, wide},
        {1200, 1920, false, {true, true, true, false}, wide},
        {1200, 1920, false, {true, true, false, true}, 1},
        {1200, 1920, false, {true, true, false, false}, wide},
        {1200, 1920, false, {false, true, true, true}, 1},
        {1200, 1920, false, {true, false, true, true}, 1},
        {1080, 2340, false, {true, true, true, true}, tall},
        {1080, 2340, false, {true, true, true, false}, 1},
        {1080, 2340, false, {true, true, false, true}, tall},
        {1080, 2340, false, {true, true, false, false}, tall},
        {1440, 2400, true, {true, true, true, true}, both},
        {1440, 2400, true, {true, true, true, false}, both},
        {1440, 2400, true, {true, true, false, true}, 1.25f},
        {1440, 2400, true, {true, true, false, false}, both},
        // Taller but narrower: width-to-height alone shrinks.
        {900, 2340, true, {true, true, true, false}, narrow},
        {900, 2340, true, {true, true, true, true}, tall},
    };
    for (const FillCase& c : cases) {
        std::string label =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " " + Name(c.flags);
        UIRatioScale& ratio = Lay(c.width, c.height, c.constantPixels);
        Set(ratio, c.flags);
        EXPECT_NEAR(ratio.GetFillScale(), c.expected, 1e-5) << label;
        engine::Object::DestroyImmediate(&m_scaled->Root().GetGameObject());
    }
}

struct StartCase {
    int width;
    int height;
    bool constantPixels;
    Flags flags;
    float x, y, z;
};

TEST_F(RatioScale, StartScalesTheObjectByCanvasShapeAndFlags) {
    const float wide = 1200.0f / 1080;
    const float tall = 2340.0f / 1920;
    const StartCase cases[] = {
        // The reference shape and a narrower canvas leave the preset scale alone.
        {1080, 1920, false, {true, true, true, true}, 0.5f, 0.5f, 0.5f},
        {900, 1600, true, {true, true, true, true}, 0.5f, 0.5f, 0.5f},
        {1200, 1920, false, {true, true, true, true}, wide, wide, wide},
        {1200, 1920, false, {true, true, true, false}, wide, wide, wide},
        {1200, 1920, false, {true, true, false, true}, 1, 1, 1},
        {1080, 2340, false, {true, true, true, false}, 1, 1, 1},
        {1080, 2340, false, {true, true, false, true}, tall, tall, tall},
        {1440, 2400, true, {true, true, false, true}, 1.25f, 1.25f, 1.25f},
        // One axis: only when the canvas exceeds the reference on that axis.
        {1200, 1920, false, {true, false, true, true}, wide, 1, 1},
        {1080, 2340, false, {true, false, true, true}, 0.5f, 0.5f, 0.5f},
        {1080, 2340, false, {false, true, true, true}, 1, tall, 1},
        {1200, 1920, false, {false, true, true, true}, 0.5f, 0.5f, 0.5f},
        // The one axis takes the larger ratio, not its own.
        {1440, 2400, true, {false, true, true, true}, 1, 1440.0f / 1080, 1},
        {1200, 1920, false, {false, false, true, true}, 0.5f, 0.5f, 0.5f},
    };
    for (const StartCase& c : cases) {
        std::string label =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " " + Name(c.flags);
        UIRatioScale& ratio = Lay(c.width, c.height, c.constantPixels);
        Set(ratio, c.flags);
        m_scaled->SetLocalScale({0.5f, 0.5f, 0.5f});
        Step();
        ExpectScale(*m_scaled, c.x, c.y, c.z, label, 1e-5f);
        // Once only: a later frame leaves a changed scale alone.
        m_scaled->SetLocalScale({3, 3, 3});
        Step();
        ExpectScale(*m_scaled, 3, 3, 3, label + " later");
        engine::Object::DestroyImmediate(&m_scaled->Root().GetGameObject());
    }
}

TEST_F(RatioScale, TheGameManagersCanvasComesFirst) {
    // The registered GameManager's child "Canvas" is 1200 wide; the object three levels up of
    // the scaled object is a reference-shaped canvas.
    auto* game = engine::GameObject::Create("GameManager");
    auto& facade = Tessel::AppFacade::Instance();
    facade.AddManager<Tessel::GameManager>(Tessel::ManagerName::Game);
    // Held back, as a host running a script as the entry point does.
    facade.GetManager<Tessel::GameManager>(Tessel::ManagerName::Game)->SetEnabled(false);
    MakeCanvas(1200, 1920, &game->GetTransform());
    UIRatioScale& ratio = Lay(1080, 1920);
    EXPECT_NEAR(ratio.GetFillScale(), 1200.0f / 1080, 1e-5);

    // Without its "Canvas" child the GameManager gives no canvas: an error, not a fallback.
    engine::Object::DestroyImmediate(&game->GetTransform().Find("Canvas")->GetGameObject());
    EXPECT_THROW(ratio.GetFillScale(), engine::MissingReferenceError);
}

TEST_F(RatioScale, NoCanvasOrScalerIsAnError) {
    RectTransform& canvas = MakeCanvas(1200, 1920);
    RectTransform& shallow = MakeRect("Shallow", canvas);
    auto* ratio = shallow.GetGameObject().AddComponent<UIRatioScale>();
    shallow.SetLocalScale({0.5f, 0.5f, 0.5f});
    EXPECT_THROW(ratio->GetFillScale(), engine::MissingReferenceError);
    {
        engine::LogCapture log;
        Step();
        EXPECT_TRUE(log.Contains(engine::LogType::Exception, "three levels up"));
        ExpectScale(shallow, 0.5f, 0.5f, 0.5f, "unchanged");
    }

    UIRatioScale& deep = Lay(1200, 1920);
    engine::Object::DestroyImmediate(m_scaler);
    EXPECT_THROW(deep.GetFillScale(), engine::MissingReferenceError);
}

TEST_F(RatioScale, AReferenceWithoutAreaFillsWithOne) {
    // The scaler leaves such a canvas at the screen size; there is nothing to divide by.
    UIRatioScale& ratio = Lay(1200, 1920);
    m_scaler->SetReferenceResolution({0, 1920});
    m_scaled->SetLocalScale({0.5f, 0.5f, 0.5f});
    EXPECT_EQ(ratio.GetFillScale(), 1.0f);
    Step();
    ExpectScale(*m_scaled, 0.5f, 0.5f, 0.5f, "unchanged");
}

}  // namespace

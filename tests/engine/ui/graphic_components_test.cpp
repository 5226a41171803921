/*
 * Pins how two UI components treat numbers outside their range: the image clamps its fill amount
 * to 0..1, while the text throws and keeps the size it had.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/support/engine_fixture.h"

namespace {

using GraphicComponents = tessel_test::EngineTest;

TEST_F(GraphicComponents, FillAmountStaysBetweenEmptyAndFull) {
    auto* image = engine::GameObject::Create("bar")->AddComponent<engine::Image>();
    EXPECT_EQ(image->FillAmount(), 1.0f);
    struct Case {
        float given;
        float kept;
    };
    // NaN is the case a plain clamp misses: ordering comparisons with it are false, so std::clamp
    // would hand it back unchanged, whereas 0 is expected here.
    for (Case c :
         {Case{0.25f, 0.25f}, Case{-0.5f, 0.0f}, Case{1.5f, 1.0f},
          Case{std::numeric_limits<float>::infinity(), 1.0f},
          Case{-std::numeric_limits<float>::infinity(), 0.0f}, Case{std::nanf(""), 0.0f}}) {
        image->SetFillAmount(c.given);
        EXPECT_EQ(image->FillAmount(), c.kept) << c.given;
    }
}

TEST_F(GraphicComponents, FontSizeOutsideItsRangeIsRefusedAndKeepsTheOld) {
    auto* text = engine::GameObject::Create("label")->AddComponent<engine::Text>();
    text->SetFontSize(30);
    // The values lie on both sides of the range, the last one just past the upper limit. The lower
    // limit itself is accepted further down, so that bound is inclusive.
    for (int bad : {0, -3, engine::Text::kMaxFontSize + 1}) {
        EXPECT_THROW(text->SetFontSize(bad), engine::ArgumentError) << bad;
        EXPECT_EQ(text->FontSize(), 30);
    }
    text->SetFontSize(engine::Text::kMinFontSize);
    EXPECT_EQ(text->FontSize(), engine::Text::kMinFontSize);
}

}  // namespace

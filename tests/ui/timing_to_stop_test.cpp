/*
 * Steps a notice through its life in 0.1 s frames: it may rise for times - 1 seconds, then fade
 * during the last second, and is destroyed when its time is up. A fixture builds the notice with
 * children that separate what fades from what does not. One test follows the whole timeline for
 * each pair of flags, the other destroys the notice halfway and listens for errors afterwards.
 */
#include "ui/timing_to_stop.h"

#include <gtest/gtest.h>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::Ref;
using Tessel::TimingToStop;

class TimingToStopTest : public tessel_test::EngineTest {
  protected:
    // A notice at y = 10 with children: an image, a text, one with both, one with neither, and
    // an image one level further down.
    TimingToStop& Notice(float times, bool showUpAnim, bool showGradualChange) {
        m_notice = GameObject::Create("notice");
        // The x of 3 is not zero, so a rise that reset the other coordinates would be noticed.
        m_notice->GetTransform().SetLocalPosition({3, 10, 0});
        m_image = Child("icon")->AddComponent<engine::Image>();
        m_text = Child("label")->AddComponent<engine::Text>();
        GameObject* both = Child("both");
        m_bothImage = both->AddComponent<engine::Image>();
        m_bothText = both->AddComponent<engine::Text>();
        Child("empty");
        m_deepImage =
            GameObject::Create("deep", m_image->GetTransform())->AddComponent<engine::Image>();
        auto* notice = m_notice->AddComponent<TimingToStop>();
        // Set after the component is added but before any frame is run, so the values are in place
        // when it starts.
        notice->times = times;
        notice->showUpAnim = showUpAnim;
        notice->showGradualChange = showGradualChange;
        return *notice;
    }

    // Needs m_notice to be set already, as it becomes the parent.
    GameObject* Child(const char* name) {
        return GameObject::Create(name, m_notice->GetTransform());
    }

    // Runs frames of 0.1 s until `seconds` have passed since the first one.
    void RunFor(float seconds) {
        // The added half rounds to the nearest frame count: 0.4 s gives 4.5, cut to 4. Without it,
        // a product just below a whole number would lose a frame.
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5f); ++i) {
            Step(0.1);
        }
    }

    float Y() const { return m_notice->GetTransform().LocalPosition().y; }

    // These point into the latest notice only; each call of Notice() replaces them, and they must
    // not be used once that notice is destroyed.
    GameObject* m_notice = nullptr;
    engine::Image* m_image = nullptr;
    engine::Text* m_text = nullptr;
    engine::Image* m_bothImage = nullptr;
    engine::Text* m_bothText = nullptr;
    engine::Image* m_deepImage = nullptr;
};

TEST_F(TimingToStopTest, RisesAndFadesOnlyWhenAskedAndGoesAfterItsTime) {
    // The second row shows that the gradual change alone does nothing: fading happens only
    // together with the rise.
    const struct {
        bool up;
        bool gradual;
        bool rises;
        bool fades;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, false},
        {true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "showUpAnim " << c.up << ", showGradualChange " << c.gradual);
        TimingToStop& notice = Notice(3, c.up, c.gradual);
        // Reads as null once the object is destroyed, where the raw m_notice would dangle.
        Ref<GameObject> object(m_notice);
        Step(0.1);  // starts
        EXPECT_TRUE(notice.Destroying());
        // True from the first frame, long before any alpha changes, and false again by 2 seconds,
        // when the images are still opaque.
        EXPECT_EQ(notice.Fading(), c.fades);
        RunFor(1);
        EXPECT_EQ(Y() > 10, c.rises);
        RunFor(1);
        // times - 1 = 2 seconds up: 80 higher, x and z kept.
        EXPECT_FLOAT_EQ(Y(), c.rises ? 90 : 10);
        EXPECT_EQ(m_notice->GetTransform().LocalPosition().x, 3);
        EXPECT_FALSE(notice.Fading());
        EXPECT_EQ(m_image->GetColor().a, 1);
        // Now 2.4 seconds in, partway through the fade; the next run reaches 2.8, where it must be
        // complete.
        RunFor(0.4f);
        if (c.fades) {
            EXPECT_GT(m_image->GetColor().a, 0);
            EXPECT_LT(m_image->GetColor().a, 1);
        }
        RunFor(0.4f);
        // Each child fades its image, else its text; nothing further down fades.
        const float faded = c.fades ? 0 : 1;
        EXPECT_FLOAT_EQ(m_image->GetColor().a, faded);
        EXPECT_FLOAT_EQ(m_text->GetColor().a, faded);
        EXPECT_FLOAT_EQ(m_bothImage->GetColor().a, faded);
        EXPECT_EQ(m_bothText->GetColor().a, 1);
        EXPECT_EQ(m_deepImage->GetColor().a, 1);
        RunFor(0.1f);
        // At 2.9 seconds the notice must still exist, so that the next frame alone accounts for
        // its end.
        ASSERT_TRUE(object.Get());
        Step(0.1);  // 3 seconds after it started
        EXPECT_EQ(object.Get(), nullptr);
    }
}

TEST_F(TimingToStopTest, DestroyedEarlyItStopsQuietly) {
    TimingToStop& notice = Notice(2, true, true);
    Ref<TimingToStop> ref(&notice);
    Step(0.1);
    RunFor(0.5f);
    // Half a second in, the notice is still rising, and both its fade and its own destruction lie
    // ahead.
    engine::Object::Destroy(m_notice);
    Step(0.1);
    EXPECT_EQ(ref.Get(), nullptr);
    // Opened after the destruction, so it collects only what later frames log. The 2 seconds that
    // follow run past the moment when the notice would have ended by itself.
    engine::LogCapture log;
    RunFor(2);
    EXPECT_EQ(log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception), 0u);
}

}  // namespace

/*
 * Checks a counter that reads the number shown by a text and rolls it to a target over a set
 * duration. The helper creates text and counter together; the count begins in the first frame
 * stepped after that, or again whenever PlayAnim is called. Since each run reads its start from
 * the text, what one run leaves there decides whether the next can begin. Failures appear as
 * logged errors, with the text left as it was.
 */
#include "ui/number_rolling.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/text.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::LogType;
using Tessel::NumberRolling;

class NumberRollingTest : public tessel_test::EngineTest {
  protected:
    // A counter on a text showing `shown`; it starts in the next frame.
    NumberRolling& Counter(const std::string& shown, float target, float duration) {
        GameObject* object = GameObject::Create("counter");
        m_text = object->AddComponent<engine::Text>();
        m_text->SetText(shown);
        auto* rolling = object->AddComponent<NumberRolling>();
        rolling->targetValue = target;
        rolling->duration = duration;
        return *rolling;
    }

    // Text of the counter made last: Counter overwrites it, while counters from earlier loop
    // rounds stay in the scene.
    engine::Text* m_text = nullptr;
};

TEST_F(NumberRollingTest, CountsFromTheShownNumberToTheTargetWithItsPrefix) {
    NumberRolling& rolling = Counter("100", 250, 1);
    rolling.addStr = "Gold ";
    Step(0.1);  // starts; the count moves from the next frame on
    EXPECT_TRUE(rolling.Started());
    EXPECT_TRUE(rolling.Running().IsRunning());
    EXPECT_EQ(m_text->GetText(), "100");
    Step(0.25);
    // The exact value here is 212.5, shown as 212 because values are floored.
    Step(0.25);
    // Halfway in time; the default easing has covered three quarters: 100 + 150 * 0.75.
    EXPECT_EQ(m_text->GetText(), "Gold 212");
    Step(0.25);
    Step(0.25);
    EXPECT_EQ(m_text->GetText(), "Gold 250");
    EXPECT_FALSE(rolling.Running().IsRunning());

    // The prefix of the last run is part of the text now, so it is no plain number.
    engine::LogCapture log;
    // A run needs a plain number to start from, so with a prefix in the text it logs an error,
    // starts nothing and keeps the text.
    rolling.PlayAnim();
    EXPECT_TRUE(log.Contains(LogType::Error, "\"Gold 250\" of 'counter' is not a plain number"));
    EXPECT_FALSE(rolling.Running().IsRunning());
    Step(0.5);
    EXPECT_EQ(m_text->GetText(), "Gold 250");
}

TEST_F(NumberRollingTest, ShowsFlooredValuesInTheGeneralFormat) {
    // Seven significant digits are kept: 9999999 is written out, 10000000 turns into 1E+07.
    // Flooring goes downward, so -1.5 ends as -2 and 0.75 as 0. The start may have spaces around
    // it or an exponent, so a shown 1E+07 can be read back.
    const struct {
        const char* start;
        float target;
        const char* shown;
    } cases[] = {
        {"9999990", 9999999.0f, "9999999"},
        {"9999990", 10000000.0f, "1E+07"},
        {"1E+07", 123456789.0f, "1.234568E+08"},
        {" 12 ", -1.5f, "-2"},
        {"-3.5", 0.0f, "0"},
        {"0", 0.75f, "0"},
    };
    for (const auto& c : cases) {
        NumberRolling& rolling = Counter(c.start, c.target, 0.3f);
        Step(0.1);
        // The first step only starts the count; this one covers the whole 0.3 s, so the final
        // value is shown.
        Step(0.3);
        EXPECT_EQ(m_text->GetText(), c.shown) << c.start << " to " << c.target;
        EXPECT_FALSE(rolling.Running().IsRunning());
    }
}

TEST_F(NumberRollingTest, DoesNothingBeforeItStartsOrWithoutADuration) {
    NumberRolling& early = Counter("5", 50, 1);
    early.PlayAnim();  // not started yet
    EXPECT_FALSE(early.Started());
    EXPECT_FALSE(early.Running().IsRunning());
    EXPECT_EQ(engine::Tweens::RunningCount(), 0);

    // Zero and negative durations do not jump to the target: the text stays at 5 even after an
    // explicit PlayAnim.
    for (float duration : {0.0f, -1.0f}) {
        NumberRolling& idle = Counter("5", 50, duration);
        // The `early` counter also starts in this frame and runs its own count, so the checks
        // below ask `idle` for its run and not the global number of tweens.
        Step(0.1);
        idle.PlayAnim();
        Step(1);
        EXPECT_TRUE(idle.Started());
        EXPECT_FALSE(idle.Running().IsRunning()) << duration;
        EXPECT_EQ(m_text->GetText(), "5") << duration;
    }
}

TEST_F(NumberRollingTest, ATextThatIsNoPlainNumberIsLoggedAndKept) {
    engine::LogCapture log;
    // Refused are an empty text, letters, a number with letters behind it, infinity and digits
    // with a thousands separator.
    for (const char* shown : {"", "abc", "12abc", "inf", "1,000"}) {
        // Cleared each round, so the error found below comes from this round's counter and not
        // from an earlier one.
        log.Clear();
        NumberRolling& rolling = Counter(shown, 10, 0.5);
        Step(0.1);
        EXPECT_TRUE(log.Contains(LogType::Error, "is not a plain number")) << shown;
        Step(1);
        EXPECT_EQ(m_text->GetText(), shown);
        EXPECT_FALSE(rolling.Running().IsRunning());
    }
    log.Clear();
    auto* bare = GameObject::Create("bare")->AddComponent<NumberRolling>();
    // Given a duration because a counter without one would not play anyway; here the absent text
    // has to be what stops it.
    bare->duration = 1;
    Step(0.1);
    EXPECT_TRUE(log.Contains(LogType::Error, "NumberRolling: 'bare' has no text"));
    EXPECT_EQ(engine::Tweens::RunningCount(), 0);
}

TEST_F(NumberRollingTest, PlayingAgainReplacesTheRunStillGoing) {
    NumberRolling& rolling = Counter("0", 1000, 2);
    Step(0.1);
    Step(0.5);
    ASSERT_TRUE(rolling.Running().IsRunning());
    rolling.targetValue = 0;
    rolling.duration = 0.5;
    // No prefix was set, so the text still holds a plain number that the new run can start from.
    rolling.PlayAnim();  // from what it shows now, back down to 0
    EXPECT_EQ(engine::Tweens::RunningCount(), 1);
    // Three seconds, longer than the 1.5 s the first run had left, so a run that had not been
    // replaced would have shown its 1000 by now.
    for (int i = 0; i < 30; ++i) {
        Step(0.1);
    }
    // The first run would have gone on to 1000.
    EXPECT_EQ(m_text->GetText(), "0");
}

TEST_F(NumberRollingTest, EndsQuietlyWithItsObject) {
    Counter("0", 100, 1);
    Step(0.1);
    Step(0.25);
    // Destroyed a quarter into the run. From here on m_text must not be used, so the checks look
    // only at the tween count and the log.
    engine::Object::Destroy(&m_text->GetGameObject());
    engine::LogCapture log;
    // These frames would expose a tween still writing to the destroyed text, as an error or as a
    // run still counted.
    Step(0.25);
    Step(1);
    EXPECT_EQ(engine::Tweens::RunningCount(), 0);
    EXPECT_EQ(log.Count(LogType::Error) + log.Count(LogType::Exception), 0u);
}

}  // namespace

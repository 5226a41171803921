#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::ApplyEasing;
using engine::Easing;
using engine::GameObject;
using engine::RepeatMode;
using engine::Tween;
using engine::Tweens;

// A tween of `value` from wherever it is to `end`, counting its callbacks.
class Tweening : public tessel_test::EngineTest {
  protected:
    Tween Start(float end, float duration) {
        return Tweens::Float([this] { return value; }, [this](float v) { value = v; }, end,
                             duration)
            .WhenUpdated([this] { ++updates; })
            .WhenFinished([this] { ++finishes; });
    }

    // Frames of a quarter second: the engine caps a frame's time at a third of one.
    void Run(double seconds) {
        for (; seconds > 1e-9; seconds -= 0.25) {
            Step(0.25);
        }
    }

    float value = 0;
    int updates = 0;
    int finishes = 0;
};

TEST_F(Tweening, EachEasingGivesItsValuesAtTheStartMiddleAndEnd) {
    for (int e = 0; e <= static_cast<int>(Easing::BackInOut); ++e) {
        auto easing = static_cast<Easing>(e);
        value = 2;
        Tween tween = Start(12, 0.5f).WithEasing(easing);
        Step(0);
        EXPECT_FLOAT_EQ(value, 2) << e;
        Step(0.25);
        EXPECT_NEAR(value, 2 + 10 * ApplyEasing(easing, 0.5f), 1e-4f) << e;
        EXPECT_TRUE(tween.IsRunning());
        Step(0.25);
        EXPECT_FLOAT_EQ(value, 12) << e;
        EXPECT_FALSE(tween.IsRunning()) << e;
    }
    EXPECT_EQ(finishes, static_cast<int>(Easing::BackInOut) + 1);

    // Without a choice the default curve applies.
    value = 0;
    Start(10, 0.5f);
    Step(0.25);
    EXPECT_NEAR(value, 10 * ApplyEasing(engine::kDefaultEasing, 0.5f), 1e-4f);
}

TEST_F(Tweening, ReachingTheEndWritesTheEndValueOnceAndCallsBothCallbacks) {
    Tween tween = Start(10, 0.6f).WithEasing(Easing::Linear);
    EXPECT_EQ(Tweens::RunningCount(), 1);
    Run(0.75);
    EXPECT_FLOAT_EQ(value, 10);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(Tweens::RunningCount(), 0);
    Step(0.25);
    EXPECT_EQ(updates, 3);

    // A duration of zero or less ends at the first step.
    value = 0;
    Start(5, -1);
    Step(0.01);
    EXPECT_FLOAT_EQ(value, 5);
    EXPECT_EQ(finishes, 2);
}

TEST_F(Tweening, StopLeavesTheValueWhereItIsAndFinishJumpsToTheEnd) {
    Tween stopped = Start(10, 1).WithEasing(Easing::Linear);
    Run(0.5);
    stopped.Stop();
    Step(0.25);
    EXPECT_FLOAT_EQ(value, 5);
    EXPECT_FALSE(stopped.IsRunning());
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(finishes, 0);
    stopped.Finish();  // an ended tween does nothing any more
    EXPECT_FLOAT_EQ(value, 5);
    EXPECT_EQ(finishes, 0);

    Tween finished = Start(20, 1);
    Tween copy = finished;
    Step(0.25);
    copy.Finish();
    EXPECT_FLOAT_EQ(value, 20);
    EXPECT_FALSE(finished.IsRunning());
    EXPECT_EQ(updates, 3);  // Finish itself calls no update callback
    EXPECT_EQ(finishes, 1);
    finished.Finish();
    finished.Stop();
    Step(1);
    EXPECT_EQ(finishes, 1);

    // Finishing a tween that has not begun reads its start and ends at once.
    Tween early = Start(7, 1).AfterDelay(5);
    early.Finish();
    EXPECT_FLOAT_EQ(value, 7);
    EXPECT_EQ(finishes, 2);

    Tween empty;
    empty.Stop();
    empty.Finish();
    EXPECT_FALSE(empty.IsRunning());
}

TEST_F(Tweening, TheStartIsReadWhenTheDelayEnds) {
    value = 3;
    Start(10, 1).WithEasing(Easing::Linear).AfterDelay(0.5);
    Step(0.25);
    EXPECT_FLOAT_EQ(value, 3);
    EXPECT_EQ(updates, 0);
    value = 4;
    Step(0.25);  // the delay ends: the tween begins from 4
    EXPECT_FLOAT_EQ(value, 4);
    Step(0.25);
    EXPECT_FLOAT_EQ(value, 4 + 6 * 0.25f);
    EXPECT_EQ(updates, 2);
}

TEST_F(Tweening, TweensRunOnScaledTime) {
    Start(10, 1).WithEasing(Easing::Linear);
    engine::Time::SetTimeScale(0.5f);
    Step(0.25);
    EXPECT_FLOAT_EQ(value, 1.25f);
    engine::Time::SetTimeScale(0);
    Step(0.25);
    EXPECT_FLOAT_EQ(value, 1.25f);
    engine::Time::SetTimeScale(2);
    Step(0.25);
    EXPECT_FLOAT_EQ(value, 6.25f);
}

TEST_F(Tweening, RepetitionRestartsOrTurnsBack) {
    struct Case {
        RepeatMode mode;
        float atOneAndAQuarter;
        float atEnd;
    };
    for (Case c :
         {Case{RepeatMode::FromStart, 2.5f, 10}, Case{RepeatMode::BackAndForth, 7.5f, 0}}) {
        value = 0;
        finishes = 0;
        Tween tween = Start(10, 1).WithEasing(Easing::Linear).Repeat(2, c.mode);
        Run(1.25);
        EXPECT_FLOAT_EQ(value, c.atOneAndAQuarter);
        Run(0.75);
        EXPECT_FLOAT_EQ(value, c.atEnd);
        EXPECT_EQ(finishes, 1);
    }

    value = 0;
    Tween endless = Start(10, 1).Repeat(-1, RepeatMode::BackAndForth).WithEasing(Easing::Linear);
    for (int frame = 0; frame < 30; ++frame) {
        Step(0.3);
    }
    EXPECT_TRUE(endless.IsRunning());
    EXPECT_NEAR(value, 10, 1e-3f);  // 9 s in: the end of an odd pass
    endless.Finish();
    EXPECT_FLOAT_EQ(value, 10);
    EXPECT_THROW(Start(1, 1).Repeat(0), engine::ArgumentError);
    EXPECT_THROW(Start(1, 1).Repeat(-2), engine::ArgumentError);
}

TEST_F(Tweening, ATweenEndsSilentlyWithItsTarget) {
    GameObject* notice = GameObject::Create("notice");
    notice->GetTransform().SetLocalPosition({1, 2, 3});
    Tween rise = Tweens::LocalY(notice->GetTransform(), 82, 1)
                     .WithEasing(Easing::Linear)
                     .WhenUpdated([this] { ++updates; })
                     .WhenFinished([this] { ++finishes; });
    Run(0.5);
    EXPECT_FLOAT_EQ(notice->GetTransform().LocalPosition().y, 42);
    EXPECT_FLOAT_EQ(notice->GetTransform().LocalPosition().x, 1);
    engine::Object::Destroy(notice);  // at the end of the next frame, after the tweens ran
    Step(0.25);
    EXPECT_EQ(updates, 3);
    Step(0.25);
    EXPECT_FALSE(rise.IsRunning());
    rise.Finish();
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(finishes, 0);

    // The same with an explicit target for a setter-based tween, destroyed at once.
    GameObject* owner = GameObject::Create("owner");
    Tween owned = Tweens::Float([] { return 0.0f; }, [this](float v) { value = v; }, 1, 1, owner)
                      .WhenFinished([this] { ++finishes; });
    engine::Object::DestroyImmediate(owner);
    owned.Finish();
    Step(1);
    EXPECT_FLOAT_EQ(value, 0);
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(Tweens::RunningCount(), 0);
}

TEST_F(Tweening, AlphaTweensChangeOnlyTheAlpha) {
    auto* image = GameObject::Create("fade")->AddComponent<engine::Image>();
    image->SetColor({0.2f, 0.4f, 0.6f, 1});
    Tweens::Alpha(*image, 0, 0.5f).WithEasing(Easing::Linear);
    Step(0.25);
    EXPECT_EQ(image->GetColor(), (engine::Color{0.2f, 0.4f, 0.6f, 0.5f}));

    // A colour held elsewhere; a change of its other channels meanwhile stays.
    engine::Color color{1, 1, 1, 0};
    Tweens::Alpha([&] { return color; }, [&](engine::Color c) { color = c; }, 1, 1)
        .WithEasing(Easing::Linear);
    Step(0.25);
    color.r = 0;
    Step(0.25);
    EXPECT_EQ(color, (engine::Color{0, 1, 1, 0.5f}));
}

TEST_F(Tweening, CallbacksMayStopFinishOrStartTweens) {
    // A tween that stops itself from its update callback gets no further step.
    Tween self = Start(10, 1);
    self.WhenUpdated([&] {
        ++updates;
        self.Stop();
    });
    Step(0.1);
    Step(0.1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(finishes, 0);

    // One that finishes itself there ends on its end value, finished once.
    value = 0;
    Tween finisher = Start(10, 1);
    finisher.WhenUpdated([&] { finisher.Finish(); }).WhenFinished([&] {
        ++finishes;
        finisher.Finish();
    });
    Step(0.1);
    EXPECT_FLOAT_EQ(value, 10);
    EXPECT_EQ(finishes, 1);

    // From a callback: a tween stopped before its turn in this frame does not move, and a tween
    // started moves from the next frame.
    auto zero = [] { return 0.0f; };
    float stoppedValue = 0;
    float startedValue = 0;
    Tween victim;
    Tween started;
    Tween first = Tweens::Float(
        zero, [](float) {}, 1, 1);
    victim = Tweens::Float(
        zero, [&](float v) { stoppedValue = v; }, 1, 1);
    first.WhenUpdated([&] {
        victim.Stop();
        started = Tweens::Float(
                      zero, [&](float v) { startedValue = v; }, 1, 1)
                      .WithEasing(Easing::Linear);
        first.Stop();
    });
    Step(0.25);
    EXPECT_FALSE(victim.IsRunning());
    EXPECT_FLOAT_EQ(stoppedValue, 0);
    EXPECT_TRUE(started.IsRunning());
    EXPECT_FLOAT_EQ(startedValue, 0);
    Step(0.25);
    EXPECT_FLOAT_EQ(startedValue, 0.25f);
}

// Records what a behaviour sees of a tweened value in Update and in LateUpdate.
class Observer : public engine::Behaviour {
  public:
    const float* value = nullptr;
    std::vector<float> inUpdate;
    std::vector<float> inLateUpdate;
    std::function<void()> onFirstUpdate;

  protected:
    void Update() override {
        inUpdate.push_back(*value);
        if (onFirstUpdate) {
            std::exchange(onFirstUpdate, nullptr)();
        }
    }
    void LateUpdate() override { inLateUpdate.push_back(*value); }
};

TEST_F(Tweening, TweensStepBetweenUpdateAndLateUpdate) {
    auto* observer = GameObject::Create("observer")->AddComponent<Observer>();
    observer->value = &value;
    observer->onFirstUpdate = [this] { Start(10, 0.5f).WithEasing(Easing::Linear); };
    Run(0.75);  // started in the first Update, it moves from the second frame
    EXPECT_EQ(observer->inUpdate, (std::vector<float>{0, 0, 5}));
    EXPECT_EQ(observer->inLateUpdate, (std::vector<float>{0, 5, 10}));
}

TEST_F(Tweening, AFailingSetterIsLoggedAndEndsItsTween) {
    engine::LogCapture log;
    Tween failing = Tweens::Float([] { return 0.0f; },
                                  [](float) { throw std::runtime_error("setter broke"); }, 1, 1)
                        .WhenFinished([this] { ++finishes; });
    Step(0.1);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "setter broke"));
    EXPECT_FALSE(failing.IsRunning());
    EXPECT_EQ(finishes, 0);
    EXPECT_THROW(Tweens::Float(
                     nullptr, [](float) {}, 1, 1),
                 engine::ArgumentError);
}

TEST_F(Tweening, AStoppedEngineEndsItsTweens) {
    Tween tween = Start(10, 1);
    StopEngine();
    EXPECT_FALSE(tween.IsRunning());
    StartEngine();
    EXPECT_EQ(Tweens::RunningCount(), 0);
    Tween next = Start(10, 1).WithEasing(Easing::Linear);
    Step(0.25);
    EXPECT_FLOAT_EQ(value, 2.5f);
}

}  // namespace

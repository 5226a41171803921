/*
 * Checks how animator controllers are read from and written to JSON, and how an Animator moves
 * through the states of one. The fixture builds an animator whose controller starts in a
 * two-second state, and the tests then advance engine frames and compare the normalized time,
 * which is the time spent in the state divided by its length. Further tests cover changing speed,
 * unknown states, disabled or inactive objects, and building animators from templates. Expected
 * values are fractions of state lengths, so changing a length in the shared controller changes the
 * numbers throughout.
 */
#include "engine/render/animator.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/animator_controller.h"
#include "engine/assets/object_template.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Animator;
using engine::AnimatorController;
using engine::FormatError;
using engine::GameObject;
using engine::Json;

// Idle is a bare name and so takes the default length of 1 and looping, while Jump overrides both.
// The default state is the second entry, so a reader that ignored "defaultState" and took the
// first would be noticed.
std::shared_ptr<AnimatorController> Hero() {
    return AnimatorController::FromJson("hero", Json::parse(R"({"states": [
            "Idle",
            {"name": "Walk", "length": 2},
            {"name": "Jump", "length": 0.5, "loop": false}], "defaultState": "Walk"})"));
}

class Animators : public tessel_test::EngineTest {
  protected:
    // Setting the controller is enough to enter its default state: the tests read "Walk" at time 0
    // before any frame has run.
    Animators() {
        animator = GameObject::Create("hero")->AddComponent<Animator>();
        animator->SetController(Hero());
    }
    // Frames of a quarter second: the engine caps a frame's time at a third of one.
    void Run(double seconds) {
        // Quarters are exact in binary, so multiples of 0.25 give exact frame counts: Run(0.5) is
        // two frames. Other values round up to a whole frame, so Run(0.3) would advance 0.5
        // seconds.
        for (; seconds > 1e-9; seconds -= 0.25) {
            Step(0.25);
        }
    }

    Animator* animator = nullptr;
};

TEST(AnimatorControllers, StatesAreNamesOrObjectsWithLengthAndLoop) {
    auto hero = Hero();
    EXPECT_EQ(hero->States(), (std::vector<std::string>{"Idle", "Walk", "Jump"}));
    EXPECT_EQ(hero->DefaultState(), "Walk");
    const engine::AnimatorState* idle = hero->FindState("Idle");
    const engine::AnimatorState* jump = hero->FindState("Jump");
    // FindState returns null for an unknown name, so the test stops here rather than dereference a
    // missing state.
    ASSERT_TRUE(idle && jump);
    EXPECT_EQ(idle->length, 1.0f);
    EXPECT_TRUE(idle->loop);
    EXPECT_EQ(jump->length, 0.5f);
    EXPECT_FALSE(jump->loop);
    EXPECT_EQ(hero->FindState("Fly"), nullptr);

    // Written back, states with the defaults stay plain names.
    Json written = hero->ToJson();
    EXPECT_EQ(written["states"][0], "Idle");
    EXPECT_EQ(written["states"][1]["length"], 2.0);
    auto again = AnimatorController::FromJson("again", written);
    EXPECT_EQ(again->States(), hero->States());
    EXPECT_EQ(again->FindState("Jump")->loop, false);
    EXPECT_EQ(again->FindState("Walk")->length, 2.0f);
    EXPECT_EQ(again->DefaultState(), "Walk");

    // In order: zero length, negative length, missing name, a loop value that is not a boolean, a
    // duplicate name across both forms, a state that is neither name nor object, states that are
    // not an array, and a default that is not in the list.
    for (const char* bad :
         {R"({"states": [{"name": "A", "length": 0}]})",
          R"({"states": [{"name": "A", "length": -1}]})", R"({"states": [{"length": 1}]})",
          R"({"states": [{"name": "A", "loop": "yes"}]})", R"({"states": ["A", {"name": "A"}]})",
          R"({"states": [3]})", R"({"states": "A"})",
          R"({"states": ["A"], "defaultState": "B"})"}) {
        EXPECT_THROW(AnimatorController::FromJson("bad", Json::parse(bad)), FormatError) << bad;
    }
}

TEST_F(Animators, StatesCountTheirPassesLoopingOrNot) {
    EXPECT_EQ(animator->StateName(), "Walk");
    EXPECT_EQ(animator->NormalizedTime(), 0);
    Run(0.5);
    // Half a second of the two-second Walk is 0.5 / 2 = 0.25.
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.25f);
    Run(2);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 1.25f);  // a quarter into the second pass
    EXPECT_FLOAT_EQ(animator->StateTime(), 2.5f);

    animator->Play("Jump");
    EXPECT_EQ(animator->StateName(), "Jump");
    EXPECT_EQ(animator->NormalizedTime(), 0);
    Step(0.25);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.5f);
    // Jump has now run 0.25 + 1 = 1.25 seconds, and 1.25 / 0.5 gives 2.5 passes.
    Run(1);
    // Past its end a one-shot state counts on, so scripts can tell it has played through.
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 2.5f);

    // Playing the current state again starts it over.
    animator->Play("Jump");
    EXPECT_EQ(animator->NormalizedTime(), 0);
}

TEST_F(Animators, SpeedScalesPausesOrReversesTheState) {
    animator->SetSpeed(2);
    // At double speed the frame counts as 0.5 seconds, a quarter of Walk.
    Step(0.25);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.25f);
    animator->SetSpeed(0);
    Run(1);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.25f);
    animator->SetSpeed(-0.5f);
    // The frame moves the state back by 0.25 * 0.5 = 0.125 seconds, or 0.0625 of Walk: 0.25 -
    // 0.0625 = 0.1875.
    Step(0.25);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.1875f);
    // Two seconds at -0.5 would take off half a pass, more than the 0.1875 left, so the time is
    // held at 0 instead of going negative.
    Run(2);
    EXPECT_EQ(animator->NormalizedTime(), 0);  // backwards stops at the start

    // Entered while playing backwards, a state starts from its end.
    animator->Play("Jump");
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 1);
    // The speed is still -0.5, so Jump loses 0.125 of its 0.5 seconds and drops from 1 to 0.75.
    Step(0.25);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.75f);

    // The frame's scaled time drives it.
    animator->SetSpeed(1);
    animator->Play("Idle");
    engine::Time::SetTimeScale(0.5f);
    // Idle lasts one second, so the halved frame of 0.125 seconds is also its normalized time.
    Step(0.25);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.125f);
    EXPECT_THROW(animator->SetSpeed(std::numeric_limits<float>::infinity()), engine::ArgumentError);
}

TEST_F(Animators, AnUnknownStateIsAWarningAndChangesNothing) {
    Run(0.5);
    // The capture stays open to the end of the test, so the final count of two covers both the
    // unknown state and the animator without a controller.
    engine::LogCapture log;
    animator->Play("Fly");
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "no state named 'Fly'"));
    EXPECT_EQ(animator->StateName(), "Walk");
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.25f);

    auto* bare = GameObject::Create("bare")->AddComponent<Animator>();
    bare->Play("Walk");
    EXPECT_EQ(bare->StateName(), "");
    EXPECT_EQ(bare->NormalizedTime(), 0);
    EXPECT_EQ(log.Count(engine::LogType::Warning), 2u);
}

TEST_F(Animators, OnlyAnActiveEnabledAnimatorAdvances) {
    animator->SetEnabled(false);
    Run(0.5);
    EXPECT_EQ(animator->NormalizedTime(), 0);
    animator->SetEnabled(true);
    animator->GetGameObject().SetActive(false);
    Run(0.5);
    EXPECT_EQ(animator->NormalizedTime(), 0);
    // Time starts counting from 0 again only now: neither the disabled nor the inactive half
    // second is caught up afterwards.
    animator->GetGameObject().SetActive(true);
    Run(0.5);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.25f);
    engine::Object::DestroyImmediate(&animator->GetGameObject());
    Run(0.5);  // a destroyed animator has left the frame's list
}

TEST_F(Animators, TemplatesCarryTheControllerAndTheSpeed) {
    auto hero = Hero();
    // Any name but "hero" resolves to null, and the requested asset type is ignored. The lambda
    // holds hero by reference, so hero has to outlive its use.
    auto resolver = [&](std::string_view name,
                        engine::AssetType) -> std::shared_ptr<engine::Object> {
        return name == "hero" ? hero : nullptr;
    };
    auto layout =
        engine::ObjectTemplate::FromJson("npc", R"({"root": {"name": "Npc", "components": [
        {"type": "Animator", "settings": {
            "controller": {"$asset": "hero", "type": "AnimatorController"}, "speed": 0.5}}]}})",
                                         resolver);
    GameObject* npc = engine::Instantiate(*layout);
    auto* placed = npc->GetComponent<Animator>();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->Controller(), hero);
    EXPECT_EQ(placed->Speed(), 0.5f);
    EXPECT_EQ(placed->StateName(), "Walk");

    // This copies a live object rather than a template, and the copy has to share the same
    // controller instance. After one second at half speed it is 0.5 seconds into Walk, hence 0.25.
    GameObject* copy = engine::Instantiate(*npc);
    auto* copied = copy->GetComponent<Animator>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Controller(), hero);
    EXPECT_EQ(copied->Speed(), 0.5f);
    Run(1);
    EXPECT_FLOAT_EQ(copied->NormalizedTime(), 0.25f);

    auto unset = engine::ObjectTemplate::FromJson(
        "plain", R"({"root": {"name": "Plain", "components": [{"type": "Animator"}]}})");
    auto* plain = engine::Instantiate(*unset)->GetComponent<Animator>();
    EXPECT_EQ(plain->Controller(), nullptr);
    EXPECT_EQ(plain->Speed(), 1.0f);
    // Reading the template sits outside the throw check: a setting of the wrong type is expected
    // to fail when the component is built, not when the JSON is read.
    auto bad = engine::ObjectTemplate::FromJson("bad", R"({"root": {"name": "Bad", "components": [
            {"type": "Animator", "settings": {"speed": "fast"}}]}})");
    EXPECT_THROW(engine::Instantiate(*bad), FormatError);
}

}  // namespace

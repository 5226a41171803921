// Tweens and animators as scripts reach them. The checks are Lua: a failed one raises an error
// that fails the test with its message.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/animator_controller.h"
#include "engine/core/game_object.h"
#include "engine/render/animator.h"
#include "tests/script/lua_checks_fixture.h"

namespace {

// Scripts in one test share a Lua state, so what a later script needs, such as rise or animator,
// is a global; locals end with their own script.
class TweenBindings : public tessel_test::LuaChecksTest {
  protected:
    TweenBindings() : LuaChecksTest("tweens") {}
};

TEST_F(TweenBindings, AScriptTweensAnObjectsYAndAFloat) {
    // The object starts at y 10, which the first tween must read for itself, since only the target
    // 90 is given. Repeat(0) has to fail without disturbing the running tween.
    Lua(R"lua(
        notice = GameObject.New("notice")
        notice.transform.localPosition = Vector3(5, 10, 0)
        finished = 0
        rise = Tweens.LocalY(notice.transform, 90, 1):WithEasing(Easing.Linear)
                     :WhenFinished(function() finished = finished + 1 end)
        counted = {}
        counter = Tweens.Float(function() return 0 end,
                               function(v) counted[#counted + 1] = v end, 100, 0.5)
        check(rise.isRunning and Tweens.runningCount == 2, "both run")
        check(not pcall(function() rise:Repeat(0) end), "0 passes is an error")
    )lua");
    // Two steps rather than one of 0.5, so that the counter's setter runs twice and its first
    // value shows the easing.
    Step(0.25);
    Step(0.25);
    // Half of the 1 s has passed, so y is 10 + 80 * 0.5 = 50, while the 0.5 s counter has landed
    // exactly on 100. Finish jumps to the target and calls the callback once.
    Lua(R"lua(
        local y = notice.transform.localPosition.y
        check(near(y, 50, 1e-4), "halfway up: " .. y)
        check(notice.transform.localPosition.x == 5, "x stays")
        check(#counted == 2 and counted[2] == 100 and not counter.isRunning, "the counter ended")
        -- the default easing is quick at first
        check(counted[1] > 50, "eased counter: " .. counted[1])
        rise:Finish()
        check(notice.transform.localPosition.y == 90 and finished == 1, "finished")
        check(not rise.isRunning and Tweens.runningCount == 0, "nothing runs")

        fade = GameObject.New("fade"):AddComponent("Image")
        local fading = Tweens.Alpha(fade, 0, 0.5):WithEasing(Easing.Linear)
        local falling = Tweens.LocalY(fade.transform, -10, 0.5)
        falling:Stop()
    )lua");
    // Half of the fade's 0.5 s, which takes alpha from 1 to 0.5.
    Step(0.25);
    Lua(R"lua(
        check(near(fade.color.a, 0.5, 1e-4), "half faded: " .. fade.color.a)
        check(fade.transform.localPosition.y == 0, "a stopped tween leaves the value")
    )lua");
}

TEST_F(TweenBindings, AScriptPlaysAnimatorStates) {
    // A state may be a plain name or an object with a length and a loop flag. Idle, listed first,
    // is the state the animator starts in.
    auto controller = engine::AnimatorController::FromJson(
        "npc", engine::Json::parse(R"({"states": ["Idle", {"name": "Wave", "length": 0.5,
                                       "loop": false}]})"));
    auto* animator = engine::GameObject::Create("npc")->AddComponent<engine::Animator>();
    animator->SetController(controller);
    // Assigning an animator as the controller must raise an error and leave the real controller in
    // place, or Play could not find Wave.
    Lua(R"lua(
        animator = GameObject.Find("npc"):GetComponent("Animator")
        check(animator.stateName == "Idle", "the default state")
        check(animator.controller.name == "npc", "the controller")
        check(not pcall(function() animator.controller = animator end), "only a controller fits")
        animator:Play("Wave")
        animator.speed = 0.5
    )lua");
    // At half speed 0.25 s advances the state by 0.125 s, a quarter of Wave's 0.5 s.
    Step(0.25);
    Lua(R"lua(
        check(animator.stateName == "Wave" and near(animator.normalizedTime, 0.25, 1e-4),
              "normalized " .. animator.normalizedTime)
        check(not pcall(function() animator.speed = 1 / 0 end), "an endless speed is an error")
    )lua");
}

}  // namespace

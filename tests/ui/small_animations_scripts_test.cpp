// The small animations in layouts and as scripts reach them. The script checks are Lua: a failed
// one raises an error that fails the test with its message.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/object_template.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "resources/shell_components.h"
#include "tests/script/lua_checks_fixture.h"
#include "ui/delay.h"
#include "ui/destroy_control.h"
#include "ui/image_fill_rolling.h"
#include "ui/number_rolling.h"
#include "ui/timing_to_stop.h"

namespace {

using engine::GameObject;

class SmallAnimations : public tessel_test::LuaChecksTest {
  protected:
    // The layouts and scripts below name components by string, so the shell types are registered
    // here, before a test body parses a layout or calls AddComponent.
    SmallAnimations() : LuaChecksTest("small animations") { Tessel::RegisterShellComponents(); }
};

// Values are chosen to differ from the defaults checked later, such as times 4 against 2 and Life
// 6 against 1, so a setting lost on the way in cannot pass. The keys must match the field names
// letter for letter, "targePersent" included.
constexpr const char* kLayout = R"({"root": {"name": "Reward", "components": [
    {"type": "RectTransform"},
    {"type": "TimingToStop", "settings": {"times": 4, "showGradualChange": true,
     "showUpAnim": true}},
    {"type": "Delay", "settings": {"delayTime": 0.25}},
    {"type": "DestroyControl", "settings": {"Life": 6}}],
  "children": [
    {"name": "Count", "components": [{"type": "RectTransform"}, {"type": "Text"},
      {"type": "NumberRolling", "settings": {"targetValue": 1500, "duration": 0.8,
       "addStr": "x"}}]},
    {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "Image"},
      {"type": "ImageFillRolling", "settings": {"duration": 0.4, "targePersent": 0.6,
       "proNum": 2}}]}]}})";

TEST_F(SmallAnimations, LayoutsCarryThemWithTheirSettings) {
    auto layout = engine::ObjectTemplate::FromJson("reward", kLayout);
    GameObject* original = engine::Instantiate(*layout);
    ASSERT_NE(original, nullptr);
    // This overload clones the live object instead of reading JSON, so the loop below also proves
    // that the settings survive a copy of the components and children.
    GameObject* copy = engine::Instantiate(*original);
    for (GameObject* root : {original, copy}) {
        auto* notice = root->GetComponent<Tessel::TimingToStop>();
        auto* delay = root->GetComponent<Tessel::Delay>();
        auto* control = root->GetComponent<Tessel::DestroyControl>();
        auto* count = root->GetTransform()
                          .Find("Count")
                          ->GetGameObject()
                          .GetComponent<Tessel::NumberRolling>();
        auto* bar = root->GetTransform()
                        .Find("Bar")
                        ->GetGameObject()
                        .GetComponent<Tessel::ImageFillRolling>();
        // A fatal check, because the pointers are dereferenced right after it.
        ASSERT_TRUE(notice && delay && control && count && bar);
        EXPECT_EQ(notice->times, 4);
        EXPECT_TRUE(notice->showGradualChange);
        EXPECT_TRUE(notice->showUpAnim);
        // 0.25 is exact in binary, so plain equality holds; 0.8, 0.4 and 0.6 are not, hence the
        // float comparisons for those.
        EXPECT_EQ(delay->delayTime, 0.25f);
        // Life counts down as frames pass. No frame is stepped in this test, so the loaded 6 is
        // still whole.
        EXPECT_EQ(control->Life, 6);
        EXPECT_EQ(count->targetValue, 1500);
        EXPECT_FLOAT_EQ(count->duration, 0.8f);
        EXPECT_EQ(count->addStr, "x");
        EXPECT_FLOAT_EQ(bar->duration, 0.4f);
        EXPECT_FLOAT_EQ(bar->targePersent, 0.6f);
        EXPECT_EQ(bar->proNum, 2);
    }

    // Left out, the settings keep their defaults.
    auto plain = engine::ObjectTemplate::FromJson("plain", R"({"root": {"components": [
        {"type": "TimingToStop"}, {"type": "Delay"}, {"type": "DestroyControl"},
        {"type": "ImageFillRolling"}, {"type": "NumberRolling"}]}})");
    GameObject* defaults = engine::Instantiate(*plain);
    EXPECT_EQ(defaults->GetComponent<Tessel::TimingToStop>()->times, 2);
    EXPECT_FALSE(defaults->GetComponent<Tessel::TimingToStop>()->showUpAnim);
    EXPECT_EQ(defaults->GetComponent<Tessel::Delay>()->delayTime, 1);
    EXPECT_EQ(defaults->GetComponent<Tessel::DestroyControl>()->Life, 1);
    EXPECT_EQ(defaults->GetComponent<Tessel::ImageFillRolling>()->targePersent, 1);
    EXPECT_EQ(defaults->GetComponent<Tessel::NumberRolling>()->addStr, "");

    // One wrong kind each: a string for a number, a number for a string, and an array where the
    // settings object belongs.
    for (const char* bad :
         {R"({"root": {"components": [{"type": "DestroyControl", "settings": {"Life": "soon"}}]}})",
          R"({"root": {"components": [{"type": "NumberRolling", "settings": {"addStr": 5}}]}})",
          R"({"root": {"components": [{"type": "TimingToStop", "settings": []}]}})"}) {
        try {
            engine::Instantiate(*engine::ObjectTemplate::FromJson("bad", bad));
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining documents are still tried.
            ADD_FAILURE() << bad << " was taken";
        } catch (const engine::FormatError& error) {
            const std::string message = error.what();
            // One check serves all three documents: the message names the key, or the component
            // type when the settings as a whole are of the wrong kind.
            EXPECT_TRUE(message.find("'Life'") != std::string::npos ||
                        message.find("'addStr'") != std::string::npos ||
                        message.find("settings of TimingToStop") != std::string::npos)
                << message;
        }
    }
}

TEST_F(SmallAnimations, ScriptsDriveTheCounterAndTheBar) {
    // text, rolling, image and bar are deliberately global: each Lua call is a chunk of its own,
    // and later chunks could not see locals such as counter and holder.
    Lua(R"lua(
        local counter = GameObject.New("counter")
        text = counter:AddComponent("Text")
        text.text = "10"
        rolling = counter:AddComponent("NumberRolling")
        check(rolling.duration == 0 and rolling.targetValue == 0 and rolling.addStr == "",
              "counter defaults")
        check(counter:GetComponent("NumberRolling") == rolling, "found by name")
        rolling.targetValue = 20
        rolling.duration = 0.5
        rolling.addStr = "x"
        rolling:PlayAnim()  -- not started yet: nothing

        local holder = GameObject.New("bar")
        image = holder:AddComponent("Image")
        image.fillAmount = 0
        bar = holder:AddComponent("ImageFillRolling")
        check(bar.duration == 0 and bar.targePersent == 1 and bar.proNum == 0, "bar defaults")
        bar.duration = 0.5
        bar.proNum = 1
        bar.targePersent = 0.5
    )lua");
    Step(0.1);
    Lua(R"lua(check(text.text == "10", "moves from the next frame on: " .. text.text))lua");
    // Five more steps of 0.1 cover the 0.5 duration after the first frame, which moved nothing.
    // The counter ends on 20 with addStr in front, and the bar completes the one full round that
    // proNum asks for.
    for (int i = 0; i < 5; ++i) {
        Step(0.1);
    }
    Lua(R"lua(
        check(text.text == "x20", "counted: " .. text.text)
        check(image.fillAmount == 1, "first bar full: " .. image.fillAmount)
        text.text = "9999990"
        rolling.addStr = ""
        rolling.targetValue = 10000000
        rolling:PlayAnim()
    )lua");
    // 1.2 seconds outlast both the counter's new 0.5 run and the bar's last leg to targePersent.
    for (int i = 0; i < 12; ++i) {
        Step(0.1);
    }
    // proNum was 1 and has been used up by the full round, which is why the fill now rests at 0.5.
    // The next run goes from there down to 0.
    Lua(R"lua(
        check(text.text == "1E+07", "exponent form: " .. text.text)
        check(near(image.fillAmount, 0.5) and bar.proNum == 0, "then the final fill")
        bar.targePersent = 0
        bar:PlayAnim()
    )lua");
    // Half of the 0.5 duration, so the fill is caught strictly between its start at 0.5 and its
    // target 0.
    Step(0.25);
    Lua(R"lua(
        bar:StopAnim()
        held = image.fillAmount
        check(held > 0 and held < 0.5, "stopped on the way: " .. held)
    )lua");
    // A whole duration passes; an animation still running would have reached 0 by now, so exact
    // equality with held shows that it stopped.
    Step(0.5);
    Lua(R"lua(check(image.fillAmount == held, "the fill stays where it stopped"))lua");
}

TEST_F(SmallAnimations, ScriptsSetTheLifeAndLogTimeStamps) {
    Lua(R"lua(
        fx = GameObject.New("fx"):AddComponent("DestroyControl")
        check(fx.Life == 1, "default life")
        fx.Life = 0.15
        check(near(fx.Life, 0.15), "life written")
        check(TimePassMillSecond() ~= nil and TimePassMillSecond.New() ~= nil, "constructor")
    )lua");
    // 0.15 - 0.1 leaves about 0.05, so the object outlives this step; the second step takes Life
    // below zero and the object goes.
    Step(0.1);
    Lua(R"lua(check(not IsNil(fx) and near(fx.Life, 0.05), "running down: " .. fx.Life))lua");
    Step(0.1);
    // fx still holds a Lua value whose methods can be called, so the loss of its object is asked
    // through IsNil and Equals.
    Lua(R"lua(check(IsNil(fx) and fx:Equals(nil), "gone with its object"))lua");

    // Opened after the steps above, so the two entries expected below can only come from ToStart
    // and ToEnd.
    engine::LogCapture log;
    Lua(R"lua(
        TimePassMillSecond.ToStart()
        TimePassMillSecond.ToEnd()
    )lua");
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, engine::LogType::Warning);
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(entries[0].message.rfind("start mill =", 0), 0u) << entries[0].message;
    EXPECT_EQ(entries[1].message.rfind("start end =", 0), 0u) << entries[1].message;
    // "start end =" is 11 characters long, so the number follows from there; stoll skips leading
    // blanks. The bound does not fit 32 bits, hence long long.
    EXPECT_GT(std::stoll(entries[1].message.substr(11)), 1'600'000'000'000);

    // The notice and the delayed show act on their own: scripts reach none of their members.
    Lua(R"lua(check(TimingToStop == nil and Delay == nil, "not for scripts"))lua");
}

}  // namespace

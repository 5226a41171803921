/*
 * Sends pointer taps at a model on a canvas and checks which drawable names reach the Lua
 * functions registered for touches. The fixture builds the scene and registers a recording
 * function under the key "record"; each test then taps, lets a frame run and reads the Lua table
 * `calls`. A tap travels from the pointer input through the hit component and its hit test to the
 * shared ModelLuaUtils instance, which calls the registered functions. Tests that read the
 * component's own fields or count calls step a frame first, so that the component has started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/model/model_graphic.h"
#include "engine/model/model_hit_test.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/input_router.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_transform.h"
#include "tests/engine/model/model_fixture.h"
#include "tests/script/lua_checks_fixture.h"
#include "tests/support/ui_placement.h"
#include "ui/model_lua_utils.h"
#include "ui/model_raycast_hit_util.h"
#include "ui/ui_components.h"

namespace {

using engine::GameObject;
using engine::PointerInput;
using engine::Vector2;
using Tessel::ModelLuaUtils;
using Tessel::ModelRaycastHitUtil;

// The hero's box lies at (20, 20) on a 240 x 240 screen, one model unit a pixel.
Vector2 Screen(float x, float y) {
    // The box has its corner at (20, 20), so model point (100, 100) becomes screen point (120,
    // 120), the one a script below passes directly.
    return {20 + x, 20 + y};
}

class ModelTaps : public tessel_test::LuaChecksTest {
  protected:
    ModelTaps() : LuaChecksTest("model taps") {
        // Scripts find shell components by the names templates know them under.
        Tessel::RegisterUiComponents();
        engine::Screen::SetResolution(240, 240);
        // The checks read hit names and call counts, never pixels, so no frame has to be drawn.
        engine::CanvasDrawing::Current().SetDrawsFrames(false);
        GameObject::Create("EventSystem")->AddComponent<engine::InputRouter>();
        m_canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        engine::RectTransform* rect =
            tessel_test::PlaceRect(m_canvas->GetTransform(), "Hero", {20, 20, 200, 200});
        // The model graphic, its hit test and the util sit on one object, which is how the util
        // can find the hit test that nobody hands to it here.
        GameObject& hero = rect->GetGameObject();
        m_graphic = hero.AddComponent<engine::ModelGraphic>();
        m_graphic->SetModel(m_packed.Model());
        hero.AddComponent<engine::ModelHitTest>();
        m_util = hero.AddComponent<ModelRaycastHitUtil>();
        // Only Model is set by hand. Raycaster stays empty on purpose: the first test checks that
        // the component has filled it after one frame.
        m_util->Model = m_graphic;
        // Every call of the script function "record" is kept as its argument count and the
        // names it got, joined.
        Lua(R"lua(
            calls = {}
            function record(...)
                local names = ...
                local list = {}
                for i = 0, names.Length - 1 do list[#list + 1] = names[i] end
                calls[#calls + 1] = {args = select("#", ...), names = table.concat(list, ",")}
            end
            utils = ModelLuaUtils.GetInstance()
            utils:registerTouchCallback("record", record)
        )lua");
    }
    // GetInstance returns the same object on every call, so functions left in it would still be
    // registered when the next test runs.
    ~ModelTaps() override { ModelLuaUtils::GetInstance()->callBackFunctions.clear(); }

    void Tap(Vector2 screen) {
        // The tap is only input until a frame runs; without the Step the callbacks would not have
        // been called when the test looks at `calls`.
        PointerInput::Current().Tap(screen);
        Step();
    }

    model_test::PackedModel m_packed;
    engine::Canvas* m_canvas = nullptr;
    engine::ModelGraphic* m_graphic = nullptr;
    ModelRaycastHitUtil* m_util = nullptr;
};

TEST_F(ModelTaps, TapsHandTheDrawablesTheyHitToTheScripts) {
    Step();
    // The frame just stepped started the component, which bound Raycaster to the hit test beside
    // its model.
    ASSERT_EQ(m_util->Raycaster.Get(), m_graphic->GetComponent<engine::ModelHitTest>());
    // Results has its four entries before any tap. The longest list in this test, the one with the
    // shut lid, fills all four.
    EXPECT_EQ(m_util->Results.size(), 4u);
    struct Case {
        Vector2 point;      // model units
        const char* names;  // what the script gets, front-most first; none for no call
    };
    // The points cover a single drawable, stacks of two and three, and two points that lie inside
    // the 200 x 200 box but on no drawable. Those two must make no call at all, not a call with an
    // empty array.
    const Case cases[] = {
        {{30, 10}, "body"},
        {{60, 150}, "face,body"},
        {{100, 170}, "face"},
        {{82, 140}, "eye_l,face,body"},
        {{117, 146}, "eye_r,face,body"},
        {{100, 100}, "mouth,face,body"},
        {{10, 100}, nullptr},
        {{190, 190}, nullptr},
    };
    // Expected total so far. It grows only for cases with names, so it stands at 6 after the loop,
    // and a call made by a miss would show as a count too high.
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        Tap(Screen(c.point.x, c.point.y));
        if (c.names) {
            ++calls;
        }
        // The count is checked before the names, because calls[#calls] is merely the latest entry:
        // had a tap called nothing, the names would be compared with those of an earlier case.
        Lua("check(#calls == " + std::to_string(calls) + ", 'one call a tap that hits')");
        if (c.names) {
            Lua(std::string("check(calls[#calls].names == '") + c.names +
                "', calls[#calls].names)");
        }
    }
    // Frames without a press call nothing; a press alone is enough, the release not needed.
    Step();
    // Two idle frames pass before the press, so a call repeated without new input would push the
    // count past the 7 expected below.
    Step();
    PointerInput::Current().Press(Screen(30, 10));
    Step();
    PointerInput::Current().Release(Screen(30, 10));
    Step();
    // Checked after the release frame too, so it shows both that the press called and that the
    // release added nothing: 6 + 1.
    Lua("check(#calls == " + std::to_string(calls + 1) + ", 'the press called once')");
    // Other pointers than the primary one do not tap models.
    PointerInput::Current().Tap(Screen(30, 10), 1);
    // `calls` itself was not raised for the press, so the expected total is the same 7 as before.
    Step();
    Lua("check(#calls == " + std::to_string(calls + 1) + ", 'pointer 1 ignored')");
    // Shut eyes: the lids are hit where the eyes were.
    m_graphic->Instance()->SetParameterValue("eye_open", 0);
    // Setting the parameter to 0 leaves the eye in the result and adds the lid between eye and
    // face; with open eyes the same point gave three names.
    Tap(Screen(82, 140));
    Lua("check(calls[#calls].names == 'eye_l,lid_l,face,body', calls[#calls].names)");
}

// Registration works as a map from key to function: a second registration replaces the first, and
// removal goes by key. The script tags each function with its own name, so the checks can tell
// which one was called.
TEST_F(ModelTaps, EveryRegisteredFunctionIsCalledOnceWithOneArrayOfTheNames) {
    // `select("#", ...)` counts the arguments actually passed, trailing nils included, while
    // Length and indexing from 0 show that the argument is an array and not a Lua table.
    Lua(R"lua(
        seen = {}
        local function keep(key)
            return function(...)
                local names = ...
                local list = {}
                for i = 0, names.Length - 1 do list[#list + 1] = names[i] end
                seen[#seen + 1] = {key = key, args = select("#", ...), length = names.Length,
                                   names = table.concat(list, ",")}
            end
        end
        local first = keep("replaced")
        utils:registerTouchCallback("same", first)
        utils:registerTouchCallback("same", keep("same"))
        utils:registerTouchCallback("other", keep("other"))
        utils:registerTouchCallback("gone", keep("gone"))
        utils:unRegisterTouchCallback("gone", first)  -- whatever function it holds
        utils:registerTouchCallback(nil, keep("no key"))
        utils:registerTouchCallback("no function", nil)
        utils:unRegisterTouchCallback("other", nil)   -- without a function nothing goes
    )lua");
    // Left are "record", "same" and "other". "gone" was removed although a different function was
    // passed, and the registrations with a nil key or a nil function added nothing.
    EXPECT_EQ(ModelLuaUtils::GetInstance()->callBackFunctions.size(), 3u);
    Step();
    Tap(Screen(100, 100));
    // No order between the functions is assumed; calls are counted by tag instead. The later
    // touchCallback from the script reaches both functions again, which takes `seen` from 2 to 4.
    Lua(R"lua(
        check(#calls == 1 and calls[1].args == 1 and calls[1].names == "mouth,face,body",
              "record called once with one argument")
        check(#seen == 2, "two functions called, not " .. #seen)
        local keys = {}
        for _, call in ipairs(seen) do
            keys[call.key] = (keys[call.key] or 0) + 1
            check(call.args == 1 and call.length == 3, call.key .. ": one array of three")
            check(call.names == "mouth,face,body", call.key .. ": names in hit order")
        end
        check(keys.same == 1 and keys.other == 1, "the second function under a key")
        check(keys.replaced == nil and keys.gone == nil, "replaced and removed ones not called")

        -- Scripts may call it themselves, with an array or a table.
        utils:touchCallback({"tail"})
        check(#calls == 2 and calls[2].names == "tail" and #seen == 4, "called from a script")
    )lua");
}

// The keys sort before and after "record", so even if functions were called in key order, the
// failing one would come first and both others would have to survive it.
TEST_F(ModelTaps, AFailingFunctionKeepsNoOtherFromItsCall) {
    Lua(R"lua(
        utils:registerTouchCallback("a failing", function() error("no taps today") end)
        utils:registerTouchCallback("z after", record)
    )lua");
    // During a tap the error is not thrown at the test; it is logged as an exception, which this
    // capture keeps for the check below.
    engine::LogCapture log;
    Step();
    Tap(Screen(100, 100));
    Lua(R"lua(
        check(#calls == 2 and calls[1].names == "mouth,face,body" and
              calls[2].names == calls[1].names, "both others called")
    )lua");
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "no taps today"));
    // The component goes on: the next tap is handed on as well.
    Tap(Screen(30, 10));
    // Two working functions record each tap, hence 4 entries after the second one.
    Lua("check(#calls == 4 and calls[4].names == 'body', 'the next tap')");
    // Called straight from a script, the same failure is raised to the caller and not just logged
    // as it is for a tap.
    Lua("check(errorOf(function() utils:touchCallback({'x'}) end):find('no taps today'), "
        "'the error reaches a script caller')");
}

TEST_F(ModelTaps, TheRayComesFromTheMainCameraElseTheCameraShowingTheModel) {
    auto* shows = GameObject::Create("UI Camera")->AddComponent<engine::Camera>();
    // In this mode the canvas stands 50 units in front of `shows`, so the ray has to start from a
    // camera for the tap to land on the model.
    m_canvas->SetRenderMode(engine::CanvasRenderMode::ScreenCamera);
    m_canvas->SetWorldCamera(shows);
    m_canvas->SetPlaneDistance(50);
    // A main camera that looks the other way sees nothing of the model.
    auto* away = GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
    away->GetTransform().SetLocalEulerAngles({0, 180, 0});
    // Once a main camera exists it alone decides. The first tap misses although `shows` has the
    // model in view, so a miss does not fall back to the canvas camera.
    away->SetMainCamera(true);
    EXPECT_EQ(engine::Camera::Main(), away);
    Step();
    Tap(Screen(100, 100));
    Lua("check(#calls == 0, 'the main camera misses')");
    away->SetMainCamera(false);
    EXPECT_EQ(engine::Camera::Main(), nullptr);
    Tap(Screen(100, 100));
    Lua("check(#calls == 1 and calls[1].names == 'mouth,face,body', 'the canvas camera hits')");
    // Now one camera is both main and canvas camera, so the main camera path is seen to hit as
    // well.
    shows->SetMainCamera(true);
    Tap(Screen(60, 150));
    Lua("check(#calls == 2 and calls[2].names == 'face,body', 'the main camera hits')");
}

TEST_F(ModelTaps, ScriptsReachTheFieldsAndTheInstanceLogsEachCall) {
    {
        engine::LogCapture log;
        ModelLuaUtils* first = ModelLuaUtils::GetInstance();
        Lua("ModelLuaUtils.GetInstance()");
        EXPECT_EQ(ModelLuaUtils::GetInstance(), first);
        // One log entry for each GetInstance call: two from C++ and one from Lua. The calls made
        // by the fixture came before the capture and are not counted.
        EXPECT_EQ(log.Count(engine::LogType::Log), 3u);
    }
    // The script below expects Raycaster to be set, which needs the component to have started.
    Step();
    Lua(R"lua(
        local util = GameObject.Find("Hero"):GetComponent("ModelRaycastHitUtil")
        check(util.Model ~= nil and util.Raycaster ~= nil, "fields set on start")
        check(util.Raycaster.graphic == util.Model, "the hit test of the model")
        local names = util.Raycaster:RaycastScreenPoint(Vector2(120, 120))
        check(names.Length == 3 and names[0] == "mouth", "the hit test from a script")
        check(util.Model:GetParameterValue("eye_open") == 1, "parameters readable")
        util.Model:SetParameterValue("eye_open", 0)
        check(util.Model.drawableNames[6] == "mouth", "drawables in drawing order")
        util.Raycaster = nil
        check(util.Raycaster == nil, "Raycaster written")
    )lua");
    // Read from C++, this shows that the script's write reached the model instance itself.
    EXPECT_EQ(m_graphic->Instance()->ParameterValue("eye_open"), 0);
    // Without a hit test the taps go nowhere.
    Tap(Screen(100, 100));
    // The script cleared Raycaster after the start, and the component does not look it up again,
    // so the tap has nothing to ask.
    Lua("check(#calls == 0, 'no hit test, no call')");
}

// The type names in the layout resolve because the fixture registered the UI components.
TEST_F(ModelTaps, LayoutsCarryTheHitUtilWithItsReferences) {
    auto layout = engine::ObjectTemplate::FromJson("npc", R"({"root": {"name": "Npc",
        "components": [
          {"type": "RectTransform"},
          {"type": "ModelGraphic", "id": "graphic"},
          {"type": "ModelHitTest", "id": "hits"},
          {"type": "ModelRaycastHitUtil", "settings": {"Model": {"$ref": "graphic"},
                                                       "Raycaster": {"$ref": "hits"}}},
          {"type": "NPCAnimationCtrl"}]}})");
    GameObject* npc = engine::Instantiate(*layout);
    // Copying a live object must redirect its references: the loop compares each util with the
    // components of its own object, so a copy still pointing at the original's graphic or hit test
    // would fail.
    GameObject* copy = engine::Instantiate(*npc);
    for (GameObject* object : {npc, copy}) {
        auto* util = object->GetComponent<ModelRaycastHitUtil>();
        ASSERT_NE(util, nullptr);
        EXPECT_EQ(util->Model.Get(), object->GetComponent<engine::ModelGraphic>());
        EXPECT_EQ(util->Raycaster.Get(), object->GetComponent<engine::ModelHitTest>());
    }
}

}  // namespace

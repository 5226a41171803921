#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_transform.h"
#include "tests/script/lua_checks_fixture.h"
#include "tests/support/ui_placement.h"
#include "ui/ui_components.h"

namespace tessel_test {

// Controls on a 600 x 300 screen: a root canvas one unit a pixel, its origin at the screen's
// lower-left corner, the input router taking the pointer input fed to `Input()`, and a Lua state
// with the whole catalogue for checks written in Lua. Frames are 1/60 s on the manual clock.
class ControlsTest : public LuaChecksTest {
  protected:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit ControlsTest(std::string chunkName) : LuaChecksTest(std::move(chunkName)) {
        engine::Screen::SetResolution(600, 300);
        Tessel::RegisterUiComponents();
        m_canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        engine::GameObject::Create("Router")->AddComponent<engine::InputRouter>();
    }

    static engine::PointerInput& Input() { return engine::PointerInput::Current(); }
    void Tap(engine::Vector2 at) {
        Input().Tap(at);
        Step(kFrame);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            Step(kFrame);
        }
    }

    // A UI object below `parent` whose rectangle is `place` from the parent's lower-left corner.
    static engine::GameObject& Place(const engine::Transform& parent, const std::string& name,
                                     engine::Rect place) {
        return PlaceRect(parent, name, place)->GetGameObject();
    }
    // The same with an image of `color`, so that pointers hit it.
    static engine::GameObject& PlaceImage(const engine::Transform& parent, const std::string& name,
                                          engine::Rect place, engine::Color color = {1, 1, 1, 1}) {
        engine::GameObject& object = Place(parent, name, place);
        object.AddComponent<engine::Image>()->SetColor(color);
        return object;
    }

    // Whether the engine logged a line of any kind containing `text`.
    static bool Logged(const engine::LogCapture& log, std::string_view text) {
        for (auto type : {engine::LogType::Log, engine::LogType::Warning, engine::LogType::Error,
                          engine::LogType::Exception}) {
            if (log.Contains(type, text)) {
                return true;
            }
        }
        return false;
    }

    engine::Canvas* m_canvas = nullptr;
};

}  // namespace tessel_test

#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/render/png_file.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/rect_transform.h"
#include "lua/function.h"
#include "lua/state.h"
#include "lua/value.h"
#include "tests/support/engine_fixture.h"

namespace tessel_test {

// A running engine with a 400 x 400 screen and a root overlay canvas "Canvas" covering it: one
// canvas unit per pixel, the canvas's origin at the screen's centre (200, 200). A Lua state
// makes the script functions the masks call.
class GuidanceTest : public EngineTest {
  protected:
    static constexpr float kScreen = 400;

    GuidanceTest() {
        engine::Screen::SetResolution(static_cast<int>(kScreen), static_cast<int>(kScreen));
        engine::GameObject* object = engine::GameObject::Create("Canvas");
        m_canvasRect = object->AddComponent<engine::RectTransform>();
        m_canvas = object->AddComponent<engine::Canvas>();
        m_lua.OpenLibs();
        m_lua.Run("calls = 0; function Count() calls = calls + 1 end", "counter");
    }

    // A rectangle anchored at its parent's centre: `position` is its pivot's offset from there.
    static engine::RectTransform& MakeRect(engine::Transform& parent, const std::string& name,
                                           engine::Vector2 position, engine::Vector2 size,
                                           engine::Vector2 pivot = {0.5f, 0.5f}) {
        auto* rect =
            engine::GameObject::Create(name, parent)->AddComponent<engine::RectTransform>();
        rect->SetPivot(pivot);
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(position);
        return *rect;
    }
    // A rectangle stretched over its parent's.
    static engine::RectTransform& MakeCover(engine::Transform& parent, const std::string& name) {
        auto* rect =
            engine::GameObject::Create(name, parent)->AddComponent<engine::RectTransform>();
        rect->SetAnchors({0, 0}, {1, 1});
        rect->SetSizeDelta({0, 0});
        rect->SetAnchoredPosition({0, 0});
        return *rect;
    }

    // Counts its calls in the Lua global `calls`.
    lua::Function Counter() const { return m_lua.GetFunction("Count"); }
    int Calls() const { return m_lua.GetGlobal("calls").As<int>(); }

    const engine::RenderTexture& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }

    struct Probe {
        int x, y;
        engine::Color32 expected;
        const char* what;
    };
    static void ExpectProbes(const engine::Texture2D& frame, const std::vector<Probe>& probes) {
        for (const Probe& p : probes) {
            engine::Color32 seen = frame.GetPixel(p.x, p.y);
            bool near =
                std::abs(seen.r - p.expected.r) <= 2 && std::abs(seen.g - p.expected.g) <= 2 &&
                std::abs(seen.b - p.expected.b) <= 2 && std::abs(seen.a - p.expected.a) <= 2;
            EXPECT_TRUE(near) << p.what << " at " << p.x << "," << p.y << ": " << int(seen.r) << ","
                              << int(seen.g) << "," << int(seen.b) << "," << int(seen.a);
        }
    }
    // Written for looking at when TESSEL_KEEP_PICTURES names a folder.
    static void Keep(const engine::Texture2D& frame, const std::string& name) {
        if (const char* folder = std::getenv("TESSEL_KEEP_PICTURES")) {
            std::filesystem::create_directories(folder);
            engine::WritePngFile(frame, std::string(folder) + "/" + name + ".png");
        }
    }

    engine::RectTransform* m_canvasRect = nullptr;
    engine::Canvas* m_canvas = nullptr;
    lua::State m_lua;
};

}  // namespace tessel_test

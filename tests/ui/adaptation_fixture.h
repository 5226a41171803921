#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/rect_transform.h"
#include "frame/facade.h"
#include "tests/support/engine_fixture.h"

namespace tessel_test {

// A running engine with a clean facade, and a root canvas "Canvas" scaled against a
// 1080 x 1920 reference.
class AdaptationTest : public EngineTest {
  protected:
    static constexpr float kRefW = 1080;
    static constexpr float kRefH = 1920;

    AdaptationTest() { Tessel::AppFacade::Reset(); }
    ~AdaptationTest() override {
        StopEngine();
        Tessel::AppFacade::Reset();
    }

    // A screen of exactly the canvas size, matched on the side that equals the reference, so
    // the scale factor is 1 and the canvas has exactly that size.
    engine::RectTransform& MakeCanvas(int width, int height, engine::Transform* parent = nullptr) {
        engine::Screen::SetResolution(width, height);
        engine::GameObject* object = parent ? engine::GameObject::Create("Canvas", *parent)
                                            : engine::GameObject::Create("Canvas");
        auto* rect = object->AddComponent<engine::RectTransform>();
        m_canvas = object->AddComponent<engine::Canvas>();
        m_scaler = object->AddComponent<engine::CanvasScaler>();
        m_scaler->SetScaleMode(engine::CanvasScaleMode::ScaleWithScreenSize);
        m_scaler->SetReferenceResolution({kRefW, kRefH});
        m_scaler->SetMatchWidthOrHeight(static_cast<float>(height) == kRefH ? 1.0f : 0.0f);
        return *rect;
    }

    static engine::RectTransform& MakeRect(const std::string& name, engine::Transform& parent) {
        return *engine::GameObject::Create(name, parent)->AddComponent<engine::RectTransform>();
    }

    static void ExpectScale(const engine::Transform& transform, float x, float y, float z,
                            const std::string& label, float tolerance = 1e-4f) {
        engine::Vector3 scale = transform.LocalScale();
        EXPECT_NEAR(scale.x, x, tolerance) << label;
        EXPECT_NEAR(scale.y, y, tolerance) << label;
        EXPECT_NEAR(scale.z, z, tolerance) << label;
    }

    engine::Canvas* m_canvas = nullptr;
    engine::CanvasScaler* m_scaler = nullptr;
};

}  // namespace tessel_test

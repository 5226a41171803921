#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/font.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_router.h"
#include "engine/ui/rect_transform.h"
#include "frame/facade.h"
#include "tests/support/engine_fixture.h"
#include "ui/link_image_text.h"

namespace tessel_test {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A widget in DejaVu Sans at 24 pixels whose top-left corner is at (left, top) on the canvas,
// `width` wide; its pivot is that corner, so its mesh runs from (0, 0) rightwards and down. Its
// height follows its text.
inline Tessel::LinkImageText* MakeLinkWidget(engine::Canvas& canvas,
                                             const std::shared_ptr<engine::Font>& font,
                                             const std::string& text, float left = 10,
                                             float top = 290, float width = 380) {
    engine::GameObject* object = engine::GameObject::Create("LinkText", canvas.GetTransform());
    auto* rect = object->AddComponent<engine::RectTransform>();
    rect->SetAnchors({0, 0}, {0, 0});
    rect->SetPivot({0, 1});
    rect->SetAnchoredPosition({left, top});
    rect->SetSizeDelta({width, 100});
    auto* widget = object->AddComponent<Tessel::LinkImageText>();
    widget->SetFont(font);
    widget->SetFontSize(24);
    widget->SetText(text);
    return widget;
}

// A 400 x 300 screen with an overlay canvas (one unit a pixel), an input router, and rich texts
// in DejaVu Sans at 24 pixels: line height 28, ascent 23.
// The screen point of a point in the widget's space, on an overlay canvas of one unit a pixel.
inline engine::Vector2 OnScreenOf(const Tessel::LinkImageText& widget, engine::Vector2 local) {
    return widget.GetTransform().TransformPoint({local.x, local.y, 0}).XY();
}

class LinkTextTest : public EngineTest {
  protected:
    explicit LinkTextTest(bool startNow = true) : EngineTest(startNow) {
        if (startNow) {
            SetUpScene();
        }
    }
    ~LinkTextTest() override { Tessel::AppFacade::Reset(); }

    void SetUpScene() {
        Tessel::AppFacade::Reset();
        engine::Screen::SetResolution(400, 300);
        m_canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        engine::GameObject::Create("Router")->AddComponent<engine::InputRouter>();
    }

    Tessel::LinkImageText* MakeWidget(const std::string& text, float left = 10, float top = 290,
                                      float width = 380) {
        return MakeLinkWidget(*m_canvas, m_font, text, left, top, width);
    }

    // The widget's mesh vertex `index` as (x, y).
    static engine::Vector2 At(const Tessel::LinkImageText& widget, int index) {
        return widget.GetMesh().vertices.at(static_cast<size_t>(index)).position.XY();
    }
    static engine::Vector2 OnScreen(const Tessel::LinkImageText& widget, engine::Vector2 local) {
        return OnScreenOf(widget, local);
    }

    std::shared_ptr<engine::Font> m_font = engine::Font::OpenFile(kDejaVuSans);
    engine::Canvas* m_canvas = nullptr;
};

}  // namespace tessel_test

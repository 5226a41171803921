#pragma once

#include <memory>
#include <string>

#include "engine/assets/font.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace tessel_test {

inline constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A 320 x 120 screen with one canvas, for texts in DejaVu Sans drawn by the real canvas drawing.
class TextCanvasTest : public EngineTest {
  protected:
    TextCanvasTest() {
        engine::Screen::SetResolution(320, 120);
        canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }

    // A text (or a component deriving from it) in DejaVu Sans at `size`, its rectangle `place`
    // measured from the canvas's lower-left corner.
    template <class T = engine::Text>
    T* Place(engine::Rect place, const std::string& content, int size = 24) {
        engine::RectTransform* rect = PlaceRect(canvas->GetTransform(), "text", place);
        T* text = rect->GetGameObject().AddComponent<T>();
        text->SetFont(font);
        text->SetFontSize(size);
        text->SetText(content);
        return text;
    }

    // A white image over the whole canvas, drawn before everything else on it.
    void WhiteBackground() {
        engine::GameObject* back = engine::GameObject::Create("back", canvas->GetTransform());
        auto* rect = back->AddComponent<engine::RectTransform>();
        rect->SetAnchors({0, 0}, {1, 1});
        rect->SetSizeDelta({0, 0});
        back->AddComponent<engine::Image>()->SetColor(engine::Color::White());
        back->GetTransform().SetSiblingIndex(0);
    }

    const engine::RenderTexture& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }

    std::shared_ptr<engine::Font> font = engine::Font::OpenFile(kDejaVuSansFile);
    engine::Canvas* canvas = nullptr;
};

}  // namespace tessel_test

#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/assets/component_registry.h"
#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/recycle/cell_pool.h"
#include "engine/recycle/recycling_list.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_clip.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace recycle_test {

inline std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

// On every test cell: writes "index <row>" and "return" into Messages() and paints the cell by
// its row (even rows red, odd rows blue), as a game's fill handler would.
class RowPainter : public engine::Behaviour {
  public:
    RowPainter() {
        ListenMessage("ScrollCellIndex", [this](const engine::MessageArgument& argument) {
            row = static_cast<int>(std::get<long long>(argument));
            Messages().push_back("index " + std::to_string(row));
            if (auto* image = GetComponent<engine::Image>()) {
                image->SetColor(row % 2 == 0 ? engine::Color{1, 0, 0, 1}
                                             : engine::Color{0, 0, 1, 1});
            }
        });
        ListenMessage("ScrollCellReturn", [this](const engine::MessageArgument&) {
            Messages().push_back("return " + std::to_string(row));
        });
    }
    int row = -1;
};

inline void RegisterRowPainter() {
    static std::once_flag once;
    std::call_once(once, [] {
        engine::ComponentRegistry::Global().Register<RowPainter>("RowPainter", {}, {});
    });
}

// A 200 x 40 row with its pivot at the centre.
constexpr const char* kRowTemplate = R"({"root": {"name": "Row", "components": [
    {"type": "RectTransform", "settings": {"sizeDelta": [200, 40], "pivot": [0.5, 0.5]}},
    {"type": "Image"}, {"type": "RowPainter"}]}})";

inline std::shared_ptr<engine::ObjectTemplate> RowTemplate() {
    RegisterRowPainter();
    return engine::ObjectTemplate::FromJson("Row", kRowTemplate);
}

// A 200 x 200 list at (100, 50) on a 400 x 300 screen, its own rectangle the viewport (clipped),
// with rows of 40 and a spacing of 10: row i spans content y 50 i to 50 i + 40 below the top.
template <class List>
class ListTest : public tessel_test::EngineTest {
  protected:
    static constexpr double kFrame = 1.0 / 60.0;

    ListTest() {
        engine::CellPools::Global().Clear();
        Messages().clear();
        engine::Screen::SetResolution(400, 300);
        canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        engine::GameObject::Create("Router")->AddComponent<engine::InputRouter>();
        engine::GameObject* object =
            &tessel_test::PlaceRect(canvas->GetTransform(), "List", {100, 50, 200, 200})
                 ->GetGameObject();
        object->AddComponent<engine::Image>()->SetColor({0.2f, 0.2f, 0.2f, 1});
        object->AddComponent<engine::RectClip>();
        list = object->AddComponent<List>();
        content = tessel_test::PlaceRect(object->GetTransform(), "Content", {0, 0, 200, 200});
        list->SetContent(content);
        list->SetSpacing(10);
        list->SetCellTemplateName("Row");
        engine::CellPools::Global().CreatePool("Row", RowTemplate(), {});
        // Hit tests see the canvas from its first rebuild on.
        Step(kFrame);
    }
    ~ListTest() override {
        engine::RecyclingList::SetRequestHook({});
        engine::CellPools::Global().Clear();
        StopEngine();
    }

    static engine::PointerInput& Input() { return engine::PointerInput::Current(); }
    engine::Vector2 Position() const { return content->AnchoredPosition(); }
    std::string TakeMessages() {
        std::string joined;
        for (const std::string& message : Messages()) {
            joined += (joined.empty() ? "" : ", ") + message;
        }
        Messages().clear();
        return joined;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            Step(kFrame);
        }
    }
    // Presses at `from`, starts a drag with a 12 pixel move along `direction`, then moves
    // `distance` more pixels along it in `moves` frames; returns where the pointer is.
    engine::Vector2 Drag(engine::Vector2 from, engine::Vector2 direction, float distance,
                         int moves = 4) {
        Input().Press(from);
        Step(kFrame);
        engine::Vector2 start = from + direction * 12;
        Input().Move(start);
        Step(kFrame);
        for (int i = 1; i <= moves; ++i) {
            Input().Move(start + direction * (distance * static_cast<float>(i) / moves));
            Step(kFrame);
        }
        return start + direction * distance;
    }

    engine::Canvas* canvas = nullptr;
    List* list = nullptr;
    engine::RectTransform* content = nullptr;
};

}  // namespace recycle_test

// Scripted taps and drags of `tessel run`: their options, and what the input router makes of them
// frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "app/scripted_input.h"
#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_listeners.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::PointerEvent;
using Tessel::app::ParseOptions;
using Tessel::app::PointerGesture;

// Reads one tap and one drag from a single command line, then a table of malformed values. A tap
// is stored as a gesture whose start and end coincide: "10,20.5@3" gives both points 10 across and
// frame 3 for both press and release. A drag such as "1,2,300,400@5-9" fills the two points and
// the two frames separately.
TEST(GestureOptions, TapsAndDragsWithTheirFrames) {
    auto options = ParseOptions({"--tap", "10,20.5@3", "--drag", "1,2,300,400@5-9"});
    // Stops the test here on a wrong count, because the references below index both entries.
    ASSERT_EQ(options.gestures.size(), 2u);
    const PointerGesture& tap = options.gestures[0];
    EXPECT_EQ(tap.fromX, 10);
    // 20.5 has an exact binary form, so plain equality is enough for this float.
    EXPECT_EQ(tap.fromY, 20.5f);
    EXPECT_EQ(tap.toX, 10);
    EXPECT_EQ(tap.pressFrame, 3);
    EXPECT_EQ(tap.releaseFrame, 3);
    const PointerGesture& drag = options.gestures[1];
    EXPECT_EQ(drag.fromY, 2);
    EXPECT_EQ(drag.toX, 300);
    EXPECT_EQ(drag.toY, 400);
    EXPECT_EQ(drag.pressFrame, 5);
    EXPECT_EQ(drag.releaseFrame, 9);

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each value breaks one rule of the format and is paired with the part of the message that
    // must name that rule. "5-5" is refused for a drag although a tap does press and release in
    // one frame, and "inf" counts as no number.
    for (const Case& c :
         {Case{{"--tap", "10,20"}, "no @ before the frame"}, Case{{"--tap", "10@3"}, "one point"},
          Case{{"--tap", "10,x@3"}, "positions are numbers"},
          Case{{"--tap", "10;20@3"}, "positions are separated by commas"},
          Case{{"--tap", "10,20@0"}, "frames count from 1"},
          Case{{"--tap", "10,20@soon"}, "needs a number, not 'soon'"},
          Case{{"--drag", "1,2@3-4"}, "two points"},
          Case{{"--drag", "1,2,3,4@5"}, "a press and a release frame"},
          Case{{"--drag", "1,2,3,4@5-5"}, "the release comes after the press"},
          Case{{"--drag", "1,2,3,inf@5-6"}, "positions are numbers"}}) {
        // A value that parses without an exception is recorded as a failure, and the loop goes on
        // to the remaining cases.
        try {
            ParseOptions(c.arguments);
            ADD_FAILURE() << "accepted " << c.arguments[1];
        } catch (const engine::ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// Journals what the input router delivers to its object, with the frame it came in.
struct Journal : engine::Behaviour,
                 engine::PressListener,
                 engine::ReleaseListener,
                 engine::ClickListener,
                 engine::DragStartListener,
                 engine::DragListener,
                 engine::DragEndListener {
    void OnPointerDown(PointerEvent& e) override { Note("down", e); }
    void OnPointerUp(PointerEvent& e) override { Note("up", e); }
    void OnPointerClick(PointerEvent& e) override { Note("click", e); }
    void OnBeginDrag(PointerEvent& e) override { Note("begin drag", e); }
    void OnDrag(PointerEvent& e) override { Note("drag", e); }
    void OnEndDrag(PointerEvent& e) override { Note("end drag", e); }
    // Builds one line per event, such as "4 drag #0 150,40": frame, event, pointer id and
    // position. The casts drop any fraction of the position, so the journal compares whole pixels.
    void Note(const std::string& what, const PointerEvent& e) {
        lines.push_back(std::to_string(frame) + " " + what + " #" + std::to_string(e.pointerId) +
                        " " + std::to_string(static_cast<int>(e.position.x)) + "," +
                        std::to_string(static_cast<int>(e.position.y)));
    }
    // Set by the test before each step; the journal does not count frames itself.
    int frame = 0;
    std::vector<std::string> lines;
};

class ScriptedRun : public tessel_test::EngineTest {
  protected:
    // Lays out a 400x300 screen with an input router and one panel that carries the journal. The
    // panel covers x from 0 to 400 and y from 0 to 150, so a tap at (200, 250) misses it.
    ScriptedRun() {
        engine::Screen::SetResolution(400, 300);
        GameObject::Create("Router")->AddComponent<engine::InputRouter>();
        auto* canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        GameObject* panel = GameObject::Create("Panel", canvas->GetTransform());
        auto* rect = panel->AddComponent<engine::RectTransform>();
        // With both anchors on the same corner the size delta is the panel's whole size, and the
        // zero pivot puts its lower-left corner at the screen's.
        rect->SetAnchors({0, 0}, {0, 0});
        rect->SetPivot({0, 0});
        rect->SetSizeDelta({400, 150});  // the lower half of the screen
        panel->AddComponent<engine::Image>();
        journal = panel->AddComponent<Journal>();
    }
    ~ScriptedRun() override { StopEngine(); }

    Journal* journal = nullptr;
};

// The drag goes from (100, 20) to (300, 100) between frames 3 and 7. That is four steps of (200 /
// 4, 80 / 4) = (50, 20), so frame 4 is at (150, 40) and frame 7 reaches the end point and releases
// there.
TEST_F(ScriptedRun, GesturesArriveInTheirFramesAndDragsMoveInEqualSteps) {
    // The test never calls this object after constructing it; its gestures show up while the
    // engine steps.
    Tessel::app::ScriptedInput input(
        GetEngine(),
        {{.fromX = 50, .fromY = 50, .toX = 50, .toY = 50, .pressFrame = 2, .releaseFrame = 2},
         {.fromX = 100, .fromY = 20, .toX = 300, .toY = 100, .pressFrame = 3, .releaseFrame = 7},
         {.fromX = 200,
          .fromY = 250,
          .toX = 200,
          .toY = 250,
          .pressFrame = 4,
          .releaseFrame = 4},  // above the panel
         {.fromX = 10,
          .fromY = 10,
          .toX = 10,
          .toY = 10,
          .pressFrame = 5,
          .releaseFrame = 5}});  // while the drag holds pointer 0
    // Frame 1 lies before the first gesture and frames 8 and 9 after the last release, so an event
    // that came early or late would add a line.
    for (int frame = 1; frame <= 9; ++frame) {
        // Must precede the step, since the events arrive during it and are labelled with this
        // number.
        journal->frame = frame;
        Step();
    }
    // Comparing the whole list also proves what is absent: no line from the tap above the panel in
    // frame 4, and no click when the drag is released.
    EXPECT_EQ(journal->lines, (std::vector<std::string>{
                                  "2 down #0 50,50",
                                  "2 up #0 50,50",
                                  "2 click #0 50,50",
                                  "3 down #0 100,20",
                                  "4 begin drag #0 150,40",
                                  "4 drag #0 150,40",
                                  "5 drag #0 200,60",  // gestures go in their order
                                  "5 down #1 10,10",
                                  "5 up #1 10,10",
                                  "5 click #1 10,10",
                                  "6 drag #0 250,80",
                                  "7 drag #0 300,100",
                                  "7 up #0 300,100",
                                  "7 end drag #0 300,100",
                              }));
}

}  // namespace

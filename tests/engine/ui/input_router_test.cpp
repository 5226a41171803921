/*
 * Queues simulated pointer input and checks which listeners hear of it, in what order and with
 * what record. A test places images on a canvas, attaches probes and runs a Step; later input
 * waits in PointerInput until the next Step, when the current router finds what lies under the
 * position and calls the listeners. Probes add lines of object name and event to one journal
 * shared through the fixture. Take hands those lines over and empties the journal, so a check sees
 * just what happened since the one before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_listeners.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::GameObject;
using engine::PointerEvent;
using engine::Rect;
using engine::Transform;
using engine::Vector2;
using Journal = std::vector<std::string>;

// Fractions are cut toward zero, so (11.9, -0.5) would read (11,0); the tests use whole
// coordinates.
std::string Text(Vector2 v) {
    return "(" + std::to_string(static_cast<int>(v.x)) + "," +
           std::to_string(static_cast<int>(v.y)) + ")";
}

// Journals the pointer, selection and move events its object receives, and keeps the last
// pointer record it was handed.
struct Probe : engine::Behaviour,
               engine::PressListener,
               engine::ReleaseListener,
               engine::ClickListener,
               engine::EnterListener,
               engine::ExitListener,
               engine::ScrollListener,
               engine::SelectListener,
               engine::DeselectListener,
               engine::SelectedUpdateListener,
               engine::MoveListener {
    explicit Probe(Journal& journal) : journal(journal) {}
    void OnPointerDown(PointerEvent& e) override { Note("down", e); }
    void OnPointerUp(PointerEvent& e) override { Note("up", e); }
    void OnPointerClick(PointerEvent& e) override {
        Note("click " + std::to_string(e.clickCount), e);
    }
    void OnPointerEnter(PointerEvent& e) override { Note("enter", e); }
    void OnPointerExit(PointerEvent& e) override { Note("exit", e); }
    void OnScroll(PointerEvent& e) override { Note("scroll " + Text(e.scrollDelta), e); }
    void OnSelect(engine::InputEvent&) override { Note("select"); }
    void OnDeselect(engine::InputEvent&) override { Note("deselect"); }
    void OnUpdateSelected(engine::InputEvent&) override { Note("update"); }
    void OnMove(engine::MoveEvent& e) override {
        Note(e.direction == engine::MoveDirection::Left ? "move left" : "move");
    }
    void Note(const std::string& what, const PointerEvent& e) {
        // A copy, because the tests read the record after the Step that delivered it; it shows the
        // state at this call.
        last = e;
        // Only pointers other than the first say who they are.
        Note(what + (e.pointerId ? " #" + std::to_string(e.pointerId) : ""));
    }
    void Note(const std::string& what) { journal.push_back(GetGameObject().Name() + " " + what); }
    Journal& journal;
    PointerEvent last;
};

// Journals drags and drops, with the movement of each drag.
struct DragProbe : engine::Behaviour,
                   engine::DragStartListener,
                   engine::DragListener,
                   engine::DragEndListener,
                   engine::DropListener {
    explicit DragProbe(Journal& journal) : journal(journal) {}
    void OnBeginDrag(PointerEvent& e) override { Note("begin drag", e); }
    void OnDrag(PointerEvent& e) override { Note("drag " + Text(e.delta), e); }
    void OnEndDrag(PointerEvent& e) override { Note("end drag", e); }
    void OnDrop(PointerEvent& e) override { Note("drop", e); }
    void Note(const std::string& what, const PointerEvent& e) {
        last = e;
        journal.push_back(GetGameObject().Name() + " " + what);
    }
    Journal& journal;
    PointerEvent last;
};

class InputRouting : public tessel_test::EngineTest {
  protected:
    InputRouting() {
        engine::Screen::SetResolution(400, 300);
        canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }
    // The engine stops here, while the journal still exists: members are destroyed after this
    // body, and the probes hold a reference to the journal.
    ~InputRouting() override { StopEngine(); }

    // An image placed from the parent's lower-left corner.
    static GameObject* Place(Transform& parent, const std::string& name, Rect place) {
        GameObject* object = &tessel_test::PlaceRect(parent, name, place)->GetGameObject();
        object->AddComponent<engine::Image>();
        return object;
    }
    GameObject* Place(const std::string& name, Rect place) {
        return Place(canvas->GetTransform(), name, place);
    }
    static engine::PointerInput& Input() { return engine::PointerInput::Current(); }
    // Journal lines since the last call.
    Journal Take() { return std::exchange(journal, {}); }

    engine::InputRouter& router =
        *GameObject::Create("Router")->AddComponent<engine::InputRouter>();
    engine::Canvas* canvas = nullptr;
    Journal journal;
};

// The pointer hits the label, which has no listeners, so the events climb to the panel. The record
// keeps both: pressedObject is the panel that took the press, hit.object the label.
TEST_F(InputRouting, ATapPressesReleasesAndClicksTheNearestListenersUpwards) {
    GameObject* panel = Place("panel", {0, 0, 200, 200});
    auto* probe = panel->AddComponent<Probe>(journal);
    GameObject* label = Place(panel->GetTransform(), "label", {10, 10, 50, 50});
    Step();
    EXPECT_EQ(engine::InputRouter::Current(), &router);

    Input().Tap({20, 30});
    EXPECT_TRUE(Input().Pending());
    Step();
    EXPECT_FALSE(Input().Pending());
    EXPECT_EQ(Take(), (Journal{"panel enter", "panel down", "panel up", "panel click 1"}));
    const PointerEvent& e = probe->last;
    EXPECT_EQ(e.pointerId, 0);
    EXPECT_TRUE(e.position.SameBits({20, 30}));
    EXPECT_TRUE(e.pressPosition.SameBits({20, 30}));
    EXPECT_EQ(e.pressedObject.Get(), panel);
    EXPECT_EQ(e.hit.object.Get(), label);
    EXPECT_EQ(e.hit.graphic.Get(), label->GetComponent<engine::Image>());
    EXPECT_TRUE(e.hit.screenPosition.SameBits({20, 30}));
    EXPECT_EQ(e.hit.depth, 1);
    EXPECT_EQ(e.enterCamera.Get(), nullptr);
    // Listed from the innermost object outwards to the canvas, whether or not an object has a
    // listener.
    EXPECT_EQ(e.enteredObjects,
              (std::vector<engine::Ref<GameObject>>{label, panel, &canvas->GetGameObject()}));
    EXPECT_TRUE(e.clickable);
    EXPECT_FALSE(e.dragging);

    // Over nothing: the pointer leaves, and a press there reaches nobody.
    Input().Tap({300, 250});
    Step();
    EXPECT_EQ(Take(), (Journal{"panel exit"}));
    // The exit is noted with the record already updated for the new position, so nothing is
    // entered and nothing is hit.
    EXPECT_TRUE(probe->last.enteredObjects.empty());
    EXPECT_FALSE(probe->last.hit.object);

    // Shown by a camera, the canvas hands its camera to the record.
    auto* camera = GameObject::Create("Camera")->AddComponent<engine::Camera>();
    camera->SetOrthographic(true);
    canvas->SetRenderMode(engine::CanvasRenderMode::ScreenCamera);
    canvas->SetWorldCamera(camera);
    Step(1);  // long enough after the first click not to count as a second one
    Input().Tap({20, 30});
    Step();
    EXPECT_EQ(Take(), (Journal{"panel enter", "panel down", "panel up", "panel click 1"}));
    EXPECT_EQ(probe->last.pressCamera.Get(), camera);
    EXPECT_EQ(probe->last.enterCamera.Get(), camera);
}

// The five moves are queued together but handled one by one, so crossings within a frame are not
// lost. Going from a to b1, the pointer stays inside the panel, which contains both: only a is
// left, then b and b1 are entered.
TEST_F(InputRouting, HoveringEntersOutermostFirstAndExitsInnermostFirst) {
    GameObject* panel = Place("panel", {0, 0, 200, 200});
    panel->AddComponent<Probe>(journal);
    Place(panel->GetTransform(), "a", {0, 0, 50, 50})->AddComponent<Probe>(journal);
    GameObject* b = Place(panel->GetTransform(), "b", {100, 0, 50, 50});
    b->AddComponent<Probe>(journal);
    // Placed from b's corner, so on the canvas b1 covers x 110 to 120 and y 10 to 20: (115, 15)
    // hits it, (105, 5) hits b alone.
    Place(b->GetTransform(), "b1", {10, 10, 10, 10})->AddComponent<Probe>(journal);
    Step();

    Input().Move({10, 10});
    Input().Move({20, 20});  // still over a
    Input().Move({115, 15});
    Input().Move({105, 5});
    Input().Move({300, 5});
    Step();
    EXPECT_EQ(Take(), (Journal{"panel enter", "a enter", "a exit", "b enter", "b1 enter", "b1 exit",
                               "b exit", "panel exit"}));
}

// A drag needs a distance from the press greater than the threshold: 10 is still a click, 11 a
// drag. The straight line counts, so (8, 8), about 11.3 long, passes 10 though neither axis does.
// Without a drag listener even 50 units end in a click.
TEST_F(InputRouting, MovingPastTheDragThresholdDragsInsteadOfClicking) {
    struct Case {
        const char* name;
        float threshold;
        Vector2 to;
        bool listensForDrags;
        Journal expected;
    };
    const Journal click{"card down", "card up", "card click 1"};
    // The card also listens for drops and lies under the release, so it receives its own drop.
    const Journal drag{"card down", "card begin drag", "card drag (11,0)",
                       "card up",   "card drop",       "card end drag"};
    const Case cases[] = {
        {"short of it", 10, {59, 50}, true, click},
        {"exactly at it", 10, {60, 50}, true, click},
        {"past it", 10, {61, 50}, true, drag},
        {"past it without a drag listener", 10, {100, 50}, false, click},
        {"short of a larger threshold", 30, {61, 50}, true, click},
        {"diagonally past it",
         10,
         {58, 58},
         true,
         {"card down", "card begin drag", "card drag (8,8)", "card up", "card drop",
          "card end drag"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        router.SetDragThreshold(c.threshold);
        GameObject* card = Place("card", {0, 0, 200, 200});
        card->AddComponent<Probe>(journal);
        if (c.listensForDrags) {
            card->AddComponent<DragProbe>(journal);
        }
        Step();
        Input().Press({50, 50});
        Input().Move(c.to);
        Input().Release(c.to);
        Step();
        Journal expected{"card enter"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Take(), expected);
        engine::Object::DestroyImmediate(card);
        // The pointer still rests where the card was; moving it off lets the next card begin with
        // its own enter.
        Input().Move({300, 250});
        Step();
    }
    router.SetDragThreshold(-5);
    EXPECT_EQ(router.DragThreshold(), 0);
}

TEST_F(InputRouting, ADragMovesItsSourceAndDropsOnWhatLiesUnderTheRelease) {
    GameObject* source = Place("source", {0, 0, 100, 100});
    source->AddComponent<Probe>(journal);
    auto* drags = source->AddComponent<DragProbe>(journal);
    GameObject* bin = Place("bin", {200, 0, 100, 100});
    bin->AddComponent<Probe>(journal);
    bin->AddComponent<DragProbe>(journal);
    Step();

    Input().Press({50, 50});
    Input().Move({55, 50});  // not yet a drag
    Step();
    EXPECT_EQ(Take(), (Journal{"source enter", "source down"}));

    // Now about 20 units from the press, so the drag begins. Its first delta counts from the
    // previous position, (70, 52) minus (55, 50), not from the press.
    Input().Move({70, 52});
    Step();
    EXPECT_EQ(Take(), (Journal{"source begin drag", "source drag (15,2)"}));
    EXPECT_TRUE(drags->last.dragging);
    EXPECT_FALSE(drags->last.clickable);
    EXPECT_TRUE(drags->last.pressPosition.SameBits({50, 50}));
    EXPECT_EQ(drags->last.draggedObject.Get(), source);

    // Enter and exit follow the pointer while it is pressed.
    Input().Move({250, 50});
    Input().Move({250, 50});  // no movement, no drag
    // The release has a new position, so it counts as movement first: a last drag of (10, 10)
    // precedes the up. The up goes to the pressed source, the drop to the bin under the pointer.
    Input().Release({260, 60});
    Step();
    EXPECT_EQ(Take(), (Journal{"source exit", "bin enter", "source drag (180,-2)",
                               "source drag (10,10)", "source up", "bin drop", "source end drag"}));

    // A release off the pressed object: it hears the release, nobody clicks.
    GameObject* plain = Place("plain", {0, 150, 100, 100});
    plain->AddComponent<Probe>(journal);
    Step();
    // The pointer still rests on the bin, hence the bin exit that comes first. The plain image has
    // no drag listener, so nothing is dragged and the bin hears no drop.
    Input().Press({50, 200});
    Input().Release({250, 50});
    Step();
    EXPECT_EQ(Take(), (Journal{"bin exit", "plain enter", "plain down", "plain exit", "bin enter",
                               "plain up"}));
}

// The row has no listener, so the scroll climbs to the list. A scroll also moves the pointer to
// its position: the first enters the list, the second, over nothing, only leaves it.
TEST_F(InputRouting, ScrollsGoToTheNearestScrollListenerUnderThePointer) {
    GameObject* list = Place("list", {0, 0, 200, 200});
    list->AddComponent<Probe>(journal);
    Place(list->GetTransform(), "row", {0, 0, 200, 20});
    Step();
    Input().Scroll({10, 10}, {0, -3});
    Input().Scroll({300, 10}, {0, 2});
    Step();
    EXPECT_EQ(Take(), (Journal{"list enter", "list scroll (0,-3)", "list exit"}));
}

TEST_F(InputRouting, QuickClicksOnOneListenerCountUp) {
    GameObject* a = Place("a", {0, 0, 100, 100});
    a->AddComponent<Probe>(journal);
    GameObject* b = Place("b", {200, 0, 100, 100});
    b->AddComponent<Probe>(journal);
    Step();
    // Game time may stand still: the count runs on unscaled time.
    engine::Time::SetTimeScale(0);
    const struct {
        double wait;
        Vector2 at;
        const char* click;
    } taps[] = {
        {0, {10, 10}, "a click 1"},   {0.1, {10, 10}, "a click 2"},  {0.25, {20, 20}, "a click 3"},
        {0.5, {10, 10}, "a click 1"}, {0.1, {210, 10}, "b click 1"}, {0.1, {10, 10}, "a click 1"},
        {0, {10, 10}, "a click 2"},  // no time between
    };
    for (const auto& tap : taps) {
        // The wait passes before the tap is queued, and Step(0) delivers it with no added time, so
        // two clicks lie exactly the wait apart.
        Step(tap.wait);
        Input().Tap(tap.at);
        Step(0);
        Journal got = Take();
        std::erase_if(got, [](const std::string& line) { return line.find("click") == line.npos; });
        EXPECT_EQ(got, Journal{tap.click}) << "after " << tap.wait << " s";
    }
    engine::Time::SetTimeScale(1);
}

// Pointers are tracked separately, so a hears a second enter while pointer 0 is still on it.
// Pointer 0 moves but stays on a and clicks; pointer 1 is released away from b, which hears the up
// but no click.
TEST_F(InputRouting, TwoPointersPressAndReleaseEachOnItsOwn) {
    GameObject* a = Place("a", {0, 0, 100, 100});
    a->AddComponent<Probe>(journal);
    GameObject* b = Place("b", {200, 0, 100, 100});
    b->AddComponent<Probe>(journal);
    Step();
    Input().Press({10, 10}, 0);
    Input().Press({210, 10}, 1);
    Input().Move({50, 50}, 1);  // the second finger slides onto a
    Input().Release({20, 20}, 0);
    Input().Release({50, 50}, 1);
    Step();
    EXPECT_EQ(Take(), (Journal{"a enter", "a down", "b enter #1", "b down #1", "b exit #1",
                               "a enter #1", "a up", "a click 1", "b up #1"}));
}

TEST_F(InputRouting, ButtonsAndTogglesAnswerTapsWhileInteractable) {
    GameObject* buttonObject = Place("button", {0, 0, 100, 100});
    auto* button = buttonObject->AddComponent<engine::Button>();
    int clicks = 0;
    auto first = button->onClick.AddListener([&] { ++clicks; });
    button->onClick.AddListener([&] { clicks += 10; });
    GameObject* toggleObject = Place("toggle", {200, 0, 100, 100});
    auto* toggle = toggleObject->AddComponent<engine::Toggle>();
    std::vector<bool> values;
    toggle->onValueChanged.AddListener([&](bool on) { values.push_back(on); });
    Step();

    auto tap = [this](Vector2 at) {
        Input().Tap(at);
        Step();
    };
    tap({50, 50});
    EXPECT_EQ(clicks, 11);
    button->onClick.RemoveListener(first);
    button->SetInteractable(false);
    tap({50, 50});
    button->SetInteractable(true);
    button->SetEnabled(false);  // a disabled listener hears nothing
    tap({50, 50});
    button->SetEnabled(true);
    tap({50, 50});
    // 11 from the first tap, nothing from the two taps while the button was not interactable or
    // not enabled, then 10 from the one listener left.
    EXPECT_EQ(clicks, 21);

    tap({250, 50});
    tap({250, 50});
    toggle->SetIsOn(false);  // no change, no call
    toggle->SetIsOnWithoutNotify(true);
    // The two taps turned it on and off. Setting false again changes nothing, and the silent
    // change to true adds no value.
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
    EXPECT_TRUE(toggle->IsOn());
}

TEST_F(InputRouting, AThrowingListenerIsLoggedAndTheRestStillHear) {
    struct Throwing : engine::Behaviour, engine::PressListener {
        void OnPointerDown(PointerEvent&) override { throw std::runtime_error("broken press"); }
    };
    GameObject* panel = Place("panel", {0, 0, 100, 100});
    // Sits on the same object as the probe, whose down lines show that the exception does not end
    // the dispatch.
    panel->AddComponent<Throwing>();
    panel->AddComponent<Probe>(journal);
    Step();
    engine::LogCapture log;
    Input().Tap({10, 10});
    Input().Tap({10, 10});
    Step();
    EXPECT_EQ(Take(), (Journal{"panel enter", "panel down", "panel up", "panel click 1",
                               "panel down", "panel up", "panel click 2"}));
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "broken press"));
}

TEST_F(InputRouting, InputWithoutAnEnabledRouterIsDroppedAndBadInputRefused) {
    Place("panel", {0, 0, 100, 100})->AddComponent<Probe>(journal);
    Step();
    router.SetEnabled(false);
    EXPECT_EQ(engine::InputRouter::Current(), nullptr);
    // Without an enabled router the Step still empties the queue, so enabling it again does not
    // bring the old tap back.
    Input().Tap({10, 10});
    Step();
    EXPECT_FALSE(Input().Pending());
    router.SetEnabled(true);
    Step();
    EXPECT_TRUE(Take().empty());

    // Bad numbers are refused at the call, before anything is queued.
    EXPECT_THROW(Input().Press({std::nanf(""), 1}), engine::ArgumentError);
    EXPECT_THROW(Input().Scroll({1, 1}, {0, INFINITY}), engine::ArgumentError);
    EXPECT_FALSE(Input().Pending());

    // A second router waits its turn.
    auto* spare = GameObject::Create("Spare")->AddComponent<engine::InputRouter>();
    // The router that was there first stays current; the spare takes over once that one is
    // disabled.
    EXPECT_EQ(engine::InputRouter::Current(), &router);
    router.SetEnabled(false);
    EXPECT_EQ(engine::InputRouter::Current(), spare);
    Input().Tap({10, 10});
    Step();
    EXPECT_EQ(Take(), (Journal{"panel enter", "panel down", "panel up", "panel click 1"}));
}

// No pointer is involved, so the objects need no image or canvas. Select and Move call listeners
// at once, while the update comes from the Step; none follows the second Select, so b has no
// update line.
TEST_F(InputRouting, SelectionMovesWithSelectDeselectAndUpdates) {
    auto* a = GameObject::Create("a");
    a->AddComponent<Probe>(journal);
    auto* b = GameObject::Create("b");
    b->AddComponent<Probe>(journal);
    router.Select(a);
    Step();
    router.Move(engine::MoveDirection::Left);
    router.Select(b);
    EXPECT_EQ(router.SelectedObject(), b);
    EXPECT_EQ(Take(), (Journal{"a select", "a update", "a move left", "a deselect", "b select"}));
}

// The first listener replaces itself while it runs. Invoke(1) does not call the newcomer, so seen
// holds just 1; Invoke(2) finds only the newcomer, which adds 200.
TEST(EventTest, ListenersChangedDuringAnInvokeTakeEffectAfterIt) {
    engine::Event<int> event;
    std::vector<int> seen;
    // Captured by reference, because the id is known only once AddListener has returned.
    engine::Event<int>::ListenerId self = 0;
    self = event.AddListener([&](int v) {
        seen.push_back(v);
        event.RemoveListener(self);
        // Still uses the captures of the listener just removed, so the event has to keep it alive
        // until its call ends.
        event.AddListener([&](int w) { seen.push_back(w * 100); });
    });
    event.Invoke(1);
    event.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 200}));
}

}  // namespace

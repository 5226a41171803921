/*
 * Sends pointer, scroll, drop, move and selection events through one EventSystem and checks which
 * objects hear them, then covers button and toggle listeners and finally the Event type on its
 * own. Probes append "name event" strings to a journal owned by the fixture, so one vector
 * comparison pins both the receivers and the order. The tests call the event system directly
 * instead of feeding it input, and step the engine just where a per-frame update is expected.
 */
#include <gtest/gtest.h>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/event_system.h"
#include "engine/ui/execute_events.h"
#include "engine/ui/selectable.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using Journal = std::vector<std::string>;

// Journals every event its object receives.
struct Probe : engine::Behaviour,
               engine::IPointerDownHandler,
               engine::IPointerUpHandler,
               engine::IPointerClickHandler,
               engine::ISelectHandler,
               engine::IDeselectHandler,
               engine::IUpdateSelectedHandler,
               engine::IScrollHandler,
               engine::IDropHandler,
               engine::IMoveHandler {
    // The journal is kept by reference so that several probes write into one list and their
    // relative order survives; it has to outlive the probes.
    explicit Probe(Journal& journal) : journal(journal) {}
    void OnPointerDown(engine::PointerEventData&) override { Note("down"); }
    void OnPointerUp(engine::PointerEventData&) override { Note("up"); }
    void OnPointerClick(engine::PointerEventData&) override { Note("click"); }
    void OnSelect(engine::BaseEventData&) override { Note("select"); }
    void OnDeselect(engine::BaseEventData&) override { Note("deselect"); }
    void OnUpdateSelected(engine::BaseEventData&) override { Note("update"); }
    void OnScroll(engine::PointerEventData& data) override {
        Note("scroll " + std::to_string(static_cast<int>(data.scrollDelta.y)));
    }
    void OnDrop(engine::PointerEventData&) override { Note("drop"); }
    void OnMove(engine::AxisEventData& data) override {
        Note(data.moveDir == engine::MoveDirection::Left ? "move left" : "move");
    }
    void Note(const std::string& what) { journal.push_back(GetGameObject().Name() + " " + what); }
    Journal& journal;
};

class EventSystemTest : public tessel_test::EngineTest {
  protected:
    // A destructor body runs before the members are destroyed, so the engine is stopped while the
    // journal that probes refer to still exists.
    ~EventSystemTest() override { StopEngine(); }
    engine::EventSystem& events =
        *GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    Journal journal;
};

TEST_F(EventSystemTest, PointerEventsBubbleToTheNearestHandler) {
    auto* panel = GameObject::Create("panel");
    panel->AddComponent<Probe>(journal);
    auto* label = GameObject::Create("label", panel->GetTransform());
    EXPECT_EQ(engine::EventSystem::Current(), &events);

    // The label has no handler of its own, so the panel above it hears down, up and click, in that
    // order, from this one call.
    events.Click(*label);
    events.Scroll(*label, {0, 3});
    events.Drop(*label);
    EXPECT_EQ(journal,
              (Journal{"panel down", "panel up", "panel click", "panel scroll 3", "panel drop"}));
}

TEST_F(EventSystemTest, AClickNeedsTheReleaseOverTheSameHandler) {
    auto* a = GameObject::Create("a");
    a->AddComponent<Probe>(journal);
    auto* b = GameObject::Create("b");
    b->AddComponent<Probe>(journal);
    events.PointerDown(*a);
    events.PointerUp(*b);  // dragged off: the pressed object hears the release, nobody clicks
    EXPECT_EQ(journal, (Journal{"a down", "a up"}));
}

TEST_F(EventSystemTest, DisabledHandlersHearNothing) {
    auto* object = GameObject::Create("o");
    auto* probe = object->AddComponent<Probe>(journal);
    // The probe stays attached and is merely disabled; the empty journal shows that not even the
    // press gets through.
    probe->SetEnabled(false);
    events.Click(*object);
    EXPECT_TRUE(journal.empty());
}

TEST_F(EventSystemTest, SelectionMovesWithSelectDeselectAndUpdates) {
    auto* a = GameObject::Create("a");
    a->AddComponent<Probe>(journal);
    auto* b = GameObject::Create("b");
    b->AddComponent<Probe>(journal);
    events.SetSelectedGameObject(a);
    // The step is what produces "a update": the selected object hears an update when a frame runs,
    // not when it is selected.
    Step();
    events.Move(engine::MoveDirection::Left);
    // The old selection is told before the new one, hence "a deselect" ahead of "b select". No
    // step follows, so b gets no update entry.
    events.SetSelectedGameObject(b);
    EXPECT_EQ(events.CurrentSelectedGameObject(), b);
    EXPECT_EQ(journal, (Journal{"a select", "a update", "a move left", "a deselect", "b select"}));
}

TEST_F(EventSystemTest, ButtonsAndTogglesCallTheirListeners) {
    auto* buttonObject = GameObject::Create("button");
    auto* button = buttonObject->AddComponent<engine::Button>();
    int clicks = 0;
    // The returned id is kept because it is the handle for removing this one listener later while
    // the other stays.
    auto first = button->onClick.AddListener([&] { ++clicks; });
    button->onClick.AddListener([&] { clicks += 10; });
    events.Click(*buttonObject);
    EXPECT_EQ(clicks, 11);
    button->onClick.RemoveListener(first);
    // The click made while the button is not interactable must add nothing. After that only the
    // listener adding 10 is left, so the total goes from 11 to 21; a counted middle click would
    // give 31.
    button->SetInteractable(false);
    events.Click(*buttonObject);
    button->SetInteractable(true);
    events.Click(*buttonObject);
    EXPECT_EQ(clicks, 21);
    button->onClick.RemoveAllListeners();
    EXPECT_EQ(button->onClick.ListenerCount(), 0u);

    auto* toggleObject = GameObject::Create("toggle");
    auto* toggle = toggleObject->AddComponent<engine::Toggle>();
    std::vector<bool> values;
    toggle->onValueChanged.AddListener([&](bool on) { values.push_back(on); });
    // The toggle starts off, so the two clicks report true and then false, leaving it off for the
    // next call.
    events.Click(*toggleObject);
    events.Click(*toggleObject);
    toggle->SetIsOn(false);  // no change, no call
    // The value changes but no listener runs, which is why the list still has two entries although
    // the toggle ends up on.
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
    EXPECT_TRUE(toggle->IsOn());
}

TEST(EventTest, ListenersChangedDuringAnInvokeTakeEffectAfterIt) {
    engine::Event<int> event;
    std::vector<int> seen;
    // Declared ahead of the listener, which captures it by reference and reads it during the
    // invoke, when the id has been assigned.
    engine::Event<int>::ListenerId self = 0;
    self = event.AddListener([&](int v) {
        seen.push_back(v);
        event.RemoveListener(self);
        event.AddListener([&](int w) { seen.push_back(w * 100); });
    });
    // The first invoke records 1 and swaps the listeners; had the new one joined the same pass,
    // 100 would follow. The second invoke reaches only the new one: 2 * 100 = 200, with no plain 2
    // before it.
    event.Invoke(1);
    event.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 200}));
}

}  // namespace

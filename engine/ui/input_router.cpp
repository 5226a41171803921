/*
 * Turns queued pointer signals into hover, press, click, drag, drop and scroll calls on canvas
 * objects, and keeps the selection that receives navigation. Update hands each signal to Handle,
 * which first lets MoveTo refresh the hit, the hover and any drag, and then acts on the press,
 * release or scroll, so these work on what is under the pointer now. One record per pointer id
 * carries state from Press to Release. Listeners may destroy objects at any call, so objects are
 * held as Ref and read again after each delivery.
 */
#include "engine/ui/input_router.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas_hit_test.h"
#include "engine/ui/event_delivery.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_input.h"

namespace engine {
namespace {

// Listed in the order they were enabled, which is the order of preference in Current.
std::vector<Ref<InputRouter>>& EnabledRouters() {
    static std::vector<Ref<InputRouter>> routers;
    return routers;
}

bool Contains(const std::vector<GameObject*>& objects, const GameObject* object) {
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

}  // namespace

// The earliest enabled router that is still active wins; null when there is none.
InputRouter* InputRouter::Current() {
    for (const Ref<InputRouter>& ref : EnabledRouters()) {
        if (InputRouter* router = ref.Get(); router && router->IsActiveAndEnabled()) {
            return router;
        }
    }
    return nullptr;
}

void InputRouter::OnEnable() {
    auto& routers = EnabledRouters();
    // Removing its own entry first keeps the router from being listed twice and puts it behind
    // those already enabled. Entries of destroyed routers go at the same time.
    std::erase_if(routers,
                  [this](const Ref<InputRouter>& ref) { return !ref || ref.Get() == this; });
    routers.emplace_back(this);
    // What the pointers were over before is stale by now.
    m_pointers.clear();
}

void InputRouter::OnDisable() {
    std::erase_if(EnabledRouters(),
                  [this](const Ref<InputRouter>& ref) { return !ref || ref.Get() == this; });
}

void InputRouter::SetDragThreshold(float pixels) {
    // Negative values and NaN both fail the comparison and become 0, where any distance from the
    // press position starts a drag.
    m_dragThreshold = pixels > 0 ? pixels : 0;
}

void InputRouter::Update() {
    if (Current() == this) {
        for (const PointerSignal& signal : PointerInput::Current().TakeAll()) {
            // A listener may have disabled the router: the rest is not its to handle.
            if (!IsActiveAndEnabled()) {
                break;
            }
            Handle(signal);
        }
    }
    // Comes after the signals, so an object they have just selected gets its update in the same
    // call.
    if (GameObject* selected = m_selected.Get()) {
        InputEvent event;
        EventDelivery::Deliver(*selected, event, &SelectedUpdateListener::OnUpdateSelected);
    }
}

// Null clears the selection, and selecting the current object again delivers nothing. The previous
// object hears of it while still selected, the new one once it has taken its place.
void InputRouter::Select(GameObject* object) {
    if (m_selected.Get() == object) {
        return;
    }
    InputEvent event;
    if (GameObject* previous = m_selected.Get()) {
        EventDelivery::Deliver(*previous, event, &DeselectListener::OnDeselect);
    }
    m_selected = object;
    if (object) {
        EventDelivery::Deliver(*object, event, &SelectListener::OnSelect);
    }
}

void InputRouter::Move(MoveDirection direction) {
    if (GameObject* selected = m_selected.Get()) {
        MoveEvent event;
        event.direction = direction;
        EventDelivery::Deliver(*selected, event, &MoveListener::OnMove);
    }
}

void InputRouter::Handle(const PointerSignal& signal) {
    auto [entry, first] = m_pointers.try_emplace(signal.pointerId);
    Pointer& pointer = entry->second;
    PointerEvent& event = pointer.event;
    if (first) {
        event.pointerId = signal.pointerId;
        // Makes the delta of a pointer's first signal zero instead of a jump from the origin.
        event.position = signal.position;
    }
    event.handled = false;
    event.scrollDelta = {};
    MoveTo(pointer, signal.position);
    GameObject* target = event.hit.object.Get();
    switch (signal.action) {
        case PointerAction::Press:
            // A second press without a release between them ends the first one, so its listeners
            // still get their release before the record is overwritten.
            if (pointer.down) {
                Release(pointer);
            }
            Press(pointer);
            break;
        case PointerAction::Release:
            if (pointer.down) {
                Release(pointer);
            }
            break;
        case PointerAction::Scroll:
            event.scrollDelta = signal.scroll;
            if (target) {
                EventDelivery::DeliverUpwards(*target, event, &ScrollListener::OnScroll);
            }
            event.scrollDelta = {};
            break;
        case PointerAction::Move:
            break;
    }
}

void InputRouter::MoveTo(Pointer& pointer, Vector2 position) {
    PointerEvent& event = pointer.event;
    event.delta = position - event.position;
    event.position = position;
    std::optional<CanvasHit> hit = TopmostCanvasHit(position);
    GameObject* object = hit ? &hit->graphic->GetGameObject() : nullptr;
    if (hit) {
        event.hit = {object, hit->graphic, hit->screenPosition, hit->sortingOrder, hit->depth};
        event.enterCamera = hit->eventCamera;
    } else {
        event.hit = {};
        event.enterCamera.Reset();
    }
    HoverOver(event, object);

    // Hover is refreshed even for a still pointer, since objects can move under it; dragging needs
    // a held pointer and real movement.
    bool moved = !event.delta.SameBits(Vector2::Zero());
    if (!pointer.down || !moved) {
        return;
    }
    GameObject* dragged = event.draggedObject.Get();
    // Measured from the press position, not the last signal, so slow movement adds up. With a
    // threshold of 10, an offset of (6, 8) gives 100 > 100 and does not drag yet, while (6, 9)
    // gives 117 and does. Without a drag listener the press stays clickable however far it goes.
    if (!event.dragging && dragged &&
        (position - event.pressPosition).SqrMagnitude() > m_dragThreshold * m_dragThreshold) {
        event.dragging = true;
        event.clickable = false;
        EventDelivery::Deliver(*dragged, event, &DragStartListener::OnBeginDrag);
    }
    if (event.dragging) {
        // Looked up again because OnBeginDrag may have destroyed the object. The signal that
        // starts a drag also delivers its first OnDrag.
        if (GameObject* stillDragged = event.draggedObject.Get()) {
            EventDelivery::Deliver(*stillDragged, event, &DragListener::OnDrag);
        }
    }
}

// Compares the old and new ancestor chains and tells only the objects that differ. Going from
// Root/Panel/A to Root/Panel/B, A gets an exit and B an enter, while Panel and Root hear nothing.
// A null object leaves everything.
void InputRouter::HoverOver(PointerEvent& event, GameObject* object) {
    std::vector<GameObject*> now;
    for (Transform* t = object ? &object->GetTransform() : nullptr; t; t = t->Parent()) {
        now.push_back(&t->GetGameObject());
    }
    std::vector<GameObject*> before;
    for (const Ref<GameObject>& ref : event.enteredObjects) {
        if (GameObject* entered = ref.Get()) {
            before.push_back(entered);
        }
    }
    // The record shows where the pointer is now before anyone hears of it; the lists above are
    // handles, so listeners that destroy objects cannot leave them dangling.
    std::vector<Ref<GameObject>> left;
    for (GameObject* entered : before) {
        if (!Contains(now, entered)) {
            left.emplace_back(entered);
        }
    }
    std::vector<Ref<GameObject>> entering;
    // Walks from the root down, so parents are entered before their children; exits run the other
    // way, children first.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        if (!Contains(before, *it)) {
            entering.emplace_back(*it);
        }
    }
    event.enteredObjects.assign(now.begin(), now.end());
    for (const Ref<GameObject>& ref : left) {
        if (GameObject* gone = ref.Get()) {
            EventDelivery::Deliver(*gone, event, &ExitListener::OnPointerExit);
        }
    }
    for (const Ref<GameObject>& ref : entering) {
        if (GameObject* entered = ref.Get()) {
            EventDelivery::Deliver(*entered, event, &EnterListener::OnPointerEnter);
        }
    }
}

void InputRouter::Press(Pointer& pointer) {
    PointerEvent& event = pointer.event;
    GameObject* target = event.hit.object.Get();
    pointer.down = true;
    event.pressPosition = event.position;
    event.pressCamera = event.enterCamera;
    event.dragging = false;
    event.clickable = true;
    event.draggedObject = target ? EventDelivery::FindListener<DragListener>(*target) : nullptr;
    GameObject* clickTarget =
        target ? EventDelivery::FindListener<ClickListener>(*target) : nullptr;
    pointer.clickTarget = clickTarget;

    float now = Time::UnscaledTime();
    // The time runs from the previous click, made on release, to this press. A destroyed or
    // different listener starts again at 1.
    bool again = clickTarget && clickTarget == pointer.lastClicked.Get() &&
                 now - pointer.lastClickTime <= kMultiClickSeconds;
    event.clickCount = again ? event.clickCount + 1 : 1;

    // Without a press listener the click listener takes the press, as a button does.
    GameObject* pressed = target ? EventDelivery::FindListener<PressListener>(*target) : nullptr;
    event.pressedObject = pressed ? pressed : clickTarget;
    // A click listener standing in as pressedObject gets no OnPointerDown here, but Release does
    // deliver OnPointerUp to it.
    if (pressed) {
        EventDelivery::Deliver(*pressed, event, &PressListener::OnPointerDown);
    }
}

// The order is up, then click or drop, then end of drag. The press state is reset last, so these
// listeners can still read what was pressed and dragged.
void InputRouter::Release(Pointer& pointer) {
    PointerEvent& event = pointer.event;
    pointer.down = false;
    if (GameObject* pressed = event.pressedObject.Get()) {
        EventDelivery::Deliver(*pressed, event, &ReleaseListener::OnPointerUp);
    }
    GameObject* target = event.hit.object.Get();
    GameObject* clickTarget =
        target ? EventDelivery::FindListener<ClickListener>(*target) : nullptr;
    // The listeners are compared, not the hit objects: pressing a button's label and releasing
    // over its icon still clicks, as both searches end at the button.
    if (event.clickable && clickTarget && clickTarget == pointer.clickTarget.Get()) {
        pointer.lastClicked = clickTarget;
        pointer.lastClickTime = Time::UnscaledTime();
        EventDelivery::Deliver(*clickTarget, event, &ClickListener::OnPointerClick);
    }
    // MoveTo clears clickable when a drag starts, so a drag ends in a drop rather than a click.
    if (event.dragging) {
        if (GameObject* under = event.hit.object.Get()) {
            EventDelivery::DeliverUpwards(*under, event, &DropListener::OnDrop);
        }
        if (GameObject* dragged = event.draggedObject.Get()) {
            EventDelivery::Deliver(*dragged, event, &DragEndListener::OnEndDrag);
        }
    }
    event.dragging = false;
    event.clickable = false;
    event.pressedObject.Reset();
    event.draggedObject.Reset();
    pointer.clickTarget.Reset();
}

}  // namespace engine

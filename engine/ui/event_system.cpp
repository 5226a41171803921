/*
 * Turns pointer, selection and navigation input into handler calls through ExecuteEvents. Pointer
 * events climb from the hit object to the nearest ancestor with a handler, while selection,
 * navigation and release events go straight to a remembered object. A press records who took it
 * and who would be clicked, and the following release reads and clears both, so PointerDown must
 * come before its PointerUp.
 */
#include "engine/ui/event_system.h"

#include "engine/core/game_object.h"
#include "engine/ui/execute_events.h"

namespace engine {
namespace {
Ref<EventSystem> g_current;
}

bool ExecuteEvents::ShouldSendTo(Component& component) {
    if (component.IsDestroyed()) {
        return false;
    }
    auto* behaviour = dynamic_cast<Behaviour*>(&component);
    return behaviour ? behaviour->IsActiveAndEnabled()
                     : component.GetGameObject().ActiveInHierarchy();
}

EventSystem* EventSystem::Current() {
    return g_current.Get();
}

void EventSystem::OnEnable() {
    // The first system enabled stays current; one enabled meanwhile doesn't replace it.
    if (!g_current) {
        g_current = this;
    }
}

void EventSystem::OnDisable() {
    if (g_current.Get() == this) {
        g_current.Reset();
    }
}

void EventSystem::Update() {
    if (GameObject* selected = m_selected.Get()) {
        BaseEventData data;
        ExecuteEvents::Execute(*selected, data, &IUpdateSelectedHandler::OnUpdateSelected);
    }
}

void EventSystem::SetSelectedGameObject(GameObject* selected) {
    // Selecting the same object again sends no events.
    if (m_selected.Get() == selected) {
        return;
    }
    BaseEventData data;
    if (GameObject* previous = m_selected.Get()) {
        ExecuteEvents::Execute(*previous, data, &IDeselectHandler::OnDeselect);
    }
    // Changed between the two events: during OnDeselect the old object is still the selected one,
    // during OnSelect the new one is.
    m_selected = selected;
    if (selected) {
        ExecuteEvents::Execute(*selected, data, &ISelectHandler::OnSelect);
    }
}

void EventSystem::PointerDown(GameObject& target, Vector2 position) {
    PointerEventData data;
    data.position = data.pressPosition = position;
    // Looked up before the down event goes out, so a handler that rearranges the hierarchy doesn't
    // change which object the click is matched against.
    m_clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(target);
    GameObject* pressed =
        ExecuteEvents::ExecuteHierarchy(target, data, &IPointerDownHandler::OnPointerDown);
    // Without a down handler the click handler takes the press, as a button does.
    m_pressed = pressed ? pressed : m_clickHandler.Get();
}

void EventSystem::PointerUp(GameObject& target, Vector2 position) {
    PointerEventData data;
    data.position = position;
    data.pointerPress = m_pressed;
    if (GameObject* pressed = m_pressed.Get()) {
        ExecuteEvents::Execute(*pressed, data, &IPointerUpHandler::OnPointerUp);
    }
    GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(target);
    // Compares handlers, not hit objects: a press on a button's label and a release on its icon
    // both climb to the button, so it is clicked. Released over another handler, the press gives
    // no click.
    if (clickHandler && clickHandler == m_clickHandler.Get()) {
        data.clickCount = 1;
        ExecuteEvents::Execute(*clickHandler, data, &IPointerClickHandler::OnPointerClick);
    }
    m_pressed.Reset();
    m_clickHandler.Reset();
}

void EventSystem::Click(GameObject& target, Vector2 position) {
    // A press handler may destroy the target; the Ref shows that before the reference is used
    // again.
    Ref<GameObject> ref(&target);
    PointerDown(target, position);
    if (ref) {
        PointerUp(target, position);
    }
}

void EventSystem::PointerEnter(GameObject& target) {
    PointerEventData data;
    ExecuteEvents::ExecuteHierarchy(target, data, &IPointerEnterHandler::OnPointerEnter);
}

void EventSystem::PointerExit(GameObject& target) {
    PointerEventData data;
    ExecuteEvents::ExecuteHierarchy(target, data, &IPointerExitHandler::OnPointerExit);
}

void EventSystem::Scroll(GameObject& target, Vector2 delta) {
    PointerEventData data;
    data.scrollDelta = delta;
    ExecuteEvents::ExecuteHierarchy(target, data, &IScrollHandler::OnScroll);
}

void EventSystem::Drop(GameObject& target) {
    PointerEventData data;
    ExecuteEvents::ExecuteHierarchy(target, data, &IDropHandler::OnDrop);
}

void EventSystem::Move(MoveDirection direction) {
    // Without a selection the move is dropped.
    if (GameObject* selected = m_selected.Get()) {
        AxisEventData data;
        data.moveDir = direction;
        ExecuteEvents::Execute(*selected, data, &IMoveHandler::OnMove);
    }
}

}  // namespace engine

#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/event_data.h"

namespace engine {

class GameObject;

// The current event system: keeps the selected object and turns pointer input on an object
// into the events its handlers receive. Finding the object under a screen position is the
// canvas raycaster's job; these operations take the object that was hit.
class EventSystem : public Behaviour {
  public:
    // The event system that is active now, or null.
    static EventSystem* Current();

    GameObject* CurrentSelectedGameObject() const { return m_selected.Get(); }
    // Sends deselect to the old selection and select to the new one.
    void SetSelectedGameObject(GameObject* selected);

    // A press on `target`: down to the nearest object (upwards) that handles it.
    void PointerDown(GameObject& target, Vector2 position = {});
    // The release: up to the object that took the press, then a click when the release is over
    // the same click handler that the press found.
    void PointerUp(GameObject& target, Vector2 position = {});
    // Down and up on the same object.
    void Click(GameObject& target, Vector2 position = {});
    void PointerEnter(GameObject& target);
    void PointerExit(GameObject& target);
    void Scroll(GameObject& target, Vector2 delta);
    void Drop(GameObject& target);
    // Axis navigation, sent to the selected object.
    void Move(MoveDirection direction);

  protected:
    void OnEnable() override;
    void OnDisable() override;
    // Sends update-selected to the selected object every frame.
    void Update() override;

  private:
    Ref<GameObject> m_selected;
    Ref<GameObject> m_pressed;       // the object that received the down event
    Ref<GameObject> m_clickHandler;  // the object that would receive a click for that press
};

}  // namespace engine

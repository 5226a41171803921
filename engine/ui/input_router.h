#pragma once

#include <map>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/input_event.h"

namespace engine {

class GameObject;
struct PointerSignal;

// Turns pointer input into the events that listeners on UI objects receive, and keeps the
// selected object. The router that is current takes everything fed to PointerInput in its update
// and handles it signal by signal, each pointer id on its own. Every signal hit-tests the canvases
// at its position (TopmostCanvasHit) and moves the pointer there:
//   - exit goes to each object the pointer left (innermost first), enter to each it newly
//     entered (outermost first), pressed or not;
//   - while pressed with a drag listener, moving farther than the drag threshold from the press
//     position begins the drag; every move while dragging then drags.
// Then, by the signal:
//   - press: down to the nearest press listener upwards from the hit;
//   - release: up to the pressed object; a click when the release is over the click listener
//     the press found and no drag began; while dragging, drop to the nearest drop listener upwards
//     from the hit and end drag to the dragged object;
//   - scroll: to the nearest scroll listener upwards from the hit.
// A press that comes while the pointer is still down releases it first. Every listener of a
// pointer gets that pointer's PointerEvent record. A router that is enabled again starts with no
// pointers: the objects that were pressed or entered before hear nothing more of them.
class InputRouter : public Behaviour {
  public:
    static constexpr float kDefaultDragThreshold = 10;
    // Presses closer than this (unscaled seconds) to the previous click count up.
    static constexpr float kMultiClickSeconds = 0.3f;

    // The router that was enabled first among those enabled now, or null.
    static InputRouter* Current();

    GameObject* SelectedObject() const { return m_selected.Get(); }
    // Sends deselect to the old selection and select to the new one.
    void Select(GameObject* object);
    // Axis navigation, sent to the selected object.
    void Move(MoveDirection direction);

    // In screen pixels; negative values count as 0.
    float DragThreshold() const { return m_dragThreshold; }
    void SetDragThreshold(float pixels);

  protected:
    void OnEnable() override;
    void OnDisable() override;
    // Handles the pointer input fed since the last frame (the current router only), then sends
    // update-selected to the selected object.
    void Update() override;

  private:
    struct Pointer {
        PointerEvent event;
        bool down = false;
        // The click listener the press found.
        Ref<GameObject> clickTarget;
        Ref<GameObject> lastClicked;
        float lastClickTime = 0;
    };

    void Handle(const PointerSignal& signal);
    void MoveTo(Pointer& pointer, Vector2 position);
    void HoverOver(PointerEvent& event, GameObject* object);
    void Press(Pointer& pointer);
    void Release(Pointer& pointer);

    Ref<GameObject> m_selected;
    float m_dragThreshold = kDefaultDragThreshold;
    std::map<int, Pointer> m_pointers;
};

}  // namespace engine

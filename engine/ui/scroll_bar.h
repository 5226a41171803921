#pragma once

#include "engine/core/event.h"
#include "engine/ui/track_control.h"

namespace engine {

// A bar that shows which part of something longer is in view and moves it: `Size` is the part
// in view (0 to 1, the handle's length as a fraction of the track), `Value` the position (0 to 1,
// in the bar's direction). Dragging moves the handle with the pointer; a press on the track
// beside the handle moves one page (one handle length) toward the press.
class ScrollBar : public TrackControl,
                  public PressListener,
                  public DragStartListener,
                  public DragListener {
  public:
    // Called with the new value whenever it changes, except through SetValueWithoutNotify.
    Event<float> onValueChanged;

    float Value() const { return m_value; }
    // Clamped to 0..1; a value that is not a number is refused with an ArgumentError.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    float Size() const { return m_size; }
    // Clamped to 0..1.
    void SetSize(float size);

    void OnPointerDown(PointerEvent& event) override;
    void OnBeginDrag(PointerEvent& event) override;
    void OnDrag(PointerEvent& event) override;

  protected:
    void OnEnable() override { UpdateVisuals(); }
    void UpdateVisuals() override;

  private:
    // The value that puts the handle's centre at `centre` (a fraction of the track).
    float ValueForCentre(float centre) const;
    void Set(float value, bool notify);

    float m_value = 0;
    float m_size = 0.2f;
    // Where along the handle the drag took it, from its centre, as a fraction of the track.
    float m_grabOffset = 0;
};

}  // namespace engine

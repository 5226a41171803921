#pragma once

#include "engine/core/event.h"
#include "engine/ui/track_control.h"

namespace engine {

// A value between a minimum and a maximum chosen by moving a handle along a track. The handle's
// anchors sit at the value's place on the track; the fill rectangle, if any, spans from the
// track's low end to it. A press on the track puts the value under the pointer; a press on the
// handle keeps the handle where it was grabbed; dragging then moves the value with the pointer.
class Slider : public TrackControl, public PressListener, public DragListener {
  public:
    // Called with the new value whenever it changes, except through SetValueWithoutNotify.
    Event<float> onValueChanged;

    float MinValue() const { return m_min; }
    float MaxValue() const { return m_max; }
    // Either may be the larger; the value is clamped into the new range (notifying).
    void SetMinValue(float value);
    void SetMaxValue(float value);
    bool WholeNumbers() const { return m_wholeNumbers; }
    // Rounds the value to the nearest whole number from then on (notifying when it moves).
    void SetWholeNumbers(bool whole);

    float Value() const { return m_value; }
    // Clamped into the range and rounded for whole numbers; a value that is not a number is
    // refused with an ArgumentError.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    // Where the value lies from the minimum (0) to the maximum (1).
    float NormalizedValue() const;
    void SetNormalizedValue(float fraction);

    RectTransform* FillRect() const { return m_fill.Get(); }
    void SetFillRect(RectTransform* fill);

    void OnPointerDown(PointerEvent& event) override;
    void OnDrag(PointerEvent& event) override;

  protected:
    void OnEnable() override { UpdateVisuals(); }
    void UpdateVisuals() override;

  private:
    float Constrained(float value) const;
    void Set(float value, bool notify);
    void FollowPointer(const PointerEvent& event);

    float m_min = 0;
    float m_max = 1;
    bool m_wholeNumbers = false;
    float m_value = 0;
    Ref<RectTransform> m_fill;
    // Where along the handle the press took it, as a fraction of the track.
    float m_grabOffset = 0;
};

}  // namespace engine

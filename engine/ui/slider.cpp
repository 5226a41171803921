/*
 * Keeps a slider's value within its range and its handle and fill in step with it. Setters and
 * pointer events meet in Set, which constrains, stores, redraws and then notifies. Pointer
 * positions arrive as fractions of the track and pass through SetNormalizedValue.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/errors.h"

namespace engine {

void Slider::SetMinValue(float value) {
    m_min = value;
    Set(m_value, true);
    // Needed even after Set, which returns early when the value stays the same: a value of 5 moves
    // from 0.5 to 0.375 of the track when the range 0..10 becomes 2..10.
    UpdateVisuals();
}

void Slider::SetMaxValue(float value) {
    m_max = value;
    Set(m_value, true);
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool whole) {
    m_wholeNumbers = whole;
    Set(m_value, true);
}

void Slider::SetValue(float value) {
    Set(value, true);
}

void Slider::SetValueWithoutNotify(float value) {
    Set(value, false);
}

float Slider::Constrained(float value) const {
    // std::clamp needs its low bound first, so a range of 10 down to 0 is clamped as 0..10.
    value = std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
    return m_wholeNumbers ? std::round(value) : value;
}

void Slider::Set(float value, bool notify) {
    // A NaN would pass through the clamp and never equal m_value, so it is stopped before anything
    // is stored.
    if (std::isnan(value)) {
        throw ArgumentError("a slider's value must be a number");
    }
    value = Constrained(value);
    if (value == m_value) {
        return;
    }
    m_value = value;
    UpdateVisuals();
    if (notify) {
        onValueChanged.Invoke(value);
    }
}

float Slider::NormalizedValue() const {
    return InverseLerp(m_min, m_max, m_value);
}

void Slider::SetNormalizedValue(float fraction) {
    if (std::isnan(fraction)) {
        throw ArgumentError("a slider's normalized value must be a number");
    }
    SetValue(LerpUnclamped(m_min, m_max, Clamp01(fraction)));
}

void Slider::SetFillRect(RectTransform* fill) {
    m_fill = fill;
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    float at = NormalizedValue();
    if (RectTransform* handle = HandleRect()) {
        PlaceSpan(*handle, at, at);
    }
    if (RectTransform* fill = m_fill.Get()) {
        PlaceSpan(*fill, 0, at);
    }
}

void Slider::FollowPointer(const PointerEvent& event) {
    if (std::optional<float> at = FractionAt(event.position, event.pressCamera.Get())) {
        SetNormalizedValue(*at - m_grabOffset);
    }
}

void Slider::OnPointerDown(PointerEvent& event) {
    if (!Accepts(event)) {
        return;
    }
    m_grabOffset = 0;
    if (OverHandle(event.position, event.pressCamera.Get())) {
        if (auto at = FractionAt(event.position, event.pressCamera.Get())) {
            // Grabbing the handle at 0.53 with the value at 0.5 stores 0.03; a drag to 0.73 then
            // gives 0.7, so the handle does not jump to the pointer.
            m_grabOffset = *at - NormalizedValue();
        }
        return;
    }
    FollowPointer(event);
}

void Slider::OnDrag(PointerEvent& event) {
    if (Accepts(event)) {
        FollowPointer(event);
    }
}

}  // namespace engine

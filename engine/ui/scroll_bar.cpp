/*
 * Turns presses and drags on the track into a position from 0 to 1. Pointer points become
 * fractions of the track, then values through the handle's free travel, 1 - size. Changes of value
 * pass through Set, which clamps, places the handle and then tells the listeners.
 */
#include "engine/ui/scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/errors.h"

namespace engine {

void ScrollBar::SetValue(float value) {
    Set(value, true);
}

void ScrollBar::SetValueWithoutNotify(float value) {
    Set(value, false);
}

void ScrollBar::Set(float value, bool notify) {
    if (std::isnan(value)) {
        throw ArgumentError("a scroll bar's value must be a number");
    }
    value = std::clamp(value, 0.0f, 1.0f);
    // At value 1, setting 5 clamps to 1 and ends here, so nobody is notified.
    if (value == m_value) {
        return;
    }
    m_value = value;
    UpdateVisuals();
    if (notify) {
        onValueChanged.Invoke(value);
    }
}

void ScrollBar::SetSize(float size) {
    if (std::isnan(size)) {
        throw ArgumentError("a scroll bar's size must be a number");
    }
    m_size = std::clamp(size, 0.0f, 1.0f);
    UpdateVisuals();
}

void ScrollBar::UpdateVisuals() {
    if (RectTransform* handle = HandleRect()) {
        // Value 0.5 with size 0.2 spans 0.4 to 0.6; values 0 and 1 put the handle flush with an
        // end.
        float low = m_value * (1 - m_size);
        PlaceSpan(*handle, low, low + m_size);
    }
}

float ScrollBar::ValueForCentre(float centre) const {
    float travel = 1 - m_size;
    // A handle as long as the track cannot travel, so the value stays.
    return travel > 0 ? (centre - m_size / 2) / travel : m_value;
}

void ScrollBar::OnPointerDown(PointerEvent& event) {
    if (!Accepts(event) || OverHandle(event.position, event.pressCamera.Get())) {
        return;
    }
    std::optional<float> at = FractionAt(event.position, event.pressCamera.Get());
    float travel = 1 - m_size;
    if (!at || travel <= 0) {
        return;
    }
    // One page is the handle's length, which in value units is size / travel.
    float page = m_size / travel;
    float low = m_value * travel;
    SetValue(*at < low ? m_value - page : m_value + page);
}

void ScrollBar::OnBeginDrag(PointerEvent& event) {
    if (!Accepts(event)) {
        return;
    }
    // Stays 0 for a press beside the handle, so the drag centres the handle on the pointer.
    m_grabOffset = 0;
    if (OverHandle(event.pressPosition, event.pressCamera.Get())) {
        if (auto pressed = FractionAt(event.pressPosition, event.pressCamera.Get())) {
            m_grabOffset = *pressed - (m_value * (1 - m_size) + m_size / 2);
        }
    }
}

void ScrollBar::OnDrag(PointerEvent& event) {
    if (!Accepts(event)) {
        return;
    }
    if (std::optional<float> at = FractionAt(event.position, event.pressCamera.Get())) {
        SetValue(ValueForCentre(*at - m_grabOffset));
    }
}

}  // namespace engine

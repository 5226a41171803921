/*
 * Maps between screen points and fractions of a track for a control dragged along one axis.
 * FractionAt turns a pointer position into a fraction, and PlaceSpan turns fractions back into
 * anchors. Both take the axis and the reversal from the direction, so they must treat these alike
 * or the handle would not follow the pointer.
 */
#include "engine/ui/track_control.h"

namespace engine {
namespace {

float Along(Vector2 v, RectAxis axis) {
    return axis == RectAxis::Horizontal ? v.x : v.y;
}

void SetAlong(Vector2& v, RectAxis axis, float value) {
    (axis == RectAxis::Horizontal ? v.x : v.y) = value;
}

}  // namespace

void TrackControl::SetDirection(TrackDirection direction) {
    m_direction = direction;
    UpdateVisuals();
}

RectAxis TrackControl::Axis() const {
    return m_direction == TrackDirection::LeftToRight || m_direction == TrackDirection::RightToLeft
               ? RectAxis::Horizontal
               : RectAxis::Vertical;
}

bool TrackControl::Reversed() const {
    return m_direction == TrackDirection::RightToLeft || m_direction == TrackDirection::TopToBottom;
}

void TrackControl::SetHandleRect(RectTransform* handle) {
    m_handle = handle;
    UpdateVisuals();
}

// The handle's parent is the track; without a handle, the control's own rectangle is. The result
// is null when the handle's parent is missing or is no RectTransform.
RectTransform* TrackControl::TrackRect() const {
    if (RectTransform* handle = m_handle.Get()) {
        Transform* parent = handle->Parent();
        return parent ? dynamic_cast<RectTransform*>(parent) : nullptr;
    }
    return dynamic_cast<RectTransform*>(&GetTransform());
}

std::optional<float> TrackControl::FractionAt(Vector2 screen, const Camera* camera) const {
    RectTransform* track = TrackRect();
    if (!track) {
        return std::nullopt;
    }
    std::optional<Vector2> local = ScreenToRectLocalPoint(*track, screen, camera);
    if (!local) {
        return std::nullopt;
    }
    Rect rect = track->LocalRect();
    float length = Along(rect.Size(), Axis());
    // Not clamped: a point beyond either end gives a value below 0 or above 1. A track without
    // length gives 0, which becomes 1 when reversed.
    float fraction = length > 0 ? (Along(*local, Axis()) - Along(rect.Min(), Axis())) / length : 0;
    return Reversed() ? 1 - fraction : fraction;
}

bool TrackControl::Accepts(const PointerEvent& event) const {
    return event.button == PointerButton::Left && IsInteractable();
}

bool TrackControl::OverHandle(Vector2 screen, const Camera* camera) const {
    RectTransform* handle = m_handle.Get();
    return handle && RectContainsScreenPoint(*handle, screen, camera);
}

void TrackControl::PlaceSpan(RectTransform& rect, float low, float high) const {
    Vector2 min = rect.AnchorMin();
    Vector2 max = rect.AnchorMax();
    // Reversing mirrors the span, so the ends swap to keep min below max: 0.2 to 0.5 becomes 0.5
    // to 0.8. The other axis keeps its anchors.
    SetAlong(min, Axis(), Reversed() ? 1 - high : low);
    SetAlong(max, Axis(), Reversed() ? 1 - low : high);
    rect.SetAnchors(min, max);
}

}  // namespace engine

#pragma once

#include <optional>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/event_listeners.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace engine {

// The way a track's value grows.
enum class TrackDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A control whose handle runs along a track: the scroll bar and the slider. The track is the
// handle's parent rectangle (the control's own rectangle when there is no handle); the handle is
// placed by its anchors, so it follows any resize of the track.
class TrackControl : public Selectable {
  public:
    TrackDirection Direction() const { return m_direction; }
    void SetDirection(TrackDirection direction);
    RectAxis Axis() const;
    // Whether the value grows leftwards or downwards.
    bool Reversed() const;

    RectTransform* HandleRect() const { return m_handle.Get(); }
    void SetHandleRect(RectTransform* handle);

  protected:
    // The handle's parent, else the control's own rectangle; null when neither is a rectangle.
    RectTransform* TrackRect() const;
    // Where the pointer lies along the track as a fraction of its length in the direction of the
    // value (0 at the value's low end), not clamped; empty when the pointer's line of sight
    // misses the track's plane.
    std::optional<float> FractionAt(Vector2 screen, const Camera* camera) const;
    bool OverHandle(Vector2 screen, const Camera* camera) const;
    // Whether the control takes this pointer's events: the primary button, while interactable.
    bool Accepts(const PointerEvent& event) const;
    // Sets the anchors of `rect` (the handle, a fill) along the axis to span `low`..`high`,
    // fractions of the track in the value's direction; the other axis keeps its anchors.
    void PlaceSpan(RectTransform& rect, float low, float high) const;
    // Puts the handle where the value now says.
    virtual void UpdateVisuals() = 0;

  private:
    TrackDirection m_direction = TrackDirection::LeftToRight;
    Ref<RectTransform> m_handle;
};

}  // namespace engine

#pragma once

#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/event_listeners.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class ScrollBar;

// What happens when the content reaches the ends of its range.
enum class ScrollMovement {
    // The content goes anywhere.
    Unrestricted,
    // The content may be pulled past the ends with resistance and springs back when let go.
    Elastic,
    // The content stops at the ends.
    Clamped,
};

// Moves a content rectangle inside a viewport rectangle with the pointer (drags with rubber-band
// ends and inertia), the wheel, linked scroll bars or code. The content's bounds are the box
// around its rectangle and every rectangle below it, in the viewport's space; a content smaller
// than the viewport along an axis rests where its pivot says (pivot y 1: at the top). The
// content is moved through its anchored position; it is meant to be a child of the viewport
// (any parent works as long as it is not scaled against the viewport differently per axis).
//
// The movement step runs in LateUpdate on unscaled time; docs/scrolling.md gives its formulas.
class ScrollView : public Behaviour,
                   public PressListener,
                   public DragStartListener,
                   public DragListener,
                   public DragEndListener,
                   public ScrollListener {
  public:
    static constexpr float kDefaultElasticity = 0.4f;
    static constexpr float kDefaultDecelerationRate = 0.135f;
    static constexpr float kDefaultScrollSensitivity = 1;
    // Speeds below this (pixels per second) count as stopped.
    static constexpr float kStopSpeed = 1;
    // A spring-back ends when the content is this close to its bound.
    static constexpr float kSettleDistance = 0.5f;

    // Called with the normalized position after every frame in which the content moved, and
    // after each change of it by code.
    Event<Vector2> onValueChanged;

    RectTransform* Content() const { return m_content.Get(); }
    void SetContent(RectTransform* content);
    // The viewport as set (null: the scroll view's own rectangle is the viewport).
    RectTransform* Viewport() const { return m_viewport.Get(); }
    void SetViewport(RectTransform* viewport);
    // The viewport in use: the one set, else the scroll view's own rectangle, else null.
    RectTransform* ViewRect() const;

    bool Horizontal() const { return m_horizontal; }
    void SetHorizontal(bool enabled) { m_horizontal = enabled; }
    bool Vertical() const { return m_vertical; }
    void SetVertical(bool enabled) { m_vertical = enabled; }

    ScrollMovement Movement() const { return m_movement; }
    void SetMovement(ScrollMovement movement) { m_movement = movement; }
    // Seconds the spring back to the bound takes; negative values count as 0.
    float Elasticity() const { return m_elasticity; }
    void SetElasticity(float seconds);
    bool Inertia() const { return m_inertia; }
    void SetInertia(bool inertia) { m_inertia = inertia; }
    // The factor the coasting velocity keeps per second, 0 (stops at once) to 1 (never slows).
    float DecelerationRate() const { return m_decelerationRate; }
    void SetDecelerationRate(float rate);
    // Content pixels per unit of wheel movement.
    float ScrollSensitivity() const { return m_scrollSensitivity; }
    void SetScrollSensitivity(float sensitivity);

    // Content pixels per second.
    Vector2 Velocity() const { return m_velocity; }
    void SetVelocity(Vector2 velocity);
    // Ends coasting and any spring-back under way (the next frame springs back anew).
    void StopMovement();
    bool Dragging() const { return m_dragging; }

    // 0 with the content's left (bottom) edge at the viewport's, 1 with its right (top) edge at
    // the viewport's; values between and beyond are linear. Along an axis where content and
    // viewport are the same size, 0 while the content's low edge is at or right of (above) the
    // viewport's, else 1. 0 without content.
    Vector2 NormalizedPosition() const;
    void SetNormalizedPosition(Vector2 position);
    float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float position);
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void SetVerticalNormalizedPosition(float position);

    // How far the content must move to be back within its bounds were its anchored position
    // `contentPosition`: zero when inside them, and zero along an axis that does not scroll.
    // Positive y: the content lies below its range (pulled down past its top end).
    Vector2 OutOfBoundsOffset(Vector2 contentPosition) const;

    // The bars follow the normalized position and size of the view; moving a bar scrolls.
    ScrollBar* HorizontalBar() const { return m_horizontalBar.Get(); }
    void SetHorizontalBar(ScrollBar* bar);
    ScrollBar* VerticalBar() const { return m_verticalBar.Get(); }
    void SetVerticalBar(ScrollBar* bar);

    // Pointer handling; other components on the object may call these to forward a drag they
    // decided to pass on. Only the left button drags.
    void OnPointerDown(PointerEvent& event) override;
    void OnBeginDrag(PointerEvent& event) override;
    void OnDrag(PointerEvent& event) override;
    void OnEndDrag(PointerEvent& event) override;
    void OnScroll(PointerEvent& event) override;

    // The content's anchored position.
    Vector2 ContentPosition() const;

    // The per-frame movement step, `deltaTime` seconds long: spring-back, coasting, clamping,
    // and the velocity measured while dragging. LateUpdate runs it with the unscaled frame time.
    virtual void StepMovement(float deltaTime);

    // The rubber band: where the content shows when pulled `overshoot` pixels past an end of a
    // viewport `viewSize` pixels long.
    static float RubberBand(float overshoot, float viewSize);

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;
    // Every move of the content goes through here (drags, the wheel, the movement step, the
    // normalized position), after the position was worked out, rubber band and clamping
    // included.
    virtual void SetContentPosition(Vector2 anchoredPosition);
    // A drag event's move, with the position it worked out (rubber band included); the default
    // sets it.
    virtual void ApplyDragPosition(Vector2 anchoredPosition);
    // Asked by the movement step, when not dragging, whether the content at `current` moves
    // this step; `wouldMove` says whether it is out of bounds or has velocity. The default
    // answers `wouldMove`.
    virtual bool MovesThisStep(Vector2 current, bool wouldMove) const;
    // The movement step's move, with the position it worked out (clamping included); the
    // default sets it.
    virtual void ApplyStepPosition(Vector2 anchoredPosition);

  private:
    struct Extents {
        Bounds view;
        Bounds content;  // as it bounds the movement: grown to the viewport's size when smaller
        Bounds raw;      // as it is
    };

    bool Ready() const;
    bool Scrolls(int axis) const { return axis == 0 ? m_horizontal : m_vertical; }
    Extents Measure() const;
    static Vector2 OffsetWithin(const Extents& extents, Vector2 shift, bool horizontal,
                                bool vertical);
    // Content-parent vectors to viewport vectors and back.
    Vector2 ToView(Vector2 parentVector) const;
    Vector2 ToParent(Vector2 viewVector) const;
    void MoveToNormalized(int axis, float position);
    void Link(Ref<ScrollBar>& slot, int& listener, ScrollBar* bar, int axis);
    void ResetTracking();
    void Unlink(Ref<ScrollBar>& slot, int& listener);
    void UpdateBars(const Extents& extents);
    // Brings the bars up to date and tells the listeners when the content moved since the last
    // report.
    void Report();
    static bool LeftButton(const PointerEvent& event) {
        return event.button == PointerButton::Left;
    }

    Ref<RectTransform> m_content;
    Ref<RectTransform> m_viewport;
    bool m_horizontal = true;
    bool m_vertical = true;
    ScrollMovement m_movement = ScrollMovement::Elastic;
    float m_elasticity = kDefaultElasticity;
    bool m_inertia = true;
    float m_decelerationRate = kDefaultDecelerationRate;
    float m_scrollSensitivity = kDefaultScrollSensitivity;

    Vector2 m_velocity;
    bool m_dragging = false;
    // Where the drag began: the pointer in the viewport's space and the content's position.
    Vector2 m_dragPointerStart;
    Vector2 m_dragContentStart;
    // Seconds the current spring-back has lasted, per axis.
    Vector2 m_springTime;
    // The content's position after the previous movement step, and at the last report.
    Vector2 m_stepPosition;
    Vector2 m_reportedPosition;

    Ref<ScrollBar> m_horizontalBar;
    Ref<ScrollBar> m_verticalBar;
    int m_horizontalBarListener = 0;
    int m_verticalBarListener = 0;
};

}  // namespace engine

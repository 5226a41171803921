/*
 * Scrolls by rewriting the content's anchored position in answer to drags, the wheel, linked bars,
 * code and a movement step in each LateUpdate. Limits are worked out in the viewport's space:
 * Measure takes the bounds, OffsetWithin finds the correction, and ToParent turns it into the
 * space of the anchored position. Report then refreshes the bars and tells the listeners if the
 * position differs from the last one reported. Measure, ToView and ToParent use the content, its
 * parent and the viewport unchecked, so Ready must hold before they are called.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/errors.h"
#include "engine/core/time.h"
#include "engine/ui/scroll_bar.h"

namespace engine {
namespace {

// Velocity measured while dragging is smoothed with this time constant (seconds).
constexpr float kVelocitySmoothing = 0.1f;
// The spring's smooth time as a part of the elasticity: 99.7% of the way back after one
// elasticity, when the content lands on its bound.
constexpr float kSpringShare = 0.25f;
// Content and viewport lengths closer than this count as the same.
constexpr float kSameLength = 1e-4f;
// Bounds are worked out through world space; a content this close to them is within them, so
// that the rounding of that round trip never keeps a resting content moving.
constexpr float kBoundsTolerance = 1e-3f;

// Axis 0 is x, anything else y. The reference lets the loops over both axes write a component as
// well as read it.
float& At(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float At(Vector3 v, int axis) {
    return axis == 0 ? v.x : v.y;
}

void RequireNumber(float value, const char* what) {
    if (std::isnan(value)) {
        throw ArgumentError(std::string("a scroll view's ") + what + " must be a number");
    }
}

}  // namespace

void ScrollView::SetContent(RectTransform* content) {
    m_content = content;
    // Without this, the distance between the old and new content's positions would be measured as
    // velocity and reported as a move.
    ResetTracking();
}

void ScrollView::SetViewport(RectTransform* viewport) {
    m_viewport = viewport;
    ResetTracking();
}

RectTransform* ScrollView::ViewRect() const {
    if (RectTransform* viewport = m_viewport.Get()) {
        return viewport;
    }
    return dynamic_cast<RectTransform*>(&GetTransform());
}

void ScrollView::SetElasticity(float seconds) {
    RequireNumber(seconds, "elasticity");
    // At 0 the spring's time is up in its first step, so the content jumps straight to its bound.
    m_elasticity = std::max(seconds, 0.0f);
}

void ScrollView::SetDecelerationRate(float rate) {
    RequireNumber(rate, "deceleration rate");
    m_decelerationRate = std::clamp(rate, 0.0f, 1.0f);
}

void ScrollView::SetScrollSensitivity(float sensitivity) {
    RequireNumber(sensitivity, "scroll sensitivity");
    m_scrollSensitivity = sensitivity;
}

void ScrollView::SetVelocity(Vector2 velocity) {
    // The decay in StepMovement could not bring an infinite speed down, and it would end up in the
    // content's position.
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y)) {
        throw ArgumentError("a scroll view's velocity must be finite");
    }
    m_velocity = velocity;
}

void ScrollView::StopMovement() {
    m_velocity = Vector2::Zero();
    m_springTime = Vector2::Zero();
}

Vector2 ScrollView::ContentPosition() const {
    RectTransform* content = m_content.Get();
    return content ? content->AnchoredPosition() : Vector2::Zero();
}

bool ScrollView::Ready() const {
    RectTransform* content = m_content.Get();
    // The parent is needed because moves are converted between its space and the viewport's.
    // ViewRect is null when no viewport is set and the view's own transform is no RectTransform.
    return content && content->Parent() && ViewRect();
}

ScrollView::Extents ScrollView::Measure() const {
    RectTransform& view = *ViewRect();
    RectTransform& content = *m_content.Get();
    Rect local = view.LocalRect();
    Extents extents;
    extents.view = Bounds::FromMinMax(local.Min().ToVector3(), local.Max().ToVector3());
    extents.raw = RelativeRectBounds(view, content);
    Vector3 min = extents.raw.Min();
    Vector3 max = extents.raw.Max();
    Vector3 viewSize = extents.view.Size();
    Vector3 size = extents.raw.Size();
    Vector2 pivot = content.Pivot();
    // A content shorter than the viewport fills it as far as the movement is concerned, around
    // its pivot, so it rests where the pivot says.
    if (size.x < viewSize.x) {
        min.x -= (viewSize.x - size.x) * pivot.x;
        max.x += (viewSize.x - size.x) * (1 - pivot.x);
    }
    // For a viewport 100 high and content 60 high with pivot y 1, all 40 spare units go below, so
    // the content's own top edge is held at the viewport's top.
    if (size.y < viewSize.y) {
        min.y -= (viewSize.y - size.y) * pivot.y;
        max.y += (viewSize.y - size.y) * (1 - pivot.y);
    }
    extents.content = Bounds::FromMinMax(min, max);
    return extents;
}

// Tests a shift without moving the content. Measure has already grown the content to at least the
// viewport's length, so closing a gap at one end does not open one at the other. With a view of 0
// to 100 and content of -50 to 150, a shift of 60 gives 10 to 210 and an offset of -10.
Vector2 ScrollView::OffsetWithin(const Extents& extents, Vector2 shift, bool horizontal,
                                 bool vertical) {
    Vector2 offset;
    Vector2 viewMin = extents.view.Min().XY();
    Vector2 viewMax = extents.view.Max().XY();
    Vector2 min = extents.content.Min().XY() + shift;
    Vector2 max = extents.content.Max().XY() + shift;
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? horizontal : vertical)) {
            continue;
        }
        // The tolerance decides whether there is a gap; the offset then covers the whole gap, not
        // the part beyond the tolerance.
        if (At(min, axis) > At(viewMin, axis) + kBoundsTolerance) {
            At(offset, axis) = At(viewMin, axis) - At(min, axis);
        } else if (At(max, axis) < At(viewMax, axis) - kBoundsTolerance) {
            At(offset, axis) = At(viewMax, axis) - At(max, axis);
        }
    }
    return offset;
}

Vector2 ScrollView::ToView(Vector2 parentVector) const {
    Transform* parent = m_content->Parent();
    RectTransform* view = ViewRect();
    // The usual child-of-viewport setup skips the trip through world space and the rounding it
    // brings.
    if (parent == view) {
        return parentVector;
    }
    Vector3 world = parent->LocalToWorldMatrix().MultiplyVector(parentVector.ToVector3());
    return view->WorldToLocalMatrix().MultiplyVector(world).XY();
}

Vector2 ScrollView::ToParent(Vector2 viewVector) const {
    Transform* parent = m_content->Parent();
    RectTransform* view = ViewRect();
    if (parent == view) {
        return viewVector;
    }
    Vector3 world = view->LocalToWorldMatrix().MultiplyVector(viewVector.ToVector3());
    return parent->WorldToLocalMatrix().MultiplyVector(world).XY();
}

Vector2 ScrollView::OutOfBoundsOffset(Vector2 contentPosition) const {
    if (!Ready()) {
        return Vector2::Zero();
    }
    // The content is measured where it stands and shifted by the difference, so a position can be
    // tried before it is set. The result is in the parent's units and can be added to an anchored
    // position directly.
    Vector2 shift = ToView(contentPosition - m_content->AnchoredPosition());
    return ToParent(OffsetWithin(Measure(), shift, m_horizontal, m_vertical));
}

void ScrollView::SetContentPosition(Vector2 anchoredPosition) {
    if (RectTransform* content = m_content.Get()) {
        content->SetAnchoredPosition(anchoredPosition);
    }
}

void ScrollView::ApplyDragPosition(Vector2 anchoredPosition) {
    SetContentPosition(anchoredPosition);
}

bool ScrollView::MovesThisStep(Vector2 /*current*/, bool wouldMove) const {
    return wouldMove;
}

void ScrollView::ApplyStepPosition(Vector2 anchoredPosition) {
    SetContentPosition(anchoredPosition);
}

Vector2 ScrollView::NormalizedPosition() const {
    if (!Ready()) {
        return Vector2::Zero();
    }
    Extents extents = Measure();
    Vector2 position;
    for (int axis = 0; axis < 2; ++axis) {
        float viewMin = At(extents.view.Min(), axis);
        float contentMin = At(extents.raw.Min(), axis);
        // Negative for content shorter than the viewport. The division still works: with 60 in
        // 100, a low edge 40 above the viewport's gives -40 / -40 = 1.
        float hidden = At(extents.raw.Size(), axis) - At(extents.view.Size(), axis);
        if (std::fabs(hidden) < kSameLength) {
            At(position, axis) = contentMin < viewMin ? 1.0f : 0.0f;
        } else {
            // Content of 300 in a viewport of 100 hides 200; with its low edge 50 below the
            // viewport's, the position is 50 / 200 = 0.25.
            At(position, axis) = (viewMin - contentMin) / hidden;
        }
    }
    return position;
}

void ScrollView::SetNormalizedPosition(Vector2 position) {
    MoveToNormalized(0, position.x);
    // The second call measures again after the first has moved the content. Reporting once after
    // both gives listeners one call for the pair.
    MoveToNormalized(1, position.y);
    Report();
}

void ScrollView::SetHorizontalNormalizedPosition(float position) {
    MoveToNormalized(0, position);
    Report();
}

void ScrollView::SetVerticalNormalizedPosition(float position) {
    MoveToNormalized(1, position);
    Report();
}

void ScrollView::MoveToNormalized(int axis, float position) {
    if (!std::isfinite(position)) {
        throw ArgumentError("a scroll view's normalized position must be finite");
    }
    if (!Ready()) {
        return;
    }
    Extents extents = Measure();
    float hidden = At(extents.raw.Size(), axis) - At(extents.view.Size(), axis);
    if (std::fabs(hidden) < kSameLength) {
        // With nothing hidden, the low edges are lined up whatever the position asked for.
        hidden = 0;
    }
    Vector2 shift;
    // The low edge belongs position * hidden below the viewport's. Positions outside 0 to 1 are
    // not clamped here; the movement step deals with them as the movement mode says.
    At(shift, axis) =
        At(extents.view.Min(), axis) - position * hidden - At(extents.raw.Min(), axis);
    SetContentPosition(m_content->AnchoredPosition() + ToParent(shift));
    // A spring-back from the new place gets its full time. The velocity is left alone.
    At(m_springTime, axis) = 0;
}

float ScrollView::RubberBand(float overshoot, float viewSize) {
    if (viewSize <= 0) {
        return 0;
    }
    // Small pulls show at about half their length, and long ones approach the viewport's length
    // without reaching it. A pull of 100 on a viewport of 200 shows as 100 * 200 / 500 = 40. The
    // sign of the pull is kept.
    return overshoot * viewSize / (2 * viewSize + std::fabs(overshoot));
}

void ScrollView::OnPointerDown(PointerEvent& event) {
    if (LeftButton(event) && IsActiveAndEnabled()) {
        // Catches coasting content under the pointer. A spring-back goes on, from rest, until a
        // drag begins.
        m_velocity = Vector2::Zero();
    }
}

void ScrollView::OnBeginDrag(PointerEvent& event) {
    if (!LeftButton(event) || !IsActiveAndEnabled() || !Ready()) {
        return;
    }
    std::optional<Vector2> pointer =
        ScreenToRectLocalPoint(*ViewRect(), event.position, event.pressCamera.Get());
    if (!pointer) {
        return;
    }
    // The start is where the pointer is now, not where it was pressed, so the content does not
    // jump by the distance covered before the drag began.
    m_dragPointerStart = *pointer;
    m_dragContentStart = m_content->AnchoredPosition();
    m_dragging = true;
    StopMovement();
}

void ScrollView::OnDrag(PointerEvent& event) {
    if (!m_dragging || !LeftButton(event) || !IsActiveAndEnabled() || !Ready()) {
        return;
    }
    std::optional<Vector2> pointer =
        ScreenToRectLocalPoint(*ViewRect(), event.position, event.pressCamera.Get());
    if (!pointer) {
        return;
    }
    Vector2 current = m_content->AnchoredPosition();
    // Worked out from the drag's start rather than the last event, so rounding does not add up and
    // the rubber band is applied to the whole pull, not on top of an earlier band.
    Vector2 position = m_dragContentStart + ToParent(*pointer - m_dragPointerStart);
    if (!m_horizontal) {
        position.x = current.x;
    }
    if (!m_vertical) {
        position.y = current.y;
    }
    if (m_movement != ScrollMovement::Unrestricted) {
        Vector2 offset = OutOfBoundsOffset(position);
        // This puts the content on its bound, where Clamped leaves it. The offset points back
        // inside, so its negative is the overshoot that Elastic feeds to the band.
        position += offset;
        if (m_movement == ScrollMovement::Elastic) {
            Vector3 viewSize = Measure().view.Size();
            // Past an end the content shows only the rubber band's share of the pull.
            Vector2 band;
            for (int axis = 0; axis < 2; ++axis) {
                if (At(offset, axis) != 0) {
                    At(band, axis) = RubberBand(-At(offset, axis), At(viewSize, axis));
                }
            }
            position += band;
        }
    }
    ApplyDragPosition(position);
}

void ScrollView::OnEndDrag(PointerEvent& event) {
    if (LeftButton(event)) {
        // The velocity measured during the drag is kept, and with inertia the content coasts on
        // from it.
        m_dragging = false;
    }
}

void ScrollView::OnScroll(PointerEvent& event) {
    if (!IsActiveAndEnabled() || !Ready()) {
        return;
    }
    Vector2 wheel = event.scrollDelta;
    // A view that scrolls along one axis takes the wheel's larger movement for it; right goes
    // with down.
    if (m_vertical && !m_horizontal && std::fabs(wheel.x) > std::fabs(wheel.y)) {
        wheel = {0, -wheel.x};
    } else if (m_horizontal && !m_vertical && std::fabs(wheel.y) > std::fabs(wheel.x)) {
        wheel = {-wheel.y, 0};
    }
    if (!m_horizontal) {
        wheel.x = 0;
    }
    if (!m_vertical) {
        wheel.y = 0;
    }
    // The wheel moves the view over the content: up shows what lies above.
    Vector2 position = m_content->AnchoredPosition() + ToParent(wheel * -m_scrollSensitivity);
    // The other modes let the wheel go past an end; under Elastic the next movement step starts
    // the way back.
    if (m_movement == ScrollMovement::Clamped) {
        position += OutOfBoundsOffset(position);
    }
    m_springTime = Vector2::Zero();
    SetContentPosition(position);
    event.MarkHandled();
}

void ScrollView::StepMovement(float deltaTime) {
    // Written this way round, the test also turns away NaN. A zero step must not get through,
    // since the drag velocity is divided by it.
    if (!Ready() || !(deltaTime > 0)) {
        return;
    }
    Vector2 current = m_content->AnchoredPosition();
    Vector2 offset =
        m_movement == ScrollMovement::Unrestricted ? Vector2::Zero() : OutOfBoundsOffset(current);
    bool moving = !offset.SameBits(Vector2::Zero()) || !m_velocity.SameBits(Vector2::Zero());
    if (!m_dragging && MovesThisStep(current, moving)) {
        Vector2 position = current;
        for (int axis = 0; axis < 2; ++axis) {
            float& speed = At(m_velocity, axis);
            float& springTime = At(m_springTime, axis);
            float out = At(offset, axis);
            if (m_movement == ScrollMovement::Elastic && out != 0) {
                float target = At(current, axis) + out;
                springTime += deltaTime;
                // SmoothDamp only creeps toward its target, so the time limit or the settle
                // distance ends the spring exactly on the bound.
                if (springTime >= m_elasticity || std::fabs(out) <= kSettleDistance) {
                    At(position, axis) = target;
                    speed = 0;
                } else {
                    // The current speed goes in, so content that coasts past its end flows into
                    // the spring without a jerk. An elasticity of 0.4 gives a smooth time of 0.1
                    // seconds.
                    At(position, axis) = SmoothDamp(At(current, axis), target, speed,
                                                    m_elasticity * kSpringShare, deltaTime);
                }
                continue;
            }
            springTime = 0;
            if (m_inertia) {
                // The power makes the slowing independent of the frame rate: at a rate of 0.135, a
                // speed of 1000 is about 367 after half a second and 135 after a whole one,
                // however many steps that took.
                speed *= std::pow(m_decelerationRate, deltaTime);
                // Decay alone would leave a tiny speed for a long time and keep the content
                // counted as moving.
                if (std::fabs(speed) < kStopSpeed) {
                    speed = 0;
                }
                At(position, axis) += speed * deltaTime;
            } else {
                speed = 0;
            }
        }
        if (m_movement == ScrollMovement::Clamped) {
            Vector2 clamp = OutOfBoundsOffset(position);
            position += clamp;
            for (int axis = 0; axis < 2; ++axis) {
                if (At(clamp, axis) != 0) {
                    // Hitting an end stops this axis alone; the other keeps coasting.
                    At(m_velocity, axis) = 0;
                }
            }
        }
        ApplyStepPosition(position);
    }
    if (m_dragging) {
        m_springTime = Vector2::Zero();
        if (m_inertia) {
            // Drag events have moved the content since the last step, so this difference is the
            // drag's speed. A 0.02 second step gives it a weight of 0.2, and steps of 0.1 or more
            // take it whole. Holding still brings the velocity down, so a pause before letting go
            // does not fling the content.
            Vector2 measured = (current - m_stepPosition) / deltaTime;
            m_velocity = Vector2::LerpUnclamped(m_velocity, measured,
                                                std::min(1.0f, deltaTime / kVelocitySmoothing));
        } else {
            m_velocity = Vector2::Zero();
        }
    }
    m_stepPosition = m_content->AnchoredPosition();
}

void ScrollView::LateUpdate() {
    StepMovement(Time::UnscaledDeltaTime());
    Report();
}

void ScrollView::Report() {
    if (!Ready()) {
        return;
    }
    // Done even when the content has not moved, since its size or the viewport's may have changed.
    // Listeners thus find the bars up to date.
    UpdateBars(Measure());
    Vector2 position = m_content->AnchoredPosition();
    if (!position.SameBits(m_reportedPosition)) {
        // Stored before the call, so a listener that scrolls the view and so reports again does
        // not repeat this move.
        m_reportedPosition = position;
        onValueChanged.Invoke(NormalizedPosition());
    }
}

void ScrollView::UpdateBars(const Extents& extents) {
    Vector2 normalized;
    bool computed = false;
    for (int axis = 0; axis < 2; ++axis) {
        ScrollBar* bar = (axis == 0 ? m_horizontalBar : m_verticalBar).Get();
        if (!bar) {
            continue;
        }
        if (!computed) {
            normalized = NormalizedPosition();
            computed = true;
        }
        float contentLength = At(extents.raw.Size(), axis);
        float viewLength = At(extents.view.Size(), axis);
        // A viewport of 100 over content of 400 gives a handle of 0.25; empty content gives a full
        // one.
        bar->SetSize(contentLength > 0 ? std::min(1.0f, viewLength / contentLength) : 1.0f);
        // Notifying here would run the listener set up in Link and scroll the view from its own
        // report.
        bar->SetValueWithoutNotify(At(normalized, axis));
    }
}

void ScrollView::SetHorizontalBar(ScrollBar* bar) {
    Link(m_horizontalBar, m_horizontalBarListener, bar, 0);
}

void ScrollView::SetVerticalBar(ScrollBar* bar) {
    Link(m_verticalBar, m_verticalBarListener, bar, 1);
}

void ScrollView::Link(Ref<ScrollBar>& slot, int& listener, ScrollBar* bar, int axis) {
    // Must come before the slot changes, as the listener's number belongs to the old bar. Linking
    // the same bar twice therefore leaves one listener.
    Unlink(slot, listener);
    slot = bar;
    if (!bar) {
        return;
    }
    // The listener lives in the bar, so it holds a Ref and does nothing once Get yields null.
    Ref<ScrollView> self(this);
    listener = bar->onValueChanged.AddListener([self, axis](float value) {
        if (ScrollView* view = self.Get()) {
            // Moving a bar takes over from any coasting along its axis.
            At(view->m_velocity, axis) = 0;
            view->MoveToNormalized(axis, value);
            view->Report();
        }
    });
    if (Ready()) {
        UpdateBars(Measure());
    }
}

void ScrollView::Unlink(Ref<ScrollBar>& slot, int& listener) {
    if (ScrollBar* old = slot.Get()) {
        old->onValueChanged.RemoveListener(listener);
    }
    slot.Reset();
    listener = 0;
}

void ScrollView::ResetTracking() {
    m_dragging = false;
    StopMovement();
    // Both records start at the present position, so the next step measures no speed and the next
    // report sees no move.
    m_stepPosition = ContentPosition();
    m_reportedPosition = m_stepPosition;
}

void ScrollView::OnEnable() {
    ResetTracking();
}

void ScrollView::OnDisable() {
    // Later drag events are then ignored, even if the view is enabled again before the button is
    // released.
    m_dragging = false;
    StopMovement();
}

void ScrollView::OnDestroy() {
    Unlink(m_horizontalBar, m_horizontalBarListener);
    Unlink(m_verticalBar, m_verticalBarListener);
}

}  // namespace engine

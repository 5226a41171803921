/*
 * Derives a rectangle from its parent's rectangle, its anchors, pivot and size delta, and stores
 * none of the results: LocalRect walks up the parents on every call. Only the local position is
 * kept, so changes that could shift reference points are wrapped in a snapshot of anchored
 * positions before and a Restore after, both here and across the two reparenting callbacks. The
 * free functions at the end take screen points through a ray and the rectangle's plane into local
 * space, where the containment test is made.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/core/game_object.h"
#include "engine/ui/camera.h"
#include "engine/ui/layout_rebuild.h"

namespace engine {

// Setters of anchors, pivot and size go through here, because the local position alone would not
// follow a resize. If a parent with a centred pivot grows from 100 to 200 wide, a child anchored
// to its right edge sees its reference x go from 50 to 100; with an anchored x of -10 its local x
// must go from 40 to 90.
template <class Change>
void RectTransform::ChangeRect(Change change) {
    // Must precede the change: anchored positions and sizes are computed from the current values
    // and would already be the new ones afterwards.
    std::vector<Placement> placements = Snapshot(true);
    const Vector2 before[] = {m_anchorMin, m_anchorMax, m_pivot, m_sizeDelta};
    change();
    Restore(placements);
    const Vector2 after[] = {m_anchorMin, m_anchorMax, m_pivot, m_sizeDelta};
    // Setting the same values again marks no layout, so a layout that writes unchanged sizes does
    // not ask for another rebuild.
    if (!std::equal(std::begin(before), std::end(before), std::begin(after),
                    [](Vector2 a, Vector2 b) { return a.SameBits(b); })) {
        MarkLayouts(placements);
    }
}

void RectTransform::SetAnchorMin(Vector2 anchor) {
    ChangeRect([&] { m_anchorMin = anchor; });
}

void RectTransform::SetAnchorMax(Vector2 anchor) {
    ChangeRect([&] { m_anchorMax = anchor; });
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    ChangeRect([&] {
        m_anchorMin = min;
        m_anchorMax = max;
    });
}

void RectTransform::SetPivot(Vector2 pivot) {
    ChangeRect([&] { m_pivot = pivot; });
}

void RectTransform::SetSizeDelta(Vector2 size) {
    ChangeRect([&] { m_sizeDelta = size; });
}

Vector2 RectTransform::AnchoredPosition() const {
    return LocalPosition().XY() - AnchorReferencePoint();
}

void RectTransform::SetAnchoredPosition(Vector2 position) {
    SetAnchoredPosition3D(position.ToVector3(LocalPosition().z));
}

Vector3 RectTransform::AnchoredPosition3D() const {
    return AnchoredPosition().ToVector3(LocalPosition().z);
}

void RectTransform::SetAnchoredPosition3D(Vector3 position) {
    Vector2 reference = AnchorReferencePoint();
    // Only the local position is written, so neither the size nor the layouts are touched.
    SetLocalPosition({reference.x + position.x, reference.y + position.y, position.z});
}

Vector2 RectTransform::OffsetMin() const {
    return AnchoredPosition() - Vector2::Scale(m_sizeDelta, m_pivot);
}

// Moves the lower-left corner and leaves the upper-right one in place. With pivot 0.5, size delta
// 100 and anchored position 0, the offset is -50; setting -30 gives a change of 20, a size delta
// of 80 and a position of 10, so the corners are at -30 and 50.
void RectTransform::SetOffsetMin(Vector2 offset) {
    Vector2 change = offset - OffsetMin();
    // Worked out before the size changes, since OffsetMin reads the size delta. ChangeRect then
    // restores the old anchored position, which is why the new one is set last.
    Vector2 position = AnchoredPosition() + Vector2::Scale(change, Vector2::One() - m_pivot);
    ChangeRect([&] { m_sizeDelta = m_sizeDelta - change; });
    SetAnchoredPosition(position);
}

Vector2 RectTransform::OffsetMax() const {
    return AnchoredPosition() + Vector2::Scale(m_sizeDelta, Vector2::One() - m_pivot);
}

// The mirror of SetOffsetMin: the size grows by the change and the pivot moves by its own fraction
// of it. With pivot 0.5, going from 50 to 70 gives a size delta of 120 and a position of 10, and
// the lower-left offset stays -50.
void RectTransform::SetOffsetMax(Vector2 offset) {
    Vector2 change = offset - OffsetMax();
    Vector2 position = AnchoredPosition() + Vector2::Scale(change, m_pivot);
    ChangeRect([&] { m_sizeDelta = m_sizeDelta + change; });
    SetAnchoredPosition(position);
}

Rect RectTransform::LocalRect() const {
    // In a parent 200 wide, anchors 0.25 to 0.75 and a size delta of -20 give 100 - 20 = 80; with
    // pivot 0.25 the rectangle then runs from -20 to 60.
    Vector2 size = Vector2::Scale(ParentRect().Size(), m_anchorMax - m_anchorMin) + m_sizeDelta;
    return {-m_pivot.x * size.x, -m_pivot.y * size.y, size.x, size.y};
}

void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
    Vector2 parent = ParentRect().Size();
    Vector2 delta = m_sizeDelta;
    if (axis == RectAxis::Horizontal) {
        // LocalRect solved for the size delta: a width of 80 in a parent 200 wide with anchors 0.5
        // apart needs 80 - 100 = -20. A later resize of the parent still changes the size unless
        // the anchors coincide.
        delta.x = size - parent.x * (m_anchorMax.x - m_anchorMin.x);
    } else {
        delta.y = size - parent.y * (m_anchorMax.y - m_anchorMin.y);
    }
    SetSizeDelta(delta);
}

std::array<Vector3, 4> RectTransform::LocalCorners() const {
    Rect r = LocalRect();
    return {{{r.x, r.y, 0}, {r.x, r.YMax(), 0}, {r.XMax(), r.YMax(), 0}, {r.XMax(), r.y, 0}}};
}

std::array<Vector3, 4> RectTransform::WorldCorners() const {
    Matrix4x4 toWorld = LocalToWorldMatrix();
    std::array<Vector3, 4> corners = LocalCorners();
    for (Vector3& corner : corners) {
        corner = toWorld.MultiplyPoint(corner);
    }
    return corners;
}

Rect RectTransform::ParentRect() const {
    const auto* parent = dynamic_cast<const RectTransform*>(Parent());
    return parent ? parent->LocalRect() : Rect{};
}

Vector2 RectTransform::AnchorReferencePoint() const {
    Rect parent = ParentRect();
    // For a parent spanning -100 to 100, anchors 0 to 0.5 and pivot 0.5 give the fraction 0.25, so
    // the reference point is at -50.
    Vector2 fraction = m_anchorMin + Vector2::Scale(m_anchorMax - m_anchorMin, m_pivot);
    return parent.Min() + Vector2::Scale(parent.Size(), fraction);
}

void RectTransform::OnTransformChanged() {
    ++m_revision;
}

void RectTransform::OnParentChanging(bool worldPositionStays) {
    // Taken here because the old parent's rectangle is still needed to work out anchored
    // positions. This rectangle is included only when its world position is not kept; otherwise
    // restoring it would undo the kept place.
    m_reparenting = Snapshot(!worldPositionStays);
}

void RectTransform::OnParentChanged() {
    // The new parent may give this rectangle another size: the ones below keep their places.
    std::vector<Placement> placements = std::move(m_reparenting);
    m_reparenting.clear();
    // Counted explicitly, since with the world position kept this rectangle is not among the
    // placements and Restore does not move it.
    ++m_revision;
    Restore(placements);
    MarkLayouts(placements);
}

void RectTransform::MarkLayouts(const std::vector<Placement>& placements) const {
    MarkLayoutForRebuild(GetGameObject());
    for (const Placement& placement : placements) {
        // Rectangles below are compared with their size in the snapshot, so this must run after
        // the change. Those with fixed anchors keep their size and are not marked.
        if (placement.rect != this && !placement.rect->Size().SameBits(placement.size)) {
            MarkLayoutForRebuild(placement.rect->GetGameObject());
        }
    }
}

// The placements hold plain pointers, so they serve only while the rectangles below stay alive.
// Each entry walks up its parents, so a snapshot costs more the deeper the tree.
std::vector<RectTransform::Placement> RectTransform::Snapshot(bool includeSelf) const {
    std::vector<Placement> placements;
    if (includeSelf) {
        placements.push_back({const_cast<RectTransform*>(this), AnchoredPosition(), Size()});
    }
    CollectPlacements(placements);
    return placements;
}

void RectTransform::CollectPlacements(std::vector<Placement>& out) const {
    for (int i = 0; i < ChildCount(); ++i) {
        // A plain transform in between is an empty rectangle that no resize reaches.
        if (auto* child = dynamic_cast<RectTransform*>(GetChild(i))) {
            out.push_back({child, child->AnchoredPosition(), child->Size()});
            child->CollectPlacements(out);
        }
    }
}

void RectTransform::Restore(const std::vector<Placement>& placements) {
    // Parents come before their children, and sizes do not depend on positions, so each
    // reference point is already final when it is read.
    for (const Placement& placement : placements) {
        placement.rect->SetAnchoredPosition(placement.anchoredPosition);
    }
}

Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world) {
    return camera ? camera->WorldToScreenPoint(world).XY() : world.XY();
}

Ray ScreenPointToRay(const Camera* camera, Vector2 screen) {
    return camera ? camera->ScreenPointToRay(screen) : Ray({screen.x, screen.y, 0}, {0, 0, 1});
}

std::optional<Vector3> ScreenToWorldPointOnRect(const RectTransform& rect, Vector2 screen,
                                                const Camera* camera) {
    Ray ray = ScreenPointToRay(camera, screen);
    Plane plane(rect.Rotation() * Vector3{0, 0, -1}, rect.Position());
    // Without a camera the ray starts at z 0, so a rectangle at z -5 is met at a distance of -5.
    // The code counts on Raycast filling in that distance even when it returns false.
    float enter = 0;
    bool ahead = plane.Raycast(ray, enter);
    // Tested separately from `ahead`, because a rectangle seen edge-on has no usable distance,
    // with or without a camera.
    bool parallel = std::fabs(Vector3::Dot(ray.direction, plane.normal)) < 1e-6f;
    // Over the screen every world point has a screen point, whatever its depth.
    if (parallel || (!ahead && camera)) {
        return std::nullopt;
    }
    return ray.GetPoint(enter);
}

std::optional<Vector2> ScreenToRectLocalPoint(const RectTransform& rect, Vector2 screen,
                                              const Camera* camera) {
    std::optional<Vector3> world = ScreenToWorldPointOnRect(rect, screen, camera);
    if (!world) {
        return std::nullopt;
    }
    return rect.InverseTransformPoint(*world).XY();
}

bool RectContainsScreenPoint(const RectTransform& rect, Vector2 screen, const Camera* camera) {
    std::optional<Vector2> local = ScreenToRectLocalPoint(rect, screen, camera);
    return local && rect.LocalRect().Contains(*local);
}

Bounds RelativeRectBounds(const Transform& root, const Transform& child) {
    std::vector<RectTransform*> rects =
        child.GetGameObject().GetComponentsInChildren<RectTransform>(true);
    if (rects.empty()) {
        return {};
    }
    Matrix4x4 toRoot = root.WorldToLocalMatrix();
    bool first = true;
    Bounds bounds;
    for (const RectTransform* rect : rects) {
        for (Vector3 corner : rect->WorldCorners()) {
            Vector3 point = toRoot.MultiplyPoint(corner);
            // The box starts at the first corner rather than at a default box, which would pull in
            // the origin: corners from 10 to 20 must give 10 to 20, not 0 to 20.
            if (first) {
                bounds = {point, {}};
                first = false;
            } else {
                bounds.Encapsulate(point);
            }
        }
    }
    return bounds;
}

}  // namespace engine

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/transform.h"

namespace engine {

class Camera;

enum class RectAxis { Horizontal = 0, Vertical = 1 };

// The transform of a UI object: a rectangle placed relative to its parent's rectangle.
//
// Anchors (fractions of the parent's rectangle, min and max) mark the part of the parent the
// rectangle follows; its size is parent size x (anchor max - anchor min) + the explicit size
// (the size delta). The pivot (fractions of its own size from the lower-left corner) is its
// origin: the local rectangle spans -pivot x size to (1 - pivot) x size. The anchored position
// is the pivot's offset from the anchor reference point, the point of the parent's rectangle at
// lerp(anchor min, anchor max, pivot). A parent that is not a rectangle transform counts as an
// empty rectangle at its origin.
//
// The local position stays the stored state, so everything Transform offers keeps working;
// whenever a rectangle changes, the rectangles below it keep their anchored positions and so
// follow the resize. A new parent without keeping the world position keeps the anchored
// position (not the local one), so a layout moves into another parent intact.
//
// A change of size, anchors or pivot, a size that follows a parent's resize, and a new parent
// mark the layouts that read the rectangle (MarkLayoutForRebuild); moving it does not.
class RectTransform : public Transform {
  public:
    Vector2 AnchorMin() const { return m_anchorMin; }
    void SetAnchorMin(Vector2 anchor);
    Vector2 AnchorMax() const { return m_anchorMax; }
    void SetAnchorMax(Vector2 anchor);
    void SetAnchors(Vector2 min, Vector2 max);
    Vector2 Pivot() const { return m_pivot; }
    // Keeps the anchored position: the rectangle moves around the new pivot.
    void SetPivot(Vector2 pivot);
    Vector2 SizeDelta() const { return m_sizeDelta; }
    void SetSizeDelta(Vector2 size);

    Vector2 AnchoredPosition() const;
    void SetAnchoredPosition(Vector2 position);
    // The anchored position with the local z.
    Vector3 AnchoredPosition3D() const;
    void SetAnchoredPosition3D(Vector3 position);

    // The lower-left and upper-right corners relative to their anchors.
    Vector2 OffsetMin() const;
    void SetOffsetMin(Vector2 offset);
    Vector2 OffsetMax() const;
    void SetOffsetMax(Vector2 offset);

    // The rectangle in the object's own space (the pivot at the origin).
    Rect LocalRect() const;
    Vector2 Size() const { return LocalRect().Size(); }
    // Sets the size along one axis to `size`, keeping the anchors (the size delta changes).
    void SetSizeWithCurrentAnchors(RectAxis axis, float size);

    // Lower-left, upper-left, upper-right, lower-right, in local and in world space.
    std::array<Vector3, 4> LocalCorners() const;
    std::array<Vector3, 4> WorldCorners() const;

    // The parent's local rectangle, or an empty rectangle at the parent's origin.
    Rect ParentRect() const;
    // Where the anchored position is measured from, in the parent's space.
    Vector2 AnchorReferencePoint() const;

    // Grows whenever the rectangle's size or placement in its parent may have changed (its own
    // values, a parent's resize, a new parent): graphics and layout compare it to rebuild.
    std::uint64_t Revision() const { return m_revision; }

  protected:
    void OnTransformChanged() override;
    void OnParentChanging(bool worldPositionStays) override;
    void OnParentChanged() override;

  private:
    struct Placement {
        RectTransform* rect;
        Vector2 anchoredPosition;
        Vector2 size;
    };
    // The anchored positions of the rectangles below this one (and of this one first).
    std::vector<Placement> Snapshot(bool includeSelf) const;
    void CollectPlacements(std::vector<Placement>& out) const;
    static void Restore(const std::vector<Placement>& placements);
    // Marks the layouts of this rectangle and of those below it whose size changed.
    void MarkLayouts(const std::vector<Placement>& placements) const;
    template <class Change>
    void ChangeRect(Change change);

    Vector2 m_anchorMin{0.5f, 0.5f};
    Vector2 m_anchorMax{0.5f, 0.5f};
    Vector2 m_pivot{0.5f, 0.5f};
    Vector2 m_sizeDelta{100, 100};
    std::uint64_t m_revision = 0;
    std::vector<Placement> m_reparenting;
};

// Screen points are pixels from the lower-left corner of the screen (or of the camera's
// target). A null camera means a canvas drawn over the screen, whose world units are pixels.

// The world point's place on the screen; x and y only.
Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world);
// The line of sight through a screen point; without a camera, the line along +z through
// (x, y, 0).
Ray ScreenPointToRay(const Camera* camera, Vector2 screen);
// Where the line of sight through `screen` meets the plane of the rectangle, in world space;
// empty when it runs parallel to the plane or (with a camera) meets it behind the camera.
std::optional<Vector3> ScreenToWorldPointOnRect(const RectTransform& rect, Vector2 screen,
                                                const Camera* camera);
// The same point in the rectangle's own space (z dropped).
std::optional<Vector2> ScreenToRectLocalPoint(const RectTransform& rect, Vector2 screen,
                                              const Camera* camera);
// Whether the point falls inside the local rectangle (lower and left edges included, upper and
// right ones not, as Rect::Contains).
bool RectContainsScreenPoint(const RectTransform& rect, Vector2 screen, const Camera* camera);
// The box around the world corners of `child` and of every rectangle transform below it,
// inactive ones included, expressed in the space of `root`. Zero when there is none.
Bounds RelativeRectBounds(const Transform& root, const Transform& child);

}  // namespace engine

/*
 * Common ground for layouts that arrange the child rectangles of an object: it picks the children
 * that take part, measures them, places them from the parent's top-left corner and remembers which
 * were placed. RecordPlaced stores their ids in child order, and InputsChanged compares the
 * present children with that list. The setters mark the layout dirty only when a value really
 * changes.
 */
#include "engine/ui/children_layout.h"

#include <cmath>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/layout_overrides.h"
#include "engine/ui/size_fitter.h"

namespace engine {
namespace {

constexpr Vector2 kTopLeft{0, 1};

}  // namespace

void ChildrenLayout::SetPadding(LayoutPadding padding) {
    // All sides are checked before anything is stored, so a throw leaves the old padding in place.
    for (float side : {padding.left, padding.right, padding.top, padding.bottom}) {
        if (!std::isfinite(side)) {
            throw ArgumentError("layout padding must be finite, not " + std::to_string(side));
        }
    }
    if (!(padding == m_padding)) {
        m_padding = padding;
        MarkLayoutDirty();
    }
}

void ChildrenLayout::SetAlignment(ContentAlignment alignment) {
    if (alignment != m_alignment) {
        m_alignment = alignment;
        MarkLayoutDirty();
    }
}

std::vector<RectTransform*> ChildrenLayout::PlacedChildren() const {
    std::vector<RectTransform*> placed;
    const Transform& transform = GetTransform();
    for (int i = 0; i < transform.ChildCount(); ++i) {
        auto* child = dynamic_cast<RectTransform*>(transform.GetChild(i));
        // Asks for the child's own active flag, so an inactive ancestor does not empty the list.
        if (child && child->GetGameObject().ActiveSelf() && !Ignores(child->GetGameObject())) {
            placed.push_back(child);
        }
    }
    return placed;
}

bool ChildrenLayout::Ignores(const GameObject& child) {
    for (const LayoutOverrides* overrides : child.GetComponents<LayoutOverrides>()) {
        if (overrides->Enabled() && overrides->IgnoredByLayout()) {
            return true;
        }
    }
    return false;
}

// Reads the alignment as a cell in rows of three, so the numeric order of ContentAlignment
// matters: value 5 is column 2, row 1, giving 1 horizontally and 0.5 vertically.
float ChildrenLayout::AlignmentAlong(RectAxis axis) const {
    int index = static_cast<int>(m_alignment);
    int step = axis == RectAxis::Horizontal ? index % 3 : index / 3;
    return static_cast<float>(step) * 0.5f;
}

// The first active fitter with a target on this axis wins over the current size, so the result
// does not depend on the fitter having resized the child yet.
float ChildrenLayout::PlannedSize(const RectTransform& child, RectAxis axis) {
    for (const SizeFitter* fitter : child.GetGameObject().GetComponents<SizeFitter>()) {
        if (fitter->IsActiveAndEnabled()) {
            if (std::optional<float> size = fitter->TargetSize(axis)) {
                return *size;
            }
        }
    }
    return AlongAxis(child.Size(), axis);
}

LayoutSizes ChildrenLayout::ChildSizes(const RectTransform& child, RectAxis axis) const {
    LayoutSizes sizes = LayoutSizesOf(child.GetGameObject(), axis);
    // A child whose size the layout does not control is rigid: min equals preferred, and a
    // flexible share of 0 claims no spare room.
    if (!ControlsChildSize(axis)) {
        sizes.min = sizes.preferred = PlannedSize(child, axis);
        sizes.flexible = 0;
    }
    return sizes;
}

// The offset runs from the parent's left or top edge to the child's near edge; a negative size
// keeps the child's size. Setters are called only when the bits differ, so repeating a placement
// changes nothing.
void ChildrenLayout::PlaceChild(RectTransform& child, RectAxis axis, float offset, float size) {
    if (!child.AnchorMin().SameBits(kTopLeft) || !child.AnchorMax().SameBits(kTopLeft)) {
        child.SetAnchors(kTopLeft, kTopLeft);
    }
    const bool horizontal = axis == RectAxis::Horizontal;
    if (size >= 0) {
        Vector2 delta = child.SizeDelta();
        Vector2 wanted = horizontal ? Vector2{size, delta.y} : Vector2{delta.x, size};
        if (!delta.SameBits(wanted)) {
            child.SetSizeDelta(wanted);
        }
    }
    // Read after the size is set, because the pivot's distance from the edge depends on the new
    // size.
    Vector2 childSize = child.Size();
    Vector2 position = child.AnchoredPosition();
    if (horizontal) {
        position.x = offset + child.Pivot().x * childSize.x;
    } else {
        // Offsets grow downwards but y grows upwards, hence the sign: offset 10, height 40 and
        // pivot 0.25 give -(10 + 30) = -40.
        position.y = -(offset + (1 - child.Pivot().y) * childSize.y);
    }
    if (!position.SameBits(child.AnchoredPosition())) {
        child.SetAnchoredPosition(position);
    }
}

bool ChildrenLayout::InputsChanged() const {
    const Transform& transform = GetTransform();
    size_t seen = 0;
    for (int i = 0; i < transform.ChildCount(); ++i) {
        auto* child = dynamic_cast<RectTransform*>(transform.GetChild(i));
        // Must select the same children as PlacedChildren, or the comparison would report a change
        // after every run.
        if (!child || !child->GetGameObject().ActiveSelf() || Ignores(child->GetGameObject())) {
            continue;
        }
        // Compared place by place, so reordering counts as a change: 7, 9 recorded and 9, 7 found
        // differ at once.
        if (seen >= m_placedIds.size() || m_placedIds[seen] != child->InstanceId()) {
            return true;
        }
        ++seen;
    }
    // Catches children lost from the end, which the loop cannot see: three recorded and two found.
    return seen != m_placedIds.size();
}

void ChildrenLayout::RecordPlaced() {
    m_placedIds.clear();
    for (const RectTransform* child : PlacedChildren()) {
        m_placedIds.push_back(child->InstanceId());
    }
    ++m_layoutRuns;
}

}  // namespace engine

#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/layout_rebuild.h"
#include "engine/ui/layout_source.h"

#include "engine/ui/alignment.h"

namespace engine {

// Space kept free inside the rectangle's edges.
struct LayoutPadding {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;

    float Along(RectAxis axis) const {
        return axis == RectAxis::Horizontal ? left + right : top + bottom;
    }
    friend bool operator==(const LayoutPadding&, const LayoutPadding&) = default;
};

// Places the children of its object: the active ones with a rectangle transform, in sibling order,
// except those whose layout overrides say to ignore them. As a layout source it gives what its
// children need plus its padding.
//
// A placed child is anchored at its parent's top-left corner (anchor min and max (0, 1)); the
// layout decides the offsets of the child's left edge from the parent's left edge and of its top
// edge below the parent's top edge, and sets the anchored position to
// (left + pivot.x x width, -(top + (1 - pivot.y) x height)). On the axes the layout controls it
// sets the size delta (the size, with equal anchors) too; on the others the child keeps its size.
class ChildrenLayout : public LayoutController, public LayoutSource {
  public:
    LayoutPadding Padding() const { return m_padding; }
    // Throws ArgumentError for a value that is not finite.
    void SetPadding(LayoutPadding padding);
    ContentAlignment Alignment() const { return m_alignment; }
    void SetAlignment(ContentAlignment alignment);

    // Whether it sets the size of its children along the axis.
    virtual bool ControlsChildSize(RectAxis axis) const = 0;

    // The children it places now.
    std::vector<RectTransform*> PlacedChildren() const;
    // Whether it places `child` when it is active.
    static bool Ignores(const GameObject& child);

    // What the last bottom-up pass computed.
    LayoutSizes SizesAlong(RectAxis axis) const override { return m_computed[Index(axis)]; }

    // How many times it has laid out its children.
    std::uint64_t LayoutRuns() const { return m_layoutRuns; }

  protected:
    // Computes its LayoutSizes along the axis from its children's (already computed).
    virtual void ComputeSizes(RectAxis axis) = 0;
    void SetComputed(RectAxis axis, LayoutSizes sizes) { m_computed[Index(axis)] = sizes; }

    // The alignment along the axis: 0 at the left or top, 0.5 in the middle, 1 at the right or
    // bottom.
    float AlignmentAlong(RectAxis axis) const;
    // Where padding starts along the axis: the left, or the top.
    float LeadingPadding(RectAxis axis) const {
        return axis == RectAxis::Horizontal ? m_padding.left : m_padding.top;
    }
    // The child's size as it will be when the sizes are applied: what its size fitter will give
    // it, else its present size.
    static float PlannedSize(const RectTransform& child, RectAxis axis);
    // The child's sizes along the axis: its sources' when the layout controls that size, else
    // its planned size as minimum and preferred size, and no flexible size.
    LayoutSizes ChildSizes(const RectTransform& child, RectAxis axis) const;
    // Anchors the child at the top-left corner and places its leading edge `offset` from the
    // parent's leading edge along the axis, setting its size there when `size` is 0 or more.
    static void PlaceChild(RectTransform& child, RectAxis axis, float offset, float size = -1);

    bool InputsChanged() const override;

    static int Index(RectAxis axis) { return static_cast<int>(axis); }

  private:
    friend class LayoutPass;
    // Remembers the children it has just placed, to notice when they change.
    void RecordPlaced();

    LayoutPadding m_padding;
    ContentAlignment m_alignment = ContentAlignment::TopLeft;
    LayoutSizes m_computed[2] = {{0, 0, 0}, {0, 0, 0}};
    std::vector<int> m_placedIds;
    std::uint64_t m_layoutRuns = 0;
};

}  // namespace engine

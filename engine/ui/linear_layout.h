#pragma once

#include "engine/ui/children_layout.h"

namespace engine {

// Children one after another along a line: left to right (RowLayout) or top to bottom
// (ColumnLayout), the spacing between neighbours, reversed on request.
//
// Along the line each child gets a slot: its preferred size when the space allows, sizes between
// minimum and preferred when it does not (all children at the same fraction of the way), its
// minimum at least; space beyond every preferred size goes to the children in proportion to their
// flexible sizes. Across the line a slot is the space inside the padding. A child whose size the
// layout controls fills its slot (across the line only up to its preferred size unless it is
// flexible); one it does not control keeps its size and sits in its slot by the alignment.
// Leftover space with no flexible child moves the whole line by the alignment.
//
// Expanding along an axis makes every child at least flexible 1 there.
class LinearLayout : public ChildrenLayout {
  public:
    // Horizontal for a row, vertical for a column.
    RectAxis LineAxis() const { return m_lineAxis; }

    float Spacing() const { return m_spacing; }
    // Throws ArgumentError for a value that is not finite.
    void SetSpacing(float spacing);

    bool ControlsChildSize(RectAxis axis) const override { return m_controls[Index(axis)]; }
    void SetControlsChildSize(RectAxis axis, bool controls);
    bool ExpandsChildren(RectAxis axis) const { return m_expands[Index(axis)]; }
    void SetExpandsChildren(RectAxis axis, bool expands);

    // Children in reverse sibling order along the line.
    bool ReverseOrder() const { return m_reverse; }
    void SetReverseOrder(bool reverse);

  protected:
    explicit LinearLayout(RectAxis lineAxis) : m_lineAxis(lineAxis) {}

    void ComputeSizes(RectAxis axis) override;
    void ApplyAlong(RectAxis axis) override;

  private:
    LayoutSizes SlotSizes(const RectTransform& child, RectAxis axis) const;

    RectAxis m_lineAxis;
    float m_spacing = 0;
    bool m_controls[2] = {false, false};
    bool m_expands[2] = {false, false};
    bool m_reverse = false;
};

class RowLayout final : public LinearLayout {
  public:
    RowLayout() : LinearLayout(RectAxis::Horizontal) {}
};

class ColumnLayout final : public LinearLayout {
  public:
    ColumnLayout() : LinearLayout(RectAxis::Vertical) {}
};

}  // namespace engine

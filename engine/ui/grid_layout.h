#pragma once

#include "engine/ui/children_layout.h"

namespace engine {

// The corner the first cell sits in.
enum class GridCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// How the number of columns and rows is found.
//   Flexible: as many cells across the fill axis as fit inside the padding (1 at least).
//   FixedColumns: `FixedCount` columns; FixedRows: `FixedCount` rows.
enum class GridCountRule { Flexible, FixedColumns, FixedRows };

// Children in cells of one size, the spacing between cells. Cells fill from the first corner
// along the fill axis (Horizontal: a row at a time, away from the corner's side; Vertical: a
// column at a time), then step to the next row or column. The block of used cells sits inside
// the padding by the alignment. Every child gets the cell size.
//
// As a layout source: fixed columns (or rows) need exactly that many; a flexible grid needs one
// column at least and prefers the square root of the child count, rounded up. Its height (for
// flexible grids) follows from how many columns its present width holds.
class GridLayout : public ChildrenLayout {
  public:
    // The columns and rows the present children use.
    struct Shape {
        int columns = 0;
        int rows = 0;
    };

    Vector2 CellSize() const { return m_cellSize; }
    // Throws ArgumentError for a negative or non-finite size.
    void SetCellSize(Vector2 size);
    Vector2 Spacing() const { return m_spacing; }
    // Throws ArgumentError for a value that is not finite.
    void SetSpacing(Vector2 spacing);
    GridCorner FirstCorner() const { return m_corner; }
    void SetFirstCorner(GridCorner corner);
    RectAxis FillAxis() const { return m_fillAxis; }
    void SetFillAxis(RectAxis axis);
    GridCountRule CountRule() const { return m_rule; }
    void SetCountRule(GridCountRule rule);
    int FixedCount() const { return m_fixedCount; }
    // Throws ArgumentError below 1.
    void SetFixedCount(int count);

    bool ControlsChildSize(RectAxis) const override { return true; }

    // For `childCount` children in the present rectangle.
    Shape ShapeFor(int childCount) const;

  protected:
    void ComputeSizes(RectAxis axis) override;
    void ApplyAlong(RectAxis axis) override;

  private:
    // How many cells of the axis fit inside the padding of the present rectangle, 1 at least.
    int CellsThatFit(RectAxis axis) const;
    float BlockSize(RectAxis axis, int cells) const;

    Vector2 m_cellSize{100, 100};
    Vector2 m_spacing;
    GridCorner m_corner = GridCorner::TopLeft;
    RectAxis m_fillAxis = RectAxis::Horizontal;
    GridCountRule m_rule = GridCountRule::Flexible;
    int m_fixedCount = 2;
};

}  // namespace engine

/*
 * Arranges children in equal cells and reports how much room the grid wants. Setters mark the
 * layout dirty only on a real change. ComputeSizes turns the child count and the count rule into a
 * least and a wanted number of cells, which BlockSize converts to lengths; ApplyAlong asks
 * ShapeFor for the columns and rows in use and places children along one axis at a time. A
 * flexible grid reads its present rectangle, so its width has to be settled before its height is
 * computed.
 */
#include "engine/ui/grid_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/core/errors.h"

namespace engine {
namespace {

// Rounds up for positive counts: 7 by 3 is (7 + 2) / 3 = 3. A divisor of 0 or less yields 0
// instead of dividing.
int CeilDivide(int count, int by) {
    return by > 0 ? (count + by - 1) / by : 0;
}

void RequireFinite(Vector2 value, const char* what) {
    if (!std::isfinite(value.x) || !std::isfinite(value.y)) {
        throw ArgumentError(std::string("the grid's ") + what + " must be finite");
    }
}

}  // namespace

void GridLayout::SetCellSize(Vector2 size) {
    RequireFinite(size, "cell size");
    if (size.x < 0 || size.y < 0) {
        throw ArgumentError("the grid's cell size must not be negative");
    }
    if (!size.SameBits(m_cellSize)) {
        m_cellSize = size;
        MarkLayoutDirty();
    }
}

void GridLayout::SetSpacing(Vector2 spacing) {
    RequireFinite(spacing, "spacing");
    if (!spacing.SameBits(m_spacing)) {
        m_spacing = spacing;
        MarkLayoutDirty();
    }
}

void GridLayout::SetFirstCorner(GridCorner corner) {
    if (corner != m_corner) {
        m_corner = corner;
        MarkLayoutDirty();
    }
}

void GridLayout::SetFillAxis(RectAxis axis) {
    if (axis != m_fillAxis) {
        m_fillAxis = axis;
        MarkLayoutDirty();
    }
}

void GridLayout::SetCountRule(GridCountRule rule) {
    if (rule != m_rule) {
        m_rule = rule;
        MarkLayoutDirty();
    }
}

void GridLayout::SetFixedCount(int count) {
    if (count < 1) {
        throw ArgumentError("the grid's fixed count must be 1 or more, not " +
                            std::to_string(count));
    }
    if (count != m_fixedCount) {
        m_fixedCount = count;
        MarkLayoutDirty();
    }
}

int GridLayout::CellsThatFit(RectAxis axis) const {
    const RectTransform* own = OwnRect();
    const float step = AlongAxis(m_cellSize, axis) + AlongAxis(m_spacing, axis);
    // Spacing may be negative, so the step can reach 0 or less; then there is no limit, and
    // callers cap the result by the child count.
    if (!own || step <= 0) {
        return INT_MAX;
    }
    // n cells need n - 1 gaps, so one spacing is added before dividing: with cells of 100, gaps of
    // 10 and 320 inside, 330 / 110 gives 3.
    const float inner = AlongAxis(own->Size(), axis) - Padding().Along(axis);
    // A hair of slack, so a rectangle of exactly n cells holds n.
    const float fit = std::floor((inner + AlongAxis(m_spacing, axis) + 0.001f) / step);
    return fit >= static_cast<float>(INT_MAX) ? INT_MAX : std::max(1, static_cast<int>(fit));
}

GridLayout::Shape GridLayout::ShapeFor(int childCount) const {
    if (childCount <= 0) {
        return {};
    }
    const bool rowsFirst = m_fillAxis == RectAxis::Horizontal;
    int perLine = 0;  // cells along the fill axis
    switch (m_rule) {
        case GridCountRule::FixedColumns:
            perLine = rowsFirst ? m_fixedCount : CeilDivide(childCount, m_fixedCount);  // the rows
            break;
        case GridCountRule::FixedRows:
            perLine = rowsFirst ? CeilDivide(childCount, m_fixedCount) : m_fixedCount;
            break;
        case GridCountRule::Flexible:
            perLine = CellsThatFit(m_fillAxis);
            break;
    }
    // Filling by rows, two children under five fixed columns use two, so the block that gets
    // aligned has no empty columns. The clamp also brings an unlimited fit down to the child
    // count.
    perLine = std::clamp(perLine, 1, childCount);
    const int lines = CeilDivide(childCount, perLine);
    return rowsFirst ? Shape{perLine, lines} : Shape{lines, perLine};
}

float GridLayout::BlockSize(RectAxis axis, int cells) const {
    // No cells means no gaps either; the formula below would subtract one spacing.
    if (cells <= 0) {
        return 0;
    }
    return static_cast<float>(cells) * AlongAxis(m_cellSize, axis) +
           static_cast<float>(cells - 1) * AlongAxis(m_spacing, axis);
}

void GridLayout::ComputeSizes(RectAxis axis) {
    const int count = static_cast<int>(PlacedChildren().size());
    int least = 0, wanted = 0;
    if (axis == RectAxis::Horizontal) {
        switch (m_rule) {
            case GridCountRule::FixedColumns:
                least = wanted = m_fixedCount;
                break;
            case GridCountRule::FixedRows:
                least = wanted = CeilDivide(count, m_fixedCount);
                break;
            case GridCountRule::Flexible:
                least = count > 0 ? 1 : 0;
                // Near-square by preference: 7 children have a root of about 2.65, so 3 columns
                // are wanted while 1 is the least.
                wanted = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
                break;
        }
    } else {
        switch (m_rule) {
            case GridCountRule::FixedColumns:
                least = wanted = CeilDivide(count, m_fixedCount);
                break;
            case GridCountRule::FixedRows:
                least = wanted = m_fixedCount;
                break;
            case GridCountRule::Flexible:
                // The fit can be INT_MAX, which would overflow CeilDivide's sum, so it is capped
                // by the count first; the floor of 1 keeps the divisor positive when there are no
                // children.
                least = wanted = CeilDivide(
                    count, std::min(CellsThatFit(RectAxis::Horizontal), std::max(count, 1)));
                break;
        }
    }
    const float padding = Padding().Along(axis);
    SetComputed(axis, {padding + BlockSize(axis, least), padding + BlockSize(axis, wanted), 0});
}

void GridLayout::ApplyAlong(RectAxis axis) {
    const RectTransform* own = OwnRect();
    if (!own) {
        return;
    }
    const std::vector<RectTransform*> children = PlacedChildren();
    const Shape shape = ShapeFor(static_cast<int>(children.size()));
    const bool horizontal = axis == RectAxis::Horizontal;
    const int cells = horizontal ? shape.columns : shape.rows;
    const float inner = AlongAxis(own->Size(), axis) - Padding().Along(axis);
    // Spare room is shared out by the alignment: 400 inside and a block of 320 leave 80, of which
    // a factor of 0.5 puts 40 in front. A block larger than the room makes this share negative.
    const float start =
        LeadingPadding(axis) + (inner - BlockSize(axis, cells)) * AlignmentAlong(axis);
    const float cell = AlongAxis(m_cellSize, axis);
    const float step = cell + AlongAxis(m_spacing, axis);
    const bool fromFarSide =
        horizontal ? (m_corner == GridCorner::TopRight || m_corner == GridCorner::BottomRight)
                   : (m_corner == GridCorner::BottomLeft || m_corner == GridCorner::BottomRight);
    const bool rowsFirst = m_fillAxis == RectAxis::Horizontal;
    for (size_t i = 0; i < children.size(); ++i) {
        const int index = static_cast<int>(i);
        // With no children the shape is 0 by 0, but then the loop does not run, so nothing divides
        // by zero. Three columns filled by rows put index 3 in column 0 of row 1.
        const int column = rowsFirst ? index % shape.columns : index / shape.rows;
        const int row = rowsFirst ? index / shape.columns : index % shape.rows;
        int at = horizontal ? column : row;
        if (fromFarSide) {
            // Mirrors within the used cells: column 0 of 3 becomes column 2 for a right-hand
            // corner.
            at = cells - 1 - at;
        }
        PlaceChild(*children[i], axis, start + static_cast<float>(at) * step, cell);
    }
}

}  // namespace engine

/*
 * Measures a row or column of children and then places them. ComputeSizes adds the children's slot
 * sizes up along the line and takes the largest across it; ApplyAlong later divides the size the
 * object really got, which may be smaller or larger than asked. Both read the children through
 * SlotSizes, so expansion counts the same in measuring and placing. The setters mark the layout
 * dirty only on a real change.
 */
#include "engine/ui/linear_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"

namespace engine {

void LinearLayout::SetSpacing(float spacing) {
    if (!std::isfinite(spacing)) {
        throw ArgumentError("layout spacing must be finite, not " + std::to_string(spacing));
    }
    if (spacing != m_spacing) {
        m_spacing = spacing;
        MarkLayoutDirty();
    }
}

void LinearLayout::SetControlsChildSize(RectAxis axis, bool controls) {
    if (controls != m_controls[Index(axis)]) {
        m_controls[Index(axis)] = controls;
        MarkLayoutDirty();
    }
}

void LinearLayout::SetExpandsChildren(RectAxis axis, bool expands) {
    if (expands != m_expands[Index(axis)]) {
        m_expands[Index(axis)] = expands;
        MarkLayoutDirty();
    }
}

void LinearLayout::SetReverseOrder(bool reverse) {
    if (reverse != m_reverse) {
        m_reverse = reverse;
        MarkLayoutDirty();
    }
}

LayoutSizes LinearLayout::SlotSizes(const RectTransform& child, RectAxis axis) const {
    LayoutSizes sizes = ChildSizes(child, axis);
    if (m_expands[Index(axis)]) {
        sizes.flexible = std::max(sizes.flexible, 1.0f);
    }
    return sizes;
}

void LinearLayout::ComputeSizes(RectAxis axis) {
    const std::vector<RectTransform*> children = PlacedChildren();
    const float padding = Padding().Along(axis);
    // With padding 10, spacing 5 and preferred sizes 30, 40 and 50, the line comes to 10 + 120 +
    // 10 = 140 and the other axis to 10 + 50 = 60.
    LayoutSizes total{padding, padding, 0};
    for (const RectTransform* child : children) {
        LayoutSizes slot = SlotSizes(*child, axis);
        if (axis == m_lineAxis) {
            total.min += slot.min;
            total.preferred += slot.preferred;
            total.flexible += slot.flexible;
        } else {
            total.min = std::max(total.min, padding + slot.min);
            total.preferred = std::max(total.preferred, padding + slot.preferred);
            total.flexible = std::max(total.flexible, slot.flexible);
        }
    }
    if (axis == m_lineAxis && children.size() > 1) {
        const float gaps = m_spacing * static_cast<float>(children.size() - 1);
        total.min += gaps;
        total.preferred += gaps;
    }
    // Spacing may be negative and pull the sums below 0.
    total.min = std::max(total.min, 0.0f);
    total.preferred = std::max(total.preferred, total.min);
    SetComputed(axis, total);
}

void LinearLayout::ApplyAlong(RectAxis axis) {
    const RectTransform* own = OwnRect();
    if (!own) {
        return;
    }
    std::vector<RectTransform*> children = PlacedChildren();
    if (m_reverse) {
        std::reverse(children.begin(), children.end());
    }
    const float inner = AlongAxis(own->Size(), axis) - Padding().Along(axis);
    const float lead = LeadingPadding(axis);
    const float align = AlignmentAlong(axis);
    const bool controls = ControlsChildSize(axis);

    if (axis != m_lineAxis) {
        for (RectTransform* child : children) {
            LayoutSizes slot = SlotSizes(*child, axis);
            float size = slot.preferred;
            if (controls) {
                // With inner 100, minimum 30 and preferred 60 the child gets 60, or 100 if
                // flexible; with inner 20 it gets its minimum of 30 and sticks out.
                size = std::max(slot.min, slot.flexible > 0 ? inner : std::min(inner, size));
            }
            PlaceChild(*child, axis, lead + (inner - size) * align, controls ? size : -1);
        }
        return;
    }

    std::vector<LayoutSizes> slots;
    float sumMin = 0, sumPreferred = 0, sumFlexible = 0;
    for (const RectTransform* child : children) {
        slots.push_back(SlotSizes(*child, axis));
        sumMin += slots.back().min;
        sumPreferred += slots.back().preferred;
        sumFlexible += slots.back().flexible;
    }
    // An empty list is handled apart because size() - 1 would wrap around to a huge unsigned
    // number.
    const float gaps = children.empty() ? 0 : m_spacing * static_cast<float>(children.size() - 1);
    const float available = inner - gaps;
    std::vector<float> sizes;
    float used = gaps;
    for (const LayoutSizes& slot : slots) {
        // Where not even the minimums fit, the slots stay at them and the line overflows. With 120
        // available, minimums 20 and 40 and preferred sizes 100 and 80, t is 0.5 and both get 60.
        // With 300 available and flexible sizes 1 and 2, the 120 left over makes them 140 and 160.
        float size = slot.min;
        if (available >= sumPreferred) {
            size = slot.preferred;
            if (sumFlexible > 0) {
                size += (available - sumPreferred) * slot.flexible / sumFlexible;
            }
        } else if (available > sumMin && sumPreferred > sumMin) {
            float t = (available - sumMin) / (sumPreferred - sumMin);
            size = slot.min + (slot.preferred - slot.min) * t;
        }
        sizes.push_back(size);
        used += size;
    }
    float at = lead + (inner - used) * align;
    for (size_t i = 0; i < children.size(); ++i) {
        RectTransform& child = *children[i];
        float childSize = controls ? sizes[i] : slots[i].preferred;
        // A child that is not controlled can differ in size from its slot, so it is aligned inside
        // it; for a controlled one the offset is 0.
        PlaceChild(child, axis, at + (sizes[i] - childSize) * align, controls ? sizes[i] : -1);
        at += sizes[i] + m_spacing;
    }
}

}  // namespace engine

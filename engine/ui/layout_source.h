#pragma once

#include "engine/ui/rect_transform.h"

namespace engine {

class GameObject;

// The vector's component along the axis.
inline float AlongAxis(Vector2 value, RectAxis axis) {
    return axis == RectAxis::Horizontal ? value.x : value.y;
}

// What a layout source says about one axis of its object: the least size it can live with, the
// size it would like, and its share of the space left over once every sibling has its preferred
// size (0: none of it). A value below 0 says nothing.
struct LayoutSizes {
    float min = -1;
    float preferred = -1;
    float flexible = -1;
};

// A component that knows how large its object would like to be. The layouts of the parent ask
// every source on a child (see LayoutSizesOf); a size fitter asks the sources on its own object.
// Images give their sprite's size, children layouts their content's needs plus padding, layout
// overrides whatever was set on them; a text gives the width of its longest line unwrapped and
// the height of its lines wrapped at its rectangle's width (widths are laid out before heights
// are asked). A source whose answer changes calls MarkLayoutForRebuild on its object.
class LayoutSource {
  public:
    virtual ~LayoutSource() = default;

    // Asked in the canvas-rebuild phase, horizontal first. A source that is a behaviour is asked
    // only while active and enabled.
    virtual LayoutSizes SizesAlong(RectAxis axis) const = 0;
    // Where two sources on one object both say something about a value, the higher priority
    // wins; among equals the larger value.
    virtual int LayoutPriority() const { return 0; }
};

// The sizes of the object along the axis as its sources say them together: every value 0 or
// more (0 where no source says anything), the preferred size at least the minimum.
LayoutSizes LayoutSizesOf(const GameObject& object, RectAxis axis);

}  // namespace engine

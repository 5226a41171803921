#pragma once

#include <optional>

#include "engine/core/component.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class GameObject;

// A component that sets rectangles from layout sizes: a children layout (the rectangles of its
// object's children) or a size fitter (its own). It works only in the canvas-rebuild phase and
// only when marked dirty, or when a children layout finds its children changed.
//
// The phase (RebuildDirtyLayouts) takes every dirty controller up to its layout root: the highest
// object above it reached through parents that carry an active children layout which places the
// object below. Each root's tree (the root, and below every children layout the children it
// places) is laid out horizontally, then vertically, each axis in two passes: sizes bottom-up
// (every children layout computes its LayoutSizes from its children's), then rectangles
// top-down (the size fitters, then the children layouts from the root down). A tree whose
// rectangles move rectangles below it that belong to another tree (a grid inside a plain panel
// of a column) marks that tree, which is laid out in the same phase after it; roots go parents
// first. When every tree is laid, no controller is dirty.
class LayoutController : public Behaviour {
  public:
    void MarkLayoutDirty() { m_layoutDirty = true; }
    bool LayoutDirty() const { return m_layoutDirty; }

  protected:
    // Marks its object for rebuild (MarkLayoutForRebuild): it and its parent's layout.
    void OnEnable() override;
    void OnDisable() override;

    // Sets the rectangles it controls along the axis from the sizes of the bottom-up pass.
    virtual void ApplyAlong(RectAxis axis) = 0;
    // Whether something it reads changed without marking it dirty.
    virtual bool InputsChanged() const { return false; }
    RectTransform* OwnRect() const;

  private:
    friend class LayoutPass;
    bool m_layoutDirty = true;
};

// Marks every layout that reads the object: its own controllers and its parent's children
// layout. Layout sources call it when their answer changes; rectangle transforms call it when
// their size, anchors or pivot change (also when they follow a parent's resize) and when they
// move to another parent.
void MarkLayoutForRebuild(const GameObject& object);

// The layout step of the canvas-rebuild phase, run by Canvas::RebuildAll after the canvas
// layouts and before the graphic meshes, so meshes see the final sizes of the frame.
void RebuildDirtyLayouts();

}  // namespace engine

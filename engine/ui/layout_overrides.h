#pragma once

#include "engine/core/component.h"
#include "engine/ui/layout_source.h"

namespace engine {

// Sizes set by hand for the layouts that read its object, above every other source there; a
// value below 0 is unset and leaves that value to the others. It can also take its object out
// of its parent's layout: an ignored child is neither placed nor counted.
class LayoutOverrides : public Behaviour, public LayoutSource {
  public:
    // Each throws ArgumentError for NaN or an infinity; any negative value is kept as -1.
    float MinSize(RectAxis axis) const { return m_sizes[Index(axis)].min; }
    void SetMinSize(RectAxis axis, float size);
    float PreferredSize(RectAxis axis) const { return m_sizes[Index(axis)].preferred; }
    void SetPreferredSize(RectAxis axis, float size);
    float FlexibleSize(RectAxis axis) const { return m_sizes[Index(axis)].flexible; }
    void SetFlexibleSize(RectAxis axis, float size);

    bool IgnoredByLayout() const { return m_ignored; }
    void SetIgnoredByLayout(bool ignored);

    LayoutSizes SizesAlong(RectAxis axis) const override { return m_sizes[Index(axis)]; }
    int LayoutPriority() const override { return 1; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    static int Index(RectAxis axis) { return static_cast<int>(axis); }
    void Set(float& value, float size, const char* what);

    LayoutSizes m_sizes[2];
    bool m_ignored = false;
};

}  // namespace engine

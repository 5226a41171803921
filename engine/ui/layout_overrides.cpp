/*
 * Stores hand-set layout sizes and the ignored flag, and marks the object for rebuild when a
 * stored value really changes or the component is switched on or off, since the layouts that read
 * it then get a different answer.
 */
#include "engine/ui/layout_overrides.h"

#include <cmath>
#include <string>

#include "engine/core/errors.h"
#include "engine/ui/layout_rebuild.h"

namespace engine {

void LayoutOverrides::Set(float& value, float size, const char* what) {
    if (!std::isfinite(size)) {
        throw ArgumentError(std::string("a layout ") + what + " must be finite, not " +
                            std::to_string(size));
    }
    // Folding the negatives into one value means that going from one unset size to another marks
    // nothing: -5 after -2 compares -1 with -1.
    float kept = size < 0 ? -1.0f : size;
    if (kept != value) {
        value = kept;
        MarkLayoutForRebuild(GetGameObject());
    }
}

void LayoutOverrides::SetMinSize(RectAxis axis, float size) {
    Set(m_sizes[Index(axis)].min, size, "minimum size");
}

void LayoutOverrides::SetPreferredSize(RectAxis axis, float size) {
    Set(m_sizes[Index(axis)].preferred, size, "preferred size");
}

void LayoutOverrides::SetFlexibleSize(RectAxis axis, float size) {
    Set(m_sizes[Index(axis)].flexible, size, "flexible size");
}

void LayoutOverrides::SetIgnoredByLayout(bool ignored) {
    if (ignored != m_ignored) {
        m_ignored = ignored;
        MarkLayoutForRebuild(GetGameObject());
    }
}

void LayoutOverrides::OnEnable() {
    MarkLayoutForRebuild(GetGameObject());
}

void LayoutOverrides::OnDisable() {
    MarkLayoutForRebuild(GetGameObject());
}

}  // namespace engine

#pragma once

#include "engine/assets/texture2d.h"
#include "engine/ui/graphic.h"

namespace Tessel {

// Paints the text on its object in a vertical gradient: bottomColor at the lowest vertex,
// topColor at the highest, and their even mix at `center` (a fraction of the height from the
// bottom). One gradient spans the whole mesh, every line of it; each vertex's colour, alpha
// included, is replaced. A mesh whose vertices all share one height is painted in topColor.
// A change of the fields shows at the graphic's next rebuild.
class TextGradient : public engine::MeshModifier {
  public:
    engine::Color32 topColor{255, 255, 255, 255};
    engine::Color32 bottomColor{0, 0, 0, 255};
    float center = 0.5f;

    void ModifyMesh(engine::MeshBuilder& builder) override;

    // The colour at `time` (0 at the bottom, 1 at the top): `bc` for a center of 0, `tc` for 1;
    // otherwise from bottomColor through the mix to topColor, the mix at `center`.
    engine::Color32 CenterColor(engine::Color32 bc, engine::Color32 tc, float time) const;

    // Each channel a + (b - a) * f in floating point, truncated toward zero; f is clamped to 0..1
    // (a NaN counts as 0).
    static engine::Color32 Lerp32(engine::Color32 a, engine::Color32 b, float f);
};

}  // namespace Tessel

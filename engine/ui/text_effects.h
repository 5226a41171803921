#pragma once

#include "engine/core/math.h"
#include "engine/ui/graphic.h"

namespace engine {

// Draws the graphic's mesh once more under it, moved by Distance (units) and in EffectColor.
// With UseGraphicAlpha the copy's alpha is also multiplied by each vertex's own, so faded text
// casts a faded shadow. The reworked mesh is a triangle stream: the copies first, then the
// original, each in the order the fill made it.
class ShadowEffect : public MeshModifier {
  public:
    Color EffectColor() const { return m_color; }
    void SetEffectColor(Color color);
    Vector2 Distance() const { return m_distance; }
    void SetDistance(Vector2 distance);
    bool UseGraphicAlpha() const { return m_useGraphicAlpha; }
    void SetUseGraphicAlpha(bool use);

    void ModifyMesh(MeshBuilder& builder) override;

  protected:
    // Appends a copy of `stream` moved by `offset` in the effect colour.
    void AddCopy(const std::vector<MeshVertex>& stream, Vector2 offset,
                 std::vector<MeshVertex>& out) const;

  private:
    Color m_color{0, 0, 0, 0.5f};
    Vector2 m_distance{1, -1};
    bool m_useGraphicAlpha = true;
};

// Like the shadow, with four copies, moved by (±x, ±y) of Distance, around the original.
class OutlineEffect : public ShadowEffect {
  public:
    void ModifyMesh(MeshBuilder& builder) override;
};

}  // namespace engine

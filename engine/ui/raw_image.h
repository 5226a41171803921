#pragma once

#include <memory>

#include "engine/core/math.h"
#include "engine/ui/graphic.h"

namespace engine {

class Texture2D;

// A whole texture on the canvas, tinted by a colour, without a sprite or an atlas: for pictures
// that are swapped at run time. The uv rectangle picks the part of the texture that is stretched
// over the rectangle (beyond 0..1 the texture's edge pixels repeat outward).
class RawImage : public Graphic {
  public:
    // Null draws a plain rectangle of the colour.
    const std::shared_ptr<Texture2D>& GetTexture() const { return m_texture; }
    void SetTexture(std::shared_ptr<Texture2D> texture);

    Rect UvRect() const { return m_uvRect; }
    void SetUvRect(Rect uv);

    std::shared_ptr<Texture2D> MainTexture() const override { return m_texture; }

  protected:
    void FillMesh(MeshBuilder& builder) override;

  private:
    std::shared_ptr<Texture2D> m_texture;
    Rect m_uvRect{0, 0, 1, 1};
};

}  // namespace engine

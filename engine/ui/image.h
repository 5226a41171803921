#pragma once

#include <memory>

#include "engine/core/math.h"
#include "engine/ui/graphic.h"

namespace engine {

class Sprite;

// How much of an image is drawn. `None` draws all of it; the others draw `FillAmount` of it,
// growing from the fill origin: from the left (or right), from the bottom (or top), or around the
// centre starting at the top (or another side), clockwise unless told otherwise.
enum class ImageFillMethod { None, Horizontal, Vertical, Radial };

// Where a fill starts. `Default` is the method's usual side: left, bottom, top. A side the method
// cannot start from (a horizontal fill from the top) counts as `Default`.
enum class ImageFillOrigin { Default, Left, Right, Bottom, Top };

// A picture on the canvas: a sprite (or a plain rectangle without one) stretched over the
// rectangle and tinted by the colour, optionally filled only in part. An unfilled image may be
// sliced: its sprite's borders keep their size (one sprite pixel per canvas unit, shrunk evenly
// when the rectangle is smaller than the two borders) and only the middle stretches.
class Image : public Graphic {
  public:
    const std::shared_ptr<Sprite>& GetSprite() const { return m_sprite; }
    void SetSprite(std::shared_ptr<Sprite> sprite);

    ImageFillMethod FillMethod() const { return m_fillMethod; }
    void SetFillMethod(ImageFillMethod method);

    float FillAmount() const { return m_fillAmount; }
    // Clamped to 0..1; NaN counts as 0, so a progress of 0/0 draws an empty bar.
    void SetFillAmount(float amount);

    ImageFillOrigin FillOrigin() const { return m_fillOrigin; }
    void SetFillOrigin(ImageFillOrigin origin);
    // Radial fills only.
    bool FillClockwise() const { return m_fillClockwise; }
    void SetFillClockwise(bool clockwise);

    bool Sliced() const { return m_sliced; }
    void SetSliced(bool sliced);
    // Left, bottom, right and top borders in sprite pixels (x, y, z, w); negative values count
    // as 0.
    Vector4 SliceBorder() const { return m_sliceBorder; }
    void SetSliceBorder(Vector4 border);

    std::shared_ptr<Texture2D> MainTexture() const override;

  protected:
    void FillMesh(MeshBuilder& builder) override;

  private:
    // The sprite's part of its texture in uv, the whole texture without a sprite.
    Rect SpriteUv() const;
    void FillLinear(MeshBuilder& builder, Rect rect, Rect uv) const;
    void FillRadial(MeshBuilder& builder, Rect rect, Rect uv) const;
    void FillSliced(MeshBuilder& builder, Rect rect, Rect uv) const;

    std::shared_ptr<Sprite> m_sprite;
    ImageFillMethod m_fillMethod = ImageFillMethod::None;
    float m_fillAmount = 1.0f;
    ImageFillOrigin m_fillOrigin = ImageFillOrigin::Default;
    bool m_fillClockwise = true;
    bool m_sliced = false;
    Vector4 m_sliceBorder{0, 0, 0, 0};
};

}  // namespace engine

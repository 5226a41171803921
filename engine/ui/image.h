#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout_source.h"
#include "engine/ui/pointer_filter.h"

namespace engine {

class Sprite;

// How an image lays its sprite over its rectangle.
//   Simple: stretched over the rectangle.
//   Sliced: the sprite's borders keep their size and only the middle stretches (borders wider
//     than the rectangle shrink evenly, so the edges still meet).
//   Tiled: the sprite repeated at its own size from the rectangle's lower-left corner, the last
//     row and column cut short; with borders, the borders are laid as when sliced and the
//     middle is what repeats.
//   Filled: stretched, and only `FillAmount` of it drawn (see ImageFillMethod).
// At its own size a sprite pixel is (canvas reference pixels per unit / sprite pixels per unit)
// canvas units: one unit for a sprite of 100 pixels per unit on a default canvas. Without a
// sprite every mode but Filled draws the plain rectangle.
enum class ImageDrawMode { Simple, Sliced, Tiled, Filled };

// How much of a filled image is drawn. `None` draws all of it; the others draw `FillAmount` of
// it, growing from the fill origin: from the left (or right), from the bottom (or top), or around
// the centre starting at the top (or another side), clockwise unless told otherwise.
enum class ImageFillMethod { None, Horizontal, Vertical, Radial };

// Where a fill starts. `Default` is the method's usual side: left, bottom, top. A side the method
// cannot start from (a horizontal fill from the top) counts as `Default`.
enum class ImageFillOrigin { Default, Left, Right, Bottom, Top };

// A picture on the canvas: a sprite (or a plain rectangle without one) laid over the rectangle
// as its draw mode says and tinted by the colour.
//
// As a pointer filter it can refuse the transparent parts of its sprite: with an alpha hit
// threshold above 0, a point hits only where the sprite's texel under it (no filtering) has at
// least that alpha, following every draw mode exactly: the simple, sliced and tiled layouts, the
// preserved aspect, and the part a fill draws (points outside what is drawn do not hit). A
// texture whose pixels cannot be read lets every point hit and logs one error.
//
// As a layout source it prefers its sprite's size in canvas units; sliced and tiled, it needs
// at least its borders. Without a sprite it says nothing.
class Image : public Graphic, public PointerFilter, public LayoutSource {
  public:
    const std::shared_ptr<Sprite>& GetSprite() const { return m_sprite; }
    void SetSprite(std::shared_ptr<Sprite> sprite);

    ImageDrawMode DrawMode() const { return m_drawMode; }
    void SetDrawMode(ImageDrawMode mode);

    // Simple and filled images only: the sprite keeps its aspect ratio, as large as fits and
    // centred in the rectangle.
    bool PreserveAspect() const { return m_preserveAspect; }
    void SetPreserveAspect(bool preserve);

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

    // 0 (the default) turns the alpha test off; NaN counts as 0.
    float AlphaHitThreshold() const { return m_alphaHitThreshold; }
    void SetAlphaHitThreshold(float threshold);

    std::shared_ptr<Texture2D> MainTexture() const override;
    bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;
    LayoutSizes SizesAlong(RectAxis axis) const override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void FillMesh(MeshBuilder& builder) override;
    bool FillInputsChanged() const override;

  private:
    // Along one axis: the positions `from` to `to` show the texture coordinates `uvFrom` to
    // `uvTo`.
    struct Span {
        float from, to, uvFrom, uvTo;
    };
    // The mesh as a grid: every column against every row.
    struct Layout {
        std::vector<Span> columns, rows;
    };

    // The spans of one axis from `from` to `to`: borders of `low` and `high` units (the
    // sprite's `uvLow` and `uvHigh`), shrunk evenly when they do not fit, and the middle
    // stretched (`tile` 0) or repeated every `tile` units from its start, the last repeat cut
    // short.
    static void LayAxis(float from, float to, float uvFrom, float uvTo, float low, float high,
                        float uvLow, float uvHigh, float tile, std::vector<Span>& out);
    // The texture coordinate of `at` along the spans; none outside them.
    static std::optional<float> UvAlong(const std::vector<Span>& spans, float at);
    // The sprite's part of its texture in uv, the whole texture without a sprite.
    Rect SpriteUv() const;
    float UnitsPerSpritePixel() const;
    // The rectangle the sprite covers: the whole one, or the centred part of the sprite's
    // aspect.
    Rect DrawnRect(Rect rect) const;
    bool DrawsPartialFill() const;
    // `warn` logs when tiles had to grow to keep the mesh small.
    Layout Lay(Rect rect, bool warn);
    // The texture coordinate under a local point; none where nothing is drawn.
    std::optional<Vector2> UvAt(Vector2 local);
    bool InsideFill(Vector2 point, Rect rect) const;
    void FillPart(MeshBuilder& builder, Rect rect, Rect uv) const;
    void FillRadial(MeshBuilder& builder, Rect rect, Rect uv) const;

    std::shared_ptr<Sprite> m_sprite;
    ImageDrawMode m_drawMode = ImageDrawMode::Simple;
    bool m_preserveAspect = false;
    ImageFillMethod m_fillMethod = ImageFillMethod::None;
    float m_fillAmount = 1.0f;
    ImageFillOrigin m_fillOrigin = ImageFillOrigin::Default;
    bool m_fillClockwise = true;
    float m_alphaHitThreshold = 0;
    float m_builtUnitsPerPixel = 0;
    bool m_warnedTiles = false;
    bool m_warnedUnreadable = false;
};

}  // namespace engine

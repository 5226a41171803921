#pragma once

#include <memory>
#include <string>

#include "engine/assets/texture2d.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

// A rectangle of a texture (an atlas entry) with a pivot. The rectangle is in the texture's
// pixel coordinates (origin at the bottom-left pixel); the pivot is relative to the rectangle,
// (0, 0) its bottom-left and (1, 1) its top-right corner. The packing tag names the atlas group.
//
// The border (left, bottom, right, top, in sprite pixels) marks the edges that sliced and tiled
// images keep at their size; pixels per unit say how many sprite pixels make one unit of a
// canvas whose reference is 100 pixels per unit.
class Sprite : public Object {
  public:
    static constexpr float kDefaultPixelsPerUnit = 100;

    // Throws ArgumentError without a texture, when the rectangle leaves the texture, for a
    // negative border or one whose two sides overlap, and for pixels per unit that are not above
    // 0.
    Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect,
           Vector2 pivot = {0.5f, 0.5f}, std::string packingTag = {}, Vector4 border = {},
           float pixelsPerUnit = kDefaultPixelsPerUnit);

    const std::shared_ptr<Texture2D>& Texture() const { return m_texture; }
    Rect GetRect() const { return m_rect; }
    Vector2 Pivot() const { return m_pivot; }
    const std::string& PackingTag() const { return m_packingTag; }
    // Left, bottom, right and top (x, y, z, w).
    Vector4 Border() const { return m_border; }
    bool HasBorder() const {
        return m_border.x > 0 || m_border.y > 0 || m_border.z > 0 || m_border.w > 0;
    }
    float PixelsPerUnit() const { return m_pixelsPerUnit; }

  private:
    std::shared_ptr<Texture2D> m_texture;
    Rect m_rect;
    Vector2 m_pivot;
    std::string m_packingTag;
    Vector4 m_border;
    float m_pixelsPerUnit;
};

}  // namespace engine

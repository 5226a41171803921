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
class Sprite : public Object {
  public:
    // Throws ArgumentError without a texture or when the rectangle leaves the texture.
    Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect,
           Vector2 pivot = {0.5f, 0.5f}, std::string packingTag = {});

    const std::shared_ptr<Texture2D>& Texture() const { return m_texture; }
    Rect GetRect() const { return m_rect; }
    Vector2 Pivot() const { return m_pivot; }
    const std::string& PackingTag() const { return m_packingTag; }

  private:
    std::shared_ptr<Texture2D> m_texture;
    Rect m_rect;
    Vector2 m_pivot;
    std::string m_packingTag;
};

}  // namespace engine

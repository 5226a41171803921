/*
 * Stores a sprite's data and rejects values that do not fit its texture or its own rectangle.
 */
#include "engine/assets/sprite.h"

#include <cmath>

#include "engine/core/errors.h"

namespace engine {

Sprite::Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
               std::string packingTag, Vector4 border, float pixelsPerUnit)
    : Object(std::move(name)),
      m_texture(std::move(texture)),
      m_rect(rect),
      m_pivot(pivot),
      m_packingTag(std::move(packingTag)),
      m_border(border),
      m_pixelsPerUnit(pixelsPerUnit) {
    // Tested first because the rectangle test reads the texture's size.
    if (!m_texture) {
        throw ArgumentError("sprite '" + Name() + "' needs a texture");
    }
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 ||
        rect.XMax() > static_cast<float>(m_texture->Width()) ||
        rect.YMax() > static_cast<float>(m_texture->Height())) {
        throw ArgumentError("sprite '" + Name() + "': its rectangle leaves texture '" +
                            m_texture->Name() + "' of " + std::to_string(m_texture->Width()) + "x" +
                            std::to_string(m_texture->Height()));
    }
    // Written so that NaN fails every test.
    if (!(border.x >= 0 && border.y >= 0 && border.z >= 0 && border.w >= 0) ||
        !(border.x + border.z <= rect.width) || !(border.y + border.w <= rect.height)) {
        // The two sides may meet but not overlap: a rectangle 10 wide takes left 4 and right 6,
        // but not left 5 and right 6.
        throw ArgumentError(
            "sprite '" + Name() + "': its border must be at least 0 on every side and fit its " +
            std::to_string(rect.width) + "x" + std::to_string(rect.height) + " rectangle");
    }
    // NaN fails the comparison with 0, but infinity passes it and needs its own test.
    if (!(pixelsPerUnit > 0) || std::isinf(pixelsPerUnit)) {
        throw ArgumentError("sprite '" + Name() + "': pixels per unit must be above 0");
    }
}

}  // namespace engine

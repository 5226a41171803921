#include "engine/assets/sprite.h"

#include "engine/core/errors.h"

namespace engine {

Sprite::Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
               std::string packingTag)
    : Object(std::move(name)),
      m_texture(std::move(texture)),
      m_rect(rect),
      m_pivot(pivot),
      m_packingTag(std::move(packingTag)) {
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
}

}  // namespace engine

#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Texture2D;

// A whole texture on the canvas, tinted by a colour, without a sprite or an atlas: for pictures
// that are swapped at run time. Shown while its object is active; drawing comes with the canvas
// renderer.
class RawImage : public Behaviour {
  public:
    Color GetColor() const { return m_color; }
    void SetColor(Color color) { m_color = color; }

    // Null draws a plain rectangle of the colour.
    const std::shared_ptr<Texture2D>& GetTexture() const { return m_texture; }
    void SetTexture(std::shared_ptr<Texture2D> texture) { m_texture = std::move(texture); }

  private:
    Color m_color = Color::White();
    std::shared_ptr<Texture2D> m_texture;
};

}  // namespace engine

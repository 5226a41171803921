#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Sprite;

// How much of an image is drawn. `None` draws all of it; the others draw `FillAmount` of it,
// growing from the left, from the bottom, or clockwise from the top.
enum class ImageFillMethod { None, Horizontal, Vertical, Radial };

// A picture on the canvas: a sprite (or a plain rectangle without one) tinted by a colour,
// optionally filled only in part. Shown while its object is active; drawing comes with the
// canvas renderer.
class Image : public Behaviour {
  public:
    Color GetColor() const { return m_color; }
    void SetColor(Color color) { m_color = color; }

    const std::shared_ptr<Sprite>& GetSprite() const { return m_sprite; }
    void SetSprite(std::shared_ptr<Sprite> sprite) { m_sprite = std::move(sprite); }

    ImageFillMethod FillMethod() const { return m_fillMethod; }
    void SetFillMethod(ImageFillMethod method) { m_fillMethod = method; }

    float FillAmount() const { return m_fillAmount; }
    // Clamped to 0..1; NaN counts as 0, so a progress of 0/0 draws an empty bar.
    void SetFillAmount(float amount);

    // Whether pointer events may hit it.
    bool RaycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool target) { m_raycastTarget = target; }

  private:
    Color m_color = Color::White();
    std::shared_ptr<Sprite> m_sprite;
    ImageFillMethod m_fillMethod = ImageFillMethod::None;
    float m_fillAmount = 1.0f;
    bool m_raycastTarget = true;
};

}  // namespace engine

#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/renderer.h"

namespace Tessel {

// Scrolls the main texture of one of its renderer's materials: every frame the "_MainTex"
// offset of the renderer's own copy of the material in targetMaterialSlot grows by the frame
// time times the speeds (texture widths per second). Each enabling after the first start
// restarts the scroll from 0.
class Red_UVScroller : public engine::Behaviour {
  public:
    int targetMaterialSlot = 0;
    float speedX = 0.5f;
    float speedY = 0.0f;
    float timeWentX = 0.0f;
    float timeWentY = 0.0f;
    // The renderer of the same object, found when the component starts.
    engine::Ref<engine::Renderer> rend;
    // The offset last applied.
    engine::Vector2 offsetV2;

  protected:
    void Start() override;
    void Update() override;
    void OnEnable() override;

  private:
    // Throws IndexOutOfRangeError for a slot the renderer does not have.
    void Apply(engine::Vector2 offset);
};

}  // namespace Tessel

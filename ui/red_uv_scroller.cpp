/*
 * Scrolls a texture by adding up an offset in Update and writing it through Apply. Despite their
 * names, timeWentX and timeWentY hold the offset itself: at speed 0.5, a frame of 0.02 s adds
 * 0.01.
 */
#include "ui/red_uv_scroller.h"

#include "engine/assets/material.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/draw_list.h"

namespace Tessel {

void Red_UVScroller::Start() {
    rend = GetComponent<engine::Renderer>();
}

void Red_UVScroller::Update() {
    if (!rend) {
        return;
    }
    const float dt = engine::Time::DeltaTime();
    timeWentY += dt * speedY;
    timeWentX += dt * speedX;
    offsetV2 = {timeWentX, timeWentY};
    Apply(offsetV2);
}

void Red_UVScroller::OnEnable() {
    // Until Start has found the renderer there is no material to reset.
    if (!rend) {
        return;
    }
    Apply({0, 0});
    timeWentX = 0;
    timeWentY = 0;
}

void Red_UVScroller::Apply(engine::Vector2 offset) {
    // Checked before the cast, which would turn -1 into a huge unsigned index.
    if (targetMaterialSlot < 0) {
        throw engine::IndexOutOfRangeError("Red_UVScroller on '" + Name() + "': no material slot " +
                                           std::to_string(targetMaterialSlot));
    }
    rend->OwnMaterial(static_cast<size_t>(targetMaterialSlot))
        .SetTextureOffset(engine::kMainTextureName, offset);
}

}  // namespace Tessel

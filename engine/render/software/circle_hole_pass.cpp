/*
 * Draws the default UI pass, then cuts a soft-edged circle out of its alpha. `Prepare` reads the
 * circle from the material once a draw, and `Shade` compares squared distances, so a square root
 * is taken only for pixels on the fading edge.
 */
#include "engine/render/software/circle_hole_pass.h"

#include <algorithm>
#include <cmath>

#include "engine/render/software/pixel.h"

namespace engine {

CircleHolePass::State CircleHolePass::Prepare(const PassContext& context) {
    // Without a material the radius stays zero, which `Shade` takes as no hole.
    State state{UiDefaultPass::Prepare(context), 0, 0, 0};
    if (context.material) {
        Vector4 center = context.material->GetVector("_Center");
        state.centerX = center.x;
        state.centerY = center.y;
        state.radius = context.material->GetFloat("_Slider");
    }
    return state;
}

void CircleHolePass::Shade(const State& state, const SpanInputs& span, std::uint32_t* out) {
    UiDefaultPass::Shade(state.base, span, out);
    // Written as a negation so that a NaN radius also leaves no hole.
    if (!(state.radius > 0)) {
        return;
    }
    // One pixel's length in mesh space; the edge fades over it, centred on the circle.
    const float pixelLength = span.canvasStep.Magnitude();
    const float halfEdge = pixelLength * 0.5f;
    const float outer = state.radius + halfEdge;
    // Held at zero because a negative value would turn positive when squared and clear pixels near
    // the centre of a tiny circle.
    const float inner = std::max(0.0f, state.radius - halfEdge);
    const float outerSquared = outer * outer;
    const float innerSquared = inner * inner;
    float x = span.canvas.x - state.centerX;
    float y = span.canvas.y - state.centerY;
    // Most rows of an unrotated mesh pass the circle by.
    if (span.canvasStep.y == 0 && y * y >= outerSquared) {
        return;
    }
    for (int i = 0; i < span.count; ++i, x += span.canvasStep.x, y += span.canvasStep.y) {
        const float squared = x * x + y * y;
        if (squared >= outerSquared) {
            continue;
        }
        std::uint32_t alpha = 0;
        if (squared > innerSquared) {
            // With radius 10 and a pixel length of 1, distance 10 gives (10 - 9.5) / 1 = 0.5, so
            // an alpha of 255 becomes 128. A pixel length of zero never divides here, since the
            // inner and outer radii are then equal.
            const float coverage = (std::sqrt(squared) - (state.radius - halfEdge)) / pixelLength;
            alpha = pixel::MultiplyBytes(
                pixel::Alpha(out[i]),
                static_cast<std::uint32_t>(std::lround(std::clamp(coverage, 0.0f, 1.0f) * 255)));
        }
        out[i] = (out[i] & 0x00FFFFFFu) | (alpha << 24);
    }
}

}  // namespace engine

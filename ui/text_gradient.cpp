/*
 * Recolours a mesh by height: ModifyMesh turns each vertex's y into a fraction of the mesh height,
 * CenterColor picks the half of the gradient it falls in, and Lerp32 blends the channels.
 */
#include "ui/text_gradient.h"

#include <algorithm>
#include <cstdint>

namespace Tessel {
namespace {

std::uint8_t LerpChannel(std::uint8_t a, std::uint8_t b, float f) {
    float value = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * f;
    // With f in 0..1 the value stays between a and b, so it fits a byte; 0 to 255 at 0.5 gives
    // 127.
    return static_cast<std::uint8_t>(static_cast<int>(value));
}

}  // namespace

engine::Color32 TextGradient::Lerp32(engine::Color32 a, engine::Color32 b, float f) {
    f = !(f > 0) ? 0 : std::min(f, 1.0f);
    return {LerpChannel(a.r, b.r, f), LerpChannel(a.g, b.g, f), LerpChannel(a.b, b.b, f),
            LerpChannel(a.a, b.a, f)};
}

engine::Color32 TextGradient::CenterColor(engine::Color32 bc, engine::Color32 tc,
                                          float time) const {
    if (center == 0) {
        return bc;
    }
    // Leaving here keeps 1 - center from being zero in the last division.
    if (center == 1) {
        return tc;
    }
    engine::Color32 mid = Lerp32(bottomColor, topColor, 0.5f);
    // Black to white with center 0.5: time 0.25 gives f = 0.5 and channel 63, on the way to a mix
    // of 127.
    if (time < center) {
        return Lerp32(bottomColor, mid, time / center);
    }
    return Lerp32(mid, topColor, (time - center) / (1 - center));
}

void TextGradient::ModifyMesh(engine::MeshBuilder& builder) {
    if (!IsActiveAndEnabled() || builder.VertexCount() == 0) {
        return;
    }
    const std::vector<engine::MeshVertex>& vertices = builder.Vertices();
    float top = vertices.front().position.y;
    float bottom = top;
    for (const engine::MeshVertex& vertex : vertices) {
        top = std::max(top, vertex.position.y);
        bottom = std::min(bottom, vertex.position.y);
    }
    const float height = top - bottom;
    for (int i = 0; i < builder.VertexCount(); ++i) {
        engine::MeshVertex vertex = builder.GetVertex(i);
        // One height leaves no gradient to span; such a mesh takes the top colour.
        float t = height > 0 ? (vertex.position.y - bottom) / height : 1.0f;
        vertex.color = CenterColor(bottomColor, topColor, t);
        builder.SetVertex(i, vertex);
    }
}

}  // namespace Tessel

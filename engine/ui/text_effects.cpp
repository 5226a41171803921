/*
 * Adds shadows and outlines by rewriting a finished mesh. Both ModifyMesh methods take the
 * triangles out, write tinted, shifted copies through AddCopy, append the originals and put the
 * result back. The setters mark the graphic dirty only on a real change.
 */
#include "engine/ui/text_effects.h"

#include <vector>

namespace engine {
namespace {

std::uint8_t ToByte(float value) {
    float clamped = value < 0 ? 0 : value > 1 ? 1 : value;
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128, not 127.
    return static_cast<std::uint8_t>(clamped * 255 + 0.5f);
}

}  // namespace

void ShadowEffect::SetEffectColor(Color color) {
    if (!(color == m_color)) {
        m_color = color;
        MarkGraphicDirty();
    }
}

void ShadowEffect::SetDistance(Vector2 distance) {
    if (distance.x != m_distance.x || distance.y != m_distance.y) {
        m_distance = distance;
        MarkGraphicDirty();
    }
}

void ShadowEffect::SetUseGraphicAlpha(bool use) {
    if (use != m_useGraphicAlpha) {
        m_useGraphicAlpha = use;
        MarkGraphicDirty();
    }
}

void ShadowEffect::AddCopy(const std::vector<MeshVertex>& stream, Vector2 offset,
                           std::vector<MeshVertex>& out) const {
    Color32 color{ToByte(m_color.r), ToByte(m_color.g), ToByte(m_color.b), ToByte(m_color.a)};
    for (MeshVertex vertex : stream) {
        vertex.position.x += offset.x;
        vertex.position.y += offset.y;
        std::uint8_t alpha = color.a;
        if (m_useGraphicAlpha) {
            // Multiplies two alphas as fractions of 255, with 127 added to round: 128 and 127 give
            // 16383 / 255, which is 64, where plain division would give 63.
            alpha = static_cast<std::uint8_t>((alpha * vertex.color.a + 127) / 255);
        }
        vertex.color = {color.r, color.g, color.b, alpha};
        out.push_back(vertex);
    }
}

void ShadowEffect::ModifyMesh(MeshBuilder& builder) {
    std::vector<MeshVertex> stream = builder.TriangleStream();
    std::vector<MeshVertex> out;
    out.reserve(stream.size() * 2);
    AddCopy(stream, m_distance, out);
    // The originals go last so that they are drawn over the shadow.
    out.insert(out.end(), stream.begin(), stream.end());
    // The builder still holds the original triangles, which would otherwise be drawn a second time
    // beneath the copies.
    builder.Clear();
    builder.AddTriangleStream(out);
}

void OutlineEffect::ModifyMesh(MeshBuilder& builder) {
    std::vector<MeshVertex> stream = builder.TriangleStream();
    std::vector<MeshVertex> out;
    // Four copies and the original: 6 vertices become 30.
    out.reserve(stream.size() * 5);
    Vector2 d = Distance();
    // One copy per diagonal: a distance of (1, -1) gives (1, -1), (1, 1), (-1, -1) and (-1, 1), so
    // the signs of the distance do not alter the outline's shape.
    for (Vector2 offset :
         {Vector2{d.x, d.y}, Vector2{d.x, -d.y}, Vector2{-d.x, d.y}, Vector2{-d.x, -d.y}}) {
        AddCopy(stream, offset, out);
    }
    out.insert(out.end(), stream.begin(), stream.end());
    builder.Clear();
    builder.AddTriangleStream(out);
}

}  // namespace engine

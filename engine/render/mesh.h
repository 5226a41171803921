#pragma once

#include <array>

#include <cstdint>
#include <vector>

#include "engine/assets/texture2d.h"
#include "engine/core/math.h"

namespace engine {

// One corner of a drawn triangle. Positions are in the space the draw item's transform maps to
// target pixels (canvas space for UI meshes). Normal and tangent travel with the mesh for
// backends and passes that light it; the software passes read position, colour and uvs.
struct MeshVertex {
    Vector3 position;
    Color32 color{255, 255, 255, 255};
    Vector2 uv0;
    Vector2 uv1;
    Vector3 normal{0, 0, -1};
    Vector4 tangent{1, 0, 0, -1};
};

// Triangles over shared vertices, three indices per triangle.
// The corners of an axis-aligned rectangle with uv0 spanning `uv` and one colour: lower-left,
// upper-left, upper-right, lower-right, the order quads are added in.
inline std::array<MeshVertex, 4> RectCorners(Rect rect, Rect uv, Color32 color) {
    auto corner = [&](float x, float y, float u, float v) {
        MeshVertex vertex;
        vertex.position = {x, y, 0};
        vertex.color = color;
        vertex.uv0 = {u, v};
        return vertex;
    };
    return {corner(rect.x, rect.y, uv.x, uv.y), corner(rect.x, rect.YMax(), uv.x, uv.YMax()),
            corner(rect.XMax(), rect.YMax(), uv.XMax(), uv.YMax()),
            corner(rect.XMax(), rect.y, uv.XMax(), uv.y)};
}

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;

    void Clear() {
        vertices.clear();
        indices.clear();
    }
    void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        indices.insert(indices.end(), {a, b, c});
    }
    // Four corners in order, as the triangles (a, b, c) and (c, d, a).
    void AddQuad(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c,
                 const MeshVertex& d) {
        auto first = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        AddTriangle(first, first + 1, first + 2);
        AddTriangle(first + 2, first + 3, first);
    }
    // An axis-aligned rectangle with uv0 spanning `uv` and one colour.
    void AddRect(Rect rect, Rect uv = {0, 0, 1, 1}, Color32 color = {255, 255, 255, 255});
};

inline void Mesh::AddRect(Rect rect, Rect uv, Color32 color) {
    const auto corners = RectCorners(rect, uv, color);
    AddQuad(corners[0], corners[1], corners[2], corners[3]);
}

}  // namespace engine

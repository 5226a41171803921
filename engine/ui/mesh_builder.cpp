/*
 * Builds a triangle mesh as a vertex list plus indices into it, three to a triangle. Shapes come
 * in as indexed quads that share corners or as streams that share none, and both append to what is
 * already there. A modifier can take the TriangleStream, rework it, call Clear and add it back;
 * without the Clear the old triangles would stay beside the new ones.
 */
#include "engine/ui/mesh_builder.h"

#include <string>

#include "engine/core/errors.h"

namespace engine {

void MeshBuilder::Clear() {
    m_vertices.clear();
    m_indices.clear();
}

void MeshBuilder::AddVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1,
                            Vector3 normal, Vector4 tangent) {
    m_vertices.push_back(MeshVertex{position, color, uv0, uv1, normal, tangent});
}

void MeshBuilder::AddTriangle(int a, int b, int c) {
    // All three are checked before anything is stored, so a bad index leaves the triangles as they
    // were.
    CheckIndex(a);
    CheckIndex(b);
    CheckIndex(c);
    m_indices.insert(m_indices.end(), {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                       static_cast<std::uint32_t>(c)});
}

void MeshBuilder::AddQuad(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c,
                          const MeshVertex& d) {
    // Read before the insert: with 8 vertices present the triangles are (8, 9, 10) and (10, 11,
    // 8).
    int first = VertexCount();
    m_vertices.insert(m_vertices.end(), {a, b, c, d});
    AddTriangle(first, first + 1, first + 2);
    AddTriangle(first + 2, first + 3, first);
}

void MeshBuilder::AddRect(Rect rect, Rect uv, Color32 color) {
    const auto corners = RectCorners(rect, uv, color);
    AddQuad(corners[0], corners[1], corners[2], corners[3]);
}

// The stream must not view this builder's own vertices, since growing the vector can move them.
void MeshBuilder::AddTriangleStream(std::span<const MeshVertex> stream) {
    if (stream.size() % 3 != 0) {
        throw ArgumentError("a triangle stream of " + std::to_string(stream.size()) +
                            " vertices is not whole triangles");
    }
    auto first = static_cast<std::uint32_t>(m_vertices.size());
    m_vertices.insert(m_vertices.end(), stream.begin(), stream.end());
    for (std::uint32_t i = 0; i < stream.size(); ++i) {
        m_indices.push_back(first + i);
    }
}

// Follows the indices, so shared corners are repeated and vertices no triangle uses are dropped.
std::vector<MeshVertex> MeshBuilder::TriangleStream() const {
    std::vector<MeshVertex> stream;
    stream.reserve(m_indices.size());
    for (std::uint32_t index : m_indices) {
        stream.push_back(m_vertices[index]);
    }
    return stream;
}

MeshVertex MeshBuilder::GetVertex(int index) const {
    CheckIndex(index);
    return m_vertices[static_cast<size_t>(index)];
}

void MeshBuilder::SetVertex(int index, const MeshVertex& vertex) {
    CheckIndex(index);
    m_vertices[static_cast<size_t>(index)] = vertex;
}

void MeshBuilder::FillMesh(Mesh& mesh) const {
    mesh.vertices = m_vertices;
    mesh.indices = m_indices;
}

void MeshBuilder::CheckIndex(int index) const {
    if (index < 0 || index >= VertexCount()) {
        throw IndexOutOfRangeError("vertex " + std::to_string(index) + " of " +
                                   std::to_string(VertexCount()));
    }
}

}  // namespace engine

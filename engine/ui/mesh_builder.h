#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace engine {

// Collects the vertices and triangles a graphic fills and its mesh modifiers rework, then hands
// them to the graphic's mesh in one go.
class MeshBuilder {
  public:
    void Clear();

    int VertexCount() const { return static_cast<int>(m_vertices.size()); }
    // Three entries per triangle.
    int IndexCount() const { return static_cast<int>(m_indices.size()); }

    void AddVertex(const MeshVertex& vertex) { m_vertices.push_back(vertex); }
    void AddVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1 = {},
                   Vector3 normal = {0, 0, -1}, Vector4 tangent = {1, 0, 0, -1});
    // Throws IndexOutOfRangeError for an index past the vertices added so far.
    void AddTriangle(int a, int b, int c);
    // Four corners in order, as the triangles (0, 1, 2) and (2, 3, 0).
    void AddQuad(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c,
                 const MeshVertex& d);
    // An axis-aligned rectangle with uv0 spanning `uv` and one colour, as a quad.
    void AddRect(Rect rect, Rect uv, Color32 color);
    // Vertices three to a triangle, none shared: the form a modifier works on. A quad is six
    // entries, its corners in the order 0, 1, 2, 2, 3, 0. Throws ArgumentError when the count is
    // not a multiple of three.
    void AddTriangleStream(std::span<const MeshVertex> stream);
    // The triangles as such a stream.
    std::vector<MeshVertex> TriangleStream() const;

    // Throw IndexOutOfRangeError for an index outside the vertices.
    MeshVertex GetVertex(int index) const;
    void SetVertex(int index, const MeshVertex& vertex);

    const std::vector<MeshVertex>& Vertices() const { return m_vertices; }
    const std::vector<std::uint32_t>& Indices() const { return m_indices; }

    // Replaces the mesh's contents with what was built.
    void FillMesh(Mesh& mesh) const;

  private:
    void CheckIndex(int index) const;

    std::vector<MeshVertex> m_vertices;
    std::vector<std::uint32_t> m_indices;
};

}  // namespace engine

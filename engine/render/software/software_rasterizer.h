#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/mesh.h"
#include "engine/render/render_backend.h"
#include "engine/render/software/shader_pass.h"

namespace engine {

// The CPU backend: draws triangles into RGBA8 render textures with exact coverage (integer edge
// functions on a 1/256-pixel grid, top-left fill rule: a pixel whose centre lies on an edge
// shared by two triangles belongs to exactly one of them). Inputs are interpolated linearly in
// target space (no perspective). Triangles reaching more than a million pixels off the target
// are dropped.
class SoftwareRasterizer : public RenderBackend {
  public:
    SoftwareRasterizer(int width, int height,
                       ShaderPassRegistry& passes = ShaderPassRegistry::Global());
    ~SoftwareRasterizer() override;

    RenderTexture& FrameBuffer() override { return *m_frame; }
    void Clear(RenderTexture* target, Color color, std::uint8_t stencil = 0) override;
    void Submit(const DrawList& list) override;
    // Throws ArgumentError for a mesh whose index count is not a multiple of three and
    // IndexOutOfRangeError for an index past its vertices; nothing is drawn then.
    void Draw(const DrawItem& item);
    // Throws ArgumentError when source and destination are the same texture.
    void Blit(const Texture2D& source, RenderTexture& destination,
              const Material* material = nullptr, int pass = 0) override;

    // Pixels that passed coverage, clip and stencil since the last reset.
    std::uint64_t PixelsDrawn() const { return m_pixelsDrawn; }
    void ResetStatistics() { m_pixelsDrawn = 0; }

    // Two triangles in a row of the index list that share an edge from opposite sides (a quad)
    // cover disjoint pixels, so they are walked together: per row one stencil scan, one blend
    // and one stencil update over both. On by default; off draws every triangle by itself, the
    // same pixels more slowly (tests compare the two).
    void SetFastPaths(bool enabled) { m_fastPaths = enabled; }
    bool FastPaths() const { return m_fastPaths; }

  private:
    static constexpr int kAttributes = 10;
    struct Vertex {
        std::int64_t x = 0, y = 0;  // target pixels in 1/256ths
        std::array<float, kAttributes> attributes{};
        bool valid = false;
    };
    struct Setup;
    struct StencilRules;
    struct Triangle;
    // Pixels [x0, x1) of one row covered by one triangle.
    struct Piece {
        int x0, x1;
        const Triangle* triangle;
    };

    void DrawWith(const DrawItem& item, const Texture2D* mainTexture);
    // Draws `count` triangles (one, or two covering disjoint pixels), three corners each, row
    // by row together.
    void DrawTriangles(const Setup& setup, const Vertex* const* corners, int count);
    // Pieces of row y, in x order, each starting where the one before ends.
    void DrawRow(const Setup& setup, int y, const Piece* pieces, int count);
    // Shades `count` pixels of a triangle from (x, y) on into `shaded`.
    void ShadePiece(const Setup& setup, const Triangle& triangle, int y, int x, int count,
                    std::uint32_t* shaded);
    // Blends the first `count` shaded colours into `row`, keeping what the colour mask keeps.
    void BlendRun(const Setup& setup, std::uint8_t* row, int count);
    static void UpdateStencil(const Setup& setup, std::uint8_t* stencil, int count);

    std::shared_ptr<RenderTexture> m_frame;
    ShaderPassRegistry& m_passes;
    std::vector<Vertex> m_vertices;
    std::vector<std::uint32_t> m_shaded;
    // The rules of the stencil state drawn last.
    std::unique_ptr<StencilRules> m_stencilRules;
    Mesh m_blitMesh;
    std::uint64_t m_pixelsDrawn = 0;
    bool m_fastPaths = true;
};

}  // namespace engine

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

  private:
    static constexpr int kAttributes = 10;
    struct Vertex {
        std::int64_t x = 0, y = 0;  // target pixels in 1/256ths
        std::array<float, kAttributes> attributes{};
        bool valid = false;
    };
    struct Setup;

    void DrawWith(const DrawItem& item, const Texture2D* mainTexture);
    void RasterizeTriangle(const Setup& setup, const Vertex& a, const Vertex& b, const Vertex& c);
    void DrawRun(const Setup& setup, int y, int x0, int x1, const float* base, const float* dx,
                 const float* dy, bool flatColor);
    static void UpdateStencil(const Setup& setup, std::uint8_t* stencil, int count);

    std::shared_ptr<RenderTexture> m_frame;
    ShaderPassRegistry& m_passes;
    std::vector<Vertex> m_vertices;
    std::vector<std::uint32_t> m_shaded;
    Mesh m_blitMesh;
    std::uint64_t m_pixelsDrawn = 0;
};

}  // namespace engine

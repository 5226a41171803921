#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/render/render_texture.h"
#include "engine/render/stencil_state.h"

namespace engine {

// How a drawn colour meets the target's. Normal: colour is straight alpha,
// rgb = src * a + dst * (1 - a). Premultiplied: colour already carries its alpha,
// rgb = src + dst * (1 - a). Both give alpha = a + dst.a * (1 - a). Replace writes the colour as
// it is (copies, blits).
enum class BlendMode : std::uint8_t { Normal, Premultiplied, Replace };

// Which channels a draw writes; a draw with none still updates the stencil.
enum ColorWriteMask : std::uint8_t {
    kColorWriteNone = 0,
    kColorWriteRed = 1,
    kColorWriteGreen = 2,
    kColorWriteBlue = 4,
    kColorWriteAlpha = 8,
    kColorWriteAll = 15,
};

// A rectangle of whole target pixels, from (x, y) (bottom-left) for width by height.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const PixelRect&) const = default;
};

// The material name of the texture a pass samples by default, and of its tint colour.
inline constexpr std::string_view kMainTextureName = "_MainTex";
inline constexpr std::string_view kTintColorName = "_Color";
// A baked light map a renderer's drawing puts on its material: the texture, and the scale (x, y)
// and offset (z, w) that take the mesh's second uv set into it. The default pass multiplies the
// colour by it.
inline constexpr std::string_view kLightMapTextureName = "_LightMap";
inline constexpr std::string_view kLightMapScaleOffsetName = "_LightMapScaleOffset";
// The shader drawn when a material has none, or names one no backend knows.
inline constexpr std::string_view kDefaultUiShaderName = "UI/Default";

// One mesh drawn with one material into one target. The mesh and material are borrowed: they
// must outlive the draw list's submission.
struct DrawItem {
    const Mesh* mesh = nullptr;
    // Null draws with the default UI shader, untextured and untinted.
    const Material* material = nullptr;
    // Which pass of the material's shader draws it.
    int pass = 0;
    // Maps mesh positions (x, y) to target pixels, y up from the bottom-left corner.
    Matrix4x4 toTarget = Matrix4x4::Identity();
    BlendMode blend = BlendMode::Normal;
    StencilState stencil;
    std::uint8_t colorMask = kColorWriteAll;
    // Pixels outside it are not touched.
    std::optional<PixelRect> clip;
    // Null is the frame buffer.
    RenderTexture* target = nullptr;
};

// A frame's draws in the order they are to happen.
class DrawList {
  public:
    void Add(const DrawItem& item) { m_items.push_back(item); }
    void Clear() { m_items.clear(); }
    const std::vector<DrawItem>& Items() const { return m_items; }
    bool Empty() const { return m_items.empty(); }

  private:
    std::vector<DrawItem> m_items;
};

}  // namespace engine

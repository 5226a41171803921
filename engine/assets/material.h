#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/shader.h"
#include "engine/assets/texture2d.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/stencil_state.h"

namespace engine {

// A shader with named parameters: floats, vectors, colours and textures. Reading a parameter
// that was never set gives zero (or no texture); `Has...` tells them apart. A material also says
// how its draws meet the stencil buffer and which colour channels they write; by default they
// ignore the stencil and write every channel.
class Material : public Object {
  public:
    // The colour channels as ColorWriteMask bits (engine/render/draw_list.h).
    static constexpr std::uint8_t kAllColorChannels = 0x0F;

    Material(std::string name, std::shared_ptr<Shader> shader);
    // A copy of `source`'s shader, parameters, stencil state and colour mask under a new name (a
    // material instance).
    Material(std::string name, const Material& source);

    const std::shared_ptr<Shader>& GetShader() const { return m_shader; }
    void SetShader(std::shared_ptr<Shader> shader);
    // Takes `source`'s shader and parameters, keeping this material's stencil state and colour
    // mask.
    void CopyShaderAndParameters(const Material& source);

    const StencilState& Stencil() const { return m_stencil; }
    void SetStencil(const StencilState& stencil);
    std::uint8_t ColorMask() const { return m_colorMask; }
    void SetColorMask(std::uint8_t mask);

    // Grows with every change of the shader, a parameter, the stencil state or the colour mask,
    // so a copy can tell that it is behind its source.
    std::uint64_t Revision() const { return m_revision; }

    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    bool HasFloat(std::string_view name) const { return m_floats.contains(name); }
    void SetVector(std::string_view name, Vector4 value);
    Vector4 GetVector(std::string_view name) const;
    bool HasVector(std::string_view name) const { return m_vectors.contains(name); }
    void SetColor(std::string_view name, Color value);
    Color GetColor(std::string_view name) const;
    bool HasColor(std::string_view name) const { return m_colors.contains(name); }
    void SetTexture(std::string_view name, std::shared_ptr<Texture2D> texture);
    std::shared_ptr<Texture2D> GetTexture(std::string_view name) const;
    bool HasTexture(std::string_view name) const { return m_textures.contains(name); }
    // Whether any parameter of that name is set.
    bool HasProperty(std::string_view name) const;

    // How a texture property is laid over the uvs: a pass sampling it reads at
    // uv * scale + offset. Unset: scale (1, 1), offset (0, 0). The default pass honours the
    // transform of "_MainTex".
    void SetTextureOffset(std::string_view name, Vector2 offset);
    Vector2 TextureOffset(std::string_view name) const;
    void SetTextureScale(std::string_view name, Vector2 scale);
    Vector2 TextureScale(std::string_view name) const;

    const std::map<std::string, float, std::less<>>& Floats() const { return m_floats; }
    const std::map<std::string, Vector4, std::less<>>& Vectors() const { return m_vectors; }
    const std::map<std::string, Color, std::less<>>& Colors() const { return m_colors; }
    const std::map<std::string, std::shared_ptr<Texture2D>, std::less<>>& Textures() const {
        return m_textures;
    }

  private:
    std::shared_ptr<Shader> m_shader;
    std::map<std::string, float, std::less<>> m_floats;
    std::map<std::string, Vector4, std::less<>> m_vectors;
    std::map<std::string, Color, std::less<>> m_colors;
    std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> m_textures;
    struct TextureTransform {
        Vector2 scale{1, 1};
        Vector2 offset{0, 0};
    };
    std::map<std::string, TextureTransform, std::less<>> m_textureTransforms;
    // The transform of a texture property, made when missing, about to change.
    TextureTransform& TransformOf(std::string_view name);
    StencilState m_stencil;
    std::uint8_t m_colorMask = kAllColorChannels;
    std::uint64_t m_revision = 0;
};

}  // namespace engine

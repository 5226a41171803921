#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/shader.h"
#include "engine/assets/texture2d.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

// A shader with named parameters: floats, vectors, colours and textures. Reading a parameter
// that was never set gives zero (or no texture); `Has...` tells them apart.
class Material : public Object {
  public:
    Material(std::string name, std::shared_ptr<Shader> shader);
    // A copy of `source`'s shader and parameters under a new name (a material instance).
    Material(std::string name, const Material& source);

    const std::shared_ptr<Shader>& GetShader() const { return m_shader; }
    void SetShader(std::shared_ptr<Shader> shader) { m_shader = std::move(shader); }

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
};

}  // namespace engine

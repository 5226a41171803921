/*
 * Keeps a material's parameters in one map per type, keyed by name, beside its shader and draw
 * state. Each setter call raises the revision by one, even when the new value equals the old.
 * Reads do not add entries, so an unset name stays unset after it is asked for.
 */
#include "engine/assets/material.h"

#include "engine/render/draw_list.h"

namespace engine {

// The header repeats this value without including draw_list.h; the build stops if the two drift
// apart.
static_assert(Material::kAllColorChannels == kColorWriteAll);

namespace {

template <class Map, class Value>
void Set(Map& map, std::string_view name, Value value) {
    // The search takes the string_view as it is, so a string is built only for a new name.
    if (auto found = map.find(name); found != map.end()) {
        found->second = std::move(value);
    } else {
        map.emplace(std::string(name), std::move(value));
    }
}

template <class Map>
typename Map::mapped_type Get(const Map& map, std::string_view name) {
    auto found = map.find(name);
    return found == map.end() ? typename Map::mapped_type{} : found->second;
}

}  // namespace

Material::Material(std::string name, std::shared_ptr<Shader> shader)
    : Object(std::move(name)), m_shader(std::move(shader)) {}

// Shader and textures are shared with the source, not duplicated. The revision is not copied: the
// new material counts from 0, so its number says nothing about the source's.
Material::Material(std::string name, const Material& source)
    : Object(std::move(name)),
      m_shader(source.m_shader),
      m_floats(source.m_floats),
      m_vectors(source.m_vectors),
      m_colors(source.m_colors),
      m_textures(source.m_textures),
      m_textureTransforms(source.m_textureTransforms),
      m_stencil(source.m_stencil),
      m_colorMask(source.m_colorMask) {}

void Material::SetShader(std::shared_ptr<Shader> shader) {
    m_shader = std::move(shader);
    ++m_revision;
}

// Parameters that `source` lacks disappear, because whole maps are replaced. All of it counts as
// one revision.
void Material::CopyShaderAndParameters(const Material& source) {
    m_shader = source.m_shader;
    m_floats = source.m_floats;
    m_vectors = source.m_vectors;
    m_colors = source.m_colors;
    m_textures = source.m_textures;
    m_textureTransforms = source.m_textureTransforms;
    ++m_revision;
}

void Material::SetStencil(const StencilState& stencil) {
    m_stencil = stencil;
    ++m_revision;
}

void Material::SetColorMask(std::uint8_t mask) {
    // Bits above the four channels are dropped: 0xF3 becomes 0x03.
    m_colorMask = mask & kAllColorChannels;
    ++m_revision;
}

void Material::SetFloat(std::string_view name, float value) {
    Set(m_floats, name, value);
    ++m_revision;
}
float Material::GetFloat(std::string_view name) const {
    return Get(m_floats, name);
}
void Material::SetVector(std::string_view name, Vector4 value) {
    Set(m_vectors, name, value);
    ++m_revision;
}
Vector4 Material::GetVector(std::string_view name) const {
    return Get(m_vectors, name);
}
void Material::SetColor(std::string_view name, Color value) {
    Set(m_colors, name, value);
    ++m_revision;
}

Color Material::GetColor(std::string_view name) const {
    auto found = m_colors.find(name);
    // Names Color::Clear() outright, so the result does not depend on what a default Color holds.
    return found == m_colors.end() ? Color::Clear() : found->second;
}

void Material::SetTexture(std::string_view name, std::shared_ptr<Texture2D> texture) {
    // A null texture is stored too, so HasTexture is then true while GetTexture gives null.
    Set(m_textures, name, std::move(texture));
    ++m_revision;
}

std::shared_ptr<Texture2D> Material::GetTexture(std::string_view name) const {
    return Get(m_textures, name);
}

// The revision is raised here, so callers only write through the reference. A new entry starts
// neutral, so setting the offset alone leaves the scale at (1, 1).
Material::TextureTransform& Material::TransformOf(std::string_view name) {
    auto found = m_textureTransforms.find(name);
    if (found == m_textureTransforms.end()) {
        found = m_textureTransforms.emplace(std::string(name), TextureTransform{}).first;
    }
    ++m_revision;
    return found->second;
}

void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
    TransformOf(name).offset = offset;
}

Vector2 Material::TextureOffset(std::string_view name) const {
    auto found = m_textureTransforms.find(name);
    return found == m_textureTransforms.end() ? Vector2{0, 0} : found->second.offset;
}

void Material::SetTextureScale(std::string_view name, Vector2 scale) {
    TransformOf(name).scale = scale;
}

Vector2 Material::TextureScale(std::string_view name) const {
    auto found = m_textureTransforms.find(name);
    return found == m_textureTransforms.end() ? Vector2{1, 1} : found->second.scale;
}

bool Material::HasProperty(std::string_view name) const {
    // Texture transforms do not count: a name with only an offset set gives false.
    return HasFloat(name) || HasVector(name) || HasColor(name) || HasTexture(name);
}

}  // namespace engine

/*
 * Maps a shader name and pass index to the functions that draw it. The constructor registers the
 * built-in passes, `Register` adds or replaces entries, and `Resolve` looks one up for a draw
 * through `Find`, falling back to the default UI pass. That fallback must stay registered, because
 * `Resolve` dereferences it unchecked.
 */
#include "engine/render/software/shader_pass.h"

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/render/draw_list.h"
#include "engine/render/software/circle_hole_pass.h"
#include "engine/render/software/image_effect_passes.h"
#include "engine/render/software/ui_default_pass.h"

namespace engine {

ShaderPassRegistry::ShaderPassRegistry() {
    Register<UiDefaultPass>(kDefaultUiShaderName, 0);
    Register<CircleHolePass>(CircleHolePass::kShaderName, 0);
    RegisterImageEffectPasses(*this);
}

ShaderPassRegistry& ShaderPassRegistry::Global() {
    // Built on the first call, with the built-in passes already in place.
    static ShaderPassRegistry registry;
    return registry;
}

void ShaderPassRegistry::Register(std::string_view shaderName, int index, ShaderPass pass) {
    if (index < 0) {
        throw ArgumentError("a shader pass index cannot be negative");
    }
    auto found = m_shaders.find(shaderName);
    if (found == m_shaders.end()) {
        found = m_shaders.emplace(std::string(shaderName), std::vector<ShaderPass>{}).first;
    }
    std::vector<ShaderPass>& passes = found->second;
    if (passes.size() <= static_cast<size_t>(index)) {
        // Skipped indices become invalid passes: registering index 2 first leaves holes at 0 and
        // 1, which `Find` reports as null. Growing the list can move its passes, so pointers from
        // an earlier `Find` may dangle.
        passes.resize(static_cast<size_t>(index) + 1);
    }
    passes[static_cast<size_t>(index)] = pass;
}

const ShaderPass* ShaderPassRegistry::Find(std::string_view shaderName, int index) const {
    auto found = m_shaders.find(shaderName);
    // The negative check comes before the cast, which would turn -1 into a huge index.
    if (found == m_shaders.end() || index < 0 ||
        static_cast<size_t>(index) >= found->second.size()) {
        return nullptr;
    }
    const ShaderPass& pass = found->second[static_cast<size_t>(index)];
    return pass.IsValid() ? &pass : nullptr;
}

const ShaderPass& ShaderPassRegistry::Resolve(std::string_view shaderName, int index) {
    if (const ShaderPass* pass = Find(shaderName, index)) {
        return *pass;
    }
    std::string key = std::string(shaderName) + "#" + std::to_string(index);
    // `insert` reports whether the key is new, so each name and index pair warns once.
    if (m_warned.insert(key).second) {
        Debug::LogWarning("shader '" + std::string(shaderName) + "' has no pass " +
                          std::to_string(index) + "; drawing with " +
                          std::string(kDefaultUiShaderName));
    }
    return *Find(kDefaultUiShaderName, 0);
}

// Holes count too: a shader with just index 2 registered has a count of 3.
int ShaderPassRegistry::PassCount(std::string_view shaderName) const {
    auto found = m_shaders.find(shaderName);
    return found == m_shaders.end() ? 0 : static_cast<int>(found->second.size());
}

}  // namespace engine

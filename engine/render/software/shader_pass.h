#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/math.h"

namespace engine {

// What a pass sees once per draw.
struct PassContext {
    // May be null (then the pass draws with its defaults).
    const Material* material = nullptr;
    // The material's "_MainTex", or the source of a blit; may be null.
    const Texture2D* mainTexture = nullptr;
    int targetWidth = 0;
    int targetHeight = 0;
};

// A horizontal run of pixels to colour: the interpolated inputs at the centre of its first pixel
// and their change from one pixel to the next.
struct SpanInputs {
    int x = 0, y = 0, count = 0;
    Vector2 uv0, uv0Step;
    Vector2 uv1, uv1Step;
    // Vertex colour, 0..1 per channel.
    Vector4 color, colorStep;
    // The mesh-space position (canvas space for UI meshes).
    Vector2 canvas, canvasStep;
    // Whether the vertex colour is the same over the whole triangle.
    bool flatColor = false;
};

// A shader pass of the software backend: `Prepare` reads the material once per draw into a
// small state, `Shade` colours one span at a time into packed RGBA words (R, G, B, A bytes in
// memory order). A pass is written as a type with
//     struct State { ... };  // trivially copyable, at most kStateSize bytes
//     static State Prepare(const PassContext&);
//     static void Shade(const State&, const SpanInputs&, std::uint32_t* out);
// and registered by `ShaderPassRegistry::Register<Pass>(shaderName, index)`.
class ShaderPass {
  public:
    static constexpr size_t kStateSize = 256;
    struct State {
        alignas(16) std::byte bytes[kStateSize];
    };
    using PrepareFunction = void (*)(const PassContext&, State&);
    using ShadeFunction = void (*)(const State&, const SpanInputs&, std::uint32_t*);

    template <class Pass>
    static ShaderPass Of() {
        using PassState = typename Pass::State;
        static_assert(std::is_trivially_copyable_v<PassState>);
        static_assert(sizeof(PassState) <= kStateSize && alignof(PassState) <= 16);
        ShaderPass pass;
        pass.m_prepare = [](const PassContext& context, State& state) {
            new (state.bytes) PassState(Pass::Prepare(context));
        };
        pass.m_shade = [](const State& state, const SpanInputs& span, std::uint32_t* out) {
            Pass::Shade(*std::launder(reinterpret_cast<const PassState*>(state.bytes)), span, out);
        };
        return pass;
    }

    // A default-made pass is a hole in a shader's pass list, never drawn with.
    bool IsValid() const { return m_prepare != nullptr; }
    void Prepare(const PassContext& context, State& state) const { m_prepare(context, state); }
    void Shade(const State& state, const SpanInputs& span, std::uint32_t* out) const {
        m_shade(state, span, out);
    }

  private:
    PrepareFunction m_prepare = nullptr;
    ShadeFunction m_shade = nullptr;
};

// Shader passes by shader name and pass index. The global registry starts with the default UI
// shader; effects register theirs at start-up, on the main thread.
class ShaderPassRegistry {
  public:
    // With the built-in passes registered.
    ShaderPassRegistry();

    static ShaderPassRegistry& Global();

    // Replaces a pass registered before under the same name and index.
    void Register(std::string_view shaderName, int index, ShaderPass pass);
    template <class Pass>
    void Register(std::string_view shaderName, int index = 0) {
        Register(shaderName, index, ShaderPass::Of<Pass>());
    }

    // Null when the shader or its pass is unknown.
    const ShaderPass* Find(std::string_view shaderName, int index) const;
    // The pass for a draw: the named one, else the default UI pass (logging a warning the first
    // time a name is missed).
    const ShaderPass& Resolve(std::string_view shaderName, int index);
    int PassCount(std::string_view shaderName) const;

  private:
    std::map<std::string, std::vector<ShaderPass>, std::less<>> m_shaders;
    std::set<std::string, std::less<>> m_warned;
};

}  // namespace engine

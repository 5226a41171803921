#pragma once

#include <cstdint>

#include "engine/render/software/shader_pass.h"
#include "engine/render/software/texture_sampler.h"

namespace engine {

// The default UI pass: main texture (white without one) times vertex colour times the
// material's "_Color" tint (white when unset). The main texture is read at
// uv0 * scale + offset of the material's "_MainTex" transform. With a "_LightMap" texture the
// colour (not its alpha) is multiplied by it, read at uv1 * "_LightMapScaleOffset".xy + .zw.
struct UiDefaultPass {
    struct State {
        TextureSampler sampler;
        // Tint, 0..255 per channel.
        std::uint32_t tint[4];
        // The main texture's transform, and whether it is other than the identity.
        float uvScale[2];
        float uvOffset[2];
        bool transformed;
        bool lit;
        TextureSampler lightMap;
        float lightScale[2];
        float lightOffset[2];
    };
    static State Prepare(const PassContext& context);
    static void Shade(const State& state, const SpanInputs& span, std::uint32_t* out);
};

}  // namespace engine

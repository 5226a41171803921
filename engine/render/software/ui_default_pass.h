#pragma once

#include <cstdint>

#include "engine/render/software/shader_pass.h"
#include "engine/render/software/texture_sampler.h"

namespace engine {

// The default UI pass: main texture (white without one) times vertex colour times the
// material's "_Color" tint (white when unset).
struct UiDefaultPass {
    struct State {
        TextureSampler sampler;
        // Tint, 0..255 per channel.
        std::uint32_t tint[4];
    };
    static State Prepare(const PassContext& context);
    static void Shade(const State& state, const SpanInputs& span, std::uint32_t* out);
};

}  // namespace engine

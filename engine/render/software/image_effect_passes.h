#pragma once

#include <cstdint>

#include "engine/render/software/shader_pass.h"
#include "engine/render/software/texture_sampler.h"
#include "engine/render/software/ui_default_pass.h"

namespace engine {

// Pass 0 of the blur: four samples of the main texture around each pixel, a quarter of the
// pixel's footprint in the source off its centre on both axes, averaged. Read bilinear, each
// sample is the mean of the 2 x 2 texels around it, so a copy at a quarter of the size averages
// the 4 x 4 texels each pixel covers.
struct BlurDownsamplePass {
    struct State {
        TextureSampler sampler;
        float offsetU;
        float offsetV;
    };
    static State Prepare(const PassContext& context);
    static void Shade(const State& state, const SpanInputs& span, std::uint32_t* out);
};

// Passes 1 and 2 of the blur: seven samples along one axis, "_DownSampleValue" source texels
// apart, weighted 5, 22, 60, 82, 60, 22, 5 (of 256).
struct BlurStepPass {
    struct State {
        TextureSampler sampler;
        float stepU;
        float stepV;
    };
    static State PrepareAlong(const PassContext& context, bool vertical);
    static void Shade(const State& state, const SpanInputs& span, std::uint32_t* out);
};

struct BlurVerticalPass : BlurStepPass {
    static State Prepare(const PassContext& context) { return PrepareAlong(context, true); }
};

struct BlurHorizontalPass : BlurStepPass {
    static State Prepare(const PassContext& context) { return PrepareAlong(context, false); }
};

// "UI/DeadAlive": see effect_shaders.h.
struct DeadAlivePass {
    struct State {
        UiDefaultPass::State base;
        // How much of the colour is kept, 0..256.
        std::uint32_t keep;
    };
    static State Prepare(const PassContext& context);
    static void Shade(const State& state, const SpanInputs& span, std::uint32_t* out);
};

// Registers the blur's three passes and the dead/alive pass.
void RegisterImageEffectPasses(ShaderPassRegistry& registry);

}  // namespace engine

#pragma once

#include <cstdint>

#include "engine/render/software/shader_pass.h"
#include "engine/render/software/ui_default_pass.h"

namespace engine {

// "UI/CircleHole": the default UI pass everywhere outside a circle, nothing inside it. The circle
// is centred on the x and y of the material's vector "_Center" in mesh space, with the radius
// "_Slider"; its edge fades over one pixel. A radius of zero or less leaves no hole.
struct CircleHolePass {
    static constexpr const char* kShaderName = "UI/CircleHole";

    struct State {
        UiDefaultPass::State base;
        float centerX;
        float centerY;
        float radius;
    };
    static State Prepare(const PassContext& context);
    static void Shade(const State& state, const SpanInputs& span, std::uint32_t* out);
};

}  // namespace engine

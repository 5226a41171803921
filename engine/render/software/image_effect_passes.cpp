/*
 * Shades the blur's downsample and its two one-axis steps, and a pass that fades the default UI
 * colours towards grey. Each `Prepare` turns material values and sizes into a small state, and
 * `Shade` works from that state and the span alone. The blur passes split a span into chunks that
 * fit fixed stack buffers, sample a whole chunk for one tap at a time, then combine the taps with
 * all four channels in one 64-bit word.
 */
#include "engine/render/software/image_effect_passes.h"

#include <algorithm>
#include <cmath>

#include "engine/render/effect_shaders.h"
#include "engine/render/software/pixel.h"

namespace engine {
namespace {

constexpr int kChunk = 256;
// Half of 256 in each 16-bit lane, so that the later shift by 8 rounds instead of truncating.
constexpr std::uint64_t kHalfLanes = 0x0080008000800080ull;

// Returns at least 1, also for a missing texture, so the result can be divided by.
float TexelsOf(const Texture2D* texture, bool vertical) {
    if (!texture) {
        return 1;
    }
    return static_cast<float>(std::max(1, vertical ? texture->Height() : texture->Width()));
}

}  // namespace

BlurDownsamplePass::State BlurDownsamplePass::Prepare(const PassContext& context) {
    // A quarter of a target pixel's footprint, in uv: (source / target) / 4 source texels.
    float width = static_cast<float>(std::max(1, context.targetWidth));
    float height = static_cast<float>(std::max(1, context.targetHeight));
    // For a source 400 wide and a target 100 wide, 0.25 / 100 = 0.0025 in uv, which is one source
    // texel.
    return {TextureSampler(context.mainTexture), 0.25f / width, 0.25f / height};
}

void BlurDownsamplePass::Shade(const State& state, const SpanInputs& span, std::uint32_t* out) {
    std::uint32_t taps[4][kChunk];
    const Vector2 offsets[4] = {{-state.offsetU, -state.offsetV},
                                {state.offsetU, -state.offsetV},
                                {-state.offsetU, state.offsetV},
                                {state.offsetU, state.offsetV}};
    for (int done = 0; done < span.count; done += kChunk) {
        int count = std::min(kChunk, span.count - done);
        // Computed from the span's start for each chunk, so rounding errors do not build up from
        // chunk to chunk.
        Vector2 uv = span.uv0 + span.uv0Step * static_cast<float>(done);
        for (int t = 0; t < 4; ++t) {
            state.sampler.SampleSpan(uv + offsets[t], span.uv0Step, count, taps[t]);
        }
        for (int i = 0; i < count; ++i) {
            std::uint64_t sum = pixel::Expand(taps[0][i]) + pixel::Expand(taps[1][i]) +
                                pixel::Expand(taps[2][i]) + pixel::Expand(taps[3][i]);
            // Adding 2 to each lane rounds the division by 4: taps of 10, 11, 11 and 11 sum to 43,
            // and 45 >> 2 is 11. Bits shifted in from the lane above are masked off by `Compact`.
            out[done + i] = pixel::Compact((sum + 0x0002000200020002ull) >> 2);
        }
    }
}

BlurStepPass::State BlurStepPass::PrepareAlong(const PassContext& context, bool vertical) {
    float spread = context.material ? context.material->GetFloat(kBlurSpreadName) : 0.0f;
    // An infinite or NaN spread would spoil the sample positions; with zero, all seven taps read
    // the same place.
    if (!std::isfinite(spread)) {
        spread = 0;
    }
    // The spread is in texels and sampling is in uv: 2 on a texture 512 high gives a vertical step
    // of 2 / 512.
    float step = spread / TexelsOf(context.mainTexture, vertical);
    return {TextureSampler(context.mainTexture), vertical ? 0.0f : step, vertical ? step : 0.0f};
}

void BlurStepPass::Shade(const State& state, const SpanInputs& span, std::uint32_t* out) {
    // Each lane stays below 256 * 255 + 128, so the sums never carry into the next lane.
    static constexpr std::uint32_t kWeights[7] = {5, 22, 60, 82, 60, 22, 5};
    std::uint32_t tap[kChunk];
    std::uint64_t sums[kChunk];
    for (int done = 0; done < span.count; done += kChunk) {
        int count = std::min(kChunk, span.count - done);
        Vector2 uv = span.uv0 + span.uv0Step * static_cast<float>(done);
        // The sums start at the rounding term, so no separate addition is needed before the shift.
        // The weights add up to 256, so an even colour comes out unchanged: 255 * 256 + 128 =
        // 65408, and 65408 >> 8 is 255.
        std::fill_n(sums, count, kHalfLanes);
        for (int k = 0; k < 7; ++k) {
            // Runs from -3 to 3, which puts the heaviest weight on the pixel's own position.
            auto distance = static_cast<float>(k - 3);
            state.sampler.SampleSpan(uv + Vector2{state.stepU, state.stepV} * distance,
                                     span.uv0Step, count, tap);
            for (int i = 0; i < count; ++i) {
                sums[i] += pixel::Expand(tap[i]) * kWeights[k];
            }
        }
        for (int i = 0; i < count; ++i) {
            out[done + i] = pixel::Compact(sums[i] >> 8);
        }
    }
}

DeadAlivePass::State DeadAlivePass::Prepare(const PassContext& context) {
    float power = 2;
    if (context.material && context.material->HasFloat(kDeadAlivePowerName)) {
        power = context.material->GetFloat(kDeadAlivePowerName);
    }
    // A power of 2 or more keeps the full colour, 1 keeps half (128 of 256), and 0 or less gives
    // plain grey. A value that is not finite counts as full colour.
    float keep = std::isfinite(power) ? std::clamp(power * 0.5f, 0.0f, 1.0f) : 1.0f;
    return {UiDefaultPass::Prepare(context),
            static_cast<std::uint32_t>(std::lround(static_cast<double>(keep) * 256.0))};
}

void DeadAlivePass::Shade(const State& state, const SpanInputs& span, std::uint32_t* out) {
    UiDefaultPass::Shade(state.base, span, out);
    if (state.keep >= 256) {
        return;
    }
    for (int i = 0; i < span.count; ++i) {
        std::uint32_t c = out[i];
        std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        // The weights sum to 256, so white stays 255, while pure red gives (77 * 255 + 128) >> 8 =
        // 77.
        std::uint32_t grey = (77 * r + 150 * g + 29 * b + 128) >> 8;
        std::uint64_t greys = pixel::Expand(pixel::Pack(grey, grey, grey, pixel::Alpha(c)));
        // Both ends of the blend carry the same alpha, so only the colour changes.
        out[i] = pixel::Compact(pixel::Lerp(greys, pixel::Expand(c), state.keep));
    }
}

// Each blur pass needs its own index under the shared shader name, as a repeated index would
// replace the earlier pass.
void RegisterImageEffectPasses(ShaderPassRegistry& registry) {
    registry.Register<BlurDownsamplePass>(kBlurShaderName, kBlurDownsamplePass);
    registry.Register<BlurVerticalPass>(kBlurShaderName, kBlurVerticalPass);
    registry.Register<BlurHorizontalPass>(kBlurShaderName, kBlurHorizontalPass);
    registry.Register<DeadAlivePass>(kDeadAliveShaderName, 0);
}

}  // namespace engine

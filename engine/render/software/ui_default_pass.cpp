/*
 * Prepare turns a material into a plain State once, and Shade then fills spans from that State
 * without going back to the material. Within Shade the order matters: the main texture is sampled
 * into `out` first, then the light map and the tinted vertex colour are multiplied into those same
 * pixels in place. Vertex colour takes a short route when it is constant over the span and is
 * stepped in fixed point otherwise.
 */
#include "engine/render/software/ui_default_pass.h"

#include <algorithm>

#include "engine/render/draw_list.h"
#include "engine/render/software/pixel.h"
#include "engine/render/software/span_kernels.h"

namespace engine {
namespace {

// round(clamp(value, 0, 1) * 255), halves up; NaN reads as 0. Rounded by hand, as the library
// call is not inlined.
std::uint32_t ToByte(float value) {
    // Written as a negated comparison because every comparison with NaN is false, so NaN lands
    // here with zero and the negatives and never reaches the integer cast.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 1.0f) {
        return 255;
    }
    // For 0.5 this gives 127.5 + 0.5 = 128. Values just under 1 end below 255.5, so the result
    // cannot pass 255.
    return static_cast<std::uint32_t>(static_cast<double>(value * 255.0f) + 0.5);
}

}  // namespace

UiDefaultPass::State UiDefaultPass::Prepare(const PassContext& context) {
    // Positional, so the order must follow the members of State. These values are the neutral
    // ones: white tint, identity transforms, no light map.
    State state{TextureSampler(context.mainTexture),
                {255, 255, 255, 255},
                {1, 1},
                {0, 0},
                false,
                false,
                TextureSampler(),
                {1, 1},
                {0, 0}};
    if (!context.material) {
        return state;
    }
    Vector2 scale = context.material->TextureScale(kMainTextureName);
    Vector2 offset = context.material->TextureOffset(kMainTextureName);
    state.uvScale[0] = scale.x;
    state.uvScale[1] = scale.y;
    state.uvOffset[0] = offset.x;
    state.uvOffset[1] = offset.y;
    state.transformed = !scale.SameBits({1, 1}) || !offset.SameBits({0, 0});
    // The State borrows the light map's pixels and does not share ownership, so something else
    // must keep the texture alive while spans are shaded.
    if (auto light = context.material->GetTexture(kLightMapTextureName);
        light && !light->IsDestroyed()) {
        state.lit = true;
        state.lightMap = TextureSampler(light.get());
        Vector4 place = context.material->HasVector(kLightMapScaleOffsetName)
                            ? context.material->GetVector(kLightMapScaleOffsetName)
                            : Vector4{1, 1, 0, 0};
        state.lightScale[0] = place.x;
        state.lightScale[1] = place.y;
        state.lightOffset[0] = place.z;
        state.lightOffset[1] = place.w;
    }
    if (context.material->HasColor(kTintColorName)) {
        Color tint = context.material->GetColor(kTintColorName);
        state.tint[0] = ToByte(tint.r);
        state.tint[1] = ToByte(tint.g);
        state.tint[2] = ToByte(tint.b);
        state.tint[3] = ToByte(tint.a);
    }
    return state;
}

namespace {

// Multiplies the colour channels by the light map's, in chunks read from the light map.
void ApplyLightMap(const UiDefaultPass::State& state, const SpanInputs& span, std::uint32_t* out) {
    constexpr int kChunk = 256;
    std::uint32_t light[kChunk];
    Vector2 uv{span.uv1.x * state.lightScale[0] + state.lightOffset[0],
               span.uv1.y * state.lightScale[1] + state.lightOffset[1]};
    // Only the scale applies to the step: the offset is the same for neighbouring pixels and
    // cancels out of their difference.
    Vector2 step{span.uv1Step.x * state.lightScale[0], span.uv1Step.y * state.lightScale[1]};
    // Chunks keep the stack buffer at a fixed size for spans of any length. A count of 600 runs as
    // 256, 256 and 88 pixels, starting at 0, 256 and 512; each start is computed from the span's
    // beginning, so rounding does not build up from chunk to chunk.
    for (int done = 0; done < span.count; done += kChunk) {
        int count = std::min(kChunk, span.count - done);
        state.lightMap.SampleSpan(uv + step * static_cast<float>(done), step, count, light);
        for (int i = 0; i < count; ++i) {
            std::uint32_t l = light[i];
            out[done + i] =
                pixel::Modulate(out[done + i], l & 0xFF, (l >> 8) & 0xFF, (l >> 16) & 0xFF, 255);
        }
    }
}

}  // namespace

void UiDefaultPass::Shade(const State& state, const SpanInputs& span, std::uint32_t* out) {
    if (state.transformed) {
        state.sampler.SampleSpan(
            {span.uv0.x * state.uvScale[0] + state.uvOffset[0],
             span.uv0.y * state.uvScale[1] + state.uvOffset[1]},
            {span.uv0Step.x * state.uvScale[0], span.uv0Step.y * state.uvScale[1]}, span.count,
            out);
    } else {
        state.sampler.SampleSpan(span.uv0, span.uv0Step, span.count, out);
    }
    if (state.lit) {
        ApplyLightMap(state, span, out);
    }
    const std::uint32_t* tint = state.tint;
    if (span.flatColor) {
        std::uint32_t r = pixel::MultiplyBytes(ToByte(span.color.x), tint[0]);
        std::uint32_t g = pixel::MultiplyBytes(ToByte(span.color.y), tint[1]);
        std::uint32_t b = pixel::MultiplyBytes(ToByte(span.color.z), tint[2]);
        std::uint32_t a = pixel::MultiplyBytes(ToByte(span.color.w), tint[3]);
        // The AND is 255 only when all four factors are 255, and multiplying by white would leave
        // the pixels as they are.
        if ((r & g & b & a) == 255) {
            return;
        }
        span::Active().modulate(out, span.count, pixel::Pack(r, g, b, a));
        return;
    }
    // Colour in 0..255 with 16 fraction bits (rounded), stepped per pixel.
    auto fixed = [](float value) { return static_cast<std::int32_t>(value * 255.0f * 65536.0f); };
    // The added 32768 is half of 65536, so the later shift rounds to nearest: 0.5 becomes 8355840
    // + 32768 = 8388608, and >> 16 gives 128, the same as ToByte. The steps below go without it,
    // or the half would be added again at each pixel.
    std::int32_t c[4] = {fixed(span.color.x) + 32768, fixed(span.color.y) + 32768,
                         fixed(span.color.z) + 32768, fixed(span.color.w) + 32768};
    std::int32_t d[4] = {fixed(span.colorStep.x), fixed(span.colorStep.y), fixed(span.colorStep.z),
                         fixed(span.colorStep.w)};
    for (int i = 0; i < span.count; ++i) {
        std::uint32_t k[4];
        for (int j = 0; j < 4; ++j) {
            // Stepping can carry a channel slightly past either end of the range, so it is clamped
            // before it is used as an unsigned byte.
            k[j] = pixel::MultiplyBytes(static_cast<std::uint32_t>(std::clamp(c[j] >> 16, 0, 255)),
                                        tint[j]);
            c[j] += d[j];
        }
        out[i] = pixel::Modulate(out[i], k[0], k[1], k[2], k[3]);
    }
}

}  // namespace engine

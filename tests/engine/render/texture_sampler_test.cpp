/*
 * Tests how the texture sampler turns a position into a colour, from single samples with
 * hand-computed results up to long spans. Spans are checked in two ways: loosely against single
 * samples for each filter and wrap mode, then exactly against a bilinear formula rebuilt in fixed
 * point for clamped rows. Positions run past the edges on purpose, since clamping and repeating
 * are where the paths through the sampler part. The remaining tests cover a sampler without a
 * texture and the choice of modes by texture type.
 */
#include "engine/render/software/texture_sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/software/pixel.h"
#include "render_test_support.h"

namespace {

using engine::Color32;
using engine::FilterMode;
using engine::TextureSampler;
using engine::TextureSampling;
using engine::Vector2;
using engine::WrapMode;

// Red sits in the lowest byte and alpha in the highest, so 0xFF000064 is an opaque red of 100.
Color32 Unpack(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
            static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
}

// Four texels in a row: red levels 0, 100, 200, 40.
std::unique_ptr<engine::Texture2D> Strip() {
    auto strip = std::make_unique<engine::Texture2D>("strip", 4, 1);
    // The four levels all differ, so the red value alone tells which texel was read.
    const std::uint8_t levels[] = {0, 100, 200, 40};
    for (int x = 0; x < 4; ++x) {
        strip->SetPixel(x, 0, {levels[x], 0, 0, 255});
    }
    return strip;
}

TEST(TextureSampler, AddressesTexelsByFilterAndWrap) {
    auto strip = Strip();
    struct Case {
        FilterMode filter;
        WrapMode wrap;
        float u;
        int red;
    };
    // A position u lies at u * 4 - 0.5 texels when blending. For u = 0.5 that is 1.5, the mean of
    // 100 and 200. At u = 1.0 it is 3.5: repeating pairs texel 3 with texel 0, (40 + 0) / 2 = 20,
    // while clamping pairs it with itself. Repeating drops the whole part, rounding down, so
    // -1.625 reads like 0.375.
    const Case cases[] = {
        // Texel centres read the texel exactly.
        {FilterMode::Point, WrapMode::Clamp, 0.125f, 0},
        {FilterMode::Point, WrapMode::Clamp, 0.375f, 100},
        {FilterMode::Bilinear, WrapMode::Clamp, 0.625f, 200},
        // Halfway between centres of texels 1 and 2.
        {FilterMode::Bilinear, WrapMode::Clamp, 0.5f, 150},
        {FilterMode::Point, WrapMode::Clamp, 0.49f, 100},
        {FilterMode::Point, WrapMode::Clamp, 0.51f, 200},
        // Outside 0..1: clamped to the edge texels, or repeated.
        {FilterMode::Point, WrapMode::Clamp, -0.3f, 0},
        {FilterMode::Point, WrapMode::Clamp, 1.7f, 40},
        {FilterMode::Point, WrapMode::Repeat, 1.375f, 100},
        {FilterMode::Point, WrapMode::Repeat, -0.125f, 40},
        {FilterMode::Point, WrapMode::Repeat, -1.625f, 100},
        // Bilinear across the seam mixes the last and the first texel when repeating.
        {FilterMode::Bilinear, WrapMode::Repeat, 1.0f, 20},
        {FilterMode::Bilinear, WrapMode::Clamp, 1.0f, 40},
        {FilterMode::Bilinear, WrapMode::Clamp, 0.0f, 0},
    };
    for (const Case& c : cases) {
        // The sampler is given a raw pointer, so strip has to keep the texture alive through the
        // loop.
        TextureSampler sampler(strip.get(), TextureSampling{c.filter, c.wrap});
        Color32 got = Unpack(sampler.Sample({c.u, 0.5f}));
        EXPECT_NEAR(got.r, c.red, 1)
            << "u " << c.u << " filter " << int(c.filter) << " wrap " << int(c.wrap);
        // The strip is opaque throughout, so a lower alpha would mean that something other than
        // its texels was mixed in at an edge.
        EXPECT_EQ(got.a, 255);
    }
}

TEST(TextureSampler, SpansStepLikeSingleSamples) {
    // Spans that start and end outside the image take the edge and the inside paths in turn.
    engine::Texture2D image("image", 5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            image.SetPixel(x, y,
                           {static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 100),
                            static_cast<std::uint8_t>((x * 37 + y * 91) % 256), 255});
        }
    }
    // A diagonal step and a purely vertical one are included because they cannot be served by a
    // path that stays within one pair of rows.
    const Vector2 steps[] = {
        {0.0713f, 0.0f}, {0.0431f, 0.0293f}, {-0.0503f, 0.0f}, {0.0f, -0.0407f}};
    for (FilterMode filter : {FilterMode::Point, FilterMode::Bilinear}) {
        for (WrapMode wrap : {WrapMode::Clamp, WrapMode::Repeat}) {
            for (Vector2 step : steps) {
                TextureSampler sampler(&image, TextureSampling{filter, wrap});
                std::vector<std::uint32_t> span(40);
                // Chosen so that spans moving along x cross the whole image: from -0.5317, 39
                // steps of 0.0713 reach about 2.25, and the mirrored one runs from 1.4011 to about
                // -0.56. The vertical span keeps x at -0.5317, left of the image, while y runs
                // from 1.3021 to about -0.29.
                Vector2 start{step.x < 0 ? 1.4011f : -0.5317f, step.y < 0 ? 1.3021f : 0.3719f};
                sampler.SampleSpan(start, step, 40, span.data());
                for (int i = 0; i < 40; ++i) {
                    Color32 single =
                        Unpack(sampler.Sample({start.x + step.x * i, start.y + step.y * i}));
                    // One level of difference is allowed, because a stepped position and one
                    // computed directly from i can round differently.
                    EXPECT_TRUE(render_test::Near(Unpack(span[i]), single, 1))
                        << "sample " << i << " filter " << int(filter) << " wrap " << int(wrap)
                        << " step " << step.x << ", " << step.y;
                }
            }
        }
    }
}

// Rows of bilinear samples with clamped edges take vectorised paths by step (magnified, about a
// texel a sample, minified, mirrored, one texel a sample on texel centres) and fill what lies
// past an edge at once. Every sample must still be the formula at its own fixed-point position:
// the clamped texels blended down the column first, then along the row.
TEST(TextureSampler, ClampedRowsFollowTheBilinearFormulaExactly) {
    using namespace engine::pixel;
    struct Size {
        int width, height;
    };
    // The one-texel sizes make both neighbours in a direction clamp to the same texel, and the
    // small images put both edges within a single span.
    const Size sizes[] = {{1, 1}, {1, 6}, {7, 1}, {2, 2}, {5, 3}, {37, 19}, {300, 7}};
    // Texels a sample; 1 exactly with starts on texel centres reads texels as they are.
    const float texelSteps[] = {0.0f, 0.13f, 0.5f, 0.97f, 1.0f, 1.6f,
                                2.0f, 3.7f,  9.5f, -0.4f, -2.5f};
    std::uint32_t state = 99;
    auto next = [&] {
        // Unsigned arithmetic wraps, so the sequence is the same on every run. The low bits of
        // such a generator repeat quickly, which is why they are shifted out.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (Size size : sizes) {
        engine::Texture2D image("image", size.width, size.height);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                // The generator returns 24 bits, which alone would leave alpha at 0 in every
                // texel; the multiplication carries variation into the top byte.
                std::uint32_t c = next() * 2654435761u;
                image.SetPixel(
                    x, y,
                    {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                     static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)});
            }
        }
        TextureSampler sampler(&image);
        const std::uint8_t* texels = image.Pixels().data();
        // Clamps each coordinate separately. In an image 5 wide, columns -1 and 0 both read column
        // 0, and column 7 reads column 4.
        auto texel = [&](std::int64_t x, std::int64_t y) {
            x = std::clamp<std::int64_t>(x, 0, size.width - 1);
            y = std::clamp<std::int64_t>(y, 0, size.height - 1);
            return Expand(Load(texels + (y * size.width + x) * 4));
        };
        for (float texelStep : texelSteps) {
            for (int round = 0; round < 6; ++round) {
                int count = 1 + static_cast<int>(next() % 90);
                // Starting left of, inside or right of the image, and below, inside or above it.
                float u = (static_cast<float>(next() % 1000) / 1000.0f * 1.6f - 0.3f);
                float v = (static_cast<float>(next() % 1000) / 1000.0f * 1.6f - 0.3f);
                if (texelStep == 1.0f && round % 2 == 0) {
                    // Half of the rounds at step 1 start on a texel centre: for width 5 and texel
                    // 2, u is 2.5 / 5 = 0.5, which lies at 0.5 * 5 - 0.5 = 2.0 with no fraction.
                    // The other rounds keep a random start, so step 1 is also tested between
                    // centres.
                    u = (static_cast<float>(next() % static_cast<std::uint32_t>(size.width)) +
                         0.5f) /
                        static_cast<float>(size.width);
                }
                float du = texelStep / static_cast<float>(size.width);
                // The extra last word is a marker that has to survive, which shows that the span
                // wrote no more than count samples.
                std::vector<std::uint32_t> got(static_cast<size_t>(count) + 1, 0xDEADBEEF);
                sampler.SampleSpan({u, v}, {du, 0.0f}, count, got.data());
                EXPECT_EQ(got.back(), 0xDEADBEEF) << "written past the span";
                auto fixed = [](double texels) {
                    return static_cast<std::int64_t>(std::floor(texels * 65536.0));
                };
                std::int64_t tx = fixed(static_cast<double>(u) * size.width - 0.5);
                std::int64_t ty = fixed(static_cast<double>(v) * size.height - 0.5);
                // Starts from the rounded float du, not from texelStep, because the sampler sees
                // only du. For a width such as 37, du times the width need not come back as
                // exactly one texel.
                std::int64_t dx = fixed(static_cast<double>(du) * size.width);
                auto fy = static_cast<std::uint32_t>((ty >> 8) & 0xFF);
                for (int i = 0; i < count; ++i, tx += dx) {
                    // The shift rounds down for negative positions too: -0.25 texels is -16384,
                    // giving x = -1 and a weight of 192. Columns -1 and 0 both clamp to 0, so the
                    // sample is the plain edge colour.
                    std::int64_t x = tx >> 16, y = ty >> 16;
                    std::uint64_t left = Lerp(texel(x, y), texel(x, y + 1), fy);
                    std::uint64_t right = Lerp(texel(x + 1, y), texel(x + 1, y + 1), fy);
                    std::uint32_t want =
                        Compact(Lerp(left, right, static_cast<std::uint32_t>((tx >> 8) & 0xFF)));
                    // Stops at the first wrong sample, since one wrong position would usually
                    // spoil the rest of the span; the message holds what is needed to repeat it.
                    ASSERT_EQ(got[static_cast<size_t>(i)], want)
                        << "sample " << i << " of " << count << ", " << size.width << " x "
                        << size.height << ", texel step " << texelStep << ", from " << u << ", "
                        << v;
                }
            }
        }
    }
}

// White is the neutral colour for a tint, so an item drawn without a texture can go through the
// same multiplication and keep its own colour.
TEST(TextureSampler, WithoutTextureReadsOpaqueWhite) {
    TextureSampler none;
    EXPECT_FALSE(none.HasTexture());
    EXPECT_EQ(Unpack(none.Sample({0.3f, 0.3f})), (Color32{255, 255, 255, 255}));
}

TEST(TextureSampler, ImageTexturesAreBilinearAndRenderTexturesFollowTheirModes) {
    engine::Texture2D image("image", 2, 2);
    TextureSampling plain = TextureSampling::Of(image);
    EXPECT_EQ(plain.filter, FilterMode::Bilinear);
    EXPECT_EQ(plain.wrap, WrapMode::Clamp);

    engine::RenderTexture target("target", 2, 2);
    // Both modes are set to values other than those expected of the plain image above, so a result
    // that ignored the render texture's settings would fail.
    target.SetFilter(FilterMode::Point);
    target.SetWrap(WrapMode::Repeat);
    TextureSampling own = TextureSampling::Of(target);
    EXPECT_EQ(own.filter, FilterMode::Point);
    EXPECT_EQ(own.wrap, WrapMode::Repeat);
}

}  // namespace

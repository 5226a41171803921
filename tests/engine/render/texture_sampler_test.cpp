#include "engine/render/software/texture_sampler.h"

#include <gtest/gtest.h>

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

Color32 Unpack(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
            static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
}

// Four texels in a row: red levels 0, 100, 200, 40.
std::unique_ptr<engine::Texture2D> Strip() {
    auto strip = std::make_unique<engine::Texture2D>("strip", 4, 1);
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
        TextureSampler sampler(strip.get(), TextureSampling{c.filter, c.wrap});
        Color32 got = Unpack(sampler.Sample({c.u, 0.5f}));
        EXPECT_NEAR(got.r, c.red, 1)
            << "u " << c.u << " filter " << int(c.filter) << " wrap " << int(c.wrap);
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
    const Vector2 steps[] = {
        {0.0713f, 0.0f}, {0.0431f, 0.0293f}, {-0.0503f, 0.0f}, {0.0f, -0.0407f}};
    for (FilterMode filter : {FilterMode::Point, FilterMode::Bilinear}) {
        for (WrapMode wrap : {WrapMode::Clamp, WrapMode::Repeat}) {
            for (Vector2 step : steps) {
                TextureSampler sampler(&image, TextureSampling{filter, wrap});
                std::vector<std::uint32_t> span(40);
                Vector2 start{step.x < 0 ? 1.4011f : -0.5317f, step.y < 0 ? 1.3021f : 0.3719f};
                sampler.SampleSpan(start, step, 40, span.data());
                for (int i = 0; i < 40; ++i) {
                    Color32 single =
                        Unpack(sampler.Sample({start.x + step.x * i, start.y + step.y * i}));
                    EXPECT_TRUE(render_test::Near(Unpack(span[i]), single, 1))
                        << "sample " << i << " filter " << int(filter) << " wrap " << int(wrap)
                        << " step " << step.x << ", " << step.y;
                }
            }
        }
    }
}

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
    target.SetFilter(FilterMode::Point);
    target.SetWrap(WrapMode::Repeat);
    TextureSampling own = TextureSampling::Of(target);
    EXPECT_EQ(own.filter, FilterMode::Point);
    EXPECT_EQ(own.wrap, WrapMode::Repeat);
}

}  // namespace

/*
 * Runs the blur and dead-alive shader passes on small textures through the software rasterizer and
 * compares single pixels with values worked out by hand. Each pass test fills a source texture,
 * sets a float on a material, blits into a target and reads the target back, allowing about one
 * level of rounding. Two shorter tests cover the device's image effect switch and the render
 * texture pool's count by size.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/render/effect_shaders.h"
#include "engine/render/render_device.h"
#include "engine/render/render_texture.h"
#include "engine/render/software/software_rasterizer.h"

namespace {

using engine::Color32;
using engine::Material;
using engine::RenderTexture;

// The spread is the distance between blur taps, in texels. Callers pass the raw pointer to Blit,
// so the returned material has to stay alive through the call.
std::unique_ptr<Material> BlurMaterial(float spread) {
    auto material = std::make_unique<Material>(
        "blur", std::make_shared<engine::Shader>(std::string(engine::kBlurShaderName)));
    material->SetFloat(engine::kBlurSpreadName, spread);
    return material;
}

// Reading red alone is enough because the blur tests write equal red, green and blue.
int Grey(const RenderTexture& texture, int x, int y) {
    return texture.GetPixel(x, y).r;
}

TEST(BlurPasses, TheDownsampledCopyIsTheMeanOfTheTexelsEachPixelCovers) {
    engine::SoftwareRasterizer raster(1, 1);
    // 8 x 8 with a distinct value per texel: each 4 x 4 block's mean is known.
    RenderTexture source("source", 8, 8);
    int sums[2][2] = {};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The largest value is 7 * 29 + 7 * 7 = 252, so the modulo never wraps and the block
            // means stay simple. The block at 0, 0 sums to 864, a mean of 54.
            auto v = static_cast<std::uint8_t>((x * 29 + y * 7) % 256);
            source.SetPixel(x, y, {v, v, v, 255});
            sums[y / 4][x / 4] += v;
        }
    }
    RenderTexture small("small", 2, 2);
    auto material = BlurMaterial(0.5f);
    raster.Blit(source, small, material.get(), engine::kBlurDownsamplePass);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_NEAR(Grey(small, x, y), sums[y][x] / 16.0, 1.0) << x << "," << y;
            EXPECT_EQ(small.GetPixel(x, y).a, 255);
        }
    }
}

TEST(BlurPasses, TheTwoStepsSpreadAPointByTheirWeightsAlongTheirAxis) {
    engine::SoftwareRasterizer raster(1, 1);
    RenderTexture point("point", 15, 15);
    point.Clear({0, 0, 0, 255});
    point.SetPixel(7, 7, {255, 255, 255, 255});
    RenderTexture vertical("vertical", 15, 15);
    RenderTexture both("both", 15, 15);
    // Taps one texel apart land on texel centres: the weights show as they are.
    auto material = BlurMaterial(1);
    raster.Blit(point, vertical, material.get(), engine::kBlurVerticalPass);
    // The weights add up to 256, so a uniform image would keep its brightness. The white point at
    // row 7 gives its centre 82 * 255 / 256, about 82, and its light reaches rows 4 to 10.
    const int weights[] = {5, 22, 60, 82, 60, 22, 5};
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(Grey(vertical, 7, 4 + k), weights[k] * 255 / 256.0, 1) << "row " << 4 + k;
    }
    EXPECT_EQ(Grey(vertical, 6, 7), 0) << "the vertical step leaves the row alone";
    // Row 3 is four texels from the point, one beyond the outermost tap.
    EXPECT_EQ(Grey(vertical, 7, 3), 0);
    raster.Blit(vertical, both, material.get(), engine::kBlurHorizontalPass);
    // The second step multiplies the weights of the two axes, so the divisor becomes 256 * 256.
    // The centre is about 26, and the pixel one column and one row away has 60 * 60, about 14.
    EXPECT_NEAR(Grey(both, 7, 7), 82.0 * 82.0 * 255 / 65536, 1);
    EXPECT_NEAR(Grey(both, 4, 7), 5.0 * 82.0 * 255 / 65536, 1);
    EXPECT_NEAR(Grey(both, 8, 8), 60.0 * 60.0 * 255 / 65536, 1);

    // A spread of 2 skips every other texel; 0 leaves the image as it is.
    auto wide = BlurMaterial(2);
    raster.Blit(point, vertical, wide.get(), engine::kBlurVerticalPass);
    EXPECT_NEAR(Grey(vertical, 7, 9), 60 * 255 / 256.0, 1);
    // The first blit left about 60 in this pixel, so the zero also shows that a new blit replaces
    // the old contents.
    EXPECT_EQ(Grey(vertical, 7, 8), 0);
    // With no spread all seven taps read the same texel, and their weights sum to the whole,
    // giving exactly 255.
    auto none = BlurMaterial(0);
    raster.Blit(point, vertical, none.get(), engine::kBlurVerticalPass);
    EXPECT_EQ(Grey(vertical, 7, 7), 255);
    EXPECT_EQ(Grey(vertical, 7, 8), 0);
}

TEST(DeadAlivePass, PowerMixesTheColourTowardItsGreyFromTwoDownToZero) {
    engine::SoftwareRasterizer raster(1, 1);
    RenderTexture source("source", 1, 1);
    source.SetPixel(0, 0, {255, 0, 0, 200});
    RenderTexture out("out", 1, 1);
    Material material("dead",
                      std::make_shared<engine::Shader>(std::string(engine::kDeadAliveShaderName)));
    // Grey of pure red: 77 / 256 of 255.
    const int grey = (77 * 255 + 128) >> 8;
    struct Case {
        float power;
        Color32 expected;
    };
    // Powers of 2 and above keep the colour and powers of 0 and below give plain grey, so 5 and -1
    // check the clamping. Power 1 is halfway: red (255 + 77) / 2 = 166, green and blue 77 / 2 =
    // 38. Alpha is the same in every case.
    const Case cases[] = {
        {2, {255, 0, 0, 200}},
        {5, {255, 0, 0, 200}},
        {0, {std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), 200}},
        {-1, {std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), 200}},
        {1, {std::uint8_t((255 + grey) / 2), std::uint8_t(grey / 2), std::uint8_t(grey / 2), 200}},
    };
    for (const Case& c : cases) {
        material.SetFloat(engine::kDeadAlivePowerName, c.power);
        raster.Blit(source, out, &material, 0);
        Color32 seen = out.GetPixel(0, 0);
        EXPECT_LE(std::abs(seen.r - c.expected.r), 1) << c.power;
        EXPECT_LE(std::abs(seen.g - c.expected.g), 1) << c.power;
        EXPECT_LE(std::abs(seen.b - c.expected.b), 1) << c.power;
        EXPECT_EQ(seen.a, c.expected.a) << c.power;
    }
    // Unset reads as alive.
    Material fresh("fresh", material.GetShader());
    raster.Blit(source, out, &fresh, 0);
    EXPECT_EQ(out.GetPixel(0, 0), (Color32{255, 0, 0, 200}));
}

TEST(RenderDevice, ImageEffectsAreSupportedUnlessAHostSaysOtherwise) {
    EXPECT_TRUE(engine::RenderDevice::SupportsImageEffects());
    engine::RenderDevice::SetSupportsImageEffects(false);
    EXPECT_FALSE(engine::RenderDevice::SupportsImageEffects());
    // The switch is static and outlives the test, so it is put back for whatever runs next in the
    // process.
    engine::RenderDevice::SetSupportsImageEffects(true);
}

TEST(RenderTexturePool, CountsTexturesBySize) {
    engine::RenderTexturePool pool;
    auto a = pool.Acquire(270, 480);
    auto b = pool.Acquire(270, 480);
    // Both textures were held at once, so they are distinct. The count of two expected below
    // therefore includes a released texture as well as one in use.
    pool.Release(a);
    auto c = pool.Acquire(1080, 1920);
    EXPECT_EQ(pool.CountOfSize(270, 480), 2u);
    EXPECT_EQ(pool.CountOfSize(1080, 1920), 1u);
    // Width and height are matched in order, so the swapped size finds nothing.
    EXPECT_EQ(pool.CountOfSize(480, 270), 0u);
    pool.Release(b);
    pool.Release(c);
}

}  // namespace

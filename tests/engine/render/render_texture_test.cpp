/*
 * Checks the pool that lends out render textures and the clearing of a single texture. A pool
 * texture moves from in use to idle on release, and from there either back to a caller asking for
 * a matching one or, after enough frames, out of memory.
 */
#include "engine/render/render_texture.h"

#include <gtest/gtest.h>

#include "engine/core/errors.h"

namespace {

using engine::FilterMode;
using engine::RenderTexture;
using engine::RenderTextureFormat;
using engine::RenderTexturePool;

TEST(RenderTexturePool, ReusesIdleTexturesOfTheSameSizeAndFormat) {
    RenderTexturePool pool;
    auto a = pool.Acquire(270, 480, RenderTextureFormat::Rgba8, FilterMode::Bilinear);
    auto b = pool.Acquire(270, 480);
    // The first texture is still in use, so an equal request must get another one.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Width(), 270);
    EXPECT_EQ(a->Height(), 480);
    EXPECT_EQ(pool.InUseCount(), 2u);

    a->SetWrap(engine::WrapMode::Repeat);
    pool.Release(a);
    EXPECT_EQ(pool.IdleCount(), 1u);
    // An idle texture of another size is no match, so this makes a new one and leaves the first
    // idle.
    auto other = pool.Acquire(135, 240);
    EXPECT_NE(other, a);
    auto again = pool.Acquire(270, 480, RenderTextureFormat::Rgba8, FilterMode::Point);
    EXPECT_EQ(again, a);
    // Handed out with the asked filter and clamped edges, whatever the last user set.
    EXPECT_EQ(again->Filter(), FilterMode::Point);
    EXPECT_EQ(again->Wrap(), engine::WrapMode::Clamp);
    EXPECT_EQ(pool.IdleCount(), 0u);
}

TEST(RenderTexturePool, RefusesStrangersAndDoubleReleases) {
    RenderTexturePool pool;
    auto stranger = std::make_shared<RenderTexture>("stranger", 4, 4);
    EXPECT_THROW(pool.Release(stranger), engine::ArgumentError);
    EXPECT_THROW(pool.Release(nullptr), engine::ArgumentError);
    auto mine = pool.Acquire(4, 4);
    pool.Release(mine);
    EXPECT_THROW(pool.Release(mine), engine::ArgumentError);
}

TEST(RenderTexturePool, FreesTexturesIdleForLongerThanItKeepsThem) {
    RenderTexturePool pool(2);
    auto texture = pool.Acquire(8, 8);
    std::weak_ptr<RenderTexture> watch = texture;
    pool.Release(texture);
    // The local pointer is dropped so that the pool is the only owner left; otherwise the weak
    // pointer could not expire.
    texture.reset();
    // With a limit of 2, the texture survives two frame ends and goes at the third.
    pool.EndFrame();
    pool.EndFrame();
    EXPECT_EQ(pool.IdleCount(), 1u);
    pool.EndFrame();
    EXPECT_EQ(pool.IdleCount(), 0u);
    EXPECT_TRUE(watch.expired());
}

TEST(RenderTexture, ClearsColourAndAnExistingStencil) {
    RenderTexture texture("target", 3, 2);
    EXPECT_FALSE(texture.HasStencil());
    texture.Clear({1, 2, 3, 4}, 9);
    EXPECT_FALSE(texture.HasStencil());  // clearing does not allocate one
    EXPECT_EQ(texture.GetPixel(2, 1), (engine::Color32{1, 2, 3, 4}));
    // Asking for the stencil is what creates it, with one value per pixel: 3 * 2 = 6. From then on
    // a clear fills it too.
    EXPECT_EQ(texture.Stencil().size(), 6u);
    texture.Clear({0, 0, 0, 0}, 7);
    for (std::uint8_t value : texture.StencilValues()) {
        EXPECT_EQ(value, 7);
    }
}

}  // namespace

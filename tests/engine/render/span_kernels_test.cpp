/*
 * Checks the software span kernels in two stages. Hand-computed pixels first pin the scalar set to
 * its formulas; the scalar output then serves as the expected value for each wide set that is
 * present, word for word. The last test goes through the texture sampler instead, rebuilding its
 * fixed-point positions and comparing each sample with the bilinear formula. Each randomised test
 * seeds its own generator, so a failure repeats with the same data. Comparisons are exact, so a
 * wide kernel that rounds differently by a single level fails.
 */
#include "engine/render/software/span_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/render/software/pixel.h"
#include "engine/render/software/texture_sampler.h"

namespace {

namespace span = engine::span;

// A set whose getter returns null is left out, so callers can dereference what they get without a
// check. When both are null the list is empty and the comparison loops run no iterations.
std::vector<const span::Kernels*> WideKernels() {
    std::vector<const span::Kernels*> sets;
    for (const span::Kernels* set : {span::Sse2(), span::Avx2()}) {
        if (set) {
            sets.push_back(set);
        }
    }
    return sets;
}

// Random words with runs of fully opaque and fully transparent pixels, which the wide blends
// take shortcuts for.
std::vector<std::uint32_t> Pixels(std::mt19937& random, int count) {
    std::vector<std::uint32_t> words(static_cast<size_t>(count));
    for (int i = 0; i < count;) {
        // Runs last 1 to 12 pixels, so some cover a whole group of 4 or 8 pixels and others end in
        // the middle of one. That reaches both the shortcuts for uniform groups and the general
        // path for mixed ones. The fourth kind, 3, leaves the word fully random.
        int run = static_cast<int>(random() % 12) + 1;
        std::uint32_t kind = random() % 4;
        for (int k = 0; k < run && i < count; ++k, ++i) {
            std::uint32_t c = random();
            if (kind == 0) {
                c |= 0xFF000000u;
            } else if (kind == 1) {
                // Colour stays under a zero alpha here, unlike the all-zero kind below. A
                // premultiplied blend still adds such colour, so the two cases must not be treated
                // alike.
                c &= 0x00FFFFFFu;
            } else if (kind == 2) {
                c = 0;
            }
            words[static_cast<size_t>(i)] = c;
        }
    }
    return words;
}

// The pointer belongs to the vector and is good only while that vector lives and keeps its size.
// For an empty vector it may be null, which the kernels receive together with a count of 0.
const std::uint8_t* Bytes(const std::vector<std::uint32_t>& words) {
    return reinterpret_cast<const std::uint8_t*>(words.data());
}

TEST(SpanKernels, TheActiveSetIsOneOfTheKnownOnes) {
    const span::Kernels& active = span::Active();
    // Sets are compared by address, not by content. A getter that returns null simply fails to
    // match, because the address of the active set is never null.
    bool known = &active == &span::Scalar() || &active == span::Sse2() || &active == span::Avx2();
    EXPECT_TRUE(known) << active.name;
}

TEST(SpanKernels, ScalarKernelsFollowThePixelFormulas) {
    using engine::pixel::Pack;
    std::uint32_t row0[2] = {Pack(0, 100, 200, 255), Pack(40, 0, 0, 0)};
    std::uint32_t row1[2] = {Pack(255, 0, 100, 255), Pack(0, 0, 0, 0)};
    std::uint32_t out[2] = {};
    // Red gives (0 * 192 + 255 * 64) / 256 = 63.75, stored as 63, which tells rounding down from
    // rounding to nearest.
    span::Scalar().blendRows(reinterpret_cast<const std::uint8_t*>(row0),
                             reinterpret_cast<const std::uint8_t*>(row1), 64, 1, out);
    // (a * 192 + b * 64) / 256, rounded down.
    EXPECT_EQ(out[0], Pack(63, 75, 175, 255));
    // Halfway between the two texels of the first row.
    span::Scalar().lerpAlong(reinterpret_cast<const std::uint8_t*>(row0), 2, 0x8000, 0, 1, out);
    EXPECT_EQ(out[0], Pack(20, 50, 100, 127));

    std::uint32_t tinted[1] = {Pack(255, 128, 10, 200)};
    // Each channel is multiplied by the tint's and divided by 255: green 128 * 128 / 255 = 64.25
    // gives 64, and alpha 200 * 128 / 255 = 100.4 gives 100.
    span::Scalar().modulate(tinted, 1, Pack(255, 128, 0, 128));
    EXPECT_EQ(tinted[0], Pack(255, 64, 0, 100));

    std::uint32_t dst = Pack(0, 0, 255, 255);
    std::uint32_t src[1] = {Pack(255, 0, 0, 128)};
    // Source alpha 128 leaves the destination a weight of 127, so full red becomes 128 and full
    // blue 127, while the opaque destination keeps alpha 255.
    span::Scalar().blendNormal(reinterpret_cast<std::uint8_t*>(&dst), src, 1);
    EXPECT_EQ(dst, Pack(128, 0, 127, 255));
}

TEST(SpanKernels, WideSetsMatchScalarOnRowBlends) {
    std::mt19937 random(11);
    for (const span::Kernels* set : WideKernels()) {
        // A 128-bit register holds 4 pixels and a 256-bit one 8. The counts lie below, on and just
        // above multiples of those, so the leftover pixels at the end of a run are compared as
        // well as the full groups.
        for (int count : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 64, 301}) {
            // The weights include both ends of the range: 0 keeps the first row alone, while 255
            // still leaves it 1/256, since the two weights add up to 256.
            for (std::uint32_t f : {0u, 1u, 77u, 128u, 254u, 255u}) {
                auto a = Pixels(random, count), b = Pixels(random, count);
                // One marker word follows the span. Comparing whole vectors therefore also catches
                // a kernel that writes one pixel too many, even when the count is 0.
                std::vector<std::uint32_t> want(static_cast<size_t>(count) + 1, 0xDEADBEEF);
                std::vector<std::uint32_t> got = want;
                span::Scalar().blendRows(Bytes(a), Bytes(b), f, count, want.data());
                set->blendRows(Bytes(a), Bytes(b), f, count, got.data());
                EXPECT_EQ(got, want) << set->name << " count " << count << " f " << f;
            }
        }
    }
}

TEST(SpanKernels, WideSetsMatchScalarAlongRows) {
    std::mt19937 random(12);
    // Magnified, about one texel a pixel, exactly one, minified, and mirrored.
    const std::int32_t steps[] = {0,     1,      9000,   23456, 65535,  65536,  65537,
                                  98000, 131072, 300000, -9000, -65536, -131072};
    for (const span::Kernels* set : WideKernels()) {
        for (std::int32_t step : steps) {
            for (int count : {1, 5, 8, 13, 16, 40, 257}) {
                // Forward runs begin somewhere in texel 3, at a random fraction.
                std::int32_t start = static_cast<std::int32_t>(random() % 65536) + 3 * 65536;
                std::int64_t end = start + static_cast<std::int64_t>(step) * (count - 1);
                if (step < 0) {
                    // Moves a mirrored run so that its last sample lands exactly on texel 1,
                    // keeping all its positions positive. With step -65536 and count 5, start
                    // becomes 327680 (texel 5) and end becomes 65536.
                    start -= static_cast<std::int32_t>(end) - 65536;
                    end = start + static_cast<std::int64_t>(step) * (count - 1);
                }
                // The furthest sample also blends with its right neighbour, hence two more than
                // its index: a run reaching texel 5 needs texels 0 to 6, which is 7.
                int texelsRead = static_cast<int>(std::max<std::int64_t>(start, end) >> 16) + 2;
                // Up to nine spare texels vary how close to the end of the readable row a run
                // finishes, down to none to spare. A kernel that loads several texels at once must
                // respect that limit.
                int readable = texelsRead + static_cast<int>(random() % 10);
                auto texels = Pixels(random, readable);
                auto row1 = Pixels(random, readable);
                std::vector<std::uint32_t> want(static_cast<size_t>(count) + 1, 0xDEADBEEF);
                std::vector<std::uint32_t> got = want;
                span::Scalar().lerpAlong(Bytes(texels), readable, start, step, count, want.data());
                set->lerpAlong(Bytes(texels), readable, start, step, count, got.data());
                EXPECT_EQ(got, want) << set->name << " lerp step " << step << " count " << count;

                for (std::uint32_t f : {0u, 100u, 255u}) {
                    span::Scalar().bilinearAlong(Bytes(texels), Bytes(row1), f, start, step, count,
                                                 want.data());
                    set->bilinearAlong(Bytes(texels), Bytes(row1), f, start, step, count,
                                       got.data());
                    EXPECT_EQ(got, want)
                        << set->name << " bilinear step " << step << " count " << count;
                }
            }
        }
    }
}

TEST(SpanKernels, WideSetsMatchScalarOnTintsAndBlends) {
    std::mt19937 random(13);
    for (const span::Kernels* set : WideKernels()) {
        for (int count : {0, 1, 3, 4, 5, 8, 12, 17, 33, 200}) {
            auto source = Pixels(random, count);
            auto destination = Pixels(random, count);
            std::uint32_t tint = random();

            auto want = source, got = source;
            span::Scalar().modulate(want.data(), count, tint);
            set->modulate(got.data(), count, tint);
            EXPECT_EQ(got, want) << set->name << " modulate count " << count;

            // Blending works in place, so each set gets its own copy of the destination. Both
            // copies are restored before the premultiplied blend, which would otherwise start from
            // the previous result.
            auto wantRow = destination, gotRow = destination;
            span::Scalar().blendNormal(reinterpret_cast<std::uint8_t*>(wantRow.data()),
                                       source.data(), count);
            set->blendNormal(reinterpret_cast<std::uint8_t*>(gotRow.data()), source.data(), count);
            EXPECT_EQ(gotRow, wantRow) << set->name << " normal count " << count;

            // Premultiplied sources with colour above alpha as well, which saturate.
            wantRow = destination, gotRow = destination;
            span::Scalar().blendPremultiplied(reinterpret_cast<std::uint8_t*>(wantRow.data()),
                                              source.data(), count);
            set->blendPremultiplied(reinterpret_cast<std::uint8_t*>(gotRow.data()), source.data(),
                                    count);
            EXPECT_EQ(gotRow, wantRow) << set->name << " premultiplied count " << count;
        }
    }
}

// The sampler splits horizontal runs into chunks and picks a kernel by step; every sample must
// still be the bilinear formula of its own position, blended down the column first.
TEST(SpanKernels, SamplerRowsMatchTheBilinearFormula) {
    const int width = 700, height = 5;
    engine::Texture2D image("image", width, height);
    std::mt19937 random(14);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = random();
            image.SetPixel(
                x, y,
                {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                 static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)});
        }
    }
    engine::TextureSampler sampler(&image);
    const float texelSteps[] = {0.13f, 0.5f, 0.97f, 1.0f, 1.5f, 2.0f, 2.4f, 7.3f, -0.6f, -3.1f};
    for (float texelStep : texelSteps) {
        // These heights fall at rows 2.0, 1.35 and 3.5, so the vertical weight is 0, 89 and 128.
        // The row below the last of them is row 4, the final one, so row1 stays inside the image.
        for (float v : {0.5f, 0.37f, 0.8f}) {
            int count = 600;
            float du = texelStep / width;
            // Forward runs start at texel 0.4 and mirrored ones at 698.8, whose right neighbour is
            // 699, the last in the row.
            float u0 = texelStep > 0 ? 0.9f / width : (width - 0.7f) / width;
            // Shortens long strides so that no sample needs clamping, which the formula below
            // leaves out. At 7.3 texels a sample, 698 / 7.3 allows 95 samples, the last near texel
            // 686.6.
            count = std::min(count, static_cast<int>((width - 2.0f) / std::fabs(texelStep)));
            std::vector<std::uint32_t> got(static_cast<size_t>(count));
            sampler.SampleSpan({u0, v}, {du, 0.0f}, count, got.data());
            // The sampler's own fixed-point positions, rebuilt here.
            auto fixed = [](double texels) {
                // Rounds towards minus infinity, where a plain cast would round towards zero: a
                // step of -0.6 texels becomes -39322, not -39321. One unit of difference would add
                // up along the span.
                return static_cast<std::int64_t>(std::floor(texels * 65536.0));
            };
            // Subtracting half a texel puts texel centres on whole numbers, so the upper bits name
            // the left texel and the low 16 bits its distance to the next.
            std::int64_t tx = fixed(static_cast<double>(u0) * width - 0.5);
            std::int64_t ty = fixed(static_cast<double>(v) * height - 0.5);
            std::int64_t dx = fixed(static_cast<double>(du) * width);
            auto fy = static_cast<std::uint32_t>((ty >> 8) & 0xFF);
            const std::uint8_t* row0 =
                image.Pixels().data() + static_cast<size_t>(ty >> 16) * width * 4;
            const std::uint8_t* row1 = row0 + static_cast<size_t>(width) * 4;
            using namespace engine::pixel;
            for (int i = 0; i < count; ++i, tx += dx) {
                size_t at = static_cast<size_t>(tx >> 16) * 4;
                // Blends that drop fractions can differ in the last bit when done in another
                // order, so the expected value takes the column first, like the sampler.
                std::uint64_t left = Lerp(Expand(Load(row0 + at)), Expand(Load(row1 + at)), fy);
                std::uint64_t right =
                    Lerp(Expand(Load(row0 + at + 4)), Expand(Load(row1 + at + 4)), fy);
                std::uint32_t want =
                    Compact(Lerp(left, right, static_cast<std::uint32_t>((tx >> 8) & 0xFF)));
                ASSERT_EQ(got[static_cast<size_t>(i)], want)
                    << "sample " << i << " texel step " << texelStep << " v " << v;
            }
        }
    }
}

}  // namespace

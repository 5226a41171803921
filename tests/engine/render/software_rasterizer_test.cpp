/*
 * Checks the software rasterizer pixel by pixel. A typical test builds a mesh and a draw item,
 * draws into a small frame and compares the result with values worked out by hand or by a simple
 * reference calculation. Two shader passes defined here are registered under test names to look at
 * what the rasterizer feeds a pass and to run a material effect through a blit. Other tests cover
 * edges shared by triangles, blending, clipping, colour masks, bad input, draw lists and PNG
 * files. Draw items point to meshes, materials and targets without owning them, so each test keeps
 * those alive until the drawing is done.
 */
#include "engine/render/software/software_rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/render/software/pixel.h"
#include "engine/render/software/texture_sampler.h"
#include "render_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::BlendMode;
using engine::Color;
using engine::Color32;
using engine::DrawItem;
using engine::FilterMode;
using engine::Material;
using engine::Mesh;
using engine::MeshVertex;
using engine::RenderTexture;
using engine::Shader;
using engine::SoftwareRasterizer;
using engine::StencilOperation;
using engine::StencilState;
using engine::WrapMode;
using render_test::Near;
using render_test::RectItem;

constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// Uses the default shader with only its main texture set, so the texture colour reaches the frame
// with no tint from the test.
std::shared_ptr<Material> TexturedMaterial(std::shared_ptr<engine::Texture2D> texture) {
    auto material = std::make_shared<Material>("textured", std::make_shared<Shader>("UI/Default"));
    material->SetTexture("_MainTex", std::move(texture));
    return material;
}

// A plain float bilinear read with clamped edges, to check the fixed-point one against.
Color32 ReferenceBilinear(const engine::Texture2D& t, float u, float v) {
    // Texel centres lie at half positions, hence the 0.5. With two texels, u = 0.3125 gives x =
    // 0.125: one eighth of the way from the first centre to the second.
    float x = u * t.Width() - 0.5f, y = v * t.Height() - 0.5f;
    // floor and not a plain cast, since x is negative left of the first centre. At u = 1/16 with
    // two texels x is -0.375: floor gives -1 and a fraction of 0.625, while a cast would give 0
    // and a negative fraction.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto at = [&](int i, int j) {
        // Clamping here gives the clamped edge: index -1 reads texel 0, and an index past the last
        // reads the last.
        return t.GetPixel(std::clamp(i, 0, t.Width() - 1), std::clamp(j, 0, t.Height() - 1));
    };
    // Blends along x in the lower and the upper row, then between the two rows along y, for one
    // channel at a time.
    auto mix = [&](auto channel) {
        float bottom = channel(at(x0, y0)) * (1 - fx) + channel(at(x0 + 1, y0)) * fx;
        float top = channel(at(x0, y0 + 1)) * (1 - fx) + channel(at(x0 + 1, y0 + 1)) * fx;
        return static_cast<std::uint8_t>(std::lround(bottom * (1 - fy) + top * fy));
    };
    return {mix([](Color32 c) { return float(c.r); }), mix([](Color32 c) { return float(c.g); }),
            mix([](Color32 c) { return float(c.b); }), mix([](Color32 c) { return float(c.a); })};
}

TEST(SoftwareRasterizer, FillsAQuadWithATexturePointOrBilinear) {
    // Texels: red, green along the bottom; blue, white along the top.
    auto texture = std::make_shared<RenderTexture>("checker", 2, 2);
    texture->SetPixel(0, 0, kRed);
    texture->SetPixel(1, 0, kGreen);
    texture->SetPixel(0, 1, kBlue);
    texture->SetPixel(1, 1, kWhite);
    auto material = TexturedMaterial(texture);

    struct Case {
        const char* name;
        FilterMode filter;
        WrapMode wrap;
        float uvSize;
    };
    const Case cases[] = {
        {"point", FilterMode::Point, WrapMode::Clamp, 1},
        {"bilinear", FilterMode::Bilinear, WrapMode::Clamp, 1},
        {"point_repeat", FilterMode::Point, WrapMode::Repeat, 2},
        {"point_clamp_beyond", FilterMode::Point, WrapMode::Clamp, 2},
    };
    // One texture object serves all cases with its filter and wrap changed, while the rasterizer
    // is new each time, so its pixel count starts from zero.
    for (const Case& c : cases) {
        texture->SetFilter(c.filter);
        texture->SetWrap(c.wrap);
        SoftwareRasterizer raster(8, 8);
        raster.Clear(nullptr, Color::Black());
        Mesh mesh;
        // A UV size of 2 runs past the edge of the texture, which is where repeat and clamp
        // differ.
        DrawItem item = RectItem(mesh, {0, 0, 8, 8}, kWhite, {0, 0, c.uvSize, c.uvSize});
        item.material = material.get();
        raster.Draw(item);
        const RenderTexture& frame = raster.FrameBuffer();
        render_test::KeepPicture(frame, std::string("quad_") + c.name);
        // Each of the 8 * 8 pixels is drawn once, although two triangles meet along the diagonal.
        EXPECT_EQ(raster.PixelsDrawn(), 64u) << c.name;

        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                float u = (x + 0.5f) / 8 * c.uvSize, v = (y + 0.5f) / 8 * c.uvSize;
                Color32 expected;
                if (c.filter == FilterMode::Bilinear) {
                    expected = ReferenceBilinear(*texture, u, v);
                } else {
                    // The expected point sample. For pixel 5 with UV size 2, t = 5.5 / 8 * 2 =
                    // 1.375, so i = 2: repeat gives texel 0, clamp gives texel 1. Adding 2 before
                    // the last remainder keeps the index from being negative.
                    auto texel = [&](float t) {
                        int i = static_cast<int>(std::floor(t * 2));
                        return c.wrap == WrapMode::Repeat ? ((i % 2) + 2) % 2 : std::clamp(i, 0, 1);
                    };
                    expected = texture->GetPixel(texel(u), texel(v));
                }
                // One step of slack for the rounding of fixed-point filtering against the float
                // reference.
                EXPECT_TRUE(Near(frame.GetPixel(x, y), expected, 1))
                    << c.name << " at " << x << ", " << y;
            }
        }
    }
    // Spot values that do not depend on the reference above.
    texture->SetFilter(FilterMode::Point);
    texture->SetWrap(WrapMode::Repeat);
    SoftwareRasterizer raster(8, 8);
    Mesh mesh;
    DrawItem item = RectItem(mesh, {0, 0, 8, 8}, kWhite, {0, 0, 2, 2});
    item.material = material.get();
    raster.Draw(item);
    // Pixel 1 has u = 1.5 / 8 * 2 = 0.375, the left texel; pixel 5 has 1.375, which wraps to the
    // same place; pixel 3 has 0.875, the right texel. Row 7 reads v = 1.875, wrapped to 0.875, the
    // upper row.
    EXPECT_EQ(raster.FrameBuffer().GetPixel(1, 1), kRed);
    EXPECT_EQ(raster.FrameBuffer().GetPixel(5, 1), kRed);
    EXPECT_EQ(raster.FrameBuffer().GetPixel(3, 1), kGreen);
    EXPECT_EQ(raster.FrameBuffer().GetPixel(3, 7), kWhite);
}

// The filter is deliberately left unset here, so the expected values hold only if an ordinary
// texture starts out bilinear.
TEST(SoftwareRasterizer, PlainImageTexturesDrawBilinear) {
    auto image = std::make_shared<engine::Texture2D>("image", 2, 1);
    image->SetPixel(0, 0, {0, 0, 0, 255});
    image->SetPixel(1, 0, {200, 0, 0, 255});
    auto material = TexturedMaterial(image);
    SoftwareRasterizer raster(4, 1);
    Mesh mesh;
    DrawItem item = RectItem(mesh, {0, 0, 4, 1});
    item.material = material.get();
    raster.Draw(item);
    // Pixel centres at u = 1/8, 3/8, 5/8, 7/8 fall a quarter past texel centres.
    const int expected[] = {0, 50, 150, 200};
    // In texels the four centres are at -0.25, 0.25, 0.75 and 1.25 from the first texel's centre.
    // The outer two are clamped to 0 and 200, the inner two give 200 * 0.25 = 50 and 200 * 0.75 =
    // 150.
    for (int x = 0; x < 4; ++x) {
        EXPECT_NEAR(raster.FrameBuffer().GetPixel(x, 0).r, expected[x], 1) << x;
    }
}

TEST(SoftwareRasterizer, InterpolatesVertexColours) {
    SoftwareRasterizer raster(100, 10);
    raster.Clear(nullptr, Color::Black());
    Mesh mesh;
    auto vertex = [](float x, float y, Color32 color) {
        MeshVertex v;
        v.position = {x, y, 0};
        v.color = color;
        return v;
    };
    // Both left corners are red and both right corners blue, so the colour depends on x alone and
    // the quad's diagonal must not show.
    mesh.AddQuad(vertex(0, 0, kRed), vertex(0, 10, kRed), vertex(100, 10, kBlue),
                 vertex(100, 0, kBlue));
    DrawItem item;
    item.mesh = &mesh;
    raster.Draw(item);
    for (int x : {0, 10, 33, 50, 77, 99}) {
        // Colour is taken at the pixel's centre. For x = 50, t is 0.505, which gives red 126 and
        // blue 129.
        float t = (x + 0.5f) / 100;
        Color32 expected{static_cast<std::uint8_t>(std::lround(255 * (1 - t))), 0,
                         static_cast<std::uint8_t>(std::lround(255 * t)), 255};
        EXPECT_TRUE(Near(raster.FrameBuffer().GetPixel(x, 5), expected, 2)) << x;
    }

    // Three corners, three colours: the centroid gets a third of each.
    SoftwareRasterizer triangle(30, 30);
    triangle.Clear(nullptr, Color::Black());
    Mesh three;
    // The corners sit on pixel centres and the legs are 30 long, so pixel (10, 10) is 10/30 along
    // both legs. All three weights are then one third, and 255 / 3 = 85.
    three.vertices = {vertex(0.5f, 0.5f, kRed), vertex(30.5f, 0.5f, kGreen),
                      vertex(0.5f, 30.5f, kBlue)};
    three.indices = {0, 1, 2};
    item.mesh = &three;
    triangle.Draw(item);
    EXPECT_TRUE(Near(triangle.FrameBuffer().GetPixel(10, 10), {85, 85, 85, 255}, 2));
    // One pixel in from the red corner: 28/30 red, 1/30 each of the others.
    EXPECT_TRUE(Near(triangle.FrameBuffer().GetPixel(1, 1), {238, 9, 9, 255}, 2));
    // The corner's own pixel centre lies on the bottom edge, which the fill rule leaves out.
    EXPECT_EQ(triangle.FrameBuffer().GetPixel(0, 0), kBlack);
    render_test::KeepPicture(triangle.FrameBuffer(), "vertex_colours");
}

// Every pixel whose centre is inside the covered area is drawn exactly once: counted by the
// stencil (incremented per draw of a pixel) and by a half-transparent colour, which a second
// blend would brighten.
TEST(SoftwareRasterizer, TrianglesSharingEdgesNeitherOverlapNorLeaveGaps) {
    // Draws two meshes of half-transparent white triangles and compares each pixel's draw count
    // and colour with the plain outline of the meshes.
    constexpr int kSize = 100;
    // A fixed seed gives the same grid on every run, so a failure can be repeated. The unsigned
    // state wraps round on overflow, and the upper 24 bits divided by 2^24 give a float from 0 up
    // to but not including 1.
    auto lcg = [state = 12345u]() mutable {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1 << 24);
    };
    // A jittered grid with a straight outer border, with every other cell wound the other way.
    const float left = 10.3f, bottom = 7.6f, right = 90.7f, top = 70.2f;
    const int cells = 7;
    Mesh grid;
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            float x = left + (right - left) * i / cells;
            float y = bottom + (top - bottom) * j / cells;
            // Points on the left and right borders keep their x, and those on the bottom and top
            // keep their y, so the outline stays the rectangle that the check below assumes.
            // Others move by at most 3 each way; rows are about 8.9 apart, so neighbours stay at
            // least 2.9 apart and cannot swap places.
            if (i > 0 && i < cells) {
                x += (lcg() - 0.5f) * 6;
            }
            if (j > 0 && j < cells) {
                y += (lcg() - 0.5f) * 6;
            }
            MeshVertex v;
            v.position = {x, y, 0};
            v.color = {255, 255, 255, 128};
            grid.vertices.push_back(v);
        }
    }
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            // Points are stored row by row with cells + 1 = 8 in a row, so at(2, 1) is 1 * 8 + 2 =
            // 10.
            auto at = [&](int a, int b) { return static_cast<std::uint32_t>(b * (cells + 1) + a); };
            // Odd cells are wound counter-clockwise and even cells clockwise, and their diagonals
            // run opposite ways. Neither may change which pixels are covered.
            if ((i + j) % 2) {
                grid.AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                grid.AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            } else {
                grid.AddTriangle(at(i, j), at(i, j + 1), at(i + 1, j));
                grid.AddTriangle(at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
            }
        }
    }
    // Exact integer corners too: edges through pixel centres are the ones the fill rule decides.
    Mesh exact;
    // This quad starts at y = 80.5, above the grid's top at 70.2, so the two meshes never cover
    // the same pixel.
    for (auto [x, y] : {std::pair{20.5f, 80.5f}, {60.5f, 80.5f}, {60.5f, 95.5f}, {20.5f, 95.5f}}) {
        MeshVertex v;
        v.position = {x, y, 0};
        v.color = {255, 255, 255, 128};
        exact.vertices.push_back(v);
    }
    exact.indices = {0, 1, 2, 2, 3, 0, 0, 2, 0};  // the last one has no area

    SoftwareRasterizer raster(kSize, kSize);
    raster.Clear(nullptr, Color::Black());
    for (const Mesh* mesh : {&grid, &exact}) {
        DrawItem item;
        item.mesh = mesh;
        // Each drawn pixel adds one to its stencil value: 0 inside the outline is a gap, 2 is an
        // overlap.
        item.stencil.pass = StencilOperation::IncrementSaturate;
        raster.Draw(item);
    }
    render_test::KeepPicture(raster.FrameBuffer(), "shared_edges");

    auto inside = [&](int x, int y) {
        float cx = x + 0.5f, cy = y + 0.5f;
        // No pixel centre falls on the grid's borders, such as 10.3 or 70.2, so strict comparisons
        // are enough here. The other quad's borders do pass through centres.
        bool inGrid = cx > left && cx < right && cy > bottom && cy < top;
        // Centres on the left and top edges of the exact quad are in, on the right and bottom out.
        bool inExact = cx >= 20.5f && cx < 60.5f && cy > 80.5f && cy <= 95.5f;
        return inGrid || inExact;
    };
    std::uint64_t expectedPixels = 0;
    auto stencil = raster.FrameBuffer().StencilValues();
    int wrong = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            bool in = inside(x, y);
            expectedPixels += in;
            int count = stencil[static_cast<size_t>(y * kSize + x)];
            Color32 color = raster.FrameBuffer().GetPixel(x, y);
            // White at alpha 128 over black gives 128. A second blend would raise it to about 192,
            // so an overlap shows in the colour as well as in the count.
            Color32 expected = in ? Color32{128, 128, 128, 255} : kBlack;
            if (count != (in ? 1 : 0) || !(color == expected)) {
                ADD_FAILURE() << "pixel " << x << ", " << y << " drawn " << count << " times";
                // Stops at the eleventh wrong pixel, so that a broken fill rule does not print
                // thousands of failures.
                if (++wrong > 10) {
                    return;
                }
            }
        }
    }
    // The grid covers 81 * 62 = 5022 pixel centres and the quad 40 * 15 = 600. The triangle
    // without area must add nothing to that sum.
    EXPECT_EQ(raster.PixelsDrawn(), expectedPixels);
}

// Normal scales the source colour by its alpha before adding it, while Premultiplied adds it as it
// is; both keep the destination by one minus the source alpha. White at alpha 64 over black at
// alpha 128 gives colour 64 and alpha 64 + 128 * 191 / 255 = 160.
TEST(SoftwareRasterizer, BlendsNormalAndPremultipliedAlpha) {
    struct Case {
        BlendMode mode;
        Color32 source, destination, expected;
    };
    const Case cases[] = {
        {BlendMode::Normal, {255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},
        {BlendMode::Normal, {255, 0, 0, 128}, {0, 0, 0, 0}, {128, 0, 0, 128}},
        {BlendMode::Normal, {10, 20, 30, 255}, {200, 200, 200, 255}, {10, 20, 30, 255}},
        {BlendMode::Normal, {10, 20, 30, 0}, {200, 200, 200, 255}, {200, 200, 200, 255}},
        {BlendMode::Normal, {255, 255, 255, 64}, {0, 0, 0, 128}, {64, 64, 64, 160}},
        {BlendMode::Premultiplied, {128, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},
        {BlendMode::Premultiplied, {128, 0, 0, 128}, {0, 0, 0, 0}, {128, 0, 0, 128}},
        // Alpha zero with colour adds light.
        {BlendMode::Premultiplied, {50, 60, 70, 0}, {100, 100, 100, 255}, {150, 160, 170, 255}},
        // Colour above its alpha saturates instead of wrapping.
        {BlendMode::Premultiplied, {250, 250, 250, 10}, {200, 200, 200, 255}, {255, 255, 255, 255}},
        {BlendMode::Replace, {1, 2, 3, 4}, {200, 200, 200, 255}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SoftwareRasterizer raster(4, 4);
        // The destination is written as bytes straight into the frame, its alpha included, so the
        // blend starts from exactly the values in the table.
        raster.FrameBuffer().Clear(c.destination);
        Mesh mesh;
        // The source colour comes from the vertices and no material is set, so nothing tints it
        // before it is blended.
        DrawItem item = RectItem(mesh, {0, 0, 4, 4}, c.source);
        item.blend = c.mode;
        raster.Draw(item);
        EXPECT_TRUE(Near(raster.FrameBuffer().GetPixel(2, 1), c.expected, 1))
            << "mode " << int(c.mode) << " source alpha " << int(c.source.a);
    }
}

TEST(SoftwareRasterizer, ClipRectangleBoundsTheDraw) {
    SoftwareRasterizer raster(12, 12);
    raster.Clear(nullptr, Color::Black());
    Mesh mesh;
    DrawItem item = RectItem(mesh, {-5, -5, 30, 30}, kGreen);
    // The rectangle overhangs the target on all sides, so the clip alone sets the limit. Start and
    // size 2, 3, 4, 5 allow x from 2 to 5 and y from 3 to 7, which is 4 * 5 = 20 pixels.
    item.clip = engine::PixelRect{2, 3, 4, 5};
    raster.Draw(item);
    EXPECT_EQ(raster.PixelsDrawn(), 20u);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            bool in = x >= 2 && x < 6 && y >= 3 && y < 8;
            EXPECT_EQ(raster.FrameBuffer().GetPixel(x, y), in ? kGreen : kBlack) << x << "," << y;
        }
    }
    // A clip outside the target draws nothing.
    raster.ResetStatistics();
    // The count was reset just before; it adds up over draws and would still hold the 20 from the
    // first one.
    item.clip = engine::PixelRect{20, 0, 5, 5};
    raster.Draw(item);
    EXPECT_EQ(raster.PixelsDrawn(), 0u);
}

TEST(SoftwareRasterizer, ColourMaskKeepsUnwrittenChannels) {
    struct Case {
        std::uint8_t mask;
        Color32 expected;
    };
    const Color32 before{10, 20, 30, 40};
    const Case cases[] = {
        {engine::kColorWriteAll, {200, 150, 100, 255}},
        {engine::kColorWriteRed | engine::kColorWriteAlpha, {200, 20, 30, 255}},
        {engine::kColorWriteGreen | engine::kColorWriteBlue, {10, 150, 100, 40}},
        {engine::kColorWriteNone, before},
    };
    // The source is opaque, so a channel that is written takes the source value and a masked one
    // keeps its old value, alpha included.
    for (const Case& c : cases) {
        SoftwareRasterizer raster(3, 3);
        raster.FrameBuffer().Clear(before);
        Mesh mesh;
        DrawItem item = RectItem(mesh, {0, 0, 3, 3}, {200, 150, 100, 255});
        item.colorMask = c.mask;
        raster.Draw(item);
        EXPECT_EQ(raster.FrameBuffer().GetPixel(1, 1), c.expected) << "mask " << int(c.mask);
        // The count is of pixels covered, not of bytes changed: it is 9 even when the mask lets no
        // channel through.
        EXPECT_EQ(raster.PixelsDrawn(), 9u);
    }
}

// Writes the interpolated canvas position into red and green, and uv1 into blue and alpha.
struct CanvasProbePass {
    struct State {
        int unused;
    };
    // Shading here needs nothing from the material or its textures, so the prepared state stays
    // empty.
    static State Prepare(const engine::PassContext&) { return {}; }
    // A pass gets a horizontal run of pixels as start values and steps, and must fill count
    // entries of out. Pixel i has the start plus i steps. Blue takes only the x of uv1, times 100,
    // and alpha is fixed at 255.
    static void Shade(const State&, const engine::SpanInputs& span, std::uint32_t* out) {
        for (int i = 0; i < span.count; ++i) {
            auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v)); };
            out[i] = engine::pixel::Pack(byte(span.canvas.x + span.canvasStep.x * i),
                                         byte(span.canvas.y + span.canvasStep.y * i),
                                         byte((span.uv1.x + span.uv1Step.x * i) * 100), 255);
        }
    }
};

TEST(SoftwareRasterizer, PassesSeeCanvasPositionsThroughTheTransform) {
    engine::ShaderPassRegistry passes;
    passes.Register<CanvasProbePass>("Test/Canvas");
    Material material("probe", std::make_shared<Shader>("Test/Canvas"));
    SoftwareRasterizer raster(40, 40, passes);
    Mesh mesh;
    DrawItem item = RectItem(mesh, {0, 0, 20, 20});
    // Makes uv1.x run from 0 to 1 over the 20 canvas units, independently of the transform to
    // pixels set below.
    for (MeshVertex& v : mesh.vertices) {
        v.uv1 = {v.position.x / 20, 0};
    }
    item.material = &material;
    // Canvas units are two pixels; the canvas origin sits at pixel (0, 0).
    item.toTarget.At(0, 0) = 2;
    // With both axes scaled by two, the 20 unit rectangle fills the whole 40 x 40 target.
    item.toTarget.At(1, 1) = 2;
    raster.Draw(item);
    // Pixel (13, 27) has its centre at canvas (6.75, 13.75).
    Color32 probe = raster.FrameBuffer().GetPixel(13, 27);
    // Rounding turns 6.75 into 7 and 13.75 into 14. Blue is 6.75 / 20 * 100 = 33.75, so 34, with a
    // step of slack for interpolation.
    EXPECT_EQ(probe.r, 7);
    EXPECT_EQ(probe.g, 14);
    EXPECT_NEAR(probe.b, 34, 1);
}

// Blends the main texture toward its inverse by the material's "_Amount".
struct InvertPass {
    struct State {
        engine::TextureSampler sampler;
        std::uint32_t amount;
    };
    // Turns what the material holds into values ready for the pixel loop. The amount becomes a
    // whole number out of 256, so 1.0 gives 256 and selects the inverse entirely. Without a
    // material it is 0 and the texture comes through unchanged.
    static State Prepare(const engine::PassContext& context) {
        float amount = context.material ? context.material->GetFloat("_Amount") : 0.0f;
        return {engine::TextureSampler(context.mainTexture),
                static_cast<std::uint32_t>(std::lround(amount * 256))};
    }
    static void Shade(const State& state, const engine::SpanInputs& span, std::uint32_t* out) {
        // The texture is sampled into the output first, and the loop then reworks those pixels in
        // place.
        state.sampler.SampleSpan(span.uv0, span.uv0Step, span.count, out);
        for (int i = 0; i < span.count; ++i) {
            std::uint32_t c = out[i];
            // Flips the three colour bytes and keeps the top byte, alpha, so inverting does not
            // change transparency.
            std::uint32_t inverse = (~c & 0x00FFFFFFu) | (c & 0xFF000000u);
            out[i] = engine::pixel::Compact(engine::pixel::Lerp(
                engine::pixel::Expand(c), engine::pixel::Expand(inverse), state.amount));
        }
    }
};

TEST(SoftwareRasterizer, BlitsThroughAPassIntoAPooledRenderTexture) {
    engine::ShaderPassRegistry passes;
    // The effect sits at pass index 1 of its shader, and the blit below has to ask for that index.
    passes.Register<InvertPass>("Test/Effects", 1);
    Material material("effects", std::make_shared<Shader>("Test/Effects"));
    material.SetFloat("_Amount", 1.0f);

    engine::Texture2D source("source", 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            source.SetPixel(
                x, y,
                {static_cast<std::uint8_t>(x * 60), static_cast<std::uint8_t>(y * 60), 0, 255});
        }
    }
    engine::RenderTexturePool pool;
    std::shared_ptr<RenderTexture> half = pool.Acquire(2, 2);
    // Fills the target with a value that is in none of the expected results, so a pixel the blit
    // missed would be noticed.
    half->Clear({9, 9, 9, 9}, 0);
    SoftwareRasterizer raster(1, 1, passes);
    // The rasterizer's own frame is a single pixel: a blit goes by the size of its target, not of
    // that frame.
    raster.Blit(source, *half, &material, 1);
    // A bilinear half-size read averages 2 x 2 texels: red of column pair (0, 1) is 30.
    EXPECT_TRUE(Near(half->GetPixel(0, 0), {225, 225, 255, 255}, 1));
    // The right-hand columns hold red 120 and 180, which average 150 and invert to 255 - 150 =
    // 105. Blue is 0 throughout the source and inverts to 255.
    EXPECT_TRUE(Near(half->GetPixel(1, 0), {105, 225, 255, 255}, 1));
    EXPECT_TRUE(Near(half->GetPixel(1, 1), {105, 105, 255, 255}, 1));

    // Without a material the blit copies; a pooled texture comes back for the same size.
    pool.Release(half);
    std::shared_ptr<RenderTexture> again =
        pool.Acquire(2, 2, engine::RenderTextureFormat::Rgba8, FilterMode::Point);
    EXPECT_EQ(again, half);
    std::shared_ptr<RenderTexture> copy = pool.Acquire(4, 4);
    raster.Blit(source, *copy);
    // At equal sizes each pixel centre falls on a texel centre, so even a filtered read returns
    // the texels exactly.
    EXPECT_TRUE(std::equal(copy->Pixels().begin(), copy->Pixels().end(), source.Pixels().begin()));

    // A render texture is a texture: point-sample the half-size one back up.
    std::shared_ptr<RenderTexture> up = pool.Acquire(4, 4);
    // The source was taken from the pool with the Point filter, so its texels come back unmixed.
    // Pixel (3, 1) has u = 0.875 and v = 0.375, which is texel (1, 0).
    raster.Blit(*again, *up);
    EXPECT_EQ(up->GetPixel(0, 0), again->GetPixel(0, 0));
    EXPECT_EQ(up->GetPixel(3, 1), again->GetPixel(1, 0));

    // A blit that reads and writes the same texture is refused.
    EXPECT_THROW(raster.Blit(*up, *up), engine::ArgumentError);
}

TEST(SoftwareRasterizer, UnknownShadersDrawAsTheDefaultWithOneWarning) {
    // Collects the log messages that the draws below cause, so the warnings can be counted.
    engine::LogCapture log;
    engine::ShaderPassRegistry passes;
    passes.Register<InvertPass>("Test/Effects", 2);
    Material unknown("unknown", std::make_shared<Shader>("Nowhere/Shader"));
    unknown.SetColor("_Color", {0, 1, 0, 1});
    Material hole("hole", std::make_shared<Shader>("Test/Effects"));
    SoftwareRasterizer raster(4, 4, passes);
    Mesh mesh;
    DrawItem item = RectItem(mesh, {0, 0, 4, 4});
    item.material = &unknown;
    raster.Draw(item);
    // The same material is drawn twice, yet adds only one warning. The unregistered pass further
    // down adds the second, making the total of 2.
    raster.Draw(item);
    EXPECT_EQ(raster.FrameBuffer().GetPixel(1, 1), kGreen);
    item.material = &hole;  // pass 0 was never registered, only 2
    raster.Draw(item);
    EXPECT_EQ(raster.FrameBuffer().GetPixel(1, 1), kWhite);
    EXPECT_EQ(log.Count(engine::LogType::Warning), 2u);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Nowhere/Shader"));
    // The count is the highest registered index plus one, so the empty places 0 and 1 are
    // included.
    EXPECT_EQ(passes.PassCount("Test/Effects"), 3);
}

TEST(SoftwareRasterizer, RefusesMalformedMeshesBeforeDrawing) {
    SoftwareRasterizer raster(4, 4);
    raster.Clear(nullptr, Color::Black());
    Mesh mesh;
    mesh.AddRect({0, 0, 4, 4});
    DrawItem item;
    item.mesh = &mesh;
    // The rectangle's two triangles use 6 indices. A seventh no longer divides into threes, which
    // is an argument error.
    mesh.indices.push_back(0);
    EXPECT_THROW(raster.Draw(item), engine::ArgumentError);
    // Now there are 9 indices, three whole triangles, but the last one names vertex 9 of a mesh
    // with 4.
    mesh.indices.insert(mesh.indices.end(), {1, 9});
    EXPECT_THROW(raster.Draw(item), engine::IndexOutOfRangeError);
    // The first two triangles were valid, so a count of zero shows that all indices are checked
    // before any pixel is written.
    EXPECT_EQ(raster.PixelsDrawn(), 0u);
    EXPECT_EQ(raster.FrameBuffer().GetPixel(0, 0), kBlack);
}

TEST(SoftwareRasterizer, DrawListsDrawInOrderIntoTheirTargets) {
    SoftwareRasterizer raster(6, 6);
    raster.Clear(nullptr, Color::Black());
    RenderTexture offscreen("offscreen", 6, 6);
    offscreen.Clear(kBlack);
    // Each item needs its own mesh, because the list is drawn only at Submit and refilling a
    // shared mesh would change the earlier items.
    Mesh left, right, both;
    engine::DrawList list;
    list.Add(RectItem(left, {0, 0, 3, 6}, kRed));
    list.Add(RectItem(right, {3, 0, 3, 6}, kBlue));
    DrawItem over = RectItem(both, {0, 0, 6, 3}, kGreen);
    // This item goes to its own target; those that set none go to the rasterizer's frame.
    over.target = &offscreen;
    list.Add(over);
    raster.Submit(list);
    // The green rectangle covers both of these positions too and comes last, so red and blue
    // surviving shows that it did not touch the frame.
    EXPECT_EQ(raster.FrameBuffer().GetPixel(1, 1), kRed);
    EXPECT_EQ(raster.FrameBuffer().GetPixel(4, 1), kBlue);
    EXPECT_EQ(offscreen.GetPixel(4, 1), kGreen);
    EXPECT_EQ(offscreen.GetPixel(4, 4), kBlack);
}

TEST(SoftwareRasterizer, FramesGoToPngFilesTheRightWayUp) {
    tessel_test::TempDir dir;
    SoftwareRasterizer raster(5, 3);
    raster.Clear(nullptr, Color::Black());
    Mesh mesh;
    // A single red pixel in the bottom left corner of a picture with unequal sides reveals a flip
    // or swapped axes. PNG stores its top row first, while row 0 here is the bottom one, so both
    // writing and reading must turn the rows over.
    raster.Draw(RectItem(mesh, {0, 0, 1, 1}, kRed));
    std::filesystem::path path = dir.File("frame.png");
    engine::WritePngFile(raster.FrameBuffer(), path);
    std::shared_ptr<engine::Texture2D> back = engine::ReadPngFile(path);
    // The texture read back is named after the file, without its extension.
    EXPECT_EQ(back->Name(), "frame");
    ASSERT_EQ(back->Width(), 5);
    ASSERT_EQ(back->Height(), 3);
    EXPECT_EQ(back->GetPixel(0, 0), kRed);
    EXPECT_EQ(back->GetPixel(0, 2), kBlack);
    // A missing file and an unreadable picture give different errors, and writing does not create
    // missing folders.
    EXPECT_THROW(engine::ReadPngFile(dir.File("missing.png")), engine::IoError);
    dir.Write("text.png", "not a picture");
    EXPECT_THROW(engine::ReadPngFile(dir.File("text.png")), engine::FormatError);
    EXPECT_THROW(engine::WritePngFile(raster.FrameBuffer(), dir.File("no/such/dir/x.png")),
                 engine::IoError);
}

}  // namespace

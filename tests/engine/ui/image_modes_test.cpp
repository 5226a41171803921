/*
 * Checks how images lay a sprite over their rectangle when simple, sliced, tiled or filled, first
 * through mesh quads, then through hit tests and last through rendered pixels. The mesh tests send
 * one image through a table of sprites and modes, step the engine so that the mesh is rebuilt, and
 * read the vertices back four at a time. Expected grids are the cross product of column spans and
 * row spans, so each axis can be worked out by itself. The hit tests ask the image directly, with
 * no step in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::Image;
using engine::ImageDrawMode;
using engine::ImageFillMethod;
using engine::Rect;
using engine::RectTransform;
using engine::Sprite;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector4;

// One quad of a grid mesh: its lower-left and upper-right corners and their uvs.
struct Quad {
    // The uvs are fractions of the whole texture, not of the sprite, so a sprite in the middle of
    // an atlas does not start at u = 0.
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

class ImageModes : public tessel_test::EngineTest {
  protected:
    ImageModes() {
        engine::Screen::SetResolution(200, 100);
        m_canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }

    // Placed from the canvas's lower-left corner, its pivot there too.
    Image* MakeImage(Rect place) {
        RectTransform* rect = tessel_test::PlaceRect(m_canvas->GetTransform(), "image", place);
        GameObject* object = &rect->GetGameObject();
        return object->AddComponent<Image>();
    }

    // Relies on four vertices in a row per quad, the first at the lower left and the third at the
    // upper right. Writing the limit as i + 3 < size keeps an empty mesh from wrapping the
    // unsigned arithmetic, and the triangle indices are not looked at.
    static std::vector<Quad> Quads(const Image& image) {
        std::vector<Quad> quads;
        const auto& vertices = image.GetMesh().vertices;
        for (size_t i = 0; i + 3 < vertices.size(); i += 4) {
            const auto& low = vertices[i];
            const auto& high = vertices[i + 2];
            quads.push_back({low.position.x, low.position.y, high.position.x, high.position.y,
                             low.uv0.x, low.uv0.y, high.uv0.x, high.uv0.y});
        }
        return quads;
    }

    engine::Canvas* m_canvas = nullptr;
};

void ExpectQuads(const std::vector<Quad>& seen, const std::vector<Quad>& expected,
                 const std::string& label) {
    // Ends this check when the counts differ, so the loop never reads past the end of the expected
    // list.
    ASSERT_EQ(seen.size(), expected.size()) << label;
    for (size_t i = 0; i < seen.size(); ++i) {
        const Quad& s = seen[i];
        const Quad& e = expected[i];
        // Both quads are flattened in the same order, so "value k" in a failure means x0, y0, x1,
        // y1, u0, v0, u1, v1 for k from 0 to 7.
        const float got[] = {s.x0, s.y0, s.x1, s.y1, s.u0, s.v0, s.u1, s.v1};
        const float want[] = {e.x0, e.y0, e.x1, e.y1, e.u0, e.v0, e.u1, e.v1};
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(got[k], want[k], 1e-5f) << label << ", quad " << i << ", value " << k;
        }
    }
}

// The quads of a grid, rows bottom up, each row left to right.
std::vector<Quad> Grid(const std::vector<Quad>& columns, const std::vector<Quad>& rows) {
    // Takes x and u from the column and y and v from the row. Three columns and two rows give six
    // quads, the lowest row first, and the mesh must list its quads in that same order.
    std::vector<Quad> quads;
    for (const Quad& row : rows) {
        for (const Quad& column : columns) {
            quads.push_back(
                {column.x0, row.y0, column.x1, row.y1, column.u0, row.v0, column.u1, row.v1});
        }
    }
    return quads;
}

// Spans along x (x0, x1, u0, u1) or along y (y0, y1, v0, v1).
Quad Across(float x0, float x1, float u0, float u1) {
    // The values of the other axis are zero placeholders that Grid does not read.
    return {x0, 0, x1, 0, u0, 0, u1, 0};
}
Quad Up(float y0, float y1, float v0, float v1) {
    return {0, y0, 0, y1, 0, v0, 0, v1};
}

TEST(Sprites, RefuseBordersThatDoNotFitAndPixelsPerUnitNotAboveZero) {
    auto texture = std::make_shared<Texture2D>("atlas", 32, 16);
    // The part is 16 x 8 pixels, which sets the room for borders: x and z together may take up 16,
    // y and w together 8.
    const Rect part{8, 0, 16, 8};
    struct Case {
        Vector4 border;
        float pixelsPerUnit;
        bool accepted;
    };
    // The limits are inclusive: borders of 8 + 8 = 16 and 4 + 4 = 8 fill the part exactly and are
    // accepted, while 9 + 8 = 17 and 5 + 4 = 9 are one too many. NaN has to be refused explicitly
    // in both arguments, as it slips through a simple "less than" test.
    for (const Case& c :
         {Case{{8, 4, 8, 4}, 100, true}, Case{{0, 0, 0, 0}, 0.5f, true},
          Case{{-1, 0, 0, 0}, 100, false}, Case{{9, 0, 8, 0}, 100, false},
          Case{{0, 5, 0, 4}, 100, false}, Case{{0, 0, 0, std::nanf("")}, 100, false},
          Case{{}, 0, false}, Case{{}, -100, false}, Case{{}, std::nanf(""), false},
          Case{{}, INFINITY, false}}) {
        // Wrapped in a lambda so that the same construction can serve the accepted cases and run
        // inside EXPECT_THROW for the others.
        auto make = [&] {
            return Sprite("s", texture, part, {0.5f, 0.5f}, "", c.border, c.pixelsPerUnit);
        };
        if (c.accepted) {
            Sprite sprite = make();
            EXPECT_EQ(sprite.Border(), c.border);
            EXPECT_EQ(sprite.PixelsPerUnit(), c.pixelsPerUnit);
        } else {
            EXPECT_THROW(make(), engine::ArgumentError)
                << c.border.x << "," << c.border.y << "," << c.border.z << "," << c.border.w
                << " at " << c.pixelsPerUnit;
        }
    }
    Sprite plain("plain", texture, part);
    EXPECT_EQ(plain.PixelsPerUnit(), 100);
    EXPECT_FALSE(plain.HasBorder());
}

TEST_F(ImageModes, SlicedTiledAndAspectKeepingMeshesLayTheSpriteSo) {
    // A 16 x 8 pixel sprite in the middle of a 32 x 16 atlas: u 0.25..0.75, v 0..0.5.
    auto atlas = std::make_shared<Texture2D>("atlas", 32, 16);
    const Rect part{8, 0, 16, 8};
    auto plain = std::make_shared<Sprite>("plain", atlas, part);
    // A 2-pixel border is 2 / 32 = 0.0625 of the atlas in u and 2 / 16 = 0.125 in v, so the inner
    // part runs from u 0.3125 to 0.6875 and from v 0.125 to 0.375.
    auto framed = std::make_shared<Sprite>("framed", atlas, part, Vector2{0.5f, 0.5f}, "",
                                           Vector4{2, 2, 2, 2});
    // At 200 pixels per unit the 16 x 8 sprite makes tiles of 8 x 4 units; at the default of 100 a
    // pixel covers one unit here.
    auto fine =
        std::make_shared<Sprite>("fine", atlas, part, Vector2{0.5f, 0.5f}, "", Vector4{}, 200);
    struct Case {
        const char* name;
        std::shared_ptr<Sprite> sprite;
        // Sliced borders keep their size while there is room. In a width of 3 the two borders need
        // 2 + 2 = 4, so each shrinks to 1.5 and the middle column is dropped, but they still show
        // their full share of the texture.
        ImageDrawMode mode;
        // The sprite is twice as wide as high. In a 40 x 40 rectangle it becomes 40 x 20 with 10
        // units left free above and below; in 100 x 20 it becomes 40 x 20 with 30 free on either
        // side. Sliced images take the whole rectangle regardless.
        bool preserveAspect;
        // Tiles are counted from the lower left. A width of 40 holds tiles of 16, 16 and 8; the
        // last is half a tile, so its u stops halfway, at 0.25 + 0.5 * 8 / 16 = 0.5. A height of
        // 12 holds 8 and 4, and v likewise stops at 0.25.
        Vector2 size;
        std::vector<Quad> quads;
    };
    // With borders only the inner 12 x 4 units repeat: a width of 40 leaves 40 - 4 = 36, which is
    // three tiles, and a height of 12 leaves 8, which is two. No empty or cut tile may appear when
    // the division comes out even.
    const std::vector<Case> cases{
        {"tiled: whole tiles, then cut ones with their uv cut too",
         plain,
         ImageDrawMode::Tiled,
         false,
         {40, 12},
         Grid({Across(0, 16, 0.25f, 0.75f), Across(16, 32, 0.25f, 0.75f),
               Across(32, 40, 0.25f, 0.5f)},
              {Up(0, 8, 0, 0.5f), Up(8, 12, 0, 0.25f)})},
        {"tiled with borders: the borders stay, the middle repeats",
         framed,
         ImageDrawMode::Tiled,
         false,
         {40, 12},
         Grid({Across(0, 2, 0.25f, 0.3125f), Across(2, 14, 0.3125f, 0.6875f),
               Across(14, 26, 0.3125f, 0.6875f), Across(26, 38, 0.3125f, 0.6875f),
               Across(38, 40, 0.6875f, 0.75f)},
              {Up(0, 2, 0, 0.125f), Up(2, 6, 0.125f, 0.375f), Up(6, 10, 0.125f, 0.375f),
               Up(10, 12, 0.375f, 0.5f)})},
        {"tiled at 200 pixels per unit: tiles of half the size",
         fine,
         ImageDrawMode::Tiled,
         false,
         {20, 6},
         Grid(
             {Across(0, 8, 0.25f, 0.75f), Across(8, 16, 0.25f, 0.75f), Across(16, 20, 0.25f, 0.5f)},
             {Up(0, 4, 0, 0.5f), Up(4, 6, 0, 0.25f)})},
        {"sliced: three by three",
         framed,
         ImageDrawMode::Sliced,
         false,
         {40, 12},
         Grid({Across(0, 2, 0.25f, 0.3125f), Across(2, 38, 0.3125f, 0.6875f),
               Across(38, 40, 0.6875f, 0.75f)},
              {Up(0, 2, 0, 0.125f), Up(2, 10, 0.125f, 0.375f), Up(10, 12, 0.375f, 0.5f)})},
        {"sliced narrower than its borders: they shrink and the middle goes",
         framed,
         ImageDrawMode::Sliced,
         false,
         {3, 12},
         Grid({Across(0, 1.5f, 0.25f, 0.3125f), Across(1.5f, 3, 0.6875f, 0.75f)},
              {Up(0, 2, 0, 0.125f), Up(2, 10, 0.125f, 0.375f), Up(10, 12, 0.375f, 0.5f)})},
        {"sliced without borders is stretched",
         plain,
         ImageDrawMode::Sliced,
         false,
         {40, 12},
         {{0, 0, 40, 12, 0.25f, 0, 0.75f, 0.5f}}},
        {"a wide sprite kept in aspect in a square",
         plain,
         ImageDrawMode::Simple,
         true,
         {40, 40},
         {{0, 10, 40, 30, 0.25f, 0, 0.75f, 0.5f}}},
        {"kept in aspect in a wide rectangle",
         plain,
         ImageDrawMode::Simple,
         true,
         {100, 20},
         {{30, 0, 70, 20, 0.25f, 0, 0.75f, 0.5f}}},
        {"sliced images ignore the aspect",
         framed,
         ImageDrawMode::Sliced,
         true,
         {4, 40},
         Grid({Across(0, 2, 0.25f, 0.3125f), Across(2, 4, 0.6875f, 0.75f)},
              {Up(0, 2, 0, 0.125f), Up(2, 38, 0.125f, 0.375f), Up(38, 40, 0.375f, 0.5f)})},
    };
    // One image serves the whole table. Each case sets the sprite, mode, aspect and size anew, so
    // nothing carries over by accident, and stale quads from the previous mesh would show.
    Image* image = MakeImage({0, 0, 10, 10});
    for (const Case& c : cases) {
        image->SetSprite(c.sprite);
        image->SetDrawMode(c.mode);
        image->SetPreserveAspect(c.preserveAspect);
        image->GetRectTransform()->SetSizeDelta(c.size);
        Step();
        ExpectQuads(Quads(*image), c.quads, c.name);
    }

    // A fill keeps the aspect too: half of the centred 40 x 20, from the left.
    image->SetSprite(plain);
    image->SetDrawMode(ImageDrawMode::Filled);
    image->SetFillMethod(ImageFillMethod::Horizontal);
    image->SetFillAmount(0.5f);
    // In this square the picture is 40 x 20 from y = 10. Half of it is cut off at x = 20, and u
    // ends halfway at 0.5 along with it, so the picture is cropped and not squeezed.
    image->GetRectTransform()->SetSizeDelta({40, 40});
    Step();
    ExpectQuads(Quads(*image), {{0, 10, 20, 30, 0.25f, 0, 0.5f, 0.5f}}, "filled in aspect");
}

TEST_F(ImageModes, TilesOfATinySpriteGrowRatherThanFloodTheMesh) {
    // A one-pixel sprite makes one-unit tiles, so a 1000 x 1000 rectangle would ask for a million
    // quads.
    auto dot =
        std::make_shared<Sprite>("dot", std::make_shared<Texture2D>("dot", 1, 1), Rect{0, 0, 1, 1});
    Image* image = MakeImage({0, 0, 1000, 1000});
    image->SetSprite(dot);
    image->SetDrawMode(ImageDrawMode::Tiled);
    // Opened before the step, since it is the mesh rebuild that logs the warning.
    engine::LogCapture log;
    Step();
    size_t quads = image->GetMesh().vertices.size() / 4;
    EXPECT_LE(quads, 16384u);
    // The lower bound makes sure that the tiles grow no more than needed; a single stretched quad
    // would satisfy the upper bound too.
    EXPECT_GT(quads, 10000u);
    EXPECT_EQ(log.Count(engine::LogType::Warning), 1u);
    // An unchanged image is not rebuilt, so without this mark the second step would say nothing
    // about whether the warning repeats.
    image->MarkVerticesDirty();
    Step();
    EXPECT_EQ(log.Count(engine::LogType::Warning), 1u);  // once per image
}

TEST_F(ImageModes, TheAlphaThresholdLetsOnlyOpaqueEnoughTexelsBeHit) {
    // 8 x 8 texels, opaque but for a clear 2 x 2 corner at the top right, a clear texel at the
    // bottom left, and a half-clear one at the bottom right.
    auto texture = std::make_shared<Texture2D>("holes", 8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint8_t alpha = (x >= 6 && y >= 6) || (x == 0 && y == 0) ? 0 : 255;
            // An alpha of 128 is 128 / 255, about 0.502, which passes a threshold of 0.5 and fails
            // one of 0.6.
            texture->SetPixel(x, y, {255, 255, 255, x == 7 && y == 0 ? std::uint8_t{128} : alpha});
        }
    }
    auto whole = std::make_shared<Sprite>("whole", texture, Rect{0, 0, 8, 8});
    auto framed = std::make_shared<Sprite>("framed", texture, Rect{0, 0, 8, 8}, Vector2{0.5f, 0.5f},
                                           "", Vector4{2, 2, 2, 2});
    // The lower four rows make an 8 x 4 sprite, so keeping its aspect in a square leaves bands
    // where no picture is drawn.
    auto lower = std::make_shared<Sprite>("lower", texture, Rect{0, 0, 8, 4});

    struct Case {
        const char* name;
        std::shared_ptr<Sprite> sprite;
        // The mode decides which texel a point meets. At (70, 70) a simple image shows texel 7 on
        // both axes, which is clear. Sliced, the middle stretches texels 2 to 6 over units 2 to
        // 78, so the same point falls on texel 2 + 68 / 76 * 4, about 5.6, which is opaque.
        ImageDrawMode mode;
        // Point (5, 25) shows the difference. Kept in aspect, it is 5 units above the picture's
        // lower edge at 20, so it meets the clear texel (0, 0). Stretched, a row is 80 / 4 = 20
        // units high, so it meets row 1, which is opaque.
        bool preserveAspect;
        float threshold;
        Vector2 local;  // from the 80 x 80 rectangle's lower-left corner
        bool hits;
    };
    // Simple images spend 80 / 8 = 10 units on a texel, so (75, 5) is texel (7, 0). Tiled ones
    // start over every 8 units: 70 leaves a remainder of 6, inside the clear corner, while 66
    // leaves 2, and (40.5, 16.5) leaves 0.5 on both axes, the clear texel (0, 0).
    const std::vector<Case> cases{
        {"simple, opaque", whole, ImageDrawMode::Simple, false, 0.5f, {30, 30}, true},
        {"simple, the clear corner", whole, ImageDrawMode::Simple, false, 0.5f, {70, 70}, false},
        {"simple, the clear texel", whole, ImageDrawMode::Simple, false, 0.5f, {5, 5}, false},
        {"no threshold, clear", whole, ImageDrawMode::Simple, false, 0, {70, 70}, true},
        {"half clear, threshold 0.5", whole, ImageDrawMode::Simple, false, 0.5f, {75, 5}, true},
        {"half clear, threshold 0.6", whole, ImageDrawMode::Simple, false, 0.6f, {75, 5}, false},
        // Sliced, the clear corner is the 2-unit corner border; the middle is opaque.
        {"sliced, the middle", framed, ImageDrawMode::Sliced, false, 0.5f, {70, 70}, true},
        {"sliced, the corner", framed, ImageDrawMode::Sliced, false, 0.5f, {79, 79}, false},
        {"sliced, the clear texel",
         framed,
         ImageDrawMode::Sliced,
         false,
         0.5f,
         {0.5f, 0.5f},
         false},
        {"sliced, next to it", framed, ImageDrawMode::Sliced, false, 0.5f, {3, 1}, true},
        // Tiled, the sprite repeats every 8 units.
        {"tiled, a clear corner", whole, ImageDrawMode::Tiled, false, 0.5f, {70, 70}, false},
        {"tiled, opaque", whole, ImageDrawMode::Tiled, false, 0.5f, {66, 66}, true},
        {"tiled, a clear texel", whole, ImageDrawMode::Tiled, false, 0.5f, {40.5f, 16.5f}, false},
        // The lower half kept in aspect is 80 x 40 at y 20..60, ten units a texel.
        {"in aspect, below the picture", lower, ImageDrawMode::Simple, true, 0.5f, {40, 10}, false},
        {"in aspect, the clear texel", lower, ImageDrawMode::Simple, true, 0.5f, {5, 25}, false},
        {"in aspect, next to it", lower, ImageDrawMode::Simple, true, 0.5f, {15, 25}, true},
        {"stretched, the same point", lower, ImageDrawMode::Simple, false, 0.5f, {5, 25}, true},
    };
    Image* image = MakeImage({20, 10, 80, 80});
    for (const Case& c : cases) {
        image->SetSprite(c.sprite);
        image->SetDrawMode(c.mode);
        image->SetPreserveAspect(c.preserveAspect);
        image->SetAlphaHitThreshold(c.threshold);
        // The image's corner at (20, 10) is added to turn the local point into the one passed in.
        // No step runs after the setters, so the answer must follow the current settings and not
        // wait for a rebuilt mesh.
        EXPECT_EQ(image->IsRaycastLocationValid({20 + c.local.x, 10 + c.local.y}, nullptr), c.hits)
            << c.name;
    }

    // Fills: only what is drawn is hit.
    image->SetSprite(whole);
    image->SetPreserveAspect(false);
    image->SetAlphaHitThreshold(0.5f);
    image->SetDrawMode(ImageDrawMode::Filled);
    image->SetFillAmount(0.5f);
    // At half fill the horizontal and vertical fills end at 40 units, so 30 hits and 50 misses.
    // The points were put over opaque texels, (50, 60) for instance being texel (5, 6), so a miss
    // comes from the fill and not from the alpha.
    struct Fill {
        ImageFillMethod method;
        Vector2 local;
        bool hits;
    };
    for (const Fill& f : {Fill{ImageFillMethod::Horizontal, {30, 10}, true},
                          Fill{ImageFillMethod::Horizontal, {50, 10}, false},
                          Fill{ImageFillMethod::Vertical, {50, 30}, true},
                          Fill{ImageFillMethod::Vertical, {50, 50}, false},
                          // Half a turn clockwise from the top: the right half.
                          Fill{ImageFillMethod::Radial, {50, 60}, true},
                          Fill{ImageFillMethod::Radial, {50, 20}, true},
                          Fill{ImageFillMethod::Radial, {30, 60}, false}}) {
        image->SetFillMethod(f.method);
        EXPECT_EQ(image->IsRaycastLocationValid({20 + f.local.x, 10 + f.local.y}, nullptr), f.hits)
            << "fill " << static_cast<int>(f.method) << " at " << f.local.x << "," << f.local.y;
    }

    // Pixels that cannot be read let everything through, with one error.
    image->SetFillMethod(ImageFillMethod::None);
    // Opened after the earlier queries, so the count covers just the ones made on the unreadable
    // texture.
    engine::LogCapture log;
    engine::Object::DestroyImmediate(texture.get());
    // This point and the next are local (70, 70) and (5, 5), both on clear texels that were
    // refused earlier with the pixels readable. Two queries with one error show that the message
    // is not repeated.
    EXPECT_TRUE(image->IsRaycastLocationValid({90, 80}, nullptr));
    EXPECT_TRUE(image->IsRaycastLocationValid({25, 15}, nullptr));
    EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
}

TEST_F(ImageModes, ATiledSpriteRepeatsAtItsSizeFromTheLowerLeftCorner) {
    // 10 x 10 pixels: a red square with a 2-pixel green band along its left side.
    auto texture = std::make_shared<Texture2D>("tile", 10, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            texture->SetPixel(x, y, x < 2 ? Color32{0, 255, 0, 255} : Color32{255, 0, 0, 255});
        }
    }
    // The image spans x from 20 to 75 and y from 10 to 45. That makes five whole tiles and half a
    // one across, and three and a half upwards, so both axes end in a cut tile.
    Image* image = MakeImage({20, 10, 55, 35});
    image->SetSprite(std::make_shared<Sprite>("tile", texture, Rect{0, 0, 10, 10}));
    image->SetDrawMode(ImageDrawMode::Tiled);
    // The frame has to be drawn before its pixels can be read from the frame buffer.
    Step();
    // The probes sit right at the edges: (74, 43) is in the last column drawn, while (75, 30),
    // (40, 45) and (19, 30) are one pixel outside and must stay black. Red at (25, 12) and (55,
    // 42) lies 5 pixels into a tile, past the 2-pixel band.
    constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};
    // Bands start at x = 20, 30, 40, 50, 60, 70; the last tile is cut after 5 pixels.
    ui_test::ExpectPicture(engine::CanvasDrawing::Current().FrameBuffer(), m_data.Path(), "tiled",
                           {{20, 12, kGreen},
                            {25, 12, kRed},
                            {30, 12, kGreen},
                            {50, 40, kGreen},
                            {55, 42, kRed},
                            {70, 43, kGreen},
                            {74, 43, kRed},
                            {75, 30, kBlack},
                            {40, 45, kBlack},
                            {19, 30, kBlack}});
}

}  // namespace

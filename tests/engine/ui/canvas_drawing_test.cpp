/*
 * Draws overlay canvases into a 200 by 100 frame without cameras and checks single pixels. Tests
 * place coloured graphics through the fixture, call Step() to draw a frame and probe positions
 * just inside and outside the expected edges. Rows count from the bottom, and at the default scale
 * one canvas unit is one pixel. Many tests then change a setting and step again on the same scene,
 * so each stage builds on the one before. They cover drawing order, filled, textured and sliced
 * images, and group fading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/render/png_file.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::Image;
using engine::ImageFillMethod;
using engine::ImageFillOrigin;
using engine::RectTransform;

// What the frame shows where no graphic was drawn; it is opaque.
constexpr Color32 kBlack{0, 0, 0, 255};
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};

using ui_test::ExpectProbes;
using ui_test::Probe;

// Kept for looking at when TESSEL_KEEP_PICTURES names a folder.
void Keep(const engine::Texture2D& frame, const std::string& name) {
    // With the variable unset getenv returns null and nothing is written. The name becomes the
    // file name, as in "hierarchy.png" inside the folder.
    if (const char* folder = std::getenv("TESSEL_KEEP_PICTURES")) {
        engine::WritePngFile(frame, std::string(folder) + "/" + name + ".png");
    }
}

class CanvasDrawings : public tessel_test::EngineTest {
  protected:
    // The probes count on this size; the frame's centre is (100, 50).
    CanvasDrawings() { engine::Screen::SetResolution(200, 100); }

    engine::Canvas* MakeCanvas(const std::string& name) {
        return GameObject::Create(name)->AddComponent<engine::Canvas>();
    }

    // The graphic type is named at the call and must offer SetColor. The rectangle counts from the
    // parent's lower-left corner, so nested placements add up.
    template <class T>
    T* Place(const engine::Transform& parent, const std::string& name, engine::Rect place,
             Color color) {
        RectTransform* rect = tessel_test::PlaceRect(parent, name, place);
        GameObject* object = &rect->GetGameObject();
        T* graphic = object->AddComponent<T>();
        graphic->SetColor(color);
        return graphic;
    }

    // Shows the last frame drawn, so probe only after a Step() that follows the change.
    const engine::RenderTexture& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }
};

TEST_F(CanvasDrawings, AnOverlayCanvasDrawsItsGraphicsInHierarchyOrderOnePixelPerUnit) {
    engine::Canvas* canvas = MakeCanvas("Canvas");
    // Covers (20, 10) to (80, 50), with the far edges outside: column 79 is the last red one.
    auto* back = Place<Image>(canvas->GetTransform(), "back", {20, 10, 60, 40}, {1, 0, 0, 1});
    // A child of the back image, placed from the back image's lower-left corner.
    Place<Image>(back->GetTransform(), "front", {30, 20, 60, 40}, {0, 0, 1, 1});
    // The child lands on (20 + 30, 10 + 20) = (50, 30) and reaches (110, 70). It sticks out of its
    // parent uncut, as the probe at (109, 69) shows.
    Step();
    Keep(Frame(), "hierarchy");
    EXPECT_EQ(Frame().Width(), 200);
    EXPECT_EQ(Frame().Height(), 100);
    ExpectProbes(Frame(),
                 {{20, 10, kRed},
                  {79, 29, kRed},
                  {19, 10, kBlack},
                  {80, 10, kBlack},
                  {20, 50, kBlack},
                  {50, 30, kBlue},  // the child covers its parent
                  {109, 69, kBlue},
                  {110, 69, kBlack},
                  {109, 70, kBlack}},
                 "hierarchy");

    // A scale factor of two: units are two pixels.
    canvas->SetScaleFactor(2);
    // Red now covers (40, 20) to (160, 100). Blue starts at (100, 60) and runs off the frame, so
    // (159, 59) is the last red pixel below it.
    Step();
    ExpectProbes(Frame(), {{40, 20, kRed}, {159, 59, kRed}, {39, 20, kBlack}, {100, 60, kBlue}},
                 "scaled");
}

TEST_F(CanvasDrawings, AHostThatNeverLooksAtPixelsCanLeaveFramesUndrawn) {
    engine::Canvas* canvas = MakeCanvas("Canvas");
    Place<Image>(canvas->GetTransform(), "red", {0, 0, 200, 100}, {1, 0, 0, 1});
    auto& drawing = engine::CanvasDrawing::Current();
    drawing.SetDrawsFrames(false);
    Step();
    Step();
    // Steps taken with drawing switched off must not count.
    EXPECT_EQ(drawing.FramesDrawn(), 0u);
    drawing.SetDrawsFrames(true);
    Step();
    // One, not three: the skipped frames are not made up for later.
    EXPECT_EQ(drawing.FramesDrawn(), 1u);
    ExpectProbes(Frame(), {{100, 50, kRed}}, "drawn again");
}

TEST_F(CanvasDrawings, SortingOrderDecidesBetweenCanvasesWhateverTheEnablingOrder) {
    engine::Canvas* high = MakeCanvas("high");
    engine::Canvas* low = MakeCanvas("low");
    // Set on the canvas made first, so that order of creation and sorting order disagree.
    high->SetSortingOrder(5);
    Place<Image>(high->GetTransform(), "green", {0, 0, 100, 100}, {0, 1, 0, 1});
    Place<Image>(low->GetTransform(), "red", {50, 0, 100, 100}, {1, 0, 0, 1});
    // Green covers columns 0 to 99 and red 50 to 149. Only column 75 lies in both and depends on
    // the order; the other two probes show that both canvases are drawn.
    Step();
    ExpectProbes(Frame(), {{75, 50, kGreen}, {125, 50, kRed}, {25, 50, kGreen}}, "high over low");
    // The other canvas keeps its default order, which lies between -1 and 5, so this alone swaps
    // the two.
    high->SetSortingOrder(-1);
    Step();
    ExpectProbes(Frame(), {{75, 50, kRed}, {25, 50, kGreen}}, "low over high");
}

TEST_F(CanvasDrawings, ANestedCanvasThatOverridesSortingTakesItsOwnTurn) {
    engine::Canvas* low = MakeCanvas("low");
    engine::Canvas* middle = MakeCanvas("middle");
    middle->SetSortingOrder(5);
    Place<Image>(low->GetTransform(), "base", {0, 0, 200, 100}, {0, 0, 1, 1});
    GameObject* popup = GameObject::Create("popup", low->GetTransform());
    // Does not override sorting yet, so it is drawn as part of the low canvas.
    auto* nested = popup->AddComponent<engine::Canvas>();
    // The popup canvas is centred on its root: its children are placed from (50, 0).
    Image* green = Place<Image>(popup->GetTransform(), "green", {0, 0, 100, 100}, {0, 1, 0, 1});
    // Overlaps the popup's green, which covers columns 50 to 149, in columns 100 to 149. Column
    // 125 tells which is on top.
    Place<Image>(middle->GetTransform(), "red", {100, 0, 100, 100}, {1, 0, 0, 1});

    // The popup goes with its root, below the middle canvas, so column 125 is red.
    Step();
    ExpectProbes(Frame(), {{25, 50, kBlue}, {75, 50, kGreen}, {125, 50, kRed}}, "with its root");

    // With an order of 10 against the middle canvas's 5, the popup leaves its root's turn and
    // covers the red at column 125.
    nested->SetOverrideSorting(true);
    nested->SetSortingOrder(10);
    Step();
    Keep(Frame(), "override sorting");
    ExpectProbes(Frame(), {{25, 50, kBlue}, {75, 50, kGreen}, {125, 50, kGreen}, {175, 50, kRed}},
                 "on top");
    // Depth counts anew in each turn; the base image drawn by the root no longer comes before it.
    EXPECT_EQ(green->Depth(), 0);  // first of its own turn

    // Below even its own root: the blue base covers the popup, so its green is gone at column 75.
    nested->SetSortingOrder(-1);
    Step();
    ExpectProbes(Frame(), {{75, 50, kBlue}, {175, 50, kRed}}, "below");
}

TEST_F(CanvasDrawings, BarsFilledAQuarterCoverAQuarter) {
    engine::Canvas* canvas = MakeCanvas("Canvas");
    struct Case {
        const char* name;
        ImageFillMethod method;
        ImageFillOrigin origin;
        bool clockwise;
        std::vector<Probe> probes;  // in the 80 x 80 bar at (60, 10): centre (100, 50)
    };
    // A quarter of 80 pixels is 20: from the left that is columns 60 to 79, from the right 120 to
    // 139, from the top rows 70 to 89. The probes sit on both sides of these limits. Radial probes
    // keep a pixel or more off the lines through the centre, where two quarters meet.
    const std::vector<Case> cases{
        {"horizontal from the left",
         ImageFillMethod::Horizontal,
         ImageFillOrigin::Default,
         true,
         {{60, 10, kRed}, {79, 89, kRed}, {80, 10, kBlack}, {120, 50, kBlack}}},
        {"horizontal from the right",
         ImageFillMethod::Horizontal,
         ImageFillOrigin::Right,
         true,
         {{139, 10, kRed}, {120, 89, kRed}, {119, 50, kBlack}, {60, 50, kBlack}}},
        {"vertical from the top",
         ImageFillMethod::Vertical,
         ImageFillOrigin::Top,
         true,
         {{60, 89, kRed}, {139, 70, kRed}, {100, 69, kBlack}, {100, 10, kBlack}}},
        // Clockwise from the top: the upper-right quarter around the centre.
        {"radial from the top",
         ImageFillMethod::Radial,
         ImageFillOrigin::Default,
         true,
         {{101, 88, kRed},
          {138, 88, kRed},
          {138, 51, kRed},
          {120, 70, kRed},
          {98, 70, kBlack},
          {120, 48, kBlack},
          {80, 30, kBlack},
          {80, 70, kBlack}}},
        // Counter-clockwise from the left: down, the lower-left quarter.
        {"radial from the left, counter-clockwise",
         ImageFillMethod::Radial,
         ImageFillOrigin::Left,
         false,
         {{61, 48, kRed},
          {80, 30, kRed},
          {98, 12, kRed},
          {61, 51, kBlack},
          {80, 70, kBlack},
          {101, 12, kBlack},
          {120, 30, kBlack}}},
    };
    // One bar serves all cases. Each case sets method, origin and direction, so nothing carries
    // over from the one before.
    Image* bar = Place<Image>(canvas->GetTransform(), "bar", {60, 10, 80, 80}, {1, 0, 0, 1});
    bar->SetDrawMode(engine::ImageDrawMode::Filled);
    bar->SetFillAmount(0.25f);
    for (const Case& c : cases) {
        bar->SetFillMethod(c.method);
        bar->SetFillOrigin(c.origin);
        bar->SetFillClockwise(c.clockwise);
        Step();
        ui_test::ExpectPicture(Frame(), m_data.Path(), std::string("fill ") + c.name, c.probes);
    }
}

TEST_F(CanvasDrawings, RadialFillsSweepThroughEveryCorner) {
    engine::Canvas* canvas = MakeCanvas("Canvas");
    Image* dial = Place<Image>(canvas->GetTransform(), "dial", {60, 10, 80, 80}, {1, 0, 0, 1});
    dial->SetDrawMode(engine::ImageDrawMode::Filled);
    // Origin and direction keep their defaults, clockwise from the top.
    dial->SetFillMethod(ImageFillMethod::Radial);
    // An eighth turn ends on the diagonal to the upper right corner: (130, 85) lies above it and
    // is filled, (138, 60) lies below it and is not. At 0.99 a gap of 3.6 degrees remains left of
    // the top, about 2.4 pixels wide on row 88, so (99, 88) is black and (95, 88) red. A full turn
    // must close that gap and reach the corners.
    struct Case {
        float amount;
        std::vector<Probe> probes;
    };
    // Quarters clockwise from the top: upper right (120, 70), lower right (120, 30), lower left
    // (80, 30), upper left (80, 70).
    for (const Case& c : std::vector<Case>{
             {0.0f, {{120, 70, kBlack}, {80, 70, kBlack}}},
             {0.125f, {{130, 85, kRed}, {138, 60, kBlack}, {120, 30, kBlack}}},
             {0.5f, {{120, 70, kRed}, {120, 30, kRed}, {80, 30, kBlack}, {80, 70, kBlack}}},
             {0.75f, {{120, 30, kRed}, {80, 30, kRed}, {80, 70, kBlack}}},
             {0.99f, {{80, 70, kRed}, {95, 88, kRed}, {99, 88, kBlack}, {101, 88, kRed}}},
             {1.0f, {{60, 10, kRed}, {139, 89, kRed}, {100, 88, kRed}, {101, 88, kRed}}},
         }) {
        dial->SetFillAmount(c.amount);
        Step();
        // The exact comparison holds because 0.75 has an exact float value and both sides come
        // from the same literal.
        if (c.amount == 0.75f) {
            Keep(Frame(), "radial three quarters");
        }
        ExpectProbes(Frame(), c.probes, "amount " + std::to_string(c.amount));
    }
}

// Four texels: red, green in the bottom row; blue, white in the top row.
std::shared_ptr<engine::Texture2D> Quadrants(int side) {
    // The halves split at side / 2, rounded down: with 16 the right and top halves start at 8.
    auto texture = std::make_shared<engine::Texture2D>("quadrants", side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            bool right = x >= side / 2, top = y >= side / 2;
            texture->SetPixel(
                x, y,
                top ? (right ? Color32{255, 255, 255, 255} : kBlue) : (right ? kGreen : kRed));
        }
    }
    return texture;
}

TEST_F(CanvasDrawings, SpritesAndRawTexturesAreSampledWithTheirRectanglesAndTinted) {
    engine::Canvas* canvas = MakeCanvas("Canvas");
    auto texture = Quadrants(16);
    // The sprite is the texture's right column: green under white.
    auto sprite = std::make_shared<engine::Sprite>("column", texture, engine::Rect{8, 0, 8, 16});
    Image* image = Place<Image>(canvas->GetTransform(), "sprite", {10, 10, 40, 80}, {1, 1, 1, 1});
    image->SetSprite(sprite);
    // Shares the texture with the sprite but shows all of it, so both ways of picking a part are
    // tested on the same pixels.
    auto* raw =
        Place<engine::RawImage>(canvas->GetTransform(), "raw", {100, 10, 80, 80}, {1, 1, 1, 1});
    raw->SetTexture(texture);
    Step();
    Keep(Frame(), "textures");
    // Both images show a texel 5 pixels wide. Column 12 has its centre 2.5 pixels into the sprite,
    // the middle of its first texel, so filtering takes nothing from the red and blue column
    // beside it.
    ExpectProbes(Frame(),
                 {{12, 12, kGreen},
                  {47, 30, kGreen},
                  {12, 87, {255, 255, 255, 255}},
                  {102, 12, kRed},
                  {177, 12, kGreen},
                  {102, 87, kBlue},
                  {177, 87, {255, 255, 255, 255}}},
                 "whole");

    // The raw image shows its top-left quarter only; the image turns half-transparent red.
    raw->SetUvRect({0, 0.5f, 0.5f, 0.5f});
    // The tint multiplies the texel. White becomes red at half alpha, 255 * 0.5 rounded to 128
    // over black; green has no red to keep, so (12, 12) turns black.
    image->SetColor({1, 0, 0, 0.5f});
    Step();
    ExpectProbes(Frame(),
                 {{110, 20, kBlue}, {170, 80, kBlue}, {12, 87, {128, 0, 0, 255}}, {12, 12, kBlack}},
                 "uv rectangle and tint");
}

TEST_F(CanvasDrawings, SlicedImagesKeepTheirBordersAndStretchTheMiddle) {
    engine::Canvas* canvas = MakeCanvas("Canvas");
    // A 16-pixel frame: a 4-pixel red border around a blue middle, with green top corners.
    auto texture = std::make_shared<engine::Texture2D>("frame", 16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            bool border = x < 4 || x >= 12 || y < 4 || y >= 12;
            bool corner = (x < 4 || x >= 12) && y >= 12;
            // Corner is tested first because a corner pixel is also a border pixel. Only the top
            // corners are green, which would show a picture turned upside down.
            texture->SetPixel(x, y, corner ? kGreen : border ? kRed : kBlue);
        }
    }
    // The last argument sets the border, 4 pixels on each side; without it there would be nothing
    // to keep when slicing.
    auto sprite = std::make_shared<engine::Sprite>("frame", texture, engine::Rect{0, 0, 16, 16},
                                                   engine::Vector2{0.5f, 0.5f}, "",
                                                   engine::Vector4{4, 4, 4, 4});
    Image* image = Place<Image>(canvas->GetTransform(), "panel", {20, 10, 160, 80}, {1, 1, 1, 1});
    image->SetSprite(sprite);

    // Stretched, the border is 160 / 16 * 4 = 40 pixels wide and 20 high.
    Step();
    ExpectProbes(Frame(), {{30, 50, kRed}, {100, 25, kRed}, {100, 50, kBlue}}, "stretched");

    // The borders now stay 4 pixels wide. The probe (100, 25), 15 rows up, was red in the
    // stretched border 20 rows high and must now be blue.
    image->SetDrawMode(engine::ImageDrawMode::Sliced);
    Step();
    ui_test::ExpectPicture(Frame(), m_data.Path(), "sliced",
                           {{21, 50, kRed},
                            {178, 50, kRed},
                            {100, 11, kRed},
                            {100, 88, kRed},
                            {21, 11, kRed},
                            // The top corners keep their 4 x 4 pixels, unstretched.
                            {21, 88, kGreen},
                            {22, 87, kGreen},
                            {177, 88, kGreen},
                            {21, 80, kRed},
                            {40, 88, kRed},
                            {45, 50, kBlue},  // the middle, clear of the filtered seam
                            {100, 25, kBlue},
                            {160, 75, kBlue},
                            {19, 50, kBlack}});

    // A canvas of 200 reference pixels per unit shows the 100-pixel sprite's pixels two units
    // wide: the borders double, and the mesh follows without being marked.
    canvas->SetReferencePixelsPerUnit(200);
    // Borders are now 8 units wide, so (26, 50), 6 columns in, changes from middle to border, and
    // the green corners reach (26, 87).
    Step();
    ExpectProbes(
        Frame(),
        {{26, 50, kRed}, {100, 16, kRed}, {50, 50, kBlue}, {21, 87, kGreen}, {26, 87, kGreen}},
        "two units a pixel");
    // Back to 4-unit borders, so that the narrow case does not depend on the doubling.
    canvas->SetReferencePixelsPerUnit(100);

    // A rectangle narrower than both borders: they shrink to meet in the middle.
    image->GetRectTransform()->SetSizeDelta({4, 80});
    // Two borders of 4 do not fit into a width of 4 and get 2 each. Columns 20 to 23 are all
    // border and no blue is left; column 24 is outside.
    Step();
    ExpectProbes(Frame(), {{20, 50, kRed}, {23, 50, kRed}, {24, 50, kBlack}}, "narrow");
}

TEST_F(CanvasDrawings, ACanvasGroupFadesWhatIsBelowItWithoutRebuildingMeshes) {
    engine::Canvas* canvas = MakeCanvas("Canvas");
    GameObject* panel = GameObject::Create("panel", canvas->GetTransform());
    // Gives the panel a rectangle, from whose lower-left corner the image is placed.
    panel->AddComponent<RectTransform>();
    auto* group = panel->AddComponent<engine::CanvasGroup>();
    Image* image = Place<Image>(panel->GetTransform(), "white", {0, 0, 50, 50}, {1, 1, 1, 1});
    Step();
    // The panel is centred on the canvas: its lower-left corner is at (50, 0).
    ExpectProbes(Frame(), {{60, 10, {255, 255, 255, 255}}, {40, 10, kBlack}}, "opaque");
    // Read after the first Step(), which has built the mesh; read earlier, the first build would
    // count as a rebuild.
    auto built = image->MeshRebuildCount();
    group->SetAlpha(0.25f);
    Step();
    // White at a quarter alpha over black: 255 * 0.25 = 63.75, rounded to 64.
    ExpectProbes(Frame(), {{60, 10, {64, 64, 64, 255}}}, "faded");
    // An unchanged count means the group's alpha is applied when drawing and is not baked into the
    // mesh, so a fade need not rebuild the graphics below it.
    EXPECT_EQ(image->MeshRebuildCount(), built);
}

}  // namespace

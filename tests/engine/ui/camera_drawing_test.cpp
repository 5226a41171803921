/*
 * Builds small scenes of cameras and canvases, draws them into a 200 by 100 frame and checks
 * single pixels of the result. A test sets up its objects through the fixture's helpers, calls
 * Step() to have a frame drawn and then probes the frame buffer, so a change to a camera or canvas
 * shows only after the next Step(). Rows count from the bottom, which lets placements and probes
 * share coordinates. Later stages of a test reuse the scene of the earlier ones, so their order
 * matters. The scenes cover camera order and clearing, layers, render textures, image hooks,
 * clipping, pointer hits and perspective.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/render/render_texture.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/canvas_hit_test.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_clip.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/stencil_mask.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Camera;
using engine::CameraClearMode;
using engine::Canvas;
using engine::CanvasRenderMode;
using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::Image;
using engine::RectTransform;
using engine::RenderTexture;
using engine::Vector2;
using engine::Vector3;
using ui_test::ExpectPicture;
using ui_test::ExpectProbes;
using ui_test::Probe;

// Pixels are read back as bytes, so probes compare with these; the float colours below are for the
// setters.
constexpr Color32 kBlack{0, 0, 0, 255};
constexpr Color32 kWhite{255, 255, 255, 255};
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kYellow{255, 255, 0, 255};
constexpr Color32 kCyan{0, 255, 255, 255};

constexpr Color kRedColor{1, 0, 0, 1};
constexpr Color kGreenColor{0, 1, 0, 1};
constexpr Color kBlueColor{0, 0, 1, 1};
constexpr Color kWhiteColor{1, 1, 1, 1};

// Writes the inverted colours of the camera's image.
class InvertingHook : public engine::Behaviour, public engine::PostRenderImageHook {
  public:
    // Alpha is copied, not inverted, so the image stays opaque. Blue (0, 0, 255) becomes yellow
    // (255, 255, 0) and red becomes cyan. The casts are needed because 255 - c.r is an int, which
    // braces do not narrow to a byte.
    void OnRenderedImage(RenderTexture& source, RenderTexture& destination) override {
        for (int y = 0; y < source.Height(); ++y) {
            for (int x = 0; x < source.Width(); ++x) {
                Color32 c = source.GetPixel(x, y);
                destination.SetPixel(
                    x, y,
                    {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
                     static_cast<std::uint8_t>(255 - c.b), c.a});
            }
        }
    }
};

// Keeps the red channel only.
class RedOnlyHook : public engine::Behaviour, public engine::PostRenderImageHook {
  public:
    // Its result depends on its place in the chain: plain red passes unchanged, but red that was
    // inverted to cyan first has no red left and comes out black.
    void OnRenderedImage(RenderTexture& source, RenderTexture& destination) override {
        for (int y = 0; y < source.Height(); ++y) {
            for (int x = 0; x < source.Width(); ++x) {
                Color32 c = source.GetPixel(x, y);
                destination.SetPixel(x, y, {c.r, 0, 0, c.a});
            }
        }
    }
};

// Writes one white pixel before it throws, so that a half-written destination reaching the frame
// would show at (0, 0).
class FailingHook : public engine::Behaviour, public engine::PostRenderImageHook {
  public:
    void OnRenderedImage(RenderTexture&, RenderTexture& destination) override {
        destination.SetPixel(0, 0, kWhite);
        throw std::runtime_error("no effect today");
    }
};

class CameraDrawings : public tessel_test::EngineTest {
  protected:
    // Frame positions in the tests below are worked out for this size, with the centre at (100,
    // 50).
    CameraDrawings() { engine::Screen::SetResolution(200, 100); }

    // Cameras of lower depth draw first. The clear mode keeps its default, which fills the image
    // with the background colour; tests that need another mode set it themselves.
    static Camera* MakeCamera(const std::string& name, float depth, Color background,
                              bool orthographic = true) {
        auto* camera = GameObject::Create(name)->AddComponent<Camera>();
        camera->SetDepth(depth);
        camera->SetBackgroundColor(background);
        camera->SetOrthographic(orthographic);
        return camera;
    }

    // Without a camera the canvas keeps its default mode and is drawn over what the cameras left.
    // With one it becomes a panel 20 units in front of that camera.
    static Canvas* MakeCanvas(const std::string& name, Camera* camera = nullptr) {
        auto* canvas = GameObject::Create(name)->AddComponent<Canvas>();
        if (camera) {
            canvas->SetRenderMode(CanvasRenderMode::ScreenCamera);
            canvas->SetWorldCamera(camera);
            canvas->SetPlaneDistance(20);
        }
        return canvas;
    }

    // A world canvas `size` units wide, `scale` world units a unit, filled with one colour.
    static Image* WorldBoard(const std::string& name, Vector2 size, float scale, Vector3 position,
                             Vector3 degrees, Color color) {
        // Made without a camera first, then switched to world mode. The world size is size times
        // scale: 100 units at 0.1 give 10 world units. What is returned is the face, a child of
        // the canvas, so tests reach the canvas through its parent.
        Canvas* canvas = MakeCanvas(name);
        canvas->SetRenderMode(CanvasRenderMode::World);
        auto* rect = dynamic_cast<RectTransform*>(&canvas->GetTransform());
        rect->SetSizeDelta(size);
        rect->SetLocalScale({scale, scale, scale});
        rect->SetPosition(position);
        rect->SetLocalEulerAngles(degrees);
        return Place<Image>(*rect, name + " face", {0, 0, size.x, size.y}, color);
    }

    // A child of `parent` placed from its lower-left corner.
    template <class T = Image>
    static T* Place(const engine::Transform& parent, const std::string& name, engine::Rect place,
                    Color color) {
        // The graphic type must offer SetColor. A clear colour gives a rectangle that only holds
        // or clips its children.
        RectTransform* rect = tessel_test::PlaceRect(parent, name, place);
        GameObject* object = &rect->GetGameObject();
        T* graphic = object->AddComponent<T>();
        graphic->SetColor(color);
        return graphic;
    }

    // Holds the last frame drawn, so a Step() has to lie between a change and the probe for it.
    const RenderTexture& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }
    void Picture(const std::string& name, const std::vector<Probe>& probes) {
        ExpectPicture(Frame(), m_data.Path(), name, probes);
    }
};

// Red covers (20, 20) to (100, 80), green (60, 30) to (140, 70) and the overlay's white (90, 40)
// to (110, 60). The probe (70, 50) lies in both red and green and tells which camera drew last;
// (130, 35) lies in green alone and tells whether a later clear wiped it.
TEST_F(CameraDrawings, CamerasDrawByDepthEachClearingAsItsModeSaysUnderTheOverlay) {
    Camera* back = MakeCamera("back", 0, kBlueColor);
    Place(MakeCanvas("back canvas", back)->GetTransform(), "red", {20, 20, 80, 60}, kRedColor);
    Camera* front = MakeCamera("front", 1, {1, 1, 0, 1});
    // Keeps the colours drawn so far, so this camera's yellow background must not appear in the
    // first picture.
    front->SetClearMode(CameraClearMode::DepthOnly);
    Place(MakeCanvas("front canvas", front)->GetTransform(), "green", {60, 30, 80, 40},
          kGreenColor);
    Place(MakeCanvas("overlay")->GetTransform(), "white", {90, 40, 20, 20}, kWhiteColor);
    Step();
    // The back camera's background hides the frame's black; the front camera keeps it.
    Picture("depth only over solid", {{5, 5, kBlue},
                                      {30, 30, kRed},
                                      {70, 50, kGreen},
                                      {130, 35, kGreen},
                                      {141, 35, kBlue},
                                      {100, 50, kWhite},
                                      {150, 90, kBlue}});

    // Now the front camera's yellow fills the whole frame before its green is drawn, which wipes
    // out the red at (30, 30).
    front->SetClearMode(CameraClearMode::SolidColor);
    Step();
    Picture("solid over solid",
            {{5, 5, kYellow}, {30, 30, kYellow}, {70, 50, kGreen}, {100, 50, kWhite}});

    // Drawn first now: the back camera's clear covers it.
    front->SetDepth(-1);
    // The back camera's blue wipes the yellow and green, then its red is drawn: (130, 35) turns
    // blue and (70, 50) red.
    Step();
    ExpectProbes(Frame(), {{70, 50, kRed}, {130, 35, kBlue}, {100, 50, kWhite}}, "front first");

    // A camera that clears nothing draws over what the cameras before it left.
    back->SetClearMode(CameraClearMode::Nothing);
    // Front still draws first and its yellow and green now survive. Red covers green only where
    // the two overlap, as at (70, 50).
    Step();
    Picture("nothing over solid",
            {{5, 5, kYellow}, {70, 50, kRed}, {130, 35, kGreen}, {100, 50, kWhite}});
}

TEST_F(CameraDrawings, WorldCanvasesAreDrawnByTheCamerasThatSeeTheirLayer) {
    Camera* camera = MakeCamera("camera", 0, kBlueColor);
    // Ten pixels a world unit: the sign covers (50, 25) to (150, 75).
    Image* sign = WorldBoard("sign", {100, 50}, 0.1f, {0, 0, 10}, {}, kRedColor);
    // The face's parent is the canvas, and its layer is what the culling mask below picks out.
    sign->GetTransform().Parent()->GetGameObject().SetLayer(5);
    // At ten pixels a unit, x = -8 puts the centre on column 100 - 80 = 20, and the 2 unit wide
    // board covers columns 10 to 29.
    Image* badge = WorldBoard("badge", {20, 20}, 0.1f, {-8, 0, 10}, {}, kGreenColor);
    Step();
    Picture("world canvases",
            {{50, 25, kRed}, {149, 74, kRed}, {49, 50, kBlue}, {100, 75, kBlue}, {20, 50, kGreen}});

    // Clears bit 5 and leaves the other bits set, so the sign goes while the badge on its default
    // layer stays.
    camera->SetCullingMask(~(1u << 5));
    Step();
    ExpectProbes(Frame(), {{100, 50, kBlue}, {20, 50, kGreen}}, "layer 5 culled");

    // Behind the camera: nothing to draw.
    badge->GetTransform().Parent()->SetPosition({-8, 0, -10});
    Step();
    ExpectProbes(Frame(), {{20, 50, kBlue}}, "behind");
}

TEST_F(CameraDrawings, ACameraDrawsIntoARenderTextureThatAnOverlayShows) {
    // A canvas of a camera with a target is laid out in the target's pixels, here 64 by 32: the
    // red fills the left half.
    auto view = std::make_shared<RenderTexture>("view", 64, 32);
    Camera* camera = MakeCamera("camera", 0, kGreenColor);
    camera->SetTargetTexture(view);
    Canvas* inside = MakeCanvas("inside", camera);
    Image* panel = Place(inside->GetTransform(), "red", {0, 0, 32, 32}, kRedColor);
    Place(inside->GetTransform(), "blue", {40, 8, 8, 8}, kBlueColor);
    // The texture shown twice its size at (20, 10).
    auto* shown = Place<engine::RawImage>(MakeCanvas("overlay")->GetTransform(), "shown",
                                          {20, 10, 128, 64}, kWhiteColor);
    shown->SetTexture(view);
    // One step is enough, because the texture is drawn before the overlay that shows it. Texture
    // pixel (x, y) lands on (20 + 2x, 10 + 2y), so the blue at (44, 12) is found at (108, 34).
    Step();
    ExpectPicture(
        *view, m_data.Path(), "render texture",
        {{1, 1, kRed}, {31, 30, kRed}, {33, 16, kGreen}, {44, 12, kBlue}, {63, 31, kGreen}});
    Picture("render texture shown", {{40, 30, kRed},
                                     {120, 30, kGreen},
                                     {108, 34, kBlue},
                                     {5, 5, kBlack},  // the camera left the screen alone
                                     {170, 50, kBlack}});

    // The canvas in the texture is not on the screen: pointers find what shows the texture.
    auto hits = engine::HitTestCanvases({40, 30});
    // Stops the test here on a miss, since the next line reads the first hit.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].graphic, shown);
    // The point (10, 10) would lie on the red panel if the texture's pixels were taken for the
    // screen's, but it is left of and outside the shown image.
    EXPECT_TRUE(engine::HitTestCanvases({10, 10}).empty());
    EXPECT_EQ(panel->Depth(), 0);

    // A plain texture cannot be drawn into: reported once, the camera is skipped.
    engine::LogCapture log;
    // Starts out transparent black, and the white square over (8, 8) would change that if the
    // camera drew into it.
    auto plain = std::make_shared<engine::Texture2D>("plain", 16, 16);
    Camera* stuck = MakeCamera("stuck", 1, kWhiteColor);
    stuck->SetTargetTexture(plain);
    Place(MakeCanvas("stuck canvas", stuck)->GetTransform(), "white", {0, 0, 16, 16}, kWhiteColor);
    // Two frames try the same camera, yet the count below must stay at one error.
    Step();
    Step();
    EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "'stuck'"));
    EXPECT_EQ(plain->GetPixel(8, 8), (Color32{0, 0, 0, 0}));
    ExpectProbes(*view, {{1, 1, kRed}}, "the other camera still draws");
}

TEST_F(CameraDrawings, ImageHooksRewriteTheCamerasImageInComponentOrder) {
    MakeCamera("below", 0, kBlueColor);
    Camera* camera = MakeCamera("effect", 1, {1, 1, 0, 1});
    camera->SetClearMode(CameraClearMode::DepthOnly);
    Place(MakeCanvas("effect canvas", camera)->GetTransform(), "red", {20, 20, 60, 60}, kRedColor);
    Place(MakeCanvas("overlay")->GetTransform(), "green", {150, 40, 20, 20}, kGreenColor);
    // The hook takes effect by being a component of the camera's own object. It works on that
    // camera's image alone: the overlay comes later and its green at (160, 50) stays green.
    auto* invert = camera->GetGameObject().AddComponent<InvertingHook>();
    Step();
    // A camera that keeps what is below takes it into its image: the blue turns yellow.
    Picture("inverted", {{5, 5, kYellow}, {50, 50, kCyan}, {19, 50, kYellow}, {160, 50, kGreen}});

    // Inverted first, then the red kept.
    camera->GetGameObject().AddComponent<RedOnlyHook>();
    // At (5, 5) blue turns yellow and then red; at (50, 50) red turns cyan and then black. In the
    // other order both would end differently, so these two probes prove the order.
    Step();
    ExpectProbes(Frame(), {{5, 5, kRed}, {50, 50, kBlack}, {160, 50, kGreen}}, "chain");

    // A disabled hook is passed over without breaking the chain: the second one now gets the
    // camera's image directly, where blue has no red and turns black.
    invert->SetEnabled(false);
    Step();
    ExpectProbes(Frame(), {{5, 5, kBlack}, {50, 50, kRed}}, "red only");

    // A solid clear starts the camera's image from its own background.
    invert->SetEnabled(true);
    camera->GetGameObject().GetComponent<RedOnlyHook>()->SetEnabled(false);
    camera->SetClearMode(CameraClearMode::SolidColor);
    // The yellow background inverts to blue. Had the image still taken in the blue camera below,
    // (5, 5) would be yellow.
    Step();
    ExpectProbes(Frame(), {{5, 5, kBlue}, {50, 50, kCyan}}, "solid");

    // A failing hook is logged and the image is shown as drawn.
    invert->SetEnabled(false);
    // Both other hooks are disabled by now, so the failing one works on the plain picture. Yellow
    // at (0, 0), not white, shows that its partial output was dropped.
    camera->GetGameObject().AddComponent<FailingHook>();
    engine::LogCapture log;
    Step();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "no effect today"));
    ExpectProbes(Frame(), {{0, 0, kYellow}, {5, 5, kYellow}, {50, 50, kRed}}, "failed");
}

// Four texels: red, green in the bottom row; blue, white in the top row.
std::shared_ptr<engine::Texture2D> Quadrants() {
    // Each quadrant is 8 by 8 pixels of one colour, so filtering mixes colours only near the
    // seams.
    auto texture = std::make_shared<engine::Texture2D>("quadrants", 16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            texture->SetPixel(x, y, y >= 8 ? (x >= 8 ? kWhite : kBlue) : (x >= 8 ? kGreen : kRed));
        }
    }
    return texture;
}

// The panel is drawn once as an overlay, whose pixels are kept as the reference, and then through
// an orthographic and a perspective camera, which must reproduce them exactly.
TEST_F(CameraDrawings, ACameraCanvasCoversTheCamerasPixelsAsAnOverlayCoversTheScreen) {
    Canvas* canvas = MakeCanvas("canvas");
    const engine::Transform& root = canvas->GetTransform();
    Place<engine::RawImage>(root, "quadrants", {10, 10, 64, 64}, kWhiteColor)
        ->SetTexture(Quadrants());
    // Green clipped to (110, 10)-(170, 70), white masked to (175, 60)-(195, 90).
    RectTransform* box = Place(root, "box", {110, 10, 60, 60}, Color::Clear())->GetRectTransform();
    box->GetGameObject().AddComponent<engine::RectClip>();
    // Placed from the box's corner it spans (90, 30) to (150, 90). The box cuts that to (110, 30)
    // to (150, 70), the edges the probes test on both sides.
    Image* clipped = Place(*box, "clipped", {-20, 20, 60, 60}, kGreenColor);
    Image* mask = Place(root, "mask", {175, 60, 20, 30}, kRedColor);
    // The mask still shapes its child while its own red stays hidden, so any red in that area
    // would be an error.
    mask->GetGameObject().AddComponent<engine::StencilMask>()->SetShowMaskGraphic(false);
    // Spans (165, 50) to (205, 100), larger than the mask on all sides, so that each edge seen is
    // the mask's.
    Image* masked = Place(*mask->GetRectTransform(), "masked", {-10, -10, 40, 50}, kWhiteColor);

    const std::vector<Probe> probes{
        {10, 10, kRed},    {73, 73, kWhite},  {9, 10, kBlack},   {74, 40, kBlack},
        {20, 20, kRed},    {60, 20, kGreen},  {20, 60, kBlue},   {60, 60, kWhite},
        {110, 30, kGreen}, {149, 69, kGreen}, {109, 40, kBlack}, {150, 40, kBlack},
        {130, 29, kBlack}, {130, 70, kBlack}, {175, 60, kWhite}, {194, 89, kWhite},
        {174, 75, kBlack}, {195, 75, kBlack}, {185, 59, kBlack}, {185, 90, kBlack},
        {100, 50, kBlack},
    };
    // Where the texture's filtering blends its quadrants: any shift of the mapping shows here.
    const std::vector<Vector2> blends{{40, 40}, {41, 41}, {42, 42}, {43, 43}, {41, 12}, {12, 41}};
    Step();
    Picture("overlay panel", probes);
    // The blend points have no colour written down; they are only compared with the overlay's
    // pixels. The texture is shown four times its size, which puts its seams at column and row 42.
    std::vector<Vector2> points;
    for (const Probe& probe : probes) {
        points.push_back({static_cast<float>(probe.x), static_cast<float>(probe.y)});
    }
    points.insert(points.end(), blends.begin(), blends.end());
    // Looks the frame up at each call, so the same function reads the overlay now and the camera
    // pictures later.
    auto pixelAt = [&](Vector2 p) {
        return Frame().GetPixel(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // Copied before the loop, because the next Step() draws over the frame.
    std::vector<Color32> overlay;
    for (Vector2 point : points) {
        overlay.push_back(pixelAt(point));
    }

    struct Case {
        const char* name;
        bool orthographic;
    };
    for (const Case& c : {Case{"orthographic", true}, Case{"perspective", false}}) {
        // The black background matches the bare frame around the overlay, so the outside probes
        // hold in both modes.
        Camera* camera =
            MakeCamera(std::string(c.name) + " camera", 0, Color::Black(), c.orthographic);
        camera->SetOrthographicSize(4);
        camera->SetFieldOfView(50);
        // An off-centre, tilted camera: the picture can match only if the canvas follows the
        // camera's position and rotation.
        camera->GetTransform().SetPosition({3, -2, 7});
        camera->GetTransform().SetLocalEulerAngles({10, 20, 5});
        // The same canvas and children are switched over, not rebuilt, so a difference can come
        // only from how they are drawn.
        canvas->SetRenderMode(CanvasRenderMode::ScreenCamera);
        canvas->SetWorldCamera(camera);
        canvas->SetPlaneDistance(30);
        Step();
        Picture(std::string("camera panel ") + c.name, probes);
        for (size_t i = 0; i < points.size(); ++i) {
            // Exact equality without tolerance, so a shift of part of a pixel fails at the blend
            // points.
            EXPECT_EQ(pixelAt(points[i]), overlay[i])
                << c.name << " at " << points[i].x << "," << points[i].y << ": "
                << ui_test::Describe(pixelAt(points[i])) << " instead of "
                << ui_test::Describe(overlay[i]);
        }
        // Pointers hit it where it is drawn, through its camera.
        auto hit = engine::TopmostCanvasHit({130, 50});
        ASSERT_TRUE(hit.has_value()) << c.name;
        // The transparent box lies under this point too, but its child is drawn over it and is hit
        // first.
        EXPECT_EQ(hit->graphic, clipped) << c.name;
        EXPECT_EQ(hit->eventCamera, camera) << c.name;
        ASSERT_TRUE(engine::TopmostCanvasHit({185, 75}).has_value()) << c.name;
        EXPECT_EQ(engine::TopmostCanvasHit({185, 75})->graphic, masked) << c.name;
        // Otherwise this camera would still be active when the next case draws.
        camera->GetGameObject().SetActive(false);
    }
}

// The corners of a graphic as the camera shows them.
std::array<Vector2, 4> OnScreen(const Image& image, const Camera& camera) {
    // Keeps the order of WorldCorners and drops the depth, leaving pixel positions in the frame.
    std::array<Vector2, 4> corners;
    auto world = image.GetRectTransform()->WorldCorners();
    for (size_t i = 0; i < 4; ++i) {
        Vector3 p = camera.WorldToScreenPoint(world[i]);
        corners[i] = {p.x, p.y};
    }
    return corners;
}

TEST_F(CameraDrawings, APerspectiveCameraShowsATurnedWorldCanvasInPerspective) {
    Camera* camera = MakeCamera("camera", 0, kBlueColor, false);
    // The board is 5 units square. Turned by 30 degrees, its sides lie 2.5 * sin 30 = 1.25 nearer
    // and farther than 10.
    Image* board = WorldBoard("board", {100, 100}, 0.05f, {0, 0, 10}, {0, 30, 0}, kRedColor);
    Step();
    // Lower-left, upper-left, upper-right, lower-right: the nearer side shows taller.
    std::array<Vector2, 4> quad = OnScreen(*board, *camera);
    float left = quad[1].y - quad[0].y, right = quad[2].y - quad[3].y;
    // With the 86.6 pixels of the floor test below, the sides are about 5 * 86.6 / 8.75 = 49 and 5
    // * 86.6 / 11.25 = 38 pixels tall. Without perspective they would be equal.
    EXPECT_GT(std::fabs(left - right), 4.0f) << left << " and " << right;

    Vector2 centre{0, 0};
    for (Vector2 corner : quad) {
        centre = centre + corner * 0.25f;
    }
    std::vector<Probe> probes{{static_cast<int>(centre.x), static_cast<int>(centre.y), kRed}};
    // Three pixels inside and outside the middle of each edge.
    for (size_t i = 0; i < 4; ++i) {
        // The modulo closes the outline: the last edge runs from corner 3 back to corner 0.
        Vector2 a = quad[i], b = quad[(i + 1) % 4];
        Vector2 middle = (a + b) * 0.5f;
        // The edge turned by a quarter. For a left edge going up from (80, 30) to (80, 70) this
        // gives (40, 0), or (1, 0) at unit length, which points right, into the board.
        Vector2 normal = Vector2{b.y - a.y, a.x - b.x}.Normalized();
        // Corners running the other way round would give normals pointing out, so the sign is
        // settled by the centre.
        if (Vector2::Dot(normal, centre - middle) < 0) {
            normal = normal * -1.0f;
        }
        // Positive offsets go inwards and expect red, negative ones outwards and expect blue.
        // Three pixels keep clear of rounding at the edge.
        for (float offset : {3.0f, -3.0f}) {
            Vector2 p = middle + normal * offset;
            probes.push_back({static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)),
                              offset > 0 ? kRed : kBlue});
        }
    }
    Picture("turned board", probes);
}

TEST_F(CameraDrawings, AWorldCanvasReachingBehindTheCameraIsCutAtItsNearAndFarPlanes) {
    // A floor one unit below the eye, from 10 behind the camera to 20 ahead: its far edge is on
    // row 50 - 86.6 / 20 = 45.7.
    Camera* camera = MakeCamera("camera", 0, kBlueColor, false);
    // Turned by 90 degrees, the board's 30 units of height lie along the depth, centred 5 ahead.
    // Points behind the eye have negative depth, and dividing by it would throw them to the wrong
    // side of the horizon, so the floor must be cut before it is projected.
    WorldBoard("floor", {40, 30}, 1, {0, -1, 5}, {90, 0, 0}, kGreenColor);
    Step();
    // Row 44 sees the floor about 86.6 / 5.5 = 16 ahead, still on it; row 47 looks 86.6 / 2.5 = 35
    // ahead, past its edge.
    Picture("floor", {{0, 0, kGreen},
                      {199, 0, kGreen},
                      {100, 0, kGreen},
                      {100, 40, kGreen},
                      {100, 44, kGreen},
                      {100, 47, kBlue},
                      {100, 90, kBlue}});

    // Cut 5 ahead: the edge comes down to row 50 - 86.6 / 5 = 32.7.
    camera->SetFarClipPlane(5);
    Step();
    // Row 31 looks about 4.7 ahead and row 34 about 5.6, on either side of the cut. Row 40 was
    // floor before and is background now.
    Picture("floor cut", {{100, 31, kGreen}, {100, 34, kBlue}, {100, 40, kBlue}, {0, 0, kGreen}});
}

}  // namespace

/*
 * Checks how canvases take their size and scale from the screen or a camera, how nested canvases
 * and groups combine their settings, and how cameras convert points, sort, cull and run image
 * hooks. The tests run on the engine fixture, whose Step advances one frame. Many setters are read
 * back at once, but once a canvas exists a new screen resolution needs a Step before the layout is
 * read, because the frame's rebuild phase picks it up. Tests driven by a table reuse the same
 * objects for all rows, so each row writes the settings that differ between rows.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/render/render_texture.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Camera;
using engine::Canvas;
using engine::CanvasRenderMode;
using engine::CanvasScaler;
using engine::GameObject;
using engine::RectTransform;
using engine::Screen;
using engine::Vector2;
using engine::Vector3;

using Canvases = tessel_test::EngineTest;

// Corners are compared index by index, so the order matters: lower left, upper left, upper right,
// lower right as seen in the rectangle's own plane. A tolerance of 0 demands equal values.
void ExpectCorners(const std::array<Vector3, 4>& actual, const std::array<Vector3, 4>& expected,
                   float tolerance, const std::string& label) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << label << " corner " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << label << " corner " << i;
        EXPECT_NEAR(actual[i].z, expected[i].z, tolerance) << label << " corner " << i;
    }
}

// The cast is to a reference, so a component whose object has a plain transform throws
// std::bad_cast here instead of yielding null. Callers pass components on objects that carry a
// canvas, which have a RectTransform even when created without one.
RectTransform& RectOf(const engine::Component& component) {
    return dynamic_cast<RectTransform&>(component.GetTransform());
}

TEST_F(Canvases, AnOverlayRootCoversTheScreenOneUnitPerPixel) {
    Screen::SetResolution(1280, 720);
    auto* canvas = GameObject::Create("Canvas")->AddComponent<Canvas>();
    RectTransform& rect = RectOf(*canvas);
    EXPECT_TRUE(canvas->IsRootCanvas());
    EXPECT_EQ(canvas->ScreenCamera(), nullptr);
    EXPECT_TRUE(rect.SizeDelta().SameBits({1280, 720}));
    ExpectCorners(rect.WorldCorners(), {{{0, 0, 0}, {0, 720, 0}, {1280, 720, 0}, {1280, 0, 0}}}, 0,
                  "1280x720");

    // A child anchored to the upper-right corner is there on screen.
    auto* child = GameObject::Create("corner", rect)->AddComponent<RectTransform>();
    // Anchors and pivot both sit at the upper right, so the child's own upper right corner meets
    // the parent's. Its size then extends left and down: 1280 - 100 = 1180 and 720 - 50 = 670.
    child->SetAnchors({1, 1}, {1, 1});
    child->SetPivot({1, 1});
    child->SetSizeDelta({100, 50});
    ExpectCorners(child->WorldCorners(),
                  {{{1180, 670, 0}, {1180, 720, 0}, {1280, 720, 0}, {1280, 670, 0}}}, 0,
                  "corner child");

    // The screen changes between frames; the canvas and its children follow in the next one.
    Screen::SetResolution(800, 600);
    Step();
    EXPECT_TRUE(rect.SizeDelta().SameBits({800, 600}));
    ExpectCorners(child->WorldCorners(),
                  {{{700, 550, 0}, {700, 600, 0}, {800, 600, 0}, {800, 550, 0}}}, 0,
                  "after resize");
}

TEST_F(Canvases, ScreenSizeScalingGivesTheseFactorsAndCanvasSizes) {
    using engine::CanvasScaleMode;
    using engine::ScreenMatchMode;
    // The expected canvas size is the screen divided by the factor, so one row checks both
    // results. The factor is a double because it is compared far more closely than a float could
    // hold.
    struct Case {
        Vector2 screen, reference;
        ScreenMatchMode mode;
        float match;
        double factor;
        Vector2 canvas;
    };
    // Match 0 scales by the width ratio and match 1 by the height ratio. For a 1536x2048 screen,
    // match 1 gives 2048 / 1920 and a canvas 1536 x 1920 / 2048 = 1440 wide, while match 0 gives
    // 1536 / 1080 and a canvas 1440 high. For 1280x720 the ratios are about 1.185 and 0.375:
    // Expand takes the smaller, so the canvas is at least the reference size both ways, and Shrink
    // takes the larger, so it is at most that size.
    const Case cases[] = {
        {{1080, 1920}, {1080, 1920}, ScreenMatchMode::MatchWidthOrHeight, 0, 1, {1080, 1920}},
        {{1440, 1920}, {1080, 1920}, ScreenMatchMode::MatchWidthOrHeight, 1, 1, {1440, 1920}},
        {{1680, 1920}, {1080, 1920}, ScreenMatchMode::MatchWidthOrHeight, 1, 1, {1680, 1920}},
        {{1536, 2048},
         {1080, 1920},
         ScreenMatchMode::MatchWidthOrHeight,
         1,
         2048.0 / 1920,
         {1440, 1920}},
        {{1536, 2048},
         {1080, 1920},
         ScreenMatchMode::MatchWidthOrHeight,
         0,
         1536.0 / 1080,
         {1080, 1440}},
        {{1080, 2340}, {1080, 1920}, ScreenMatchMode::MatchWidthOrHeight, 0, 1, {1080, 2340}},
        {{2160, 3840}, {1080, 1920}, ScreenMatchMode::MatchWidthOrHeight, 0.5f, 2, {1080, 1920}},
        // sqrt(1280 / 1080 x 720 / 1920) = 2 / 3
        {{1280, 720},
         {1080, 1920},
         ScreenMatchMode::MatchWidthOrHeight,
         0.5f,
         2.0 / 3,
         {1920, 1080}},
        {{1280, 720}, {1080, 1920}, ScreenMatchMode::Expand, 0, 0.375, {1280 / 0.375, 1920}},
        {{1280, 720}, {1080, 1920}, ScreenMatchMode::Shrink, 0, 1280.0 / 1080, {1080, 607.5f}},
        // No screen (or no reference) to scale by.
        {{0, 0}, {1080, 1920}, ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1, {0, 0}},
        {{1280, 720}, {0, 1920}, ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1, {1280, 720}},
    };
    GameObject* object = GameObject::Create("Canvas");
    auto* canvas = object->AddComponent<Canvas>();
    auto* scaler = object->AddComponent<CanvasScaler>();
    scaler->SetScaleMode(CanvasScaleMode::ScaleWithScreenSize);
    for (const Case& c : cases) {
        std::string label = std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y) +
                            " match " + std::to_string(c.match);
        Screen::SetResolution(static_cast<int>(c.screen.x), static_cast<int>(c.screen.y));
        scaler->SetReferenceResolution(c.reference);
        scaler->SetMatchMode(c.mode);
        scaler->SetMatchWidthOrHeight(c.match);
        // The canvas notices the new resolution only during a frame, so without this the size
        // checks below would still see the previous row's screen.
        Step();
        // The scaler's own calculation and the factor the canvas adopted are checked separately. A
        // tolerance of 1e-12 is finer than float precision, so a factor rounded to float on the
        // way, such as 2 / 3, would fail.
        EXPECT_NEAR(scaler->ComputeScaleFactor(c.screen), c.factor, 1e-12) << label;
        EXPECT_NEAR(canvas->ScaleFactorExact(), c.factor, 1e-12) << label;
        // Exact where the numbers are: adaptation code compares them with reference sizes.
        EXPECT_EQ(RectOf(*canvas).SizeDelta().x, c.canvas.x) << label;
        EXPECT_EQ(RectOf(*canvas).SizeDelta().y, c.canvas.y) << label;
    }

    // Constant pixel size ignores the screen; a disabled scaler leaves factor 1.
    scaler->SetScaleMode(CanvasScaleMode::ConstantPixelSize);
    scaler->SetConstantScaleFactor(2);
    Screen::SetResolution(1000, 500);
    Step();
    EXPECT_EQ(canvas->ScaleFactor(), 2.0f);
    EXPECT_TRUE(RectOf(*canvas).SizeDelta().SameBits({500, 250}));
    // No Step follows: disabling the scaler must show at once in both the factor and the size,
    // which goes from 500x250 back to the full 1000x500.
    scaler->SetEnabled(false);
    EXPECT_EQ(canvas->ScaleFactor(), 1.0f);
    EXPECT_TRUE(RectOf(*canvas).SizeDelta().SameBits({1000, 500}));
}

// Suspends until the end of the frame and only then reads the size, so the value shows what the
// rebuild phase left behind. The coroutine holds plain pointers, so both the rectangle and the
// output must outlive the frame in which it resumes.
class EndOfFrameReader : public engine::Behaviour {
  public:
    engine::Routine ReadAtEndOfFrame(RectTransform* rect, Vector2* out) {
        co_await engine::EndOfFrame{};
        *out = rect->SizeDelta();
    }
};

TEST_F(Canvases, EndOfFrameRoutinesSeeTheScaleOfTheirOwnFrame) {
    Screen::SetResolution(1080, 1920);
    GameObject* object = GameObject::Create("Canvas");
    object->AddComponent<Canvas>();
    auto* scaler = object->AddComponent<CanvasScaler>();
    scaler->SetScaleMode(engine::CanvasScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1080, 1920});
    scaler->SetMatchWidthOrHeight(1);
    Step();

    auto* reader = object->AddComponent<EndOfFrameReader>();
    Vector2 seen;
    // Started before the resolution changes, so the routine is already waiting when the next frame
    // runs. The reader sits on the canvas's object, so its rectangle is the canvas's own.
    reader->StartCoroutine(reader->ReadAtEndOfFrame(&RectOf(*reader), &seen));
    // Nothing tells the canvas: the frame's rebuild phase has to notice the new screen.
    Screen::SetResolution(1536, 2048);
    Step();
    // With match 1 the factor is 2048 / 1920, which makes the width 1536 x 1920 / 2048 = 1440. A
    // canvas still laid out for the old screen would have shown 1080x1920.
    EXPECT_TRUE(seen.SameBits({1440, 1920})) << seen.x << "x" << seen.y;
}

TEST_F(Canvases, ACameraCanvasFillsTheCameraViewAtItsPlaneDistance) {
    Screen::SetResolution(1280, 720);
    auto* camera = GameObject::Create("Camera")->AddComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5);
    camera->GetTransform().SetPosition({0, 0, -10});
    auto* canvas = GameObject::Create("Canvas")->AddComponent<Canvas>();
    canvas->SetRenderMode(CanvasRenderMode::ScreenCamera);
    canvas->SetWorldCamera(camera);
    canvas->SetPlaneDistance(50);
    EXPECT_EQ(canvas->ScreenCamera(), camera);
    // The orthographic size is half the view's height, so half the width is 5 times the aspect
    // ratio, about 8.89. The canvas plane lies at z = -10 + 50 = 40.
    float halfWidth = 5 * 1280.0f / 720.0f;
    ExpectCorners(
        RectOf(*canvas).WorldCorners(),
        {{{-halfWidth, -5, 40}, {-halfWidth, 5, 40}, {halfWidth, 5, 40}, {halfWidth, -5, 40}}},
        1e-4f, "orthographic");
    // Screen points land on the canvas where the camera shows them.
    auto local = engine::ScreenToRectLocalPoint(RectOf(*canvas), {1280, 720}, camera);
    // Stops the test on an empty result, since the lines below dereference it. The local point is
    // in canvas units measured from the centre, hence 1280 / 2 = 640 and 720 / 2 = 360 although
    // the canvas is only 10 world units high.
    ASSERT_TRUE(local.has_value());
    EXPECT_NEAR(local->x, 640, 1e-2f);
    EXPECT_NEAR(local->y, 360, 1e-2f);

    // A perspective camera turned to look down -x: the plane is 50 away along its view.
    camera->SetOrthographic(false);
    camera->SetFieldOfView(90);
    camera->GetTransform().SetLocalEulerAngles({0, -90, 0});
    Step();
    auto corners = RectOf(*canvas).WorldCorners();
    for (const Vector3& corner : corners) {
        EXPECT_NEAR(corner.x, -50, 1e-3f);
    }
    // Half height at distance 50 under a 90 degree view is 50.
    EXPECT_NEAR(corners[1].y - corners[0].y, 100, 1e-3f);
    // Measured as a distance because the camera's yaw makes the canvas's width run along z, not x.
    // The height of 100 times the aspect ratio gives about 177.8.
    EXPECT_NEAR(engine::Vector3::Distance(corners[1], corners[2]), 100 * 1280.0f / 720.0f, 1e-2f);

    // World canvases are left where they are.
    canvas->SetRenderMode(CanvasRenderMode::World);
    // Set after the switch to world mode, then carried through a frame to show that the rebuild no
    // longer places the canvas by the camera.
    RectOf(*canvas).SetPosition({1, 2, 3});
    Step();
    EXPECT_TRUE(RectOf(*canvas).Position() == Vector3(1, 2, 3));
}

TEST_F(Canvases, NestedCanvasesTakeTheirRootsScaleAndSorting) {
    Screen::SetResolution(1000, 1000);
    auto* root = GameObject::Create("Canvas")->AddComponent<Canvas>();
    root->SetScaleFactor(2);
    root->SetSortingOrder(5);
    auto* panel = GameObject::Create("panel", root->GetTransform());
    auto* nested = panel->AddComponent<Canvas>();
    RectOf(*nested).SetSizeDelta({40, 40});
    EXPECT_FALSE(nested->IsRootCanvas());
    EXPECT_EQ(nested->RootCanvas(), root);
    EXPECT_EQ(nested->ScaleFactor(), 2.0f);
    EXPECT_EQ(nested->EffectiveSortingOrder(), 5);
    // The order is stored while overriding is off but has no effect yet: the nested canvas still
    // reports its root's 5. Turning the override on brings out the stored 9.
    nested->SetSortingOrder(9);
    EXPECT_EQ(nested->EffectiveSortingOrder(), 5);
    nested->SetOverrideSorting(true);
    EXPECT_EQ(nested->EffectiveSortingOrder(), 9);
    // A nested canvas keeps its own layout.
    Step();
    EXPECT_TRUE(RectOf(*nested).SizeDelta().SameBits({40, 40}));
    EXPECT_TRUE(RectOf(*root).SizeDelta().SameBits({500, 500}));
    // Ignored factors.
    root->SetScaleFactor(0);
    root->SetScaleFactor(-1);
    EXPECT_EQ(root->ScaleFactor(), 2.0f);
    // Disabling the outer canvas makes the inner one a root.
    root->SetEnabled(false);
    EXPECT_TRUE(nested->IsRootCanvas());
    EXPECT_EQ(engine::Canvas::ActiveCanvases(), std::vector<Canvas*>{nested});
}

TEST_F(Canvases, GroupsCombineUpTheHierarchyUntilOneIgnoresItsParents) {
    GameObject* top = GameObject::Create("top");
    GameObject* middle = GameObject::Create("middle", top->GetTransform());
    GameObject* leaf = GameObject::Create("leaf", middle->GetTransform());
    auto* topGroup = top->AddComponent<engine::CanvasGroup>();
    auto* middleGroup = middle->AddComponent<engine::CanvasGroup>();
    struct Case {
        float topAlpha, middleAlpha;
        bool topInteractable, middleBlocks, middleIgnoresParents, middleEnabled;
        float alpha;
        bool interactable, blocks;
    };
    // Alphas multiply, while the two flags hold only if every group that counts allows them: 0.5 x
    // 0.8 = 0.4. When the middle group ignores its parents, the top's 0.5 and its refusal of
    // interaction are dropped, leaving 0.8. When the middle group is disabled, its alpha, its
    // blocking flag and its ignore flag all lose their effect, so only the top's 0.5 counts. In
    // the last row, 2 and -1 give 0 and not -2, so out-of-range alphas do not leak through.
    const Case cases[] = {
        {1, 1, true, true, false, true, 1, true, true},
        {0.5f, 0.5f, true, true, false, true, 0.25f, true, true},
        {0.5f, 0.8f, false, true, false, true, 0.4f, false, true},
        {0.5f, 0.8f, false, false, false, true, 0.4f, false, false},
        {0.5f, 0.8f, false, true, true, true, 0.8f, true, true},
        {0.5f, 0.8f, false, false, true, false, 0.5f, false, true},
        {2.0f, -1.0f, true, true, false, true, 0, true, true},
    };
    for (const Case& c : cases) {
        topGroup->SetAlpha(c.topAlpha);
        middleGroup->SetAlpha(c.middleAlpha);
        topGroup->SetInteractable(c.topInteractable);
        middleGroup->SetBlocksHitTests(c.middleBlocks);
        middleGroup->SetIgnoreParentGroups(c.middleIgnoresParents);
        middleGroup->SetEnabled(c.middleEnabled);
        // The leaf has no group of its own, so the state comes entirely from its ancestors. It is
        // read straight after the setters, with no frame in between.
        engine::CanvasGroupState state = engine::EffectiveCanvasGroupState(*leaf);
        std::string label = std::to_string(c.topAlpha) + "/" + std::to_string(c.middleAlpha);
        EXPECT_FLOAT_EQ(state.alpha, c.alpha) << label;
        EXPECT_EQ(state.interactable, c.interactable) << label;
        EXPECT_EQ(state.blocksHitTests, c.blocks) << label;
    }
}

TEST_F(Canvases, CamerasConvertBetweenWorldAndScreen) {
    Screen::SetResolution(1280, 720);
    auto* camera = GameObject::Create("Camera")->AddComponent<Camera>();
    camera->GetTransform().SetPosition({0, 0, -10});
    float halfWidth = 5 * 1280.0f / 720.0f;
    // The z of a screen point is the distance in front of the camera, which stands at z = -10: a
    // world z of 30 becomes 40. In the last perspective row the distance is 20, where half the
    // view is 4 x halfWidth wide, so -2 x halfWidth lies halfway to the left edge, at 640 - 320 =
    // 320.
    struct Case {
        bool orthographic;
        Vector3 world, screen;
    };
    // Perspective 90 degrees: at distance 10 the half height is 10.
    const Case cases[] = {
        {true, {0, 0, 0}, {640, 360, 10}},
        {true, {halfWidth, 5, 0}, {1280, 720, 10}},
        {true, {-halfWidth, -5, 30}, {0, 0, 40}},
        {false, {0, 0, 0}, {640, 360, 10}},
        {false, {2 * halfWidth, 10, 0}, {1280, 720, 10}},
        {false, {-2 * halfWidth, 0, 10}, {320, 360, 20}},
    };
    camera->SetOrthographicSize(5);
    camera->SetFieldOfView(90);
    for (const Case& c : cases) {
        camera->SetOrthographic(c.orthographic);
        Vector3 screen = camera->WorldToScreenPoint(c.world);
        EXPECT_NEAR(screen.x, c.screen.x, 1e-3f);
        EXPECT_NEAR(screen.y, c.screen.y, 1e-3f);
        EXPECT_NEAR(screen.z, c.screen.z, 1e-4f);
        // Starts from the table's screen point rather than the one just computed, so an error in
        // one direction cannot cancel out an error in the other.
        Vector3 back = camera->ScreenToWorldPoint(c.screen);
        EXPECT_NEAR(back.x, c.world.x, 1e-3f);
        EXPECT_NEAR(back.y, c.world.y, 1e-3f);
        EXPECT_NEAR(back.z, c.world.z, 1e-3f);
        // The ray through the screen point passes through the world point.
        engine::Ray ray = camera->ScreenPointToRay(c.screen.XY());
        Vector3 along = c.world - ray.origin;
        // Removes the part of the vector that runs along the ray, leaving the offset from the ray
        // to the world point. This works only if the direction has unit length.
        Vector3 off = along - ray.direction * Vector3::Dot(along, ray.direction);
        EXPECT_LT(off.Magnitude(), 1e-3f);
    }
    camera->SetOrthographic(true);
    engine::Ray ray = camera->ScreenPointToRay({640, 360});
    // The ray starts 0.3 in front of the camera, not at the camera's own position of z = -10.
    EXPECT_TRUE(ray.origin == Vector3(0, 0, -9.7f));
    EXPECT_TRUE(ray.direction == Vector3(0, 0, 1));

    // A target texture decides the pixel size.
    camera->SetTargetTexture(std::make_shared<engine::RenderTexture>("target", 256, 128));
    EXPECT_EQ(camera->PixelWidth(), 256);
    EXPECT_EQ(camera->PixelHeight(), 128);
    EXPECT_FLOAT_EQ(camera->Aspect(), 2.0f);
    EXPECT_NEAR(camera->WorldToScreenPoint({10, 5, 0}).x, 256, 1e-3f);
}

TEST_F(Canvases, CamerasListByDepthAndCullByLayer) {
    auto* far = GameObject::Create("far")->AddComponent<Camera>();
    auto* near = GameObject::Create("near")->AddComponent<Camera>();
    auto* ui = GameObject::Create("ui")->AddComponent<Camera>();
    far->SetDepth(-1);
    near->SetDepth(0);
    ui->SetDepth(0);
    // The list runs from low to high depth, and the two cameras at depth 0 keep the order in which
    // they were created.
    EXPECT_EQ(Camera::AllCameras(), (std::vector<Camera*>{far, near, ui}));
    near->SetEnabled(false);
    far->SetDepth(3);
    EXPECT_EQ(Camera::AllCameras(), (std::vector<Camera*>{ui, far}));
    // Bits 0 and 2 are set, so only those layers are seen. Layers -1 and 32 lie outside a 32-bit
    // mask and must give false; shifting a 32-bit value by such amounts is undefined in C++.
    ui->SetCullingMask(0b101);
    // Naming std::pair in the first element lets the compiler deduce the list's type; the bare
    // braces after it could not supply one.
    for (auto [layer, seen] : {std::pair{0, true},
                               {1, false},
                               {2, true},
                               {3, false},
                               {31, false},
                               {-1, false},
                               {32, false}}) {
        EXPECT_EQ(ui->SeesLayer(layer), seen) << layer;
    }
    // This camera's mask was never set, so the default includes the highest layer.
    EXPECT_TRUE(far->SeesLayer(31));
}

// Writes into its destination the first pixel of its source plus its own step.
class StepEffect : public engine::Behaviour, public engine::PostRenderImageHook {
  public:
    void OnRenderedImage(engine::RenderTexture& source,
                         engine::RenderTexture& destination) override {
        engine::Color32 pixel = source.GetPixel(0, 0);
        // The sum is computed as int and then narrowed to a byte, so it would wrap past 255; the
        // steps used here stay below that.
        pixel.r = static_cast<std::uint8_t>(pixel.r + step);
        destination.Clear(pixel);
        sources.push_back(&source);
    }
    int step = 1;
    // Non-owning pointers, kept only to compare which buffer each hook read from.
    std::vector<engine::RenderTexture*> sources;
};

TEST_F(Canvases, PostRenderHooksRunAsAChainIntoTheDestination) {
    GameObject* object = GameObject::Create("Camera");
    auto* camera = object->AddComponent<Camera>();
    engine::RenderTexture rendered("rendered", 4, 4), destination("destination", 4, 4);
    rendered.Clear({10, 0, 0, 255});
    int temporaries = 0;
    // Counts the intermediate buffers the camera asks for, which shows how many passes went
    // through one.
    auto makeTemporary = [&](int width, int height) {
        ++temporaries;
        return std::make_shared<engine::RenderTexture>("temporary", width, height);
    };
    // With no hooks on the object the call reports false. The count of temporaries checked later
    // also covers this call, so it must not have asked for one.
    EXPECT_FALSE(camera->ApplyImageHooks(rendered, destination, makeTemporary));

    auto* first = object->AddComponent<StepEffect>();
    auto* skipped = object->AddComponent<StepEffect>();
    auto* second = object->AddComponent<StepEffect>();
    auto* third = object->AddComponent<StepEffect>();
    first->step = 1;
    skipped->step = 100;
    second->step = 2;
    third->step = 4;
    skipped->SetEnabled(false);
    EXPECT_EQ(camera->ImageHooks().size(), 3u);
    ASSERT_TRUE(camera->ApplyImageHooks(rendered, destination, makeTemporary));
    // The enabled hooks add up in sequence: 10 + 1 + 2 + 4 = 17. The disabled one would have added
    // another 100.
    EXPECT_EQ(destination.GetPixel(3, 3).r, 17);
    // Three hooks need two buffers between them: the first reads the rendered image, the second
    // and third each read the result of the hook before, and the third writes straight into the
    // destination.
    EXPECT_EQ(temporaries, 2);
    EXPECT_EQ(first->sources.front(), &rendered);
    EXPECT_NE(second->sources.front(), &rendered);
    EXPECT_NE(third->sources.front(), second->sources.front());
    EXPECT_TRUE(skipped->sources.empty());
}

}  // namespace

// The UI geometry as scripts reach it: vectors, rectangles and colours, rectangle transforms,
// canvases and their scalers and groups, graphics, and the screen-point helpers. The checks are
// Lua: a failed one raises an error that fails the test with its message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture2d.h"
#include "engine/ui/canvas_drawing.h"
#include "tests/script/lua_checks_fixture.h"

namespace {

using engine::Color32;

// Adds to the Lua checks a way to look at what was drawn, so that a test can set graphics from a
// script and then compare pixels in C++.
class UiGeometryBindings : public tessel_test::LuaChecksTest {
  protected:
    UiGeometryBindings() : LuaChecksTest("ui_geometry") {}

    // Reads the frame buffer as the last drawn frame left it, so a Step has to come between a
    // change and its check. Coordinates count from the lower-left corner, like the canvas
    // positions in the scripts.
    Color32 Pixel(int x, int y) {
        return engine::CanvasDrawing::Current().FrameBuffer().GetPixel(x, y);
    }
};

// No scene is needed here: the script works on plain values and compares them with their own
// operators. Vectors are equal within a tolerance, so rounded results such as a normalized
// direction can be compared directly, while colours have to match exactly.
TEST_F(UiGeometryBindings, VectorsRectanglesAndColoursAreValuesWithTheirOperations) {
    // The inputs are chosen for round results: (3, 4) has length 5 and direction (0.6, 0.8), and
    // (1, 2, 2) has length 3. A difference of 1e-6 still counts as equal and one of 1e-3 does not,
    // which brackets the tolerance. The rectangle from (1, 2) to (4, 6) is 3 by 4 with its centre
    // at (2.5, 4); its lower corner is inside and its upper corner outside, so rectangles that
    // share an edge never both contain a point on it.
    Lua(R"lua(
        local v = Vector2(3, 4)
        check(v.x == 3 and v.y == 4 and v.magnitude == 5 and v.sqrMagnitude == 25, "length")
        check(v.normalized == Vector2(0.6, 0.8), "direction " .. tostring(v.normalized))
        check(Vector2.Distance(Vector2.zero, v) == 5 and Vector2.Dot(v, Vector2.right) == 3,
              "distance and dot")
        check(Vector2.Lerp(Vector2.zero, v, 0.5) == Vector2(1.5, 2), "lerp")
        check(near(Vector2.Angle(Vector2.right, Vector2.one), 45), "angle in degrees")
        check(v + Vector2(1e-6, 0) == v and v + Vector2(1e-3, 0) ~= v, "equal within a tolerance")
        local copy = v
        copy.x = 7
        check(copy.x == 7, "fields are written")

        local w = Vector3(1, 2, 2)
        check(w.magnitude == 3 and Vector3.Distance(Vector3.zero, w) == 3, "3D length")
        check(Vector3.Dot(w, Vector3.one) == 5, "3D dot")
        check(Vector3.Cross(Vector3(1, 0, 0), Vector3(0, 1, 0)) == Vector3(0, 0, 1), "cross")
        check(Vector3.Lerp(Vector3.zero, w, 0.5) == Vector3(0.5, 1, 1), "3D lerp")
        check(w * 2 - w == w and tostring(w) == "(1, 2, 2)", "3D arithmetic and text")

        local r = Rect.FromMinMax(Vector2(1, 2), Vector2(4, 6))
        check(r.x == 1 and r.y == 2 and r.width == 3 and r.height == 4, "a rectangle from corners")
        check(r.xMax == 4 and r.yMax == 6 and r.center == Vector2(2.5, 4) and r.size == Vector2(3, 4),
              "its edges, centre and size")
        check(r:Contains(Vector2(1, 2)) and not r:Contains(Vector2(4, 6)),
              "lower and left edges inside, upper and right ones not")

        check(Color(1, 0.5, 0) == Color(1, 0.5, 0, 1) and Color(1, 0.5, 0) ~= Color(1, 0.5, 0, 0.5),
              "colours compare exactly, opaque unless told")
        check(Color.clear.a == 0 and Color.black == Color(0, 0, 0), "named colours")
        check(tostring(Color.white) == "(1, 1, 1, 1)", "printable")
    )lua");
}

// With the match at 0 only the width sets the scale: 1600 / 800 = 2. The panel's anchors span 400
// x 225 units, and 10 units off each side leave 380 x 205, hence a sizeDelta of -20. Its centre
// lies at pixel (400, 225), so screen point (420, 245) is 20 pixels off, or 10 units. Its right
// edge is at (400 - 10) * 2 = 780 pixels. Resized to 300 about its centre, it starts at 50 units;
// moved by 5, its left edge is at 55 units, or pixel 110.
TEST_F(UiGeometryBindings, ARectangleFollowsItsAnchorsAndConvertsScreenPoints) {
    // A canvas over a 1600 x 900 screen scaled from an 800 x 450 reference: two pixels a unit,
    // screen pixels as world units. A panel over its lower-left quarter, 10 units in.
    Lua(R"lua(
        Screen.SetResolution(1600, 900)
        canvasObject = GameObject.New("Canvas")
        canvas = canvasObject:AddComponent("Canvas")
        local scaler = canvasObject:AddComponent("CanvasScaler")
        scaler.scaleMode = CanvasScaleMode.ScaleWithScreenSize
        scaler.referenceResolution = Vector2(800, 450)
        scaler.matchMode = ScreenMatchMode.MatchWidthOrHeight
        scaler.matchWidthOrHeight = 0
        check(scaler.scaleMode == CanvasScaleMode.ScaleWithScreenSize and
              scaler.referenceResolution == Vector2(800, 450) and scaler.matchWidthOrHeight == 0,
              "the scaler's settings")
        check(canvas.renderMode == CanvasRenderMode.ScreenOverlay and canvas.isRootCanvas and
              canvas.rootCanvas == canvas and canvas.worldCamera == nil, "a root over the screen")
        check(canvas.scaleFactor == 2, "scale factor " .. canvas.scaleFactor)
        canvasRect = canvasObject.transform
        check(canvasRect.size == Vector2(800, 450), "the canvas in units")

        local panelObject = GameObject.New("Panel")
        panel = panelObject:AddComponent("RectTransform")
        panel:SetParent(canvasRect, false)
        panel:SetAnchors(Vector2.zero, Vector2(0.5, 0.5))
        panel.offsetMin = Vector2(10, 10)
        panel.offsetMax = Vector2(-10, -10)
        check(panel.anchorMin == Vector2.zero and panel.anchorMax == Vector2(0.5, 0.5), "anchors")
        check(panel.sizeDelta == Vector2(-20, -20) and panel.size == Vector2(380, 205), "size")
        check(panel.offsetMin == Vector2(10, 10) and panel.offsetMax == Vector2(-10, -10), "offsets")
        local rect = panel.localRect
        check(rect.x == -190 and rect.y == -102.5 and rect.width == 380, "around the pivot")
        check(panel.parentRect.width == 800 and panel.parentRect.height == 450, "the parent's")
        check(panel.anchorReferencePoint == Vector2(-200, -112.5),
              "the anchors' point " .. tostring(panel.anchorReferencePoint))
        check(panel.anchoredPosition == Vector2.zero and panel.pivot == Vector2(0.5, 0.5),
              "centred on that point")

        -- Corners: lower-left, upper-left, upper-right, lower-right, from index 0.
        local world = panel.worldCorners
        check(#world == 4 and near(world[0].x, 20) and near(world[0].y, 20) and
              near(world[1].y, 430) and near(world[2].x, 780) and near(world[3].x, 780),
              "world corners in screen pixels")
        local own = panel.localCorners
        check(own[0] == Vector3(-190, -102.5, 0) and own[2] == Vector3(190, 102.5, 0),
              "local corners")

        -- Screen points: pixels from the lower-left corner; no camera over the screen.
        check(RectGeometry.RectContainsScreenPoint(panel, Vector2(400, 225)), "the middle is in")
        check(not RectGeometry.RectContainsScreenPoint(panel, Vector2(790, 225), nil),
              "beyond the right edge is out")
        check(RectGeometry.ScreenToRectLocalPoint(panel, Vector2(420, 245)) == Vector2(10, 10),
              "a screen point in the panel's units")
        check(RectGeometry.ScreenToWorldPointOnRect(panel, Vector2(420, 245)) ==
              Vector3(420, 245, 0), "and in the world")
        check(RectGeometry.WorldToScreenPoint(nil, Vector3(420, 245, 7)) == Vector2(420, 245),
              "the world point back on the screen")
        local ray = RectGeometry.ScreenPointToRay(nil, Vector2(5, 6))
        check(ray.origin == Vector3(5, 6, 0) and ray.direction == Vector3(0, 0, 1), "looking along z")
        local bounds = RectGeometry.RelativeRectBounds(canvasRect, panel)
        check(bounds.min == Vector3(-390, -215, 0) and bounds.max == Vector3(-10, -10, 0),
              "the panel's box in the canvas's units")

        -- A size along one axis keeps the anchors; a new anchored position moves it.
        panel:SetSizeWithCurrentAnchors(RectAxis.Horizontal, 300)
        check(panel.size == Vector2(300, 205) and panel.anchorMax == Vector2(0.5, 0.5), "resized")
        panel.anchoredPosition = Vector2(5, 0)
        check(panel.anchoredPosition == Vector2(5, 0) and near(panel.worldCorners[0].x, 110),
              "moved by 5 units")
        local message = errorOf(function() panel:SetSizeWithCurrentAnchors(2, 10) end)
        check(message:find("the rectangle axis 2 is none of its values", 1, true), message)
        message = errorOf(function() canvas.renderMode = 7 end)
        check(message:find("the render mode 7 is none of its values", 1, true), message)
    )lua");
}

// The script first reads back each setting, then frames are stepped and the pixels compared, so a
// property that is stored but does not reach the drawing fails too. A fillAmount of 2 is clamped
// to 1, and an unknown fillMethod raises an error that names the value.
TEST_F(UiGeometryBindings, GraphicsSetFromScriptsAreDrawn) {
    // A 2 x 2 texture: red and green below, blue and white above.
    std::vector<std::uint8_t> rgba = {255, 0, 0,   255, 0,   255, 0,   255,
                                      0,   0, 255, 255, 255, 255, 255, 255};
    // Handed over as a global, because the texture is made from raw bytes in C++. The script
    // compares the raw image's texture with this same global after setting it.
    m_lua.SetGlobal("quads", std::make_shared<engine::Texture2D>("quads", 2, 2, rgba));
    // Over 1280 x 720 in screen pixels: a red image with its left half filled, a group on it, and
    // the texture's lower-left quarter stretched over a raw image.
    Lua(R"lua(
        local canvasObject = GameObject.New("Canvas")
        canvas = canvasObject:AddComponent("Canvas")
        local function ui(name, x, y, width, height)
            local object = GameObject.New(name)
            local rect = object:AddComponent("RectTransform")
            rect:SetParent(canvasObject.transform, false)
            rect:SetAnchors(Vector2.zero, Vector2.zero)
            rect.pivot = Vector2.zero
            rect.sizeDelta = Vector2(width, height)
            rect.anchoredPosition = Vector2(x, y)
            return object, rect
        end

        local barObject, barRect = ui("Bar", 100, 100, 400, 100)
        bar = barObject:AddComponent("Image")
        bar.color = Color(1, 0, 0)
        bar.drawMode = ImageDrawMode.Filled
        bar.fillMethod = ImageFillMethod.Horizontal
        bar.fillOrigin = ImageFillOrigin.Left
        bar.fillAmount = 2
        check(bar.fillAmount == 1, "fills are clamped")
        bar.fillAmount = 0.5
        check(bar.color == Color(1, 0, 0) and bar.fillMethod == ImageFillMethod.Horizontal and
              bar.drawMode == ImageDrawMode.Filled and bar.fillOrigin == ImageFillOrigin.Left and
              bar.fillAmount == 0.5, "the image's settings")
        check(bar.canvas == canvas and bar.rectTransform == barRect and bar.raycastTarget,
              "its canvas, its rectangle, hit by pointers")
        bar.raycastTarget = false
        check(not bar.raycastTarget, "and then not")
        check(bar:ContainsScreenPoint(Vector2(150, 150)) and
              not bar:ContainsScreenPoint(Vector2(600, 150)), "its hit test over the screen")
        local message = errorOf(function() bar.fillMethod = 9 end)
        check(message:find("the fill method 9 is none of its values", 1, true), message)

        group = barObject:AddComponent("CanvasGroup")
        check(group.alpha == 1 and group.interactable and group.blocksHitTests, "group defaults")
        group.interactable = false
        group.blocksHitTests = false
        check(not group.interactable and not group.blocksHitTests, "a group that lets through")

        local pictureObject = ui("Picture", 700, 100, 200, 200)
        picture = pictureObject:AddComponent("RawImage")
        picture.texture = quads
        picture.uvRect = Rect(0, 0, 0.5, 0.5)
        check(picture.texture == quads and picture.mainTexture == quads and
              picture.uvRect.width == 0.5, "the raw image's texture and part")
    )lua");
    // Draws the first frame; before it the frame buffer holds nothing of this scene.
    Step();
    // The bar covers x from 100 to 500, so half filled from the left it ends at 300. This point
    // lies near its left end.
    EXPECT_EQ(Pixel(110, 150), (Color32{255, 0, 0, 255}));  // the filled half
    // Ten pixels short of the fill's end, and the next check ten beyond it, so together they pin
    // the edge to within 20 pixels.
    EXPECT_EQ(Pixel(290, 150), (Color32{255, 0, 0, 255}));
    // The unfilled half draws nothing at all, so the opaque black background shows rather than a
    // darker red.
    EXPECT_EQ(Pixel(310, 150), (Color32{0, 0, 0, 255}));  // the empty half
    // The texture's lower-left quarter: its red texel where the whole texture would blend.
    EXPECT_EQ(Pixel(710, 110), (Color32{255, 0, 0, 255}));
    // This point is 90 of 200 pixels across the picture, or 0.45. Through the half-size uvRect it
    // samples at about 0.225, short of the red texel's centre at 0.25, so it stays pure red. Were
    // uvRect ignored, it would sample at 0.45, between two texel centres.
    EXPECT_EQ(Pixel(790, 190), (Color32{255, 0, 0, 255}));

    // A drawn graphic is clean until a script marks it; the group's alpha reaches the drawing.
    Lua(R"lua(
        check(not bar.verticesDirty and not bar.materialDirty, "clean once drawn")
        bar:MarkVerticesDirty()
        check(bar.verticesDirty and not bar.materialDirty, "its mesh marked")
        bar:MarkAllDirty()
        check(bar.materialDirty, "and its material")
        group.alpha = 0.5
    )lua");
    // Redraws the bar with its marks set and the group's alpha at one half.
    Step();
    // Drawing clears both marks. Without this check a graphic that stayed dirty, and so was
    // rebuilt in every frame, would go unnoticed.
    Lua(R"lua(check(not bar.verticesDirty and not bar.materialDirty, "rebuilt"))lua");
    // Well inside the filled half, away from the edge at 300, so only the group's alpha can change
    // the colour.
    Color32 halfRed = Pixel(150, 150);
    // Half of 255 over black is 127.5; the tolerance allows for rounding on the way.
    EXPECT_NEAR(halfRed.r, 128, 2);
    // Neither the red bar nor the black behind it has any green, so blending must not bring any
    // in.
    EXPECT_EQ(halfRed.g, 0);
}

// A script feeds taps and drags and hears them through the router: what automated play and a
// tutorial that shows a gesture do.
TEST_F(UiGeometryBindings, ScriptsFeedPointerInputAndHearWhatItHits) {
    // The button spans pixels 100 to 300 across and 100 to 200 up, on a canvas without a scaler.
    // It needs its Image to be something that can be hit. The router must exist before input is
    // fed, and it becomes InputRouter.current as soon as it is added. The presses and releases are
    // globals, because a later script reads what the callbacks have gathered.
    Lua(R"lua(
        check(InputRouter.current == nil, "no router yet")
        local canvasObject = GameObject.New("Canvas")
        canvasObject:AddComponent("Canvas")
        router = GameObject.New("Router"):AddComponent("InputRouter")
        check(InputRouter.current == router and router.dragThreshold == 10, "the router")
        router.dragThreshold = 30
        check(router.dragThreshold == 30, "its threshold")

        local button = GameObject.New("Button")
        local rect = button:AddComponent("RectTransform")
        rect:SetParent(canvasObject.transform, false)
        rect:SetAnchors(Vector2.zero, Vector2.zero)
        rect.pivot = Vector2.zero
        rect.sizeDelta = Vector2(200, 100)
        rect.anchoredPosition = Vector2(100, 100)
        button:AddComponent("Image")
        presses, releases = {}, 0
        local behaviour = GameObject.New("Logic"):AddComponent("Tessel.LuaBehaviour")
        behaviour:AddPointDown(button, function(go) presses[#presses + 1] = go.name end)
        behaviour:AddPointUp(button, function() releases = releases + 1 end)
    )lua");
    Step();  // the button is drawn, so pointers can hit it
    // The first tap and the press land on the button, the tap at x 600 beside it. The press, move
    // and release carry the same last argument and so belong together. The move covers 20, more
    // than the default drag threshold of 10 but less than the 30 set above. The tap at 0 / 0,
    // which is not a number, has to raise an error and must not add a press.
    Lua(R"lua(
        PointerInput.Tap(Vector2(150, 150))
        PointerInput.Tap(Vector2(600, 150))  -- beside the button
        PointerInput.Press(Vector2(120, 120), 1)
        PointerInput.Move(Vector2(140, 120), 1)
        PointerInput.Release(Vector2(140, 120), 1)
        local message = errorOf(function() PointerInput.Tap(Vector2(0 / 0, 0)) end)
        check(message:find("finite", 1, true), message)
    )lua");
    // Runs a frame after the input is fed and before the callbacks' results are read.
    Step();
    // One press from the tap and one from the separate press make two; the release at x 140 is
    // still on the button, so the releases match them.
    Lua(R"lua(
        check(#presses == 2 and presses[1] == "Button" and presses[2] == "Button",
              "two presses on the button, none beside it: " .. #presses)
        check(releases == 2, "and their releases")
    )lua");
}

}  // namespace

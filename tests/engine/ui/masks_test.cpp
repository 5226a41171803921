/*
 * Checks how stencil masks and rectangle clips shape what a canvas draws and what a pointer hits,
 * from draw items and stencil depths through cached material variants to pixels in the frame. A
 * test builds a small hierarchy with the fixture's Draw and Mask helpers, calls Step, then reads
 * Items, depths or Frame. Changes made afterwards are read back either at once, where they must be
 * noticed immediately, or after another Step. Offsets add up from each parent's lower-left corner
 * on a 200 x 100 screen, so probe points can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/render/draw_list.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/canvas_hit_test.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_clip.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/stencil_mask.h"
#include "engine/ui/stencil_materials.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::CompareFunction;
using engine::DrawItem;
using engine::GameObject;
using engine::Graphic;
using engine::Image;
using engine::Material;
using engine::Rect;
using engine::RectClip;
using engine::RectTransform;
using engine::StencilMask;
using engine::StencilMaterials;
using engine::StencilState;
using engine::Transform;

// The colours that frame pixels are compared with. kGray matches the default colour of Mask: 0.5 x
// 255 = 127.5, rounded up to 128.
constexpr Color32 kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255}, kGray{128, 128, 128, 255};

// The ellipse inscribed in its rectangle, as a fan of 48 triangles.
struct Disc : Graphic {
  protected:
    // Vertex 0 is the centre and the rim vertex of step i gets index i + 1. The loop runs to
    // kSteps inclusive, so 49 rim vertices are added and the last one repeats the first at a full
    // turn, which closes the fan without wrapping an index.
    void FillMesh(engine::MeshBuilder& builder) override {
        Rect rect = GetRectTransform()->LocalRect();
        Color32 color = VertexColor();
        builder.AddVertex({rect.Center().x, rect.Center().y, 0}, color, {0.5f, 0.5f});
        constexpr int kSteps = 48;
        for (int i = 0; i <= kSteps; ++i) {
            float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kSteps;
            builder.AddVertex({rect.Center().x + std::cos(angle) * rect.width * 0.5f,
                               rect.Center().y + std::sin(angle) * rect.height * 0.5f, 0},
                              color, {0.5f, 0.5f});
            // Step 0 has only one rim vertex, so triangles start at step 1: (0, 1, 2) joins the
            // centre to the vertices of steps 0 and 1, and step 48 adds (0, 48, 49).
            if (i > 0) {
                builder.AddTriangle(0, i, i + 1);
            }
        }
    }
};

// Records the material it was given and hands back its own tinted copy of it.
struct Tinting : engine::Behaviour, engine::MaterialModifier {
    // Copies the whole incoming material, stencil state included, and overwrites only the tint, so
    // a masked graphic stays masked. The returned reference points into `mine` and lasts until the
    // next call replaces that copy.
    const Material& ModifyMaterial(const Graphic&, const Material& base) override {
        given = &base;
        mine = std::make_unique<Material>("tinted", base);
        mine->SetColor(engine::kTintColorName, tint);
        return *mine;
    }
    Color tint = Color::White();
    // Not owned; kept so that a test can compare addresses and see whose material was passed in.
    // Null until the first call.
    const Material* given = nullptr;
    std::unique_ptr<Material> mine;
};

class Masks : public tessel_test::EngineTest {
  protected:
    // The resolution fixes the pixel coordinates used by the probes: at the default scale one
    // canvas unit is one pixel, and the canvas spans 200 x 100.
    Masks() {
        engine::Screen::SetResolution(200, 100);
        m_canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }

    // A rectangle placed from its parent's lower-left corner (the canvas's is at 0, 0).
    static GameObject* Place(const Transform& parent, const std::string& name, Rect place) {
        RectTransform* rect = tessel_test::PlaceRect(parent, name, place);
        GameObject* object = &rect->GetGameObject();
        return object;
    }

    template <class T = Image>
    T* Draw(const Transform& parent, const std::string& name, Rect place, Color color) {
        T* graphic = Place(parent, name, place)->template AddComponent<T>();
        graphic->SetColor(color);
        return graphic;
    }

    // Puts a graphic and a StencilMask on the same object; the graphic is the shape that the mask
    // writes to the stencil. `show` decides whether that shape is also painted. T picks the shape,
    // such as Disc for one that does not fill its rectangle.
    template <class T = Image>
    StencilMask* Mask(const Transform& parent, const std::string& name, Rect place, bool show,
                      Color color = {0.5f, 0.5f, 0.5f, 1}) {
        T* graphic = Draw<T>(parent, name, place, color);
        auto* mask = graphic->GetGameObject().template AddComponent<StencilMask>();
        mask->SetShowMaskGraphic(show);
        return mask;
    }

    // Whether a pointer at `point` hits `graphic`, whatever lies above it.
    static bool Hits(const Graphic* graphic, engine::Vector2 point) {
        for (const engine::CanvasHit& hit : engine::HitTestCanvases(point)) {
            if (hit.graphic == graphic) {
                return true;
            }
        }
        return false;
    }

    Transform& Root() const { return m_canvas->GetTransform(); }
    const engine::RenderTexture& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }
    // Builds a fresh list on each call, so a test can change a component and see the effect
    // without a Step. The items are returned by value because the list itself is local.
    std::vector<DrawItem> Items() {
        engine::DrawList list;
        engine::CanvasDrawing::Current().BuildDrawList(list);
        return list.Items();
    }

    engine::Canvas* m_canvas = nullptr;
};

// Covers a shown mask, a hidden mask nested in it, and a graphic that opts out of masking, then
// the same tree with the inner mask's settings changed.
TEST_F(Masks, TheDrawListPushesDrawsInsideAndPopsAroundTheSubtree) {
    StencilMask* outer = Mask(Root(), "outer", {0, 0, 100, 100}, true);
    Image* content = Draw(outer->GetTransform(), "content", {0, 0, 50, 50}, {1, 0, 0, 1});
    StencilMask* inner = Mask(outer->GetTransform(), "inner", {10, 10, 30, 30}, false);
    Image* deep = Draw(inner->GetTransform(), "deep", {0, 0, 10, 10}, {0, 1, 0, 1});
    Image* loose = Draw(inner->GetTransform(), "loose", {0, 0, 10, 10}, {0, 0, 1, 1});
    loose->SetMaskable(false);
    Image* after = Draw(Root(), "after", {150, 0, 50, 50}, {1, 1, 1, 1});
    Step();

    struct Expected {
        const Graphic* graphic;
        StencilState stencil;
        std::uint8_t colorMask;
    };
    const Graphic* outerGraphic = outer->MaskGraphic();
    const Graphic* innerGraphic = inner->MaskGraphic();
    // Each mask's graphic appears twice: a push before its subtree and a pop after it, in reverse
    // order of nesting. A hidden mask pushes without writing colour, and pops write none even when
    // the mask is shown. `loose` keeps its place in the order but carries no stencil state.
    const std::vector<Expected> expected{
        {outerGraphic, StencilState::PushMask(1), engine::kColorWriteAll},
        {content, StencilState::InsideMasks(1), engine::kColorWriteAll},
        {innerGraphic, StencilState::PushMask(2), engine::kColorWriteNone},
        {deep, StencilState::InsideMasks(2), engine::kColorWriteAll},
        {loose, StencilState{}, engine::kColorWriteAll},
        {innerGraphic, StencilState::PopMask(2), engine::kColorWriteNone},
        {outerGraphic, StencilState::PopMask(1), engine::kColorWriteNone},
        {after, StencilState{}, engine::kColorWriteAll},
    };
    std::vector<DrawItem> items = Items();
    // Asserted rather than expected, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].mesh, &expected[i].graphic->GetMesh()) << i;
        EXPECT_EQ(items[i].stencil, expected[i].stencil) << i;
        EXPECT_EQ(items[i].colorMask, expected[i].colorMask) << i;
    }
    // The depths of the turn count graphics only, not the removals.
    EXPECT_EQ(after->Depth(), 5);

    // Shown again, the inner mask's graphic writes colour; disabled, the inner mask is gone and
    // its subtree draws inside the outer one.
    inner->SetShowMaskGraphic(true);
    items = Items();
    EXPECT_EQ(items[2].colorMask, engine::kColorWriteAll);
    inner->SetEnabled(false);
    items = Items();
    // Eight items less the inner pop: the outer push, content, the inner graphic, deep, loose, the
    // outer pop, after. That puts the outer pop at index 5.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[2].stencil, StencilState::InsideMasks(1));  // its graphic is content now
    EXPECT_EQ(items[3].stencil, StencilState::InsideMasks(1));
    EXPECT_EQ(items[5].stencil, StencilState::PopMask(1));
}

// A mask counts itself, so its own graphic has the depth of its content: 1 for `a`, 2 for `b`
// inside it. The test changes the tree step by step, and each expectation builds on the state left
// by the one before.
TEST_F(Masks, StencilDepthsFollowTheHierarchyEnablingAndTheMaskableFlag) {
    StencilMask* a = Mask(Root(), "a", {0, 0, 100, 100}, true);
    StencilMask* b = Mask(a->GetTransform(), "b", {0, 0, 50, 50}, true);
    Image* inA = Draw(a->GetTransform(), "inA", {0, 0, 10, 10}, {1, 1, 1, 1});
    Image* inB = Draw(b->GetTransform(), "inB", {0, 0, 10, 10}, {1, 1, 1, 1});
    Image* outside = Draw(Root(), "outside", {0, 0, 10, 10}, {1, 1, 1, 1});
    Step();
    struct Depths {
        int a, b, inA, inB, outside;
    };
    // Reads the depths through StencilDepth(), which brings a stale value up to date, so it also
    // works right after a change with no Step in between.
    auto expect = [&](Depths d, const std::string& label) {
        EXPECT_EQ(a->MaskGraphic()->StencilDepth(), d.a) << label;
        EXPECT_EQ(b->MaskGraphic()->StencilDepth(), d.b) << label;
        EXPECT_EQ(inA->StencilDepth(), d.inA) << label;
        EXPECT_EQ(inB->StencilDepth(), d.inB) << label;
        EXPECT_EQ(outside->StencilDepth(), d.outside) << label;
    };
    expect({1, 2, 1, 2, 0}, "built");

    // Moving within a parent changes nothing that counts; a new parent is found by the drawing.
    inB->GetRectTransform()->SetAnchoredPosition({5, 5});
    // This Step clears the stale marks left by building the tree; the check after it shows that a
    // mere move did not leave a new one.
    Step();
    EXPECT_FALSE(inB->StencilDepthStale());
    outside->GetTransform().SetParent(&b->GetTransform(), false);
    inB->GetTransform().SetParent(&Root(), false);
    Step();
    expect({1, 2, 1, 0, 2}, "moved");
    b->GetTransform().SetParent(&Root(), false);  // a whole masked subtree moves out of a
    Step();
    expect({1, 1, 1, 0, 1}, "subtree moved");
    b->GetTransform().SetParent(&a->GetTransform(), false);
    Step();

    // Enabling is noticed at once.
    a->SetEnabled(false);
    // Asked before the depths are read, since reading them works them out again.
    EXPECT_TRUE(outside->StencilDepthStale());
    expect({0, 1, 0, 0, 1}, "outer mask off");
    a->SetEnabled(true);
    a->MaskGraphic()->SetEnabled(false);  // a mask without a graphic does not mask
    // Only `b` still masks here, so the depth drops from 2 to 1 although the component on `a` is
    // enabled.
    EXPECT_EQ(outside->StencilDepth(), 1);
    a->GetComponent<Image>()->SetEnabled(true);
    // Switching the object off and on again must bring its subtree back to the same depths.
    b->GetGameObject().SetActive(false);
    b->GetGameObject().SetActive(true);
    expect({1, 2, 1, 0, 2}, "back on");

    outside->SetMaskable(false);
    EXPECT_EQ(outside->StencilDepth(), 0);
    // The flag affects only the depth used for drawing. The nesting still counts the two masks
    // above, `a` and `b`.
    EXPECT_EQ(outside->MaskNesting(), 2);

    // A canvas with its own turn starts again.
    GameObject* popup = Place(b->GetTransform(), "popup", {0, 0, 10, 10});
    auto* nested = popup->AddComponent<engine::Canvas>();
    // With its own sorting the popup is drawn apart from the masks around it, so its content
    // starts from depth 0 although it sits below `a` and `b`.
    nested->SetOverrideSorting(true);
    Image* inPopup = Draw(popup->GetTransform(), "inPopup", {0, 0, 5, 5}, {1, 1, 1, 1});
    Step();
    EXPECT_EQ(inPopup->StencilDepth(), 0);
    nested->SetOverrideSorting(false);
    // Marked by hand so that the next read works the depth out afresh, without a Step. It then
    // finds `a` and `b` again: 2.
    inPopup->MarkStencilDepthStale();
    EXPECT_EQ(inPopup->StencilDepth(), 2);
}

// Builds a chain of ten masks, each the parent of the next, so the graphic of masks[i] would have
// depth i + 1: 7 for masks[6], but 10 for masks[9], which is held at 8.
TEST_F(Masks, NestingBeyondEightDrawsAsEightWithOneWarning) {
    const Transform* parent = &Root();
    std::vector<StencilMask*> masks;
    for (int i = 0; i < 10; ++i) {
        masks.push_back(Mask(*parent, "mask" + std::to_string(i), {0, 0, 100, 100}, true));
        parent = &masks.back()->GetTransform();
    }
    Image* deepest = Draw(*parent, "deepest", {0, 0, 10, 10}, {1, 1, 1, 1});
    engine::LogCapture log;
    Step();
    // The second frame is there to show that the warnings are not repeated.
    Step();
    EXPECT_EQ(masks[6]->MaskGraphic()->StencilDepth(), 7);
    EXPECT_EQ(masks[9]->MaskGraphic()->StencilDepth(), 8);
    EXPECT_EQ(deepest->StencilDepth(), 8);
    std::vector<DrawItem> items = Items();
    // The ten mask graphics fill items 0 to 9 on the way down, so `deepest` is item 10.
    EXPECT_EQ(items[10].stencil, StencilState::InsideMasks(8));
    // The three graphics below nine or more masks warn once each, and not again.
    EXPECT_EQ(log.Count(engine::LogType::Warning), 3u);
}

TEST_F(Masks, MaskedGraphicsShareOneVariantPerDepthAndReleaseIt) {
    // The cache is shared beyond this test, so counts are compared with this starting value rather
    // than with zero.
    const size_t before = StencilMaterials::Shared().VariantCount();
    StencilMask* outer = Mask(Root(), "outer", {0, 0, 100, 100}, true);
    StencilMask* inner = Mask(outer->GetTransform(), "inner", {0, 0, 50, 50}, true);
    auto tinted =
        std::make_shared<Material>("tinted", std::make_shared<engine::Shader>("UI/Default"));
    tinted->SetColor(engine::kTintColorName, {0, 1, 0, 1});
    std::vector<Image*> images;
    for (int i = 0; i < 200; ++i) {
        images.push_back(
            Draw(outer->GetTransform(), "a" + std::to_string(i), {0, 0, 5, 5}, {1, 1, 1, 1}));
    }
    for (int i = 0; i < 50; ++i) {
        images.push_back(
            Draw(inner->GetTransform(), "b" + std::to_string(i), {0, 0, 5, 5}, {1, 1, 1, 1}));
        images.back()->SetMaterial(tinted);
    }
    Step();
    Step();
    // With the default material: inside depth 1, both masks' pushes and pops; with the tinted
    // material: inside depth 2.
    auto& cache = StencilMaterials::Shared();
    // The six are inside 1, push 1, pop 1, push 2 and pop 2 of the default material, and inside 2
    // of the tinted one. The 250 images add only two of them.
    EXPECT_EQ(cache.VariantCount(), before + 6);
    const Graphic& plain = *images.front();
    // Acquiring with the same base, stencil state and colour channels finds the variant the images
    // already use and adds a holder: 200 images and this call make 201. It has to be paired with a
    // Release, or the final count would not return to `before`.
    const Material& inside = cache.Acquire(plain.BaseMaterial(), StencilState::InsideMasks(1),
                                           Material::kAllColorChannels);
    EXPECT_EQ(cache.HolderCount(inside), 201);
    cache.Release(inside);
    const Material& deeper =
        cache.Acquire(*tinted, StencilState::InsideMasks(2), Material::kAllColorChannels);
    // 50 tinted images and the hold taken just above.
    EXPECT_EQ(cache.HolderCount(deeper), 51);
    // A change to the base reaches the shared variant and what is drawn.
    tinted->SetColor(engine::kTintColorName, {0, 0, 1, 1});
    Step();
    EXPECT_EQ(deeper.GetColor(engine::kTintColorName).b, 1);
    EXPECT_EQ(images.back()->DrawnMaterial().GetColor(engine::kTintColorName).b, 1);
    EXPECT_EQ(images.back()->DrawnMaterial().Stencil(), StencilState::InsideMasks(2));
    // Released only after the last read through `deeper`, as the reference relies on the hold.
    cache.Release(deeper);

    // Moving out of the masks lets go of the variant.
    images.back()->GetTransform().SetParent(&Root(), false);
    Step();
    // The variant stays, because 49 other images still hold it.
    EXPECT_EQ(cache.VariantCount(), before + 6);
    EXPECT_EQ(images.back()->DrawnMaterial().Stencil(), StencilState{});
    // Takes both masks and the other images with it, so their pointers must not be used from here
    // on. images.back() survives because it was moved to the root, and disabling it lets go of its
    // own material.
    engine::Object::DestroyImmediate(&outer->GetGameObject());
    images.back()->SetEnabled(false);
    EXPECT_EQ(cache.VariantCount(), before);
}

// Chains two modifiers on one masked graphic. The tint is overwritten, not multiplied, so the last
// enabled modifier decides the colour: blue with both, red once the second is off.
TEST_F(Masks, MaterialModifiersReworkTheHookResultInComponentOrder) {
    StencilMask* mask = Mask(Root(), "mask", {0, 0, 100, 100}, false);
    Image* content = Draw(mask->GetTransform(), "content", {0, 0, 100, 100}, {1, 1, 1, 1});
    auto* first = content->GetGameObject().AddComponent<Tinting>();
    auto* second = content->GetGameObject().AddComponent<Tinting>();
    first->tint = {1, 0, 0, 1};
    second->tint = {0, 0, 1, 1};
    Step();
    // The first gets the hook's inside variant, the second the first one's result.
    ASSERT_NE(first->given, nullptr);
    EXPECT_EQ(first->given->Stencil(), StencilState::InsideMasks(1));
    EXPECT_EQ(second->given, first->mine.get());
    ui_test::ExpectProbes(Frame(), {{50, 50, kBlue}}, "second tint");
    second->SetEnabled(false);
    Step();
    ui_test::ExpectProbes(Frame(), {{50, 50, kRed}}, "first tint");
    // The stencil state survives the copy made by the remaining modifier.
    EXPECT_EQ(content->DrawnMaterial().Stencil(), StencilState::InsideMasks(1));
}

TEST_F(Masks, ContentShowsOnlyInsideItsMaskAndSiblingsAfterItAreUntouched) {
    // A hidden disc of radius 30 around (60, 50) over a blue rectangle of 120 x 100.
    StencilMask* disc = Mask<Disc>(Root(), "disc", {30, 20, 60, 60}, false);
    // The offset from the disc's corner at (30, 20) puts the content at (0, 0). Probes 27 from the
    // centre at (60, 50) are blue; (85, 75) is 25 away on both axes, about 35 in all, and stays
    // black.
    Image* content = Draw(disc->GetTransform(), "content", {-30, -20, 120, 100}, {0, 0, 1, 1});
    Draw(Root(), "sibling", {80, 0, 120, 25}, {0, 1, 0, 1});
    Step();
    ui_test::ExpectPicture(Frame(), m_data.Path(), "stencil hole",
                           {{60, 50, kBlue},
                            {33, 50, kBlue},
                            {60, 77, kBlue},
                            {85, 75, kBlack},  // inside the rectangle, outside the disc
                            {35, 25, kBlack},
                            {25, 50, kBlack},
                            {100, 50, kBlack},
                            {150, 10, kGreen},
                            {86, 22, kGreen}});  // over the disc's edge, drawn after it

    // What the mask hides is not hit: the mask's rectangle bounds its content's hits.
    EXPECT_TRUE(Hits(content, {60, 50}));
    // Both refused points lie in the content, which spans 120 x 100, but outside the mask's
    // rectangle of 30 to 90 by 20 to 80. With the mask disabled the first of them is hit without a
    // Step.
    EXPECT_FALSE(Hits(content, {10, 50}));
    EXPECT_FALSE(Hits(content, {100, 90}));
    disc->SetEnabled(false);
    EXPECT_TRUE(Hits(content, {10, 50}));
}

// On screen the outer mask covers 20 to 120 by 10 to 90 and the inner one 60 to 160 by 30 to 90,
// so red may show only from 60 to 120 by 30 to 90. `loose` lands at 150 to 170 by 90 to 100, clear
// of both.
TEST_F(Masks, NestedMasksShowTheOverlapAndIgnoreWhatIsNotMaskable) {
    StencilMask* outer = Mask(Root(), "outer", {20, 10, 100, 80}, true);
    StencilMask* inner = Mask(outer->GetTransform(), "inner", {40, 20, 100, 60}, false);
    Draw(inner->GetTransform(), "red", {-60, -30, 200, 100}, {1, 0, 0, 1});
    Image* loose = Draw(inner->GetTransform(), "loose", {90, 60, 20, 10}, {1, 1, 0, 1});
    loose->SetMaskable(false);
    // Added after the inner mask, so it is drawn once that mask has been popped and is cut by the
    // outer one alone: it spans 0 to 40 but shows from 20.
    Draw(outer->GetTransform(), "blue", {-20, -10, 40, 100}, {0, 0, 1, 1});
    Step();
    ui_test::ExpectPicture(Frame(), m_data.Path(), "nested masks",
                           {{90, 50, kRed},     // both masks
                            {119, 30, kRed},    // the overlap's corner
                            {130, 50, kBlack},  // only the inner mask
                            {90, 25, kGray},    // only the outer mask: its own graphic
                            {30, 50, kBlue},    // the outer mask's later child
                            {10, 50, kBlack},
                            {160, 95, kYellow},  // not maskable: outside both
                            {100, 95, kBlack}});
}

// The outer clip covers 40 to 140 by 20 to 80, and the second one, starting at x = 100, leaves 100
// to 140 of it for green. The probes sit on both sides of each edge: pixel 40 is in and 39 out,
// 139 in and 140 out.
TEST_F(Masks, ClipsCutToTheirRectangleInPixelsAndRefusePointsOutside) {
    GameObject* clipped = Place(Root(), "clipped", {40, 20, 100, 60});
    auto* clip = clipped->AddComponent<RectClip>();
    Image* red = Draw(clipped->GetTransform(), "red", {-40, -20, 200, 100}, {1, 0, 0, 1});
    GameObject* right = Place(clipped->GetTransform(), "right", {60, -20, 100, 100});
    right->AddComponent<RectClip>();
    Draw(right->GetTransform(), "green", {-100, 0, 200, 100}, {0, 1, 0, 1});
    Image* loose = Draw(clipped->GetTransform(), "loose", {-40, -20, 20, 20}, {0, 0, 1, 1});
    loose->SetMaskable(false);
    Step();
    ui_test::ExpectPicture(Frame(), m_data.Path(), "clip rectangle",
                           {{40, 20, kRed},
                            {99, 79, kRed},
                            {100, 50, kGreen},  // both clips
                            {139, 79, kGreen},
                            {140, 50, kBlack},
                            {39, 50, kBlack},
                            {70, 80, kBlack},
                            {70, 19, kBlack},
                            {5, 5, kBlue}});  // not maskable: unclipped
    // Clipping works without the stencil, so no item may carry an active stencil state.
    for (const DrawItem& item : Items()) {
        EXPECT_FALSE(item.stencil.IsActive());
    }

    EXPECT_TRUE(Hits(red, {50, 50}));
    EXPECT_FALSE(Hits(red, {30, 50}));
    EXPECT_FALSE(Hits(red, {50, 90}));
    // Hits follow the change at once, while the picture needs the Step below. Green then reaches x
    // = 150, as only its own clip still cuts it.
    clip->SetEnabled(false);
    EXPECT_TRUE(Hits(red, {30, 50}));
    Step();
    ui_test::ExpectProbes(Frame(), {{30, 50, kRed}, {150, 50, kGreen}}, "outer clip off");

    // At a scale factor of 2 the clip covers twice the pixels.
    clip->SetEnabled(true);
    m_canvas->SetScaleFactor(2);
    Step();
    // The clip's corner moves from (40, 20) to pixel (80, 40). Green would now start at pixel 200,
    // past the right edge, so (120, 50) is red.
    ui_test::ExpectProbes(Frame(), {{79, 41, kBlack}, {80, 40, kRed}, {120, 50, kRed}}, "scaled");
}

}  // namespace

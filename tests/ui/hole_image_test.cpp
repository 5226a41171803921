/*
 * Checks an image that draws only outside the masks it sits under, from the finished picture down
 * to the stencil state behind it. The first three tests build canvas children with the fixture's
 * helpers, call Step so the canvas updates and draws, and then read the frame buffer, the drawn
 * material or the hit test. The material test measures the shared variant cache against a count
 * taken before its objects exist. The last test builds the image from a JSON template and copies
 * it.
 */
#include "ui/hole_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/render/draw_list.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/canvas_hit_test.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/stencil_mask.h"
#include "engine/ui/stencil_materials.h"
#include "resources/shell_components.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::CompareFunction;
using engine::GameObject;
using engine::Image;
using engine::Rect;
using engine::RectTransform;
using engine::StencilMask;
using engine::StencilOperation;
using engine::StencilState;
using engine::Transform;
using Tessel::HoleImage;

// The screen is set to 200 x 100 before the canvas is created, and rectangles and probe pixels
// share the same units: a mask at (60, 30) sized 80 x 40 covers columns 60 to 139 and rows 30 to
// 69.
class HoleImages : public tessel_test::EngineTest {
  protected:
    HoleImages() {
        engine::Screen::SetResolution(200, 100);
        m_canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }

    // Placed from its parent's lower-left corner.
    template <class T>
    T* Draw(Transform& parent, const std::string& name, Rect place, Color color) {
        RectTransform* rect = tessel_test::PlaceRect(parent, name, place);
        GameObject* object = &rect->GetGameObject();
        T* graphic = object->AddComponent<T>();
        graphic->SetColor(color);
        return graphic;
    }

    StencilMask* Mask(Transform& parent, const std::string& name, Rect place) {
        auto* mask = Draw<Image>(parent, name, place, {1, 1, 1, 1})
                         ->GetGameObject()
                         .AddComponent<StencilMask>();
        mask->SetShowMaskGraphic(false);
        return mask;
    }

    Transform& Root() { return m_canvas->GetTransform(); }

    engine::Canvas* m_canvas = nullptr;
};

TEST_F(HoleImages, ACoverDrawsEverywhereButInsideTheMaskAroundIt) {
    constexpr Color32 kGreen{0, 255, 0, 255}, kGray{128, 128, 128, 255};
    Draw<Image>(Root(), "scene", {0, 0, 200, 100}, {0, 1, 0, 1});
    StencilMask* hole = Mask(Root(), "hole", {60, 30, 80, 40});
    // The offset (-60, -30) cancels the hole's own position, so the cover spans the whole screen.
    // It has to be a child of the hole, since the masks among its ancestors decide where it is
    // left out.
    Draw<HoleImage>(hole->GetTransform(), "cover", {-60, -30, 200, 100}, {0.5f, 0.5f, 0.5f, 1});
    Step();
    ui_test::ExpectPicture(engine::CanvasDrawing::Current().FrameBuffer(), m_data.Path(),
                           "hole image",
                           {{100, 50, kGreen},
                            {60, 30, kGreen},
                            {139, 69, kGreen},
                            {59, 50, kGray},
                            {140, 50, kGray},
                            {100, 29, kGray},
                            {100, 70, kGray},
                            {5, 5, kGray},
                            {195, 95, kGray}});
}

TEST_F(HoleImages, TheStencilVariantFollowsTheDepthAndTheOldOneIsReleased) {
    auto& cache = engine::StencilMaterials::Shared();
    const size_t before = cache.VariantCount();
    StencilMask* outer = Mask(Root(), "outer", {0, 0, 100, 100});
    StencilMask* inner = Mask(outer->GetTransform(), "inner", {0, 0, 50, 50});
    auto* cover = Draw<HoleImage>(inner->GetTransform(), "cover", {0, 0, 10, 10}, {1, 1, 1, 1});
    Step();
    // Each mask level has one bit, so depth 2 gives 1 + 2 = 3. With reference and read mask both
    // 3, NotEqual fails only where both bits are set: a pixel inside outer alone holds 1 and is
    // drawn, one inside both holds 3 and is not. The material is fetched on each call because a
    // change of depth replaces it.
    auto expectOutside = [&](std::uint8_t bits, const std::string& label) {
        const engine::Material& drawn = cover->DrawnMaterial();
        EXPECT_EQ(drawn.Stencil().reference, bits) << label;
        EXPECT_EQ(drawn.Stencil().readMask, bits) << label;
        EXPECT_EQ(drawn.Stencil().writeMask, 0) << label;
        EXPECT_EQ(drawn.Stencil().compare, CompareFunction::NotEqual) << label;
        EXPECT_EQ(drawn.Stencil().pass, StencilOperation::Keep) << label;
        EXPECT_EQ(drawn.ColorMask(), engine::kColorWriteAll) << label;
    };
    expectOutside(3, "depth 2");
    // The masks' pushes and pops and the cover's variant.
    EXPECT_EQ(cache.VariantCount(), before + 5);

    cover->GetTransform().SetParent(&outer->GetTransform(), false);
    Step();
    expectOutside(1, "depth 1");
    EXPECT_EQ(cache.VariantCount(), before + 5);  // the depth 2 variant went, depth 1 came
    // Asking for the same base, state and colour mask yields the variant the cover already holds,
    // hence two holders. Without the release below, the variant would outlive the cover's move to
    // the root and the count there would be too high.
    const engine::Material& outside = cache.Acquire(
        cover->BaseMaterial(), StencilState::OutsideMasks(1), engine::Material::kAllColorChannels);
    EXPECT_EQ(cache.HolderCount(outside), 2);
    cache.Release(outside);

    // Outside every mask, not maskable, or shaping a mask of its own: the base as it is.
    cover->GetTransform().SetParent(&Root(), false);
    Step();
    EXPECT_EQ(cover->DrawnMaterial().Stencil(), StencilState{});
    EXPECT_EQ(cache.VariantCount(), before + 4);
    cover->GetTransform().SetParent(&inner->GetTransform(), false);
    cover->SetMaskable(false);
    Step();
    EXPECT_EQ(cover->DrawnMaterial().Stencil(), StencilState{});
    cover->SetMaskable(true);
    // The cover's own mask is the third in the chain outer, inner, cover, so it now draws with the
    // push state for 3 instead of the outside test.
    cover->GetGameObject().AddComponent<StencilMask>();
    Step();
    EXPECT_EQ(cover->DrawnMaterial().Stencil(), StencilState::PushMask(3));

    engine::Object::DestroyImmediate(&outer->GetGameObject());
    EXPECT_EQ(cache.VariantCount(), before);
}

// The cover fills the screen and is the sole graphic on the canvas, so an empty hit list shows
// that it let the pointer through itself.
TEST_F(HoleImages, PointersNeverHitIt) {
    auto* cover = Draw<HoleImage>(Root(), "cover", {0, 0, 200, 100}, {1, 1, 1, 1});
    Step();
    for (engine::Vector2 point : {engine::Vector2{1, 1}, engine::Vector2{100, 50}}) {
        EXPECT_FALSE(cover->IsRaycastLocationValid(point, nullptr));
        EXPECT_TRUE(engine::HitTestCanvases(point).empty());
    }
}

TEST_F(HoleImages, TemplatesCarryItWithAnImagesSettings) {
    Tessel::RegisterShellComponents();
    auto layout = engine::ObjectTemplate::FromJson("cover", R"({"root": {"name": "Cover",
        "components": [{"type": "RectTransform"},
                       {"type": "HoleImage", "settings": {"color": [0, 0, 0, 0.5],
                        "raycastTarget": false, "drawMode": "sliced", "maskable": false}}]}})");
    GameObject* original = engine::Instantiate(*layout);
    ASSERT_NE(original, nullptr);
    // The second root is a copy of the first instance, so the settings must survive both the
    // reading of the JSON and the cloning of a live object.
    for (GameObject* root : {original, engine::Instantiate(*original)}) {
        auto* cover = root->GetComponent<HoleImage>();
        ASSERT_NE(cover, nullptr);
        EXPECT_EQ(cover->GetColor().a, 0.5f);
        EXPECT_FALSE(cover->RaycastTarget());
        EXPECT_EQ(cover->DrawMode(), engine::ImageDrawMode::Sliced);
        EXPECT_FALSE(cover->Maskable());
    }
}

}  // namespace

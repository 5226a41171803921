/*
 * Checks how meshes drawn in the world reach the screen, by stepping the engine one frame at a
 * time and probing pixels of the resulting frame buffer. A shared fixture sets a small screen and
 * one camera over a blue background, and its helpers build coloured quads and world canvases at
 * known places, so each expected pixel can be worked out by hand. The tests change a drawer, its
 * material or the light maps, call Step and only then probe, because the picture changes when a
 * frame is drawn. They cover sorting against canvases, per-renderer material copies, texture
 * offset and scale, and light maps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/render/baked_lighting.h"
#include "engine/render/mesh_drawer.h"
#include "engine/render/render_texture.h"
#include "engine/render/sorting_layers.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::Material;
using engine::MeshDrawer;
using engine::Vector3;
using ui_test::ExpectProbes;
using ui_test::Probe;

// The same blue as the camera's background below, so a blue probe means that nothing was drawn
// there.
constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kYellow{255, 255, 0, 255};

// A 200 x 100 screen seen by an orthographic camera at the origin, ten pixels a world unit, the
// world point (0, 0) at pixel (100, 50).
class MeshDrawing : public tessel_test::EngineTest {
  protected:
    // The probe positions depend on this set-up: 100 pixels of height show 10 world units, so a
    // point at world x = 1 lands at pixel 100 + 1 * 10 = 110.
    MeshDrawing() {
        engine::Screen::SetResolution(200, 100);
        m_camera = GameObject::Create("camera")->AddComponent<engine::Camera>();
        m_camera->SetOrthographic(true);
        m_camera->SetBackgroundColor({0, 0, 1, 1});
    }
    // Sorting layers are reached through static calls and do not belong to the fixture, so they
    // are reset here to keep one test's layers from reaching the next.
    ~MeshDrawing() override { engine::SortingLayers::Reset(); }

    // A quad of `size` world units centred on `position`, drawn with one plain material.
    static MeshDrawer* Quad(const std::string& name, Vector3 position, float size, Color color) {
        GameObject* object = GameObject::Create(name);
        object->GetTransform().SetPosition(position);
        auto mesh = std::make_shared<engine::Mesh>();
        mesh->AddRect({-size / 2, -size / 2, size, size});
        // The second UVs repeat the first, running from 0 to 1 across the quad. The light map test
        // reads its map through them.
        for (auto& vertex : mesh->vertices) {
            vertex.uv1 = vertex.uv0;
        }
        object->AddComponent<engine::MeshHolder>()->SetMesh(mesh);
        auto* drawer = object->AddComponent<MeshDrawer>();
        // A new material for each quad, so tinting one leaves the others alone unless a test makes
        // them share it.
        auto material =
            std::make_shared<Material>(name, std::make_shared<engine::Shader>("UI/Default"));
        material->SetColor("_Color", color);
        drawer->SetSharedMaterial(material);
        return drawer;
    }

    // A world canvas filled with one colour, `size` world units wide, centred on `position`.
    static engine::Canvas* Board(const std::string& name, Vector3 position, float size,
                                 Color color) {
        auto* canvas = GameObject::Create(name)->AddComponent<engine::Canvas>();
        canvas->SetRenderMode(engine::CanvasRenderMode::World);
        auto* rect = dynamic_cast<engine::RectTransform*>(&canvas->GetTransform());
        // Canvas units are a tenth of a world unit here: size 4 gives a 40 unit rectangle, which
        // the 0.1 scale brings back to 4 world units, or 40 pixels on screen.
        rect->SetSizeDelta({size * 10, size * 10});
        rect->SetLocalScale({0.1f, 0.1f, 0.1f});
        rect->SetPosition(position);
        auto* face = tessel_test::PlaceRect(*rect, name + " face", {0, 0, size * 10, size * 10});
        face->GetGameObject().AddComponent<engine::Image>()->SetColor(color);
        return canvas;
    }

    const engine::RenderTexture& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }

    engine::Camera* m_camera = nullptr;
};

// One board and one quad are kept for all cases and only their sorting values change. The board is
// made first, which is what decides the first case, where layer, order and distance are all equal.
TEST_F(MeshDrawing, MeshesAndWorldCanvasesShareOneOrderOfLayerThenOrderThenDistance) {
    engine::Canvas* board = Board("board", {0, 0, 10}, 4, {1, 0, 0, 1});
    MeshDrawer* quad = Quad("quad", {1, 0, 10}, 2, {0, 1, 0, 1});
    struct Case {
        const char* label;
        const char* quadLayer;
        int quadOrder;
        int boardOrder;
        float quadDistance;
        Color32 seen;
    };
    const Case cases[] = {
        {"same order, same distance: made later on top", "Default", 0, 0, 10, kGreen},
        {"lower order under", "Default", -1, 0, 10, kRed},
        {"higher order over", "Default", 3, 2, 10, kGreen},
        {"same order, farther under", "Default", 0, 0, 12, kRed},
        {"same order, nearer over", "Default", 0, 0, 8, kGreen},
        {"a later layer over any order", "Front", -100, 50, 10, kGreen},
        {"an unlisted layer sorts as Default", "Nowhere", -1, 0, 10, kRed},
    };
    // Each round sets all four values again, so no case inherits anything from the one before it.
    for (const Case& c : cases) {
        quad->SetSortingLayerName(c.quadLayer);
        quad->SetSortingOrder(c.quadOrder);
        board->SetSortingOrder(c.boardOrder);
        // Under an orthographic camera a change of z leaves the quad's size and place on screen
        // alone, so only its sorting can alter the probes.
        quad->GetTransform().SetPosition({1, 0, c.quadDistance});
        Step();
        // The quad covers (100, 40) to (120, 60); the board (80, 30) to (120, 70).
        ExpectProbes(Frame(), {{110, 50, c.seen}, {90, 50, kRed}, {125, 50, kBlue}}, c.label);
    }

    // Off the camera's culling mask, or disabled, it is not drawn.
    quad->SetSortingOrder(5);
    // The last case left the quad sorted as Default and the board at order 0, so at order 5 the
    // quad would win pixel 110. Red there therefore means it was not drawn at all, not that it was
    // drawn underneath.
    quad->GetGameObject().SetLayer(3);
    m_camera->SetCullingMask(~(1u << 3));
    Step();
    ExpectProbes(Frame(), {{110, 50, kRed}}, "culled");
    m_camera->SetCullingMask(~0u);
    quad->SetEnabled(false);
    Step();
    ExpectProbes(Frame(), {{110, 50, kRed}}, "disabled");
    quad->SetEnabled(true);
    Step();
    ExpectProbes(Frame(), {{110, 50, kGreen}}, "enabled again");
}

TEST_F(MeshDrawing, OwnMaterialsAreCopiesMadeOnceAndLeaveTheSharedOneAlone) {
    MeshDrawer* first = Quad("first", {-5, 0, 10}, 2, {0, 1, 0, 1});
    MeshDrawer* second = Quad("second", {5, 0, 10}, 2, {0, 1, 0, 1});
    // Both drawers now hold the very same material object, so a change that leaked from the first
    // drawer's copy would show on the second quad.
    second->SetSharedMaterial(first->SharedMaterial());
    std::shared_ptr<Material> shared = first->SharedMaterial();

    Material& own = first->OwnMaterial(0);
    EXPECT_NE(&own, shared.get());
    EXPECT_EQ(&first->OwnMaterial(0), &own) << "a second access copies again";
    EXPECT_TRUE(first->HasOwnMaterial(0));
    EXPECT_FALSE(second->HasOwnMaterial(0));
    own.SetColor("_Color", {1, 1, 0, 1});
    Step();
    // (-5, 0) is pixel (50, 50), (5, 0) pixel (150, 50).
    ExpectProbes(Frame(), {{50, 50, kYellow}, {150, 50, kGreen}}, "own copy");
    EXPECT_EQ(shared->GetColor("_Color"), (Color{0, 1, 0, 1}));

    // The drawer has a single material slot, so index 1 is already out of range.
    EXPECT_THROW(first->OwnMaterial(1), engine::IndexOutOfRangeError);
    // Slot 0 is now empty: there is nothing to copy an own material from, which is a different
    // error from a bad index.
    second->SetSharedMaterials({nullptr, shared});
    EXPECT_THROW(second->OwnMaterial(0), engine::MissingReferenceError);
    // An empty slot is skipped; the second slot still draws.
    Step();
    ExpectProbes(Frame(), {{150, 50, kGreen}}, "empty slot skipped");
}

TEST_F(MeshDrawing, TheDefaultPassReadsTheMainTextureThroughItsOffsetAndScale) {
    // Left half red, right half green, repeated.
    auto texture = std::make_shared<engine::RenderTexture>("halves", 4, 1);
    // Offset and scale push u past 1, up to about 1.5 and 2, so the texture has to wrap round.
    // Point filtering keeps the two halves from mixing at their border.
    texture->SetWrap(engine::WrapMode::Repeat);
    texture->SetFilter(engine::FilterMode::Point);
    for (int x = 0; x < 4; ++x) {
        texture->SetPixel(x, 0, x < 2 ? kRed : kGreen);
    }
    MeshDrawer* quad = Quad("quad", {0, 0, 10}, 8, {1, 1, 1, 1});
    Material& material = quad->OwnMaterial();
    material.SetTexture("_MainTex", texture);
    // The quad spans pixels 60 to 140.
    Step();
    ExpectProbes(Frame(), {{65, 50, kRed}, {135, 50, kGreen}}, "as it is");
    // Pixel 65 has u = (65.5 - 60) / 80 = 0.07, the first texel, red. With the offset it reads
    // 0.57, the third texel, green. Pixel 135 goes from 0.94 to 1.44, which wraps to 0.44, red.
    material.SetTextureOffset("_MainTex", {0.5f, 0});
    Step();
    ExpectProbes(Frame(), {{65, 50, kGreen}, {135, 50, kRed}}, "offset by half");
    material.SetTextureOffset("_MainTex", {0, 0});
    // The offset goes back to zero first, so the scale is seen alone. Pixel 85 has u = 0.32,
    // doubled to 0.64, green; pixel 105 has 0.57, doubled to 1.14, which wraps to 0.14, red.
    material.SetTextureScale("_MainTex", {2, 1});
    Step();
    ExpectProbes(Frame(), {{65, 50, kRed}, {85, 50, kGreen}, {105, 50, kRed}, {125, 50, kGreen}},
                 "scaled twice");
    // The copy a drawing makes keeps the transform.
    Material copy("copy", material);
    // A property whose transform was never set reads as the identity: offset 0 and scale 1.
    EXPECT_EQ(copy.TextureScale("_MainTex"), engine::Vector2(2, 1));
    EXPECT_EQ(copy.TextureOffset("_Other"), engine::Vector2(0, 0));
    EXPECT_EQ(copy.TextureScale("_Other"), engine::Vector2(1, 1));
}

TEST_F(MeshDrawing, ARendererWithALightMapIsMultipliedByItAtItsSecondUvs) {
    // Dark on the left half, full on the right.
    auto light = std::make_shared<engine::Texture2D>("light", 2, 1);
    light->SetPixel(0, 0, {128, 64, 255, 255});
    light->SetPixel(1, 0, {255, 255, 255, 255});
    engine::BakedLighting::SetLightMaps({{light, nullptr, nullptr}});
    MeshDrawer* quad = Quad("quad", {0, 0, 10}, 8, {1, 1, 1, 1});
    Step();
    // Installing a map is not enough: until the quad is given an index into the list, it draws in
    // its plain white.
    ExpectProbes(Frame(), {{65, 50, {255, 255, 255, 255}}}, "no light map");

    quad->SetLightmapIndex(0);
    // Only the left texel: the whole quad takes its colour.
    quad->SetLightmapScaleOffset({0.25f, 1, 0, 0});
    // The second UVs are scaled to run from 0 to 0.25 in u, and 0.25 is the centre of the left of
    // two texels, so both probes show that texel's colour unmixed, multiplied by the white
    // material.
    Step();
    ExpectProbes(Frame(), {{65, 50, {128, 64, 255, 255}}, {135, 50, {128, 64, 255, 255}}},
                 "left texel");
    EXPECT_FALSE(quad->SharedMaterial()->HasTexture("_LightMap")) << "its material is untouched";

    // An index past the installed maps draws unlit.
    quad->SetLightmapIndex(3);
    Step();
    ExpectProbes(Frame(), {{65, 50, {255, 255, 255, 255}}}, "no such entry");
}

}  // namespace

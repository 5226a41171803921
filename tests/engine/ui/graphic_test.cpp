/*
 * Exercises the mesh side of UI graphics: first MeshBuilder alone, then images on a canvas whose
 * meshes, materials and depths are brought up to date when the engine steps. Changing an image
 * merely marks it, so the tests make a change, step, and then look at the mesh or at the rebuild
 * count. Mesh modifiers on the same object receive the builder after the image has filled it, in
 * component order. The fixture supplies a 200 x 100 screen and the canvas that the images are
 * placed under.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/render/draw_list.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/mesh_builder.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::Image;
using engine::MeshBuilder;
using engine::MeshVertex;
using engine::RectTransform;

// Sets the position alone; the other attributes keep the defaults of MeshVertex.
MeshVertex At(float x, float y) {
    MeshVertex vertex;
    vertex.position = {x, y, 0};
    return vertex;
}

TEST(MeshBuilders, BuildReadAndRewriteVerticesAndTriangles) {
    MeshBuilder builder;
    // The arguments are position, colour, first and second uv, normal and tangent. The two uvs,
    // and the normal and tangent, get different values so that a mix-up between neighbours would
    // show in the reads below.
    builder.AddVertex({1, 2, 3}, {10, 20, 30, 40}, {0.5f, 0.25f}, {0.75f, 1}, {0, 1, 0},
                      {0, 0, 1, 1});
    builder.AddVertex(At(5, 0));
    builder.AddVertex(At(5, 5));
    builder.AddTriangle(0, 1, 2);
    EXPECT_EQ(builder.VertexCount(), 3);
    EXPECT_EQ(builder.IndexCount(), 3);

    MeshVertex first = builder.GetVertex(0);
    EXPECT_EQ(first.position.y, 2);
    EXPECT_EQ(first.color, (Color32{10, 20, 30, 40}));
    EXPECT_EQ(first.uv1.x, 0.75f);
    EXPECT_EQ(first.normal.y, 1);
    EXPECT_EQ(first.tangent.w, 1);
    // This edits a local copy; the builder changes only when the vertex is written back with
    // SetVertex.
    first.position.x = 9;
    builder.SetVertex(0, first);
    EXPECT_EQ(builder.GetVertex(0).position.x, 9);

    // Three vertices make 0 to 2 valid, so 3 is the first index past the end. In AddTriangle the
    // bad index comes last, so the check has to be finished before any index is stored.
    for (int bad : {-1, 3, 100}) {
        EXPECT_THROW(builder.GetVertex(bad), engine::IndexOutOfRangeError) << bad;
        EXPECT_THROW(builder.SetVertex(bad, first), engine::IndexOutOfRangeError) << bad;
        EXPECT_THROW(builder.AddTriangle(0, 1, bad), engine::IndexOutOfRangeError) << bad;
    }
    EXPECT_EQ(builder.IndexCount(), 3);  // the refused triangles left nothing behind

    builder.Clear();
    EXPECT_EQ(builder.VertexCount(), 0);
    EXPECT_EQ(builder.IndexCount(), 0);
}

TEST(MeshBuilders, AQuadIsSixStreamEntriesInTheOrderZeroOneTwoTwoThreeZero) {
    MeshBuilder builder;
    builder.AddQuad(At(0, 0), At(0, 1), At(1, 1), At(1, 0));
    // The two triangles, 0 1 2 and 2 3 0, share the diagonal between corners 0 and 2.
    EXPECT_EQ(builder.Indices(), (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0}));
    // The stream spells out one vertex per index, so the shared corners 0 and 2 each appear twice
    // and four vertices become six.
    std::vector<MeshVertex> stream = builder.TriangleStream();
    ASSERT_EQ(stream.size(), 6u);
    // The corners' coordinates in index order 0, 1, 2, 2, 3, 0.
    const float expectedX[] = {0, 0, 1, 1, 1, 0};
    const float expectedY[] = {0, 1, 1, 1, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(stream[i].position.x, expectedX[i]) << i;
        EXPECT_EQ(stream[i].position.y, expectedY[i]) << i;
    }

    // Streams come back as their own triangles, after what is there.
    builder.AddTriangleStream(stream);
    // Stream vertices are not merged: 4 + 6 = 10 vertices and 6 + 6 = 12 indices.
    EXPECT_EQ(builder.VertexCount(), 10);
    EXPECT_EQ(builder.IndexCount(), 12);
    // The appended indices run from 4, the number of vertices there before, up to 9.
    EXPECT_EQ(builder.Indices()[6], 4u);
    EXPECT_EQ(builder.Indices()[11], 9u);
    // Vertex 7 is stream entry 7 - 4 = 3, the second use of corner 2, whose y is 1.
    EXPECT_EQ(builder.GetVertex(7).position.y, 1);

    // Four entries do not make whole triangles, and the refusal has to come before anything is
    // added, so the count stays at 10.
    EXPECT_THROW(builder.AddTriangleStream(std::span(stream).first(4)), engine::ArgumentError);
    EXPECT_EQ(builder.VertexCount(), 10);

    engine::Mesh mesh;
    // The mesh starts out with a rectangle in it to show that FillMesh replaces the contents;
    // appending would give more than 10 vertices.
    mesh.AddRect({0, 0, 3, 3});
    builder.FillMesh(mesh);
    EXPECT_EQ(mesh.vertices.size(), 10u);
    EXPECT_EQ(mesh.indices, builder.Indices());
}

// Moves every vertex by an offset.
class Shift : public engine::MeshModifier {
  public:
    // Vertices are read as copies and written back one by one, and their number stays the same, so
    // the triangles remain valid.
    void ModifyMesh(MeshBuilder& builder) override {
        for (int i = 0; i < builder.VertexCount(); ++i) {
            MeshVertex vertex = builder.GetVertex(i);
            vertex.position.x += m_by;
            builder.SetVertex(i, vertex);
        }
    }
    // The image cannot see a change to this field, so the modifier marks the graphic itself;
    // without that the next step would keep the old mesh.
    void SetBy(float by) {
        m_by = by;
        MarkGraphicDirty();
    }

  private:
    float m_by = 0;
};

// Doubles every position.
class Grow : public engine::MeshModifier {
  public:
    void ModifyMesh(MeshBuilder& builder) override {
        for (int i = 0; i < builder.VertexCount(); ++i) {
            MeshVertex vertex = builder.GetVertex(i);
            vertex.position.x *= 2;
            builder.SetVertex(i, vertex);
        }
    }
};

class Graphics : public tessel_test::EngineTest {
  protected:
    // The screen gets its size before the canvas is created, so the canvas starts out at 200 x
    // 100.
    Graphics() {
        engine::Screen::SetResolution(200, 100);
        m_canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }

    Image* MakeImage(const std::string& name, engine::Rect place) {
        RectTransform* rect = tessel_test::PlaceRect(m_canvas->GetTransform(), name, place);
        GameObject* object = &rect->GetGameObject();
        return object->AddComponent<Image>();
    }

    // An empty mesh gives 1e9 and so fails a comparison, where a start value of 0 could pass for a
    // real edge. Positions are relative to the pivot, not to the screen.
    float LeftmostX(const engine::Graphic& graphic) {
        float x = 1e9f;
        for (const MeshVertex& vertex : graphic.GetMesh().vertices) {
            x = std::min(x, vertex.position.x);
        }
        return x;
    }

    engine::Canvas* m_canvas = nullptr;
};

TEST_F(Graphics, MeshesAreRebuiltInTheCanvasPhaseOnlyWhenDirty) {
    Image* image = MakeImage("bar", {10, 10, 40, 20});
    // Creating and placing the image builds nothing; the first step does, and the two idle steps
    // further down add no rebuild.
    EXPECT_EQ(image->MeshRebuildCount(), 0u);
    EXPECT_TRUE(image->GetMesh().vertices.empty());
    Step();
    EXPECT_EQ(image->MeshRebuildCount(), 1u);
    EXPECT_EQ(image->GetMesh().vertices.size(), 4u);
    Step();
    Step();
    EXPECT_EQ(image->MeshRebuildCount(), 1u);

    struct Case {
        const char* change;
        std::function<void()> make;
        bool rebuilds;
    };
    // The cases build on each other: "same colour" repeats the value just set, and "same fill
    // amount" relies on the 0.5 before it. Reordering them would change which ones count as a
    // change.
    std::vector<Case> cases{
        {"colour",
         [&] {
             image->SetColor({1, 0, 0, 1});
         },
         true},
        {"same colour",
         [&] {
             image->SetColor({1, 0, 0, 1});
         },
         false},
        {"fill method", [&] { image->SetFillMethod(engine::ImageFillMethod::Horizontal); }, true},
        {"draw mode", [&] { image->SetDrawMode(engine::ImageDrawMode::Filled); }, true},
        {"same draw mode", [&] { image->SetDrawMode(engine::ImageDrawMode::Filled); }, false},
        {"fill amount", [&] { image->SetFillAmount(0.5f); }, true},
        {"same fill amount", [&] { image->SetFillAmount(0.5f); }, false},
        {"size",
         [&] {
             image->GetRectTransform()->SetSizeDelta({60, 20});
         },
         true},
        {"a parent's resize", [&] { engine::Screen::SetResolution(300, 100); }, false},
        {"vertices marked", [&] { image->MarkVerticesDirty(); }, true},
        {"material marked", [&] { image->MarkMaterialDirty(); }, false},
        {"all marked", [&] { image->MarkAllDirty(); }, true},
        {"disabled and enabled",
         [&] {
             image->SetEnabled(false);
             image->SetEnabled(true);
         },
         true},
    };
    for (const Case& c : cases) {
        std::uint64_t before = image->MeshRebuildCount();
        auto mesh = image->GetMesh().vertices.size();
        c.make();
        // Nothing is rebuilt before the phase comes.
        EXPECT_EQ(image->MeshRebuildCount(), before) << c.change;
        EXPECT_EQ(image->GetMesh().vertices.size(), mesh) << c.change;
        Step();
        // The count must rise by exactly one, however many marks a case leaves: disabling and
        // enabling, or marking everything, still costs a single rebuild.
        EXPECT_EQ(image->MeshRebuildCount(), before + (c.rebuilds ? 1 : 0)) << c.change;
    }
    // The half-filled bar of the resized rectangle: 30 of its 60 units wide.
    float right = 0;
    for (const MeshVertex& vertex : image->GetMesh().vertices) {
        right = std::max(right, vertex.position.x);
    }
    EXPECT_FLOAT_EQ(right, 30);
}

TEST_F(Graphics, TheDrawnMaterialCarriesTheSpriteTextureOnceRebuilt) {
    Image* image = MakeImage("picture", {0, 0, 10, 10});
    auto texture = std::make_shared<engine::Texture2D>("atlas", 8, 8);
    // The sprite covers pixels 4 to 8 of an atlas 8 pixels wide, so its u runs from 4 / 8 = 0.5 to
    // 8 / 8 = 1.
    auto sprite = std::make_shared<engine::Sprite>("icon", texture, engine::Rect{4, 0, 4, 8});
    // This step builds the material without a sprite, so the texture found later must have come
    // from SetSprite.
    Step();
    EXPECT_EQ(image->DrawnMaterial().GetTexture(engine::kMainTextureName), nullptr);
    image->SetSprite(sprite);
    // Setting the sprite just leaves a mark; the drawn material takes the texture during the step,
    // which also clears the mark.
    EXPECT_TRUE(image->MaterialDirty());
    Step();
    EXPECT_FALSE(image->MaterialDirty());
    EXPECT_EQ(image->DrawnMaterial().GetTexture(engine::kMainTextureName), texture);
    EXPECT_EQ(image->DrawnMaterial().GetShader()->Name(), engine::kDefaultUiShaderName);
    // The sprite's right half of the atlas.
    float lowestU = 1, highestU = 0;
    for (const MeshVertex& vertex : image->GetMesh().vertices) {
        lowestU = std::min(lowestU, vertex.uv0.x);
        highestU = std::max(highestU, vertex.uv0.x);
    }
    EXPECT_FLOAT_EQ(lowestU, 0.5f);
    EXPECT_FLOAT_EQ(highestU, 1.0f);

    auto shader = std::make_shared<engine::Shader>("UI/Gray");
    auto material = std::make_shared<engine::Material>("gray", shader);
    // The drawn material must combine the shader of the user's material with the sprite's texture.
    // It has to be a separate object for that, or the texture would end up in a material other
    // graphics may share.
    image->SetMaterial(material);
    Step();
    EXPECT_EQ(image->DrawnMaterial().GetShader()->Name(), "UI/Gray");
    EXPECT_EQ(image->DrawnMaterial().GetTexture(engine::kMainTextureName), texture);
    EXPECT_FALSE(material->HasTexture(engine::kMainTextureName));  // the user's stays as it was
}

TEST_F(Graphics, ModifiersRunAfterTheFillInComponentOrderAndMarkTheGraphicWhenToggled) {
    Image* image = MakeImage("shifted", {40, 0, 20, 20});
    GameObject& object = image->GetGameObject();
    auto* shift = object.AddComponent<Shift>();
    // Added after the shift so that the order can be told from the result: doubling first and
    // shifting second would put the left edge at 0 * 2 + 5 = 5 instead of 10.
    auto* grow = object.AddComponent<Grow>();
    shift->SetBy(5);
    Step();
    // The mesh starts at the pivot, x = 0: shifted first, then doubled, (0 + 5) * 2.
    EXPECT_FLOAT_EQ(LeftmostX(*image), 10);
    std::uint64_t built = image->MeshRebuildCount();

    struct Case {
        const char* change;
        std::function<void()> make;
        float leftmost;
    };
    // Each case starts from the state the previous one left. With the grow off the edge is 0 + 5 =
    // 5, with both off it is 0, with both on again it is 10, and a shift of -10 gives -10 * 2 =
    // -20.
    std::vector<Case> cases{
        {"grow off", [&] { grow->SetEnabled(false); }, 5},
        {"shift off", [&] { shift->SetEnabled(false); }, 0},
        {"both on",
         [&] {
             shift->SetEnabled(true);
             grow->SetEnabled(true);
         },
         10},
        {"shift setting", [&] { shift->SetBy(-10); }, -20},
    };
    for (const Case& c : cases) {
        c.make();
        Step();
        // The running count goes up by one per case, so switching two modifiers in one go must
        // still lead to a single rebuild.
        EXPECT_EQ(image->MeshRebuildCount(), ++built) << c.change;
        EXPECT_FLOAT_EQ(LeftmostX(*image), c.leftmost) << c.change;
    }
}

TEST_F(Graphics, KnowTheirCanvasAndTheirDepthInItsDrawing) {
    Image* back = MakeImage("back", {0, 0, 50, 50});
    Image* front = MakeImage("front", {0, 0, 20, 20});
    GameObject* loose = GameObject::Create("loose");
    // Added by hand because this object is not made through MakeImage and has no canvas above it.
    loose->AddComponent<RectTransform>();
    Image* outside = loose->AddComponent<Image>();
    Step();
    EXPECT_EQ(back->GetCanvas(), m_canvas);
    EXPECT_EQ(outside->GetCanvas(), nullptr);
    // Depth is the place in the canvas's drawing order, counted from 0 at the back; -1 stands for
    // a graphic that is not drawn on a canvas.
    EXPECT_EQ(back->Depth(), 0);
    EXPECT_EQ(front->Depth(), 1);
    EXPECT_EQ(outside->Depth(), -1);
    // Moving front to the first place among its siblings makes it draw first, so the two depths
    // swap once a step has run.
    front->GetTransform().SetSiblingIndex(0);
    Step();
    EXPECT_EQ(front->Depth(), 0);
    EXPECT_EQ(back->Depth(), 1);
    // An inactive object leaves the drawing, and its depth falls back to -1 after the step instead
    // of keeping the old number.
    back->GetGameObject().SetActive(false);
    Step();
    EXPECT_EQ(back->Depth(), -1);
}

}  // namespace

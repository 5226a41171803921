/*
 * Checks that the scroller adds time times speed to the texture offset of one material slot, and
 * that it writes to the drawer's own copy of the material. MakeDrawer keeps the shared materials,
 * so a test can compare them with the copies from OwnMaterial. The slot must be chosen before the
 * first Step, because the scroller writes its offset in each frame.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh_drawer.h"
#include "tests/support/engine_fixture.h"
#include "ui/red_uv_scroller.h"

namespace {

using engine::GameObject;
using engine::Material;
using engine::Vector2;
using Tessel::Red_UVScroller;

class UvScroller : public tessel_test::EngineTest {
  protected:
    engine::MeshDrawer* MakeDrawer(int slots) {
        GameObject* object = GameObject::Create("water");
        auto* drawer = object->AddComponent<engine::MeshDrawer>();
        std::vector<std::shared_ptr<Material>> materials;
        for (int i = 0; i < slots; ++i) {
            materials.push_back(std::make_shared<Material>(
                "m" + std::to_string(i), std::make_shared<engine::Shader>("UI/Default")));
        }
        // The same material objects as the drawer's, so a write to a shared one would show here.
        m_shared = materials;
        drawer->SetSharedMaterials(materials);
        return drawer;
    }
    std::vector<std::shared_ptr<Material>> m_shared;
};

TEST_F(UvScroller, TheDefaultsMoveHalfATexturePerSecondAlongXAndRestartWhenEnabled) {
    engine::MeshDrawer* drawer = MakeDrawer(2);
    auto* scroller = drawer->GetGameObject().AddComponent<Red_UVScroller>();
    scroller->targetMaterialSlot = 1;
    // Ten steps of 0.1 make one second, and 0.5 per second gives 0.5; the sum of rounded steps is
    // why the check has a tolerance.
    for (int i = 0; i < 10; ++i) {
        Step(0.1);
    }
    EXPECT_EQ(scroller->rend.Get(), drawer);
    EXPECT_NEAR(scroller->timeWentX, 0.5f, 1e-5f);
    EXPECT_EQ(scroller->timeWentY, 0.0f);
    EXPECT_EQ(scroller->offsetV2, Vector2(0.5f, 0));
    EXPECT_EQ(drawer->OwnMaterial(1).TextureOffset("_MainTex"), Vector2(0.5f, 0));
    EXPECT_EQ(drawer->OwnMaterial(0).TextureOffset("_MainTex"), Vector2(0, 0));
    EXPECT_EQ(m_shared[1]->TextureOffset("_MainTex"), Vector2(0, 0)) << "shared one untouched";

    scroller->SetEnabled(false);
    Step(0.5);
    scroller->SetEnabled(true);
    // Read without a Step in between: enabling itself clears the time and writes the zero offset
    // to the material.
    EXPECT_EQ(scroller->timeWentX, 0.0f);
    EXPECT_EQ(drawer->OwnMaterial(1).TextureOffset("_MainTex"), Vector2(0, 0));
    scroller->speedY = -2;
    Step(0.25);
    // A quarter of a second at 0.5 and -2 gives 0.125 and -0.5; the half second spent disabled
    // counts for nothing.
    EXPECT_EQ(drawer->OwnMaterial(1).TextureOffset("_MainTex"), Vector2(0.125f, -0.5f));
}

TEST_F(UvScroller, ASlotTheRendererLacksIsAnErrorEachFrameAndNothingElse) {
    engine::LogCapture log;
    engine::MeshDrawer* drawer = MakeDrawer(1);
    auto* scroller = drawer->GetGameObject().AddComponent<Red_UVScroller>();
    scroller->targetMaterialSlot = 3;
    Step();
    Step();
    // One exception for each of the two frames: the error neither disables the scroller nor is
    // reported only once.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "no material slot 3"));
    // The slot is checked before a copy is made, so the failure leaves the drawer on its shared
    // material.
    EXPECT_FALSE(drawer->HasOwnMaterial(0));

    // Without a renderer it does nothing at all.
    auto* alone = GameObject::Create("plain")->AddComponent<Red_UVScroller>();
    Step();
    EXPECT_EQ(alone->timeWentX, 0.0f);
}

}  // namespace

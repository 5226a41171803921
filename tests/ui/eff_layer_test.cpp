/*
 * Draws an effect quad among camera-mode canvases and reads back pixels to see where EffLayer
 * sorts it. With a canvas object assigned, the effect ends up on Front, one order above that
 * canvas; with none, its order comes from the component's own layer setting. canvasObj is assigned
 * before the Step that applies it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh_drawer.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"
#include "ui/eff_layer.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::GameObject;
using Tessel::EffLayer;

constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};

// A 200 x 100 screen; the camera shows camera-mode canvases and a world-space effect quad.
class EffectLayer : public tessel_test::EngineTest {
  protected:
    EffectLayer() {
        engine::Screen::SetResolution(200, 100);
        m_camera = GameObject::Create("camera")->AddComponent<engine::Camera>();
        m_camera->SetOrthographic(true);
        m_camera->SetBackgroundColor({0, 0, 0, 1});
    }

    // Every panel goes on the Front layer, so among panels the order alone decides which is drawn
    // on top. The colour sits on a child rectangle, which may cover just part of the screen.
    engine::Canvas* Panel(const std::string& name, engine::Rect place, Color color, int order) {
        auto* canvas = GameObject::Create(name)->AddComponent<engine::Canvas>();
        canvas->SetRenderMode(engine::CanvasRenderMode::ScreenCamera);
        canvas->SetWorldCamera(m_camera);
        canvas->SetPlaneDistance(10);
        canvas->SetSortingLayerName("Front");
        canvas->SetSortingOrder(order);
        tessel_test::PlaceRect(canvas->GetTransform(), name + " face", place)
            ->GetGameObject()
            .AddComponent<engine::Image>()
            ->SetColor(color);
        return canvas;
    }

    // A green quad over the middle of the screen (pixels 60 to 140 across).
    static GameObject* Effect() {
        GameObject* object = GameObject::Create("effect");
        object->GetTransform().SetPosition({0, 0, 5});
        auto mesh = std::make_shared<engine::Mesh>();
        // Eight units, from -4 to 4, cover the 80 pixels from 60 to 140, so one unit is 10 pixels.
        mesh->AddRect({-4, -4, 8, 8});
        object->AddComponent<engine::MeshHolder>()->SetMesh(mesh);
        auto material = std::make_shared<engine::Material>(
            "glow", std::make_shared<engine::Shader>("UI/Default"));
        material->SetColor("_Color", {0, 1, 0, 1});
        object->AddComponent<engine::MeshDrawer>()->SetSharedMaterial(material);
        return object;
    }

    engine::Camera* m_camera = nullptr;
};

TEST_F(EffectLayer, TheEffectDrawsJustAboveItsCanvasAndUnderTheNextOne) {
    engine::Canvas* below = Panel("below", {0, 0, 200, 100}, {1, 0, 0, 1}, 5);
    // Orders 5 and 7 leave just 6 between them for the effect.
    Panel("above", {100, 0, 100, 100}, {0, 0, 1, 1}, 7);
    GameObject* effect = Effect();
    auto* layer = effect->AddComponent<EffLayer>();
    layer->canvasObj = &below->GetGameObject();
    Step();
    auto* drawer = effect->GetComponent<engine::MeshDrawer>();
    EXPECT_EQ(drawer->SortingLayerName(), "Front");
    EXPECT_EQ(drawer->SortingOrder(), 6);
    // At x 80 the quad lies over red. At 120 the blue panel, which starts at x 100, covers it by
    // order, although the quad stands at z 5 and the canvas planes at distance 10. The probes at
    // 30 and 170 miss the quad.
    ui_test::ExpectPicture(engine::CanvasDrawing::Current().FrameBuffer(), m_data.Path(),
                           "effect between canvases",
                           {{30, 50, kRed}, {80, 50, kGreen}, {120, 50, kBlue}, {170, 50, kBlue}});
}

TEST_F(EffectLayer, WithoutACanvasTheOrderIsTheLayerSettingOnFront) {
    // Order 40 is one below the 41 expected of an EffLayer left at its defaults, so the quad must
    // cover this panel.
    Panel("panel", {0, 0, 200, 100}, {1, 0, 0, 1}, 40);
    GameObject* effect = Effect();
    effect->AddComponent<EffLayer>();
    Step();
    EXPECT_EQ(effect->GetComponent<engine::MeshDrawer>()->SortingOrder(), 41);
    ui_test::ExpectProbes(engine::CanvasDrawing::Current().FrameBuffer(),
                          {{30, 50, kRed}, {100, 50, kGreen}}, "over order 40");

    // A canvas object without a canvas is an error; the drawer keeps the layer setting.
    engine::LogCapture log;
    GameObject* second = Effect();
    auto* broken = second->AddComponent<EffLayer>();
    broken->canvasObj = GameObject::Create("no canvas");
    // The failure is logged during this frame and does not escape Step, so the capture has to
    // exist beforehand.
    Step();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "has no canvas"));
    EXPECT_EQ(second->GetComponent<engine::MeshDrawer>()->SortingOrder(), 41);
}

}  // namespace

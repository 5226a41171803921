#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_hit_test.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/pointer_filter.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::Camera;
using engine::Canvas;
using engine::CanvasHit;
using engine::GameObject;
using engine::Image;
using engine::Rect;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;

// Refuses every point, counting the questions.
struct Refusing : engine::Behaviour, engine::PointerFilter {
    bool IsRaycastLocationValid(Vector2, const Camera*) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

struct Failing : engine::Behaviour, engine::PointerFilter {
    bool IsRaycastLocationValid(Vector2, const Camera*) override {
        throw std::runtime_error("filter broke");
    }
};

// A graphic that is its own filter: only its left half takes pointers.
struct LeftHalf : engine::Graphic, engine::PointerFilter {
    bool IsRaycastLocationValid(Vector2 screen, const Camera* camera) override {
        auto local = engine::ScreenToRectLocalPoint(*GetRectTransform(), screen, camera);
        return local && local->x < GetRectTransform()->LocalRect().Center().x;
    }
};

// Draws nothing: an empty mesh.
struct Blank : engine::Graphic {
  protected:
    void FillMesh(engine::MeshBuilder&) override {}
};

std::string Describe(const std::vector<CanvasHit>& hits) {
    std::string text;
    for (const CanvasHit& hit : hits) {
        text += (text.empty() ? "" : " ") + hit.graphic->Name() + "@" +
                std::to_string(hit.sortingOrder) + "/" + std::to_string(hit.depth);
    }
    return text;
}

class CanvasHitTests : public tessel_test::EngineTest {
  protected:
    CanvasHitTests() { engine::Screen::SetResolution(400, 300); }

    static GameObject* Box(Transform& parent, const std::string& name, Rect place) {
        RectTransform* rect = tessel_test::PlaceRect(parent, name, place);
        GameObject* object = &rect->GetGameObject();
        return object;
    }
    template <class T = Image>
    static T* Place(Transform& parent, const std::string& name, Rect place) {
        return Box(parent, name, place)->AddComponent<T>();
    }
};

TEST_F(CanvasHitTests, PointsFindTheGraphicsUnderThemTopmostFirst) {
    // Enabled first but sorted above the back canvas.
    auto* front = GameObject::Create("Front")->AddComponent<Canvas>();
    front->SetSortingOrder(5);
    Place(front->GetTransform(), "popup", {0, 0, 30, 30});

    auto* back = GameObject::Create("Back")->AddComponent<Canvas>();
    Transform& b = back->GetTransform();
    Image* panel = Place(b, "panel", {0, 0, 100, 100});
    Place(panel->GetTransform(), "button", {20, 20, 40, 40});
    Place(b, "ghost", {30, 30, 20, 20})->SetRaycastTarget(false);
    Place<Blank>(b, "blank", {60, 60, 30, 30});
    Place(b, "floor", {100, 0, 300, 100});
    auto* refusing = Box(b, "guard", {100, 0, 50, 50})->AddComponent<Refusing>();
    Place(refusing->GetTransform(), "guarded", {0, 0, 50, 50});
    Place<LeftHalf>(b, "selfish", {200, 0, 50, 50});
    GameObject* hidden = Box(b, "hidden", {300, 0, 100, 50});
    hidden->AddComponent<engine::CanvasGroup>()->SetBlocksHitTests(false);
    Place(hidden->GetTransform(), "muted", {0, 0, 50, 50});
    GameObject* own = Box(hidden->GetTransform(), "own", {50, 0, 50, 50});
    own->AddComponent<engine::CanvasGroup>()->SetIgnoreParentGroups(true);
    Place(own->GetTransform(), "revived", {0, 0, 50, 50});
    // A nested canvas that sorts on its own, above the front canvas.
    auto* badge = Box(b, "badge", {10, 10, 30, 30})->AddComponent<Canvas>();
    badge->SetOverrideSorting(true);
    badge->SetSortingOrder(10);
    Place(badge->GetTransform(), "badgeImage", {0, 0, 30, 30});

    // Below everything: a canvas shown by a perspective camera, with a graphic pulled halfway
    // towards the camera, so that it looks 1.24 times its size around the screen's centre (24.8
    // pixels from it to each side instead of 20). Its filter sees the point through the camera
    // too.
    auto* camera = GameObject::Create("Camera")->AddComponent<Camera>();
    auto* far = GameObject::Create("Far")->AddComponent<Canvas>();
    far->SetRenderMode(engine::CanvasRenderMode::ScreenCamera);
    far->SetWorldCamera(camera);
    far->SetPlaneDistance(100);
    far->SetSortingOrder(-1);
    auto* nearRect = GameObject::Create("near", far->GetTransform())->AddComponent<RectTransform>();
    nearRect->SetSizeDelta({40, 40});
    nearRect->SetAnchoredPosition3D({0, 0, -50});
    nearRect->GetGameObject().AddComponent<LeftHalf>();
    Step();  // meshes are built in the frame's canvas rebuild

    struct Case {
        Vector2 point;
        const char* hits;
    };
    const Case cases[] = {
        {{25, 25}, "badgeImage@10/0 popup@5/0 button@0/1 panel@0/0"},
        {{15, 15}, "badgeImage@10/0 popup@5/0 panel@0/0"},
        {{45, 45}, "button@0/1 panel@0/0"},    // the ghost takes no pointers
        {{70, 70}, "panel@0/0"},               // an empty mesh is not hit
        {{99.9f, 5}, "panel@0/0"},             // right edge excluded, left edge included
        {{100, 5}, "floor@0/4"},               //
        {{110, 10}, "floor@0/4"},              // the guard above refuses for its child
        {{210, 10}, "selfish@0/6 floor@0/4"},  // its own filter takes the left half
        {{240, 10}, "floor@0/4"},              //
        {{310, 10}, "floor@0/4"},              // the group hides its subtree
        {{360, 10}, "revived@0/8 floor@0/4"},  // but not past one that ignores it
        {{178, 150}, "near@-1/0"},             // seen through the camera
        {{174, 150}, ""},                      //
        {{222, 150}, ""},                      // the right half refused
        {{-1, 5}, ""},                         //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(engine::HitTestCanvases(c.point)), c.hits)
            << "at " << c.point.x << "," << c.point.y;
    }
    EXPECT_GE(refusing->asked, 1);

    // The event camera comes with the hit.
    auto cameraHits = engine::HitTestCanvases({178, 150});
    ASSERT_EQ(cameraHits.size(), 1u);
    EXPECT_EQ(cameraHits[0].eventCamera, camera);
    EXPECT_EQ(engine::HitTestCanvases({25, 25}).at(0).eventCamera, nullptr);

    // One canvas alone, nested canvases included.
    EXPECT_EQ(Describe(engine::HitTestCanvas(*back, {25, 25})),
              "badgeImage@10/0 button@0/1 panel@0/0");
    EXPECT_EQ(Describe(engine::HitTestCanvas(*front, {25, 25})), "popup@5/0");

    // The topmost hit alone does not ask the filters of what lies below it.
    refusing->asked = 0;
    auto top = engine::TopmostCanvasHit({120, 20});
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->graphic->Name(), "floor");
    EXPECT_EQ(refusing->asked, 1);
    Image* lid = Place(b, "lid", {100, 0, 50, 50});
    Step();
    EXPECT_EQ(engine::TopmostCanvasHit({120, 20})->graphic->Name(), "lid");
    EXPECT_EQ(refusing->asked, 1);

    // A filter that throws has no say either, and is logged.
    {
        engine::LogCapture log;
        lid->GetGameObject().AddComponent<Failing>();
        EXPECT_EQ(Describe(engine::HitTestCanvases({120, 20})), "lid@0/9 floor@0/4");
        EXPECT_TRUE(
            log.Contains(engine::LogType::Exception, "pointer filter on 'lid': filter broke"));
    }

    // A disabled filter has no say; a disabled group neither.
    refusing->SetEnabled(false);
    hidden->GetComponent<engine::CanvasGroup>()->SetEnabled(false);
    EXPECT_EQ(Describe(engine::HitTestCanvases({110, 10})), "lid@0/9 guarded@0/5 floor@0/4");
    EXPECT_EQ(Describe(engine::HitTestCanvases({310, 10})), "muted@0/7 floor@0/4");
}

}  // namespace

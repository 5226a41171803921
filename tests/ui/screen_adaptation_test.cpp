#include <gtest/gtest.h>

#include "frame/game_manager.h"
#include "frame/manager_name.h"
#include "tests/ui/adaptation_fixture.h"
#include "ui/adaptation_utli.h"
#include "ui/max_ratio_ui_canvas.h"
#include "ui/set_child_scale.h"
#include "ui/ui_adaptive_fill.h"
#include "ui/ui_ratio_scale.h"

namespace {

using engine::RectTransform;

using ScreenAdaptation = tessel_test::AdaptationTest;

// The boot shape on a tablet: the GameManager's "Canvas" (matched by width, with
// MaxAspectUICanvas) holds a battle panel, a design area with its bars and a scaled badge.
TEST_F(ScreenAdaptation, ATabletLayoutAdaptsInItsFirstFrame) {
    auto* game = engine::GameObject::Create("GameManager");
    auto& facade = Tessel::AppFacade::Instance();
    facade.AddManager<Tessel::GameManager>(Tessel::ManagerName::Game);
    facade.GetManager<Tessel::GameManager>(Tessel::ManagerName::Game)->SetEnabled(false);

    RectTransform& canvas = MakeCanvas(1080, 1920, &game->GetTransform());
    m_scaler->SetMatchWidthOrHeight(0);
    engine::Screen::SetResolution(1536, 2048);
    canvas.GetGameObject().AddComponent<Tessel::MaxAspectUICanvas>();

    RectTransform& battle = MakeRect("Battle", canvas);
    auto* panel = battle.GetGameObject().AddComponent<Tessel::AdaptationUtli>();
    panel->isFightUI = true;

    RectTransform& area = MakeRect("DesignArea", canvas);
    area.SetSizeDelta({kRefW, kRefH});
    for (const char* name : {"imgMaskLeft", "imgMaskRight", "imgMaskUp", "imgMaskDown"}) {
        MakeRect(name, area).GetGameObject().SetActive(false);
    }
    area.GetGameObject().AddComponent<Tessel::UIAdaptiveFill>();

    // The badge is found through the GameManager, wherever it sits.
    RectTransform& badge = MakeRect("Badge", MakeRect("Holder", area));
    RectTransform& label = MakeRect("Label", badge);
    auto* ratio = badge.GetGameObject().AddComponent<Tessel::UIRatioScale>();
    badge.GetGameObject().AddComponent<Tessel::SetChildScale>();

    Step();
    // Height matching: 1440 x 1920.
    EXPECT_NEAR(canvas.SizeDelta().x, 1440, 1e-2);
    EXPECT_NEAR(canvas.SizeDelta().y, 1920, 1e-2);
    // 1440 / 1920 = 0.75 is within 1.8: the battle panel keeps the portrait height.
    EXPECT_NEAR(battle.SizeDelta().x, 1440, 1e-2);
    EXPECT_NEAR(battle.SizeDelta().y, 1440.0f / 1080 * 1920, 1e-1);
    // Margins of 180: the side bars show, unscaled; the ends stay hidden.
    EXPECT_TRUE(area.Find("imgMaskLeft")->GetGameObject().ActiveSelf());
    EXPECT_TRUE(area.Find("imgMaskRight")->GetGameObject().ActiveSelf());
    EXPECT_FALSE(area.Find("imgMaskUp")->GetGameObject().ActiveSelf());
    ExpectScale(*area.Find("imgMaskLeft"), 1, 1, 1, "left");
    // The badge's fill is 4/3; the child scale, started after it, gives the badge itself and
    // the label 3/4.
    EXPECT_NEAR(ratio->GetFillScale(), 1440.0f / 1080, 1e-4);
    ExpectScale(badge, 0.75f, 0.75f, 0.75f, "badge");
    ExpectScale(label, 0.75f, 0.75f, 0.75f, "label");
}

}  // namespace

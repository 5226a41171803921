// The recycling list as the scripts drive it: cells filled through Game.GetCtrlCellDisplay, the
// InitOnStart front, row requests through Game.ScrollRequestCallback, and cell templates loaded
// from asset bundles. The checks are Lua where the scripts are the subject.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/asset_bundle_writer.h"
#include "engine/core/debug.h"
#include "engine/recycle/cell_pool.h"
#include "engine/recycle/recycling_list.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_clip.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "lua/error.h"
#include "script/lua_manager.h"
#include "tests/resources/resource_test_support.h"
#include "tests/support/ui_placement.h"
#include "ui/init_on_start.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using Tessel::AppFacade;
using Tessel::ManagerName;

// The callback's "bag" comes back as the first argument of GetCtrlCellDisplay, and the root's name
// as the cell's, which gives entries such as "bag:0:Row". The height of 40 and the spacing of 10
// make a row pitch of 50, the base of the positions in these tests.
constexpr const char* kRow = R"({"root": {"name": "Row", "components": [
    {"type": "RectTransform", "settings": {"sizeDelta": [200, 40]}}, {"type": "Image"},
    {"type": "ScrollIndexCallback", "settings": {"luaCallbackCtrl": "bag"}}]}})";
constexpr double kFrame = 1.0 / 60.0;

// The managers as the start-up makes them, a bundle with the cell template "Art/UI/Cells/Row"
// (and a text "Art/UI/Cells/Note"), and the list "Bag": 200 x 200 at (100, 50) on a 400 x 300
// screen, rows of 40 with a spacing of 10, strips at (0, 50) and (0, -50), an InitOnStart.
class RecycleListScripts : public tessel_test::ResourceTest {
  protected:
    // The facade and the cell pools are shared by the whole process, so both are emptied before
    // anything is registered; otherwise a pool left by an earlier test could serve its old cells.
    RecycleListScripts() {
        AppFacade::Reset();
        engine::CellPools::Global().Clear();
        m_package.Write("Resources/econfig.txt", "k3yT3xt!");
        AppFacade::Instance().AddManager(ManagerName::Resource, m_manager);
        AppFacade::Instance().AddManager<Tessel::LuaManager>(ManagerName::Lua);
        // The asset path maps to a bundle and a name: "Art/UI/Cells/Row" is the asset "row" in the
        // bundle called after its folders, in lower case and joined by underscores.
        engine::AssetBundleWriter cells("art_ui_cells.assetpack");
        cells.AddJson("row", engine::AssetType::ObjectTemplate, engine::Json::parse(kRow));
        cells.AddText("note", "not a cell");
        Write(cells, "art_ui_cells.assetpack");
        WriteManifest({{"art_ui_cells.assetpack", {}}});
        // The bundle and the manifest have to be on disk before this call.
        EXPECT_TRUE(Initialize());

        engine::Screen::SetResolution(400, 300);
        auto* canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        GameObject::Create("Router")->AddComponent<engine::InputRouter>();
        GameObject* bag =
            &tessel_test::PlaceRect(canvas->GetTransform(), "Bag", {100, 50, 200, 200})
                 ->GetGameObject();
        bag->AddComponent<engine::Image>();
        bag->AddComponent<engine::RectClip>();
        list = bag->AddComponent<engine::VerticalRecyclingList>();
        // The content starts with no height; the list sizes it from its row count.
        list->SetContent(tessel_test::PlaceRect(bag->GetTransform(), "Content", {0, 0, 200, 0}));
        list->SetSpacing(10);
        list->SetCellTemplateName("Art/UI/Cells/Row");
        list->addTopRequestLoading = true;
        list->addBottomRequestLoading = true;
        list->requestUpdateLuaCallback = "bag";
        list->rectTopNetLoading = tessel_test::PlaceRect(bag->GetTransform(), "Top", {0, 0, 1, 1});
        list->rectDottomNetLoading =
            tessel_test::PlaceRect(bag->GetTransform(), "Bottom", {0, 0, 1, 1});
        // The places the strips return to when a started front resets the size. They differ from
        // where a test may put a strip, so the return can be seen.
        list->topNetLoadingOriginPS = {0, 50};
        list->bottomNetLoadingOriginPS = {0, -50};
        // It works on the list beside it on the same object. It starts in the first Step, so a
        // test can still set totalCount or call ResetSize before that.
        bag->AddComponent<Tessel::InitOnStart>();
        // Stubs stand in for the game's scripts and record what the list asks of them. Shown
        // returns the rows asked for since its last call and empties the record, so a bare call
        // discards what came before. The global answer is optional: a test that sets it replies
        // from inside the request. Level 2 in check makes an error point at the failing check and
        // not at the helper.
        Lua(R"lua(
            function check(value, what) if not value then error("check failed: " .. what, 2) end end
            function near(a, b, tolerance) return math.abs(a - b) <= (tolerance or 1e-3) end
            shown, requests = {}, {}
            function Shown() local text = table.concat(shown, ",") shown = {} return text end
            Game = {
                GetCtrlCellDisplay = function(ctrl, idx, cell)
                    shown[#shown + 1] = ctrl .. ":" .. idx .. ":" .. cell.name
                end,
                ScrollRequestCallback = function(name, which)
                    requests[#requests + 1] = name .. ":" .. which
                    if answer then answer() end
                end,
            }
            bag = GameObject.Find("Bag")
            front = bag:GetComponent("InitOnStart")
            list = bag:GetComponent("VerticalRecyclingList")
        )lua");
    }
    // The pools go first, while the managers that loaded their cells are still registered.
    ~RecycleListScripts() override {
        engine::CellPools::Global().Clear();
        AppFacade::Reset();
    }

    // A script error becomes a test failure with the Lua message, and the C++ test goes on, so
    // checks after a failed script still run.
    void Lua(const std::string& code) {
        auto* host = AppFacade::Instance().GetManager<Tessel::LuaManager>(ManagerName::Lua);
        try {
            host->GetState()->Run(code, "recycle");
        } catch (const lua::Error& error) {
            ADD_FAILURE() << error.what();
        }
    }
    // A drag from `from` that starts with a 12 pixel move along `direction` and goes `distance`
    // further in four frames, held still, then let go.
    void Drag(Vector2 from, Vector2 direction, float distance) {
        auto& input = engine::PointerInput::Current();
        input.Press(from);
        Step(kFrame);
        Vector2 start = from + direction * 12;
        input.Move(start);
        Step(kFrame);
        for (int i = 1; i <= 4; ++i) {
            input.Move(start + direction * (distance * static_cast<float>(i) / 4));
            Step(kFrame);
        }
        // Held still until the measured velocity is spent, so the release does not coast.
        for (int i = 0; i < 90; ++i) {
            Step(kFrame);
        }
        // Let go exactly where the pointer was held, so the release adds no movement; the frames
        // after it give the list a second to settle.
        input.Release(start + direction * distance);
        for (int i = 0; i < 60; ++i) {
            Step(kFrame);
        }
    }

    engine::VerticalRecyclingList* list = nullptr;
};

TEST_F(RecycleListScripts, CellsAskTheScriptsForTheirRowsAsTheListScrolls) {
    // Set before the first Step, because the front hands its count to the list when it starts.
    Lua("front.totalCount = 100");
    Step(kFrame);
    Lua(R"lua(
        check(list.totalCount == 100, "the front gave the list its count")
        local seen = Shown()
        check(seen == "bag:0:Row,bag:1:Row,bag:2:Row,bag:3:Row", "the first screenful: " .. seen)
    )lua");
    // 125 up: rows 0 and 1 leave, 4 to 6 come.
    Drag({200, 100}, {0, 1}, 125);
    Lua(R"lua(
        local seen = Shown()
        check(seen == "bag:4:Row,bag:5:Row,bag:6:Row", "after the drag: " .. seen)
        check(near(list.content.anchoredPosition.y, 125, 0.01), "at 125")
    )lua");
    // At 125 the view shows 125 to 325. Row 1 ends at 90 and is gone, row 2 spans 100 to 140, and
    // row 6 starts at 300, so rows 2 to 6 are alive.
    EXPECT_EQ(list->FirstCellIndex(), 2);
    EXPECT_EQ(list->CellCount(), 5);
}

TEST_F(RecycleListScripts, APoolWhoseAssetIsNotASceneObjectIsReportedByName) {
    list->GetComponent<Tessel::InitOnStart>()->totalCount = 10;
    engine::LogCapture log;
    // The asset exists in the bundle but is a text, so loading succeeds and only its use as a cell
    // fails.
    list->SetCellTemplateName("Art/UI/Cells/Note");
    list->SetTotalCount(10);
    list->RefillCells();
    Step(kFrame);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "'Art/UI/Cells/Note'"));
    // The failed name leaves no pool behind, so a later lookup does not find an unusable one.
    EXPECT_EQ(engine::CellPools::Global().Find("Art/UI/Cells/Note"), nullptr);
    EXPECT_EQ(list->CellCount(), 0);
    // The bundle's real template still serves.
    list->SetCellTemplateName("Art/UI/Cells/Row");
    // No Step comes in between: setting the name fills the list at once. Four rows fit, since row
    // 4 would start at 200, the view's lower edge.
    EXPECT_EQ(list->CellCount(), 4);
}

TEST_F(RecycleListScripts, ScriptsDriveTheListThroughInitOnStart) {
    // Away from its origin of 50, so that staying put and being put back give different values.
    list->rectTopNetLoading->SetAnchoredPosition({0, 7});
    Lua(R"lua(
        -- Before the front has started: a new size refills, the strips stay where they are.
        front:ResetSize(30)
        check(front.totalCount == 30 and list.totalCount == 30, "sized")
        check(Shown() == "bag:0:Row,bag:1:Row,bag:2:Row,bag:3:Row", "refilled")
        check(GameObject.Find("Top").transform.anchoredPosition.y == 7, "the strip stays")
    )lua");
    Step(kFrame);
    // Forty rows are 40 * 50 - 10 = 1990 long, so the end is at 1790 in a view of 200. With the
    // bottom strip showing, ResetSizeNotRefill moves the content to 1840. The view then ends at
    // 2040, just where row 40 does, and row 41 starts at 2050, so one row is asked for.
    // RequestFinishAndNotData adds another 50 while it clears the flag, giving 1890.
    Lua(R"lua(
        check(Shown() == "", "starting after ResetSize does not refill again")
        -- Started: a new size puts the strips back.
        front:ResetSize(40)
        check(GameObject.Find("Top").transform.anchoredPosition.y == 50, "the strip went back")
        Shown()
        front:ScrollToPS(0, 0.5)
        local position = front:GetNormalizedPosition()
        check(near(position.y, 0.5, 1e-4), "half way: " .. position.y)
        front:SetVerticalNormalizedPosition(0)
        check(near(list.content.anchoredPosition.y, 40 * 50 - 10 - 200, 0.01), "at the end")
        front:SetEnableHorizontal(true)
        front:SetEnableVertical(false)
        check(list.horizontal and not list.vertical, "switched")
        front:SetEnableHorizontal(false)
        front:SetEnableVertical(true)

        -- A bottom request answered with more rows: the content goes 50 further, and the cells
        -- that stay are not asked again.
        Shown()
        list.showBottomLoading = true
        front:ResetSizeNotRefill(45)
        check(front.totalCount == 45 and list.totalCount == 45, "resized")
        check(near(list.content.anchoredPosition.y, 1840, 0.01), "50 further")
        check(list.velocity == Vector2.zero, "and still")
        check(Shown() == "bag:40:Row", "only the row that came into view")
        front:RequestFinishAndNotData()
        check(not list.showTopLoading and not list.showBottomLoading, "cleared")
        check(near(list.content.anchoredPosition.y, 1890, 0.01), "the rest offset taken back")

        local lonely = GameObject.New("Lonely"):AddComponent("InitOnStart")
        local ok, message = pcall(function() lonely:ResetSize(3) end)
        check(not ok and tostring(message):find("needs a recycling list"), tostring(message))
    )lua");
}

TEST_F(RecycleListScripts, APullAsksTheScriptsOnceAndTheirAnswerResizesTheList) {
    // The answer runs inside the request callback, so the list is resized while it is still
    // handling the pull.
    Lua(R"lua(
        front.totalCount = 20
        answer = function() front:ResetSizeNotRefill(front.totalCount + 10) end
    )lua");
    Step(kFrame);
    // Twenty rows end at 20 * 50 - 10 - 200 = 790. A pull of d past the end shows as 200 * d / (d
    // + 400), so the drag below solves this for 90: 400 * 90 / 110, about 327.
    list->SetVerticalNormalizedPosition(0);  // at 790
    // Past the bottom by 90 after the rubber band.
    Drag({200, 60}, {0, 1}, 400 * 90 / (200 - 90.0f));
    // The pointer is held past the end for 90 frames, yet one request goes out; the 1 in it stands
    // for the bottom. The loading strip moves the rest point from 790 to 840, and the answer adds
    // 50.
    Lua(R"lua(
        check(#requests == 1 and requests[1] == "bag:1", "asked once: " .. table.concat(requests, ","))
        check(list.totalCount == 30, "answered")
        check(near(list.content.anchoredPosition.y, 890, 0.01), "the rest point and 50 more: " ..
              list.content.anchoredPosition.y)
    )lua");
    // Row 21 is beyond the old count of 20, so it can only exist once the answer has been taken.
    // At 890 the view ends at 1090, exactly where this row does.
    EXPECT_NE(list->CellAt(21), nullptr);
}

}  // namespace
